if(CMAKE_CROSSCOMPILING)
  # Debian's GoogleTest libraries are built for the build machine; a cross
  # build compiles GoogleTest from Debian's sources with the cross compiler.
  set(ORV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest sources compiled for the target in cross builds")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ORV_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# The published vector files are not part of the project: they lie beside it,
# and the tests read them there. Tests whose file is absent report themselves
# skipped and name this variable. The compiled-in path is a build machine
# path; under Wine it resolves through the drive mapped to /.
set(ORV_VECTORS_DIR "${PROJECT_SOURCE_DIR}/../shared/vectors" CACHE PATH
    "Folder of the published Serpent vector files (with published/ inside)")
cmake_path(ABSOLUTE_PATH ORV_VECTORS_DIR NORMALIZE OUTPUT_VARIABLE ORV_VECTORS_PATH)

# Every CTest test is named <folder>.<what> and labelled with its folder under
# tests/ (cipher, object, host, e2e, cli, ct, soundness, large, fuzz,
# windows), so that `ctest -L e2e` or `ctest -R '^e2e\.'` selects one kind.
# Tests of the Windows cross build carry the label windows as well.
function(orv_test_folder out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${folder}")
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

function(orv_test_labels out folder)
  set(labels ${folder} ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    list(APPEND labels windows)
  endif()
  list(REMOVE_DUPLICATES labels)
  set(${out} "${labels}" PARENT_SCOPE)
endfunction()

# orv_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <extra...>]
#              [PROPERTIES <test properties...>] [CASE_LABEL <label> CASES <regex>])
# One GoogleTest executable, registered with CTest case by case as
# <folder>.<Suite>.<Case>; cases whose name matches CASES also get CASE_LABEL.
# In a cross build the executable is one CTest test, <folder>.<name>, run
# through CMAKE_CROSSCOMPILING_EMULATOR: listing and starting every case under
# an emulator would cost a start-up each.
function(orv_add_test name)
  cmake_parse_arguments(ARG "" "CASE_LABEL;CASES" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  orv_test_folder(folder)
  orv_test_labels(labels ${folder} ${ARG_LABELS})
  add_executable(${name} ${ARG_SOURCES})
  orv_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${folder}.${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${folder}.${name} PROPERTIES LABELS "${labels}" ${ARG_PROPERTIES})
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX ${folder}. TEST_LIST ${name}_cases
    PROPERTIES ${ARG_PROPERTIES})
  # gtest_discover_tests splits a list-valued property, so the labels are
  # set by a script CTest runs after it has read the discovered cases.
  string(CONCAT script "if(${name}_cases)\n"
             "  set_tests_properties(\${${name}_cases} PROPERTIES LABELS \"${labels}\")\n"
             "endif()\n")
  if(ARG_CASE_LABEL)
    string(APPEND script
      "foreach(case IN LISTS ${name}_cases)\n"
      "  if(case MATCHES \"${ARG_CASES}\")\n"
      "    set_tests_properties(\${case} PROPERTIES LABELS \"${labels};${ARG_CASE_LABEL}\")\n"
      "  endif()\n"
      "endforeach()\n")
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
endfunction()

# orv_add_command_test(<name> COMMAND <command...> [LABELS <extra...>]
#                      [PROPERTIES <test properties...>] [FOLDER <folder>])
# A test that is a command (a script, a check under valgrind, a CMake
# script), named and labelled like the GoogleTest cases. FOLDER names the
# folder for a test registered from outside tests/.
function(orv_add_command_test name)
  cmake_parse_arguments(ARG "" "FOLDER" "COMMAND;LABELS;PROPERTIES" ${ARGN})
  if(ARG_FOLDER)
    set(folder ${ARG_FOLDER})
  else()
    orv_test_folder(folder)
  endif()
  orv_test_labels(labels ${folder} ${ARG_LABELS})
  add_test(NAME ${folder}.${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${folder}.${name} PROPERTIES LABELS "${labels}" ${ARG_PROPERTIES})
endfunction()
