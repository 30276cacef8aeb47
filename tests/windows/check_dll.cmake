# Fails unless the plug-in is what users drop into the host's plug-ins folder:
# a 32-bit PE DLL whose export directory names it OrvSerpent.dll, exporting
# REALPluginMain by name and nothing else, importing only DLLs every Windows
# has. And unless it carries only what it uses: no code run at load (no entry
# point, no TLS directory, whose callbacks would run at every thread start
# and exit in the host, no .CRT initializer), no function imported beyond the
# C heap and memory primitives, and at most MAX_BYTES bytes.
# Run with -DDLL=<file> -DOBJDUMP=<mingw objdump> -DMAX_BYTES=<limit>.
cmake_minimum_required(VERSION 3.25)
foreach(parameter DLL OBJDUMP MAX_BYTES)
  if(NOT DEFINED ${parameter} OR "${${parameter}}" STREQUAL "")
    message(FATAL_ERROR "check_dll.cmake needs -D${parameter}=...")
  endif()
endforeach()
execute_process(COMMAND ${OBJDUMP} -p -h ${DLL}
  OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p -h failed on ${DLL}")
endif()

set(problems "")

if(NOT dump MATCHES "file format pei-i386")
  list(APPEND problems "not a 32-bit x86 PE image")
endif()
if(NOT dump MATCHES "Magic[ \t]+010b")
  list(APPEND problems "optional header is not PE32")
endif()
if(NOT dump MATCHES "Characteristics 0x[0-9a-fA-F]+\n([ \t]+[^\n]+\n)*[ \t]+DLL\n")
  list(APPEND problems "image is not flagged as a DLL")
endif()

# The host finds the entry point by name; the directory's own name is what
# the loader reports and must match the file users install.
string(FIND "${dump}" "The Export Tables" exportsAt)
if(exportsAt EQUAL -1)
  list(APPEND problems "no export table")
else()
  string(SUBSTRING "${dump}" ${exportsAt} -1 exports)
  string(FIND "${exports}" "\nPE File Base Relocations" exportsEnd)
  if(NOT exportsEnd EQUAL -1)
    string(SUBSTRING "${exports}" 0 ${exportsEnd} exports)
  endif()
  if(NOT exports MATCHES "\nName[ \t]+[0-9a-fA-F]+ ([^\n]+)\n")
    list(APPEND problems "export directory has no name")
  elseif(NOT CMAKE_MATCH_1 STREQUAL "OrvSerpent.dll")
    list(APPEND problems "export directory names '${CMAKE_MATCH_1}'")
  endif()
  # Counting address-table entries too catches exports by ordinal alone.
  if(NOT exports MATCHES
     "Number in:\n[ \t]+Export Address Table[ \t]+([0-9a-fA-F]+)\n[ \t]+\\[Name Pointer/Ordinal\\] Table[ \t]+([0-9a-fA-F]+)\n")
    list(APPEND problems "export counts not found")
  else()
    set(addressCount "${CMAKE_MATCH_1}")
    set(nameCount "${CMAKE_MATCH_2}")
    if(NOT addressCount MATCHES "^0*1$" OR NOT nameCount MATCHES "^0*1$")
      list(APPEND problems
           "exports ${addressCount} addresses and ${nameCount} names, expected 1 and 1")
    endif()
  endif()
  set(names "")
  string(FIND "${exports}" "[Ordinal/Name Pointer] Table" namesAt)
  if(NOT namesAt EQUAL -1)
    string(SUBSTRING "${exports}" ${namesAt} -1 nameRows)
    string(REGEX MATCHALL "\n[ \t]+\\[ *[0-9]+\\] [^\n]+" rows "${nameRows}")
    foreach(row IN LISTS rows)
      if(row MATCHES "\\] ([^\n]+)$")
        list(APPEND names "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  if(NOT names STREQUAL "REALPluginMain")
    list(APPEND problems "exported names: '${names}', expected only REALPluginMain")
  endif()
endif()

# A MinGW runtime DLL here (libgcc_s_*, libstdc++-6, libwinpthread-1) would
# make the plug-in fail to load on every machine without MinGW. Within the
# DLLs, the functions the plug-in's own code needs: the C heap for the key
# text and what the compiler emits for copies and fills. Thread, TLS, lock,
# exit or output functions here mean a runtime is back in the image.
set(allowedFunctions calloc free malloc realloc memcmp memcpy memmove memset strlen)
set(importSummary "")
string(FIND "${dump}" "The Import Tables" importsAt)
if(NOT importsAt EQUAL -1)
  string(SUBSTRING "${dump}" ${importsAt} -1 imports)
  string(FIND "${imports}" "\nThe Export Tables" importsEnd)
  if(NOT importsEnd EQUAL -1)
    string(SUBSTRING "${imports}" 0 ${importsEnd} imports)
  endif()
  # One block per DLL: its name line, a heading, one row per function.
  string(REGEX MATCHALL "DLL Name: [^\n]+\n[^\n]*\n(\t[^\n]+\n)*" blocks "${imports}")
  foreach(block IN LISTS blocks)
    string(REGEX MATCH "^DLL Name: ([^\n]+)" ignored "${block}")
    set(name "${CMAKE_MATCH_1}")
    string(TOLOWER "${name}" lower)
    if(NOT lower MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
      list(APPEND problems "imports ${name}")
    endif()
    string(REGEX MATCHALL "\n\t[0-9a-fA-F]+\t +[0-9]+ +[^\n]+" rows "${block}")
    set(functions "")
    foreach(row IN LISTS rows)
      string(REGEX MATCH "[0-9]+ +([^ \n]+)$" ignored "${row}")
      set(function "${CMAKE_MATCH_1}")
      list(APPEND functions "${function}")
      if(NOT function IN_LIST allowedFunctions)
        list(APPEND problems "imports ${function} from ${name}")
      endif()
    endforeach()
    list(JOIN functions " " functionText)
    list(APPEND importSummary "${name} (${functionText})")
  endforeach()
endif()

# Code run at load. The loader calls a DLL's entry point at load and at every
# thread start and exit; MinGW's start-up there runs initialisers and TLS
# callbacks. The plug-in needs none: REALPluginMain is its first code to run.
# (A match in a condition clears the captures, hence the copies.)
if(NOT dump MATCHES "\nAddressOfEntryPoint[ \t]+([0-9a-fA-F]+)\n")
  list(APPEND problems "entry point address not found")
else()
  set(entry "${CMAKE_MATCH_1}")
  if(NOT entry MATCHES "^0+$")
    list(APPEND problems "has an entry point (at ${entry}), so code runs at load")
  endif()
endif()
if(NOT dump MATCHES "\nEntry 9 ([0-9a-fA-F]+) ([0-9a-fA-F]+) Thread Storage Directory")
  list(APPEND problems "TLS directory entry not found")
else()
  set(tlsAddress "${CMAKE_MATCH_1}")
  set(tlsSize "${CMAKE_MATCH_2}")
  if(NOT tlsAddress MATCHES "^0+$" OR NOT tlsSize MATCHES "^0+$")
    list(APPEND problems "has a TLS directory (at ${tlsAddress})")
  endif()
endif()
if(dump MATCHES "\n[ \t]*[0-9]+ \\.tls[ \t]")
  list(APPEND problems "has a .tls section")
endif()
# .CRT holds the start-up's tables of initialisers and TLS callbacks between
# null sentinels; any non-null word is code someone wants run.
if(dump MATCHES "\n[ \t]*[0-9]+ \\.CRT[ \t]")
  execute_process(COMMAND ${OBJDUMP} -s -j .CRT ${DLL}
    OUTPUT_VARIABLE crt RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} -s -j .CRT failed on ${DLL}")
  endif()
  string(REGEX MATCHALL "\n [0-9a-fA-F]+ [0-9a-fA-F ]+" crtRows "${crt}")
  set(crtPointers 0)
  foreach(row IN LISTS crtRows)
    # The address, then up to four words; the ASCII column follows two spaces.
    string(REGEX REPLACE "^\n [0-9a-fA-F]+ " "" words "${row}")
    string(REGEX REPLACE "  .*$" "" words "${words}")
    string(REGEX MATCHALL "[0-9a-fA-F]+" words "${words}")
    foreach(word IN LISTS words)
      if(NOT word MATCHES "^0+$")
        math(EXPR crtPointers "${crtPointers} + 1")
      endif()
    endforeach()
  endforeach()
  if(crtPointers GREATER 0)
    list(APPEND problems "has ${crtPointers} .CRT initializer or callback pointers")
  endif()
endif()

# The code the plug-in itself is made of fits well within the limit; a C++
# or thread runtime linked back in does not.
file(SIZE "${DLL}" size)
if(size GREATER MAX_BYTES)
  list(APPEND problems "is ${size} bytes, more than ${MAX_BYTES}")
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${DLL}:\n  ${text}")
endif()
list(JOIN importSummary ", " text)
message(STATUS "OrvSerpent.dll: ${size} bytes, exports REALPluginMain only, no entry point, "
               "no TLS directory, no .CRT initializer; imports ${text}")
