# Assembles this build's release archive afresh in the build tree and checks
# it. Only this build's half goes in: the other platform's build may be
# half-made while these tests run; `./dev.sh package` checks the whole.
#   cmake -DBUILD_DIR=<build> -DOUT=<dir> -DVERSION=<x.y.z> -DPART=<platform>
#         -DCPACK=<cpack> -DCHECK=<check_package.cmake> -P package_test.cmake
file(REMOVE_RECURSE "${OUT}")
execute_process(
  COMMAND ${CPACK} --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUT}"
          -D ORV_PACKAGE_WINDOWS_BUILD=
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -DARCHIVE=${OUT}/OrvSerpent-${VERSION}.zip -DVERSION=${VERSION}
          -DPARTS=${PART} -P "${CHECK}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the archive failed its check")
endif()
