# Fails if any object the plug-in is linked from carries a static
# constructor: loading the DLL must run no code of ours before the host calls
# REALPluginMain. Run with -DOBJDUMP=<mingw objdump> -DFILES=<a|b|...>, the
# plug-in's own objects and the static libraries it links.
string(REPLACE "|" ";" files "${FILES}")
set(offenders "")
foreach(file IN LISTS files)
  execute_process(COMMAND ${OBJDUMP} -h ${file}
    OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} -h failed on ${file}")
  endif()
  # Archives list their members as "In archive ...:" then "<member>:".
  set(member "${file}")
  string(REPLACE "\n" ";" lines "${headers}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ \t].*):[ \t]+file format")
      set(member "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t]*[0-9]+ (\\.ctors[^ \t]*|\\.init_array[^ \t]*|\\.CRT\\$X[CI][^ \t]*)")
      list(APPEND offenders "${member} (${CMAKE_MATCH_1})")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "static constructors in the plug-in:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "no static constructors in ${count} plug-in inputs")
