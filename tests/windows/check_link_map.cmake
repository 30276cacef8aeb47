# Fails if anything linked into the DLL, ours or a toolchain library's,
# brings code meant to run at load: static constructors or destructors, .CRT
# initializer tables, TLS data or callbacks. The DLL has no start-up code to
# run them, so such code would link without complaint and silently never run
# (libgcc's CPU model for __builtin_cpu_supports is filled in that way).
# Run with -DMAP=<the linker's map of the DLL>.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED MAP OR NOT EXISTS "${MAP}")
  message(FATAL_ERROR "check_link_map.cmake needs -DMAP=<existing link map>, got '${MAP}'")
endif()
file(READ "${MAP}" map)
# An input section line: name, address, size, input file; a long name puts
# the rest on the next line.
string(REGEX MATCHALL
  "\n (\\.ctors|\\.dtors|\\.init_array|\\.fini_array|\\.CRT\\$X|\\.tls)[^ \n]*[ \n]+0x[0-9a-fA-F]+ +0x[0-9a-fA-F]+ [^\n]+"
  sections "${map}")
set(offenders "")
foreach(section IN LISTS sections)
  string(REGEX MATCH "^\n ([^ \n]+)[ \n]+0x[0-9a-fA-F]+ +0x([0-9a-fA-F]+) ([^\n]+)" ignored
         "${section}")
  set(name "${CMAKE_MATCH_1}")
  set(size "${CMAKE_MATCH_2}")
  set(input "${CMAKE_MATCH_3}")
  if(NOT size MATCHES "^0+$")
    list(APPEND offenders "${input} (${name})")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "code to run at load linked into the DLL:\n  ${text}")
endif()
message(STATUS "no constructor, initializer or TLS section among the DLL's link inputs")
