find_package(GTest REQUIRED)
include(GoogleTest)

# orv_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable, registered with CTest case by case. Tests find
# their data through ORV_TEST_DATA_DIR so they run from any build directory.
function(orv_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orv_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
