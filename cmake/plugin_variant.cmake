# orv_plugin_variant(<name> CIPHER <cipher library>)
# A loadable plug-in built from the very sources of the shipped one (the
# object layer, the host services and the shell, with their definitions and
# options), linked with another build of the cipher core: the constant-time
# check needs the cipher's hooks active, the fuzzer needs everything
# instrumented. Reading the lists from the real targets keeps a variant from
# drifting when a source is added there. Variants are for checks only and
# are never installed.
function(orv_plugin_variant name)
  cmake_parse_arguments(ARG "" "CIPHER" "" ${ARGN})
  set(sources "")
  set(definitions "")
  set(options "")
  foreach(part orv_object orv_host_services orv_plugin_entry OrvSerpent)
    get_target_property(partDir ${part} SOURCE_DIR)
    get_target_property(partSources ${part} SOURCES)
    foreach(source IN LISTS partSources)
      # The library's own list names the entry objects, gathered above.
      if(source MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${partDir}/${source}")
      endif()
      list(APPEND sources "${source}")
    endforeach()
    get_target_property(partDefinitions ${part} COMPILE_DEFINITIONS)
    if(partDefinitions)
      list(APPEND definitions ${partDefinitions})
    endif()
    get_target_property(partOptions ${part} COMPILE_OPTIONS)
    if(partOptions)
      list(APPEND options ${partOptions})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES definitions)
  list(REMOVE_DUPLICATES options)

  add_library(${name} MODULE ${sources})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${definitions})
  target_compile_options(${name} PRIVATE ${options})
  target_link_libraries(${name} PRIVATE ${ARG_CIPHER})
endfunction()
