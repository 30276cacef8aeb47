# Fails unless the committed known answers are what their generator makes
# now: every data line the same, in order (the comments name the library
# versions, which may move). Run with -DGENERATOR=<make_known_answers>
# -DCOMMITTED=<tests/support/known_answers> -DWORK=<an empty folder of its own>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GENERATOR} ${WORK} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${GENERATOR} failed: ${failed}")
endif()
foreach(name ecb.txt cbc.txt)
  file(STRINGS ${COMMITTED}/${name} committed REGEX "^[^#]")
  file(STRINGS ${WORK}/${name} regenerated REGEX "^[^#]")
  if(NOT committed)
    message(FATAL_ERROR "${COMMITTED}/${name} holds no vectors")
  endif()
  if(NOT committed STREQUAL regenerated)
    message(FATAL_ERROR "${COMMITTED}/${name} differs from what ${GENERATOR} makes now")
  endif()
endforeach()
message(STATUS "the known answers are what their generator makes")
