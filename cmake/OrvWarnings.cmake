# Applies the project's warning set to a target.
function(orv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORV_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
