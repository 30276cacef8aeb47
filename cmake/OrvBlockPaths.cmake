# The block path table, cipher/block_paths.table, as CMake reads it: the
# cipher's path list is generated from it, and the tests that need to know
# the paths (the tracer's runs, the documents' check) take them from here.
# Included from the project's CMakeLists.txt and, in script mode, from
# check_block_path_docs.cmake.

set(ORV_BLOCK_PATH_TABLE ${CMAKE_CURRENT_LIST_DIR}/../cipher/block_paths.table)
get_filename_component(ORV_BLOCK_PATH_TABLE ${ORV_BLOCK_PATH_TABLE} ABSOLUTE)

# The table's name for the build being configured: x86-64, x86 or other.
function(orv_block_path_build variable)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(${variable} x86-64 PARENT_SCOPE)
    else()
      set(${variable} x86 PARENT_SCOPE)
    endif()
  else()
    set(${variable} other PARENT_SCOPE)
  endif()
endfunction()

# What each `needs` item asks of the processor: the probe of
# cipher/cpu_features.h, and the words for messages.
set(ORV_NEED_sse2_PROBE CpuHasSse2)
set(ORV_NEED_sse2_TEXT "SSE2")
set(ORV_NEED_avx2_PROBE CpuHasAvx2)
set(ORV_NEED_avx2_TEXT "AVX2, with XMM and YMM state enabled by the system")
set(ORV_NEED_avx512_PROBE CpuHasAvx512)
set(ORV_NEED_avx512_TEXT
  "AVX-512F and AVX-512VL, with XMM, YMM, opmask and ZMM state enabled by the system")

# Splits "a,b,c" (or "-", for none) into a CMake list.
function(orv_block_path_items text variable)
  if(text STREQUAL "-")
    set(${variable} "" PARENT_SCOPE)
  else()
    string(REPLACE "," ";" items "${text}")
    set(${variable} "${items}" PARENT_SCOPE)
  endif()
endfunction()

# The steps of a kernel list (record:blocks,...), checked widest first. (A
# list longer than a path holds fails the compile: kMaxKernelsPerPath.)
function(orv_block_path_steps where kernels records steps)
  set(recordList "")
  set(stepList "")
  set(previous "")
  foreach(kernel ${kernels})
    if(NOT kernel MATCHES "^(k[A-Za-z0-9]+Kernel):([1-9][0-9]*)$")
      message(FATAL_ERROR "${where}: '${kernel}' is not record:blocks (kNameKernel:16)")
    endif()
    if(previous AND NOT CMAKE_MATCH_2 LESS previous)
      message(FATAL_ERROR "${where}: ${CMAKE_MATCH_1} is not narrower than the kernel before it")
    endif()
    set(previous ${CMAKE_MATCH_2})
    list(APPEND recordList ${CMAKE_MATCH_1})
    list(APPEND stepList ${CMAKE_MATCH_2})
  endforeach()
  set(${records} "${recordList}" PARENT_SCOPE)
  set(${steps} "${stepList}" PARENT_SCOPE)
endfunction()

# orv_read_block_paths(<build>)
# Sets, in the caller's scope, ORV_BLOCK_PATHS to the build's path names in
# the table's order, and for each path <name>: ORV_BLOCK_PATH_<name>_NEEDS
# (a list of needs), _ENCRYPT_RECORDS, _ENCRYPT_STEPS, _DECRYPT_RECORDS and
# _DECRYPT_STEPS (lists, widest first). A malformed row fails the configure.
function(orv_read_block_paths build)
  file(STRINGS ${ORV_BLOCK_PATH_TABLE} lines)
  set(names "")
  set(row 0)
  foreach(line IN LISTS lines)
    math(EXPR row "${row} + 1")
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    string(STRIP "${line}" line)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    set(where "${ORV_BLOCK_PATH_TABLE}:${row}")
    list(LENGTH fields count)
    if(NOT count EQUAL 5)
      message(FATAL_ERROR "${where}: ${count} columns, not 5 (path builds needs encrypt decrypt)")
    endif()
    list(GET fields 0 name)
    list(GET fields 1 builds)
    list(GET fields 2 needs)
    list(GET fields 3 encrypt)
    list(GET fields 4 decrypt)
    orv_block_path_items("${builds}" builds)
    foreach(b ${builds})
      if(NOT b MATCHES "^(x86-64|x86|other)$")
        message(FATAL_ERROR "${where}: unknown build '${b}'")
      endif()
    endforeach()
    if(NOT build IN_LIST builds)
      continue()
    endif()
    if(name IN_LIST names)
      message(FATAL_ERROR "${where}: a second row of ${name} for the ${build} build")
    endif()
    orv_block_path_items("${needs}" needs)
    foreach(need ${needs})
      if(NOT DEFINED ORV_NEED_${need}_PROBE)
        message(FATAL_ERROR "${where}: unknown need '${need}' (sse2, avx2, avx512)")
      endif()
    endforeach()
    orv_block_path_items("${encrypt}" encrypt)
    orv_block_path_items("${decrypt}" decrypt)
    orv_block_path_steps("${where}" "${encrypt}" encryptRecords encryptSteps)
    orv_block_path_steps("${where}" "${decrypt}" decryptRecords decryptSteps)
    list(APPEND names ${name})
    set(ORV_BLOCK_PATH_${name}_NEEDS "${needs}" PARENT_SCOPE)
    set(ORV_BLOCK_PATH_${name}_ENCRYPT_RECORDS "${encryptRecords}" PARENT_SCOPE)
    set(ORV_BLOCK_PATH_${name}_ENCRYPT_STEPS "${encryptSteps}" PARENT_SCOPE)
    set(ORV_BLOCK_PATH_${name}_DECRYPT_RECORDS "${decryptRecords}" PARENT_SCOPE)
    set(ORV_BLOCK_PATH_${name}_DECRYPT_STEPS "${decryptSteps}" PARENT_SCOPE)
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${ORV_BLOCK_PATH_TABLE}: no path for the ${build} build")
  endif()
  set(ORV_BLOCK_PATHS "${names}" PARENT_SCOPE)
