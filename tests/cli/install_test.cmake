# `cmake --install` of a build into a fresh folder: the conventional layout,
# the user README's links intact, and the installed tool finding the
# installed plug-in by itself.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<dir> -DBINDIR=<bin> -DLIBDIR=<lib>
#         -DDOCDIR=<doc> -DCHECK_README=<check_readme_links.cmake> -P install_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(expected "${BINDIR}/orvserpent" "${DOCDIR}/LICENSE" "${DOCDIR}/README.md"
             "${DOCDIR}/docs/interoperability.md" "${DOCDIR}/docs/orvserpent.md"
             "${LIBDIR}/OrvSerpent.so")
list(SORT expected)
set(problems "")
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " installed_text "${installed}")
  string(REPLACE ";" "\n  " expected_text "${expected}")
  list(APPEND problems "installed\n  ${installed_text}\nexpected\n  ${expected_text}")
endif()

include("${CHECK_README}")
orv_check_shipped_readme("${PREFIX}/${DOCDIR}/README.md")
orv_check_shipped_readme("${PREFIX}/${DOCDIR}/docs/orvserpent.md")

# From elsewhere, with no variable set: the plug-in in the library folder is
# the one the tool must find.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ORVSERPENT_PLUGIN
                        "${PREFIX}/${BINDIR}/orvserpent" --version
  WORKING_DIRECTORY "${PREFIX}" OUTPUT_VARIABLE version RESULT_VARIABLE status)
get_filename_component(plugin "${PREFIX}/${LIBDIR}/OrvSerpent.so" ABSOLUTE)
if(NOT status EQUAL 0 OR NOT version MATCHES "plug-in: [^\n]*/${LIBDIR}/OrvSerpent.so\n"
   OR version MATCHES "cannot be loaded")
  list(APPEND problems "the installed tool does not load the installed plug-in: ${version}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ORVSERPENT_PLUGIN
                        "${PREFIX}/${BINDIR}/orvserpent" info
  WORKING_DIRECTORY "${PREFIX}" OUTPUT_VARIABLE info RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT info MATCHES "Class: +\"Serpent\"")
  list(APPEND problems "orvserpent info from the install failed (exit ${status}): ${info}")
endif()

if(problems)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "install into ${PREFIX}:\n  ${text}")
endif()
message(STATUS "install layout as expected")
