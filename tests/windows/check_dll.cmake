# Fails unless the plug-in is what users drop into the host's plug-ins folder:
# a 32-bit PE DLL whose export directory names it OrvSerpent.dll, exporting
# REALPluginMain by name and nothing else, importing only DLLs every Windows
# has. Run with -DDLL=<file> -DOBJDUMP=<mingw objdump>.
execute_process(COMMAND ${OBJDUMP} -p ${DLL}
  OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${DLL}")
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
# make the plug-in fail to load on every machine without MinGW.
string(REGEX MATCHALL "DLL Name: [^\n]+" imported "${dump}")
foreach(entry IN LISTS imported)
  string(REGEX REPLACE "^DLL Name: " "" name "${entry}")
  string(TOLOWER "${name}" lower)
  if(NOT lower MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
    list(APPEND problems "imports ${name}")
  endif()
  list(APPEND importedNames "${name}")
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${DLL}:\n  ${text}")
endif()
list(JOIN importedNames ", " text)
message(STATUS "OrvSerpent.dll exports REALPluginMain only; imports ${text}")