endfunction()

# "{&kA, &kB, nullptr}" for a list of records.
function(orv_block_path_kernel_array records variable)
  set(text "{")
  foreach(record ${records})
    string(APPEND text "&${record}, ")
  endforeach()
  string(APPEND text "nullptr}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# orv_generate_block_path_rows(<build> <output header>)
# Writes the header cipher/block_runs.h includes: the extern declaration of
# every record the build's rows name, and ORV_BLOCK_PATH_ROWS, the
# initialisers of the build's BlockRunPath array in the table's order. It
# is rewritten only when its text changes, so a configure that changes
# nothing rebuilds nothing.
function(orv_generate_block_path_rows build output)
  orv_read_block_paths(${build})
  set(records "")
  set(rows "")
  foreach(name ${ORV_BLOCK_PATHS})
    list(APPEND records ${ORV_BLOCK_PATH_${name}_ENCRYPT_RECORDS}
      ${ORV_BLOCK_PATH_${name}_DECRYPT_RECORDS})
    set(probes "")
    set(texts "")
    foreach(need ${ORV_BLOCK_PATH_${name}_NEEDS})
      list(APPEND probes "${ORV_NEED_${need}_PROBE}()")
      list(APPEND texts "${ORV_NEED_${need}_TEXT}")
    endforeach()
    list(JOIN probes " && " probe)
    list(JOIN texts "; " text)
    if(NOT probes)
      set(probe true)
      set(text nothing)
    endif()
    orv_block_path_kernel_array("${ORV_BLOCK_PATH_${name}_ENCRYPT_RECORDS}" encrypt)
    orv_block_path_kernel_array("${ORV_BLOCK_PATH_${name}_DECRYPT_RECORDS}" decrypt)
    string(APPEND rows "  {\"${name}\", [] { return ${probe}; }, ${encrypt}, ${decrypt}, \"${text}\"},\n")
  endforeach()
  list(REMOVE_DUPLICATES records)
  set(declarations "")
  foreach(record ${records})
    string(APPEND declarations "extern const BlockKernel ${record};\n")
  endforeach()
  string(REPLACE "\n" " \\\n" rows "${rows}")
  file(RELATIVE_PATH table ${PROJECT_SOURCE_DIR} ${ORV_BLOCK_PATH_TABLE})
  set(text "// Generated by cmake/OrvBlockPaths.cmake from ${table}, ${build} build.
// Edit the table, not this file; every configure rewrites it.
#ifndef ORV_CIPHER_BLOCK_PATH_ROWS_H
#define ORV_CIPHER_BLOCK_PATH_ROWS_H

#define ORV_BLOCK_PATH_BUILD \"${build}\"

namespace orv {

${declarations}
}  // namespace orv

#define ORV_BLOCK_PATH_ROWS \\
${rows}
#endif  // ORV_CIPHER_BLOCK_PATH_ROWS_H
")
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORV_BLOCK_PATH_TABLE})
endfunction()

# orv_block_path_trace_counts(<path> <variable>)
# The block counts the single-step trace runs a path with (after
# orv_read_block_paths): one block; the narrowest step and three single
# blocks (only three single blocks on a path without kernels); and for each
# direction its widest step alone (a run that comes out even), every kernel
# once and one single block (each hand-over from a kernel to the next), and
# its widest step twice, every other kernel once and one single block (the
# code between steps too). Comma-separated, ascending.
function(orv_block_path_trace_counts path variable)
  set(counts 1)
  set(narrowest 0)
  foreach(direction ENCRYPT DECRYPT)
    set(steps ${ORV_BLOCK_PATH_${path}_${direction}_STEPS})
    if(NOT steps)
      continue()
    endif()
    list(GET steps 0 widest)
    list(GET steps -1 last)
    if(narrowest EQUAL 0 OR last LESS narrowest)
      set(narrowest ${last})
    endif()
    set(all 1)
    foreach(step ${steps})
      math(EXPR all "${all} + ${step}")
    endforeach()
    math(EXPR twice "${all} + ${widest}")
    list(APPEND counts ${widest} ${all} ${twice})
  endforeach()
  math(EXPR shortRun "${narrowest} + 3")
  list(APPEND counts ${shortRun})
  list(REMOVE_DUPLICATES counts)
  list(SORT counts COMPARE NATURAL)
  list(JOIN counts "," text)
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# orv_block_path_doc_table(<variable>)
# The table as docs/architecture.md shows it, one Markdown row per row of
# the table file, in its order.
function(orv_block_path_doc_table variable)
  file(STRINGS ${ORV_BLOCK_PATH_TABLE} lines)
  set(text "| Path | Builds | Needs | Encryption: kernel records (blocks per step), widest first | ECB and CBC decryption |\n")
  string(APPEND text "|---|---|---|---|---|\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    string(STRIP "${line}" line)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(GET fields 0 name)
    set(cells "`${name}`")
    foreach(column 1 2 3 4)
      list(GET fields ${column} cell)
      if(cell STREQUAL "-")
        set(cell "none")
      endif()
      string(REGEX REPLACE "(k[A-Za-z0-9]+Kernel):([0-9]+)" "`\\1` (\\2)" cell "${cell}")
      string(REPLACE "," ", " cell "${cell}")
      list(APPEND cells "${cell}")
    endforeach()
    list(JOIN cells " | " row)
    string(APPEND text "| ${row} |\n")
  endforeach()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
