# Fails unless the shared object needs nothing beyond the C library: it may
# name no other library, import no symbol that the C library does not define,
# and have nothing for the loader to run at load or unload. Every finding is
# reported before the check fails. Run with -DLIBRARY=<.so> -DREADELF=<readelf>.
execute_process(COMMAND ${READELF} -d -W ${LIBRARY}
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} -d failed on ${LIBRARY}")
endif()
execute_process(COMMAND ${READELF} --dyn-syms -W ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} --dyn-syms failed on ${LIBRARY}")
endif()

set(findings "")
set(needed "")
string(REPLACE "\n" ";" lines "${dynamic}")
foreach(line IN LISTS lines)
  if(line MATCHES "\\(NEEDED\\)[ \t]+Shared library: \\[(.+)\\]")
    list(APPEND needed "${CMAKE_MATCH_1}")
    if(NOT CMAKE_MATCH_1 STREQUAL "libc.so.6")
      list(APPEND findings "needs ${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "\\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)\\)")
    list(APPEND findings "has ${CMAKE_MATCH_1}: code that runs at load or unload")
  endif()
endforeach()

# Columns: Num: Value Size Type Bind Vis Ndx Name[@version]. An undefined
# symbol the C library provides carries one of its version tags.
set(imports 0)
string(REPLACE "\n" ";" lines "${symbols}")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z_]+ +[A-Z]+ +[A-Z]+ +UND ([^ \t]+)")
    set(symbol "${CMAKE_MATCH_1}")
    math(EXPR imports "${imports} + 1")
    if(NOT symbol MATCHES "@GLIBC_[0-9.]+$")
      list(APPEND findings "imports ${symbol}, which the C library does not define")
    endif()
  endif()
endforeach()

if(findings)
  list(JOIN findings "\n  " text)
  message(FATAL_ERROR "${LIBRARY} needs more than the C library:\n  ${text}")
endif()
message(STATUS "${LIBRARY}: needs only ${needed}, ${imports} imports from it, nothing run at load")
