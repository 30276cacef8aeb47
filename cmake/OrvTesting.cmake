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

# orv_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable, registered with CTest case by case. Tests find
# their data through ORV_TEST_DATA_DIR so they run from any build directory.
# In a cross build the executable is one CTest test, run through
# CMAKE_CROSSCOMPILING_EMULATOR: listing and starting every case under an
# emulator would cost a start-up each.
function(orv_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orv_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
