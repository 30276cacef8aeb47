# orv_isa_source(<source> ISA <name> FLAGS <compiler flag>...)
# Registers one cipher source compiled for an instruction set wider than the
# baseline: adds it to ORV_CIPHER_SOURCES in the caller's scope, compiles it
# with FLAGS and with ORV_ISA=<name> (the inline namespace of every shared
# template it instantiates, cipher/isa_namespace.h), and makes it one of the
# objects the instruction-set symbol check treats as ISA-specific
# (tools/check_isa_symbols.sh, through orv_isa_object_regex). One call holds
# all three facts, so the flags, the namespace and the check's list cannot
# drift apart.
#
# Every such source is also compiled with GCC's scheduling before register
# allocation, kept from raising register pressure: it interleaves the
# groups' chains so that fewer values are live at once (why it pays:
# docs/performance.md).
function(orv_isa_source source)
  cmake_parse_arguments(ARG "" "ISA" "FLAGS" ${ARGN})
  if(NOT ARG_ISA OR NOT ARG_FLAGS OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "orv_isa_source(${source}): needs ISA <name> and FLAGS <flag>...")
  endif()
  set(sched "$<$<CXX_COMPILER_ID:GNU>:-fschedule-insns;-fsched-pressure>")
  set_source_files_properties(${source} PROPERTIES
    COMPILE_OPTIONS "${ARG_FLAGS};${sched}"
    COMPILE_DEFINITIONS ORV_ISA=${ARG_ISA})
  set(sources ${ORV_CIPHER_SOURCES} ${source})
  set(ORV_CIPHER_SOURCES ${sources} PARENT_SCOPE)
  set_property(GLOBAL APPEND PROPERTY ORV_ISA_SOURCES ${source})
endfunction()

# orv_isa_object_regex(<variable>)
# Sets <variable> to a regex matching the object files of the sources
# registered so far in $<TARGET_OBJECTS:...>, for
# $<FILTER:...,INCLUDE|EXCLUDE,regex>; with none registered it matches no
# object.
function(orv_isa_object_regex variable)
  get_property(sources GLOBAL PROPERTY ORV_ISA_SOURCES)
  set(names "")
  foreach(source ${sources})
    get_filename_component(name ${source} NAME)
    string(REPLACE "." "[.]" name "${name}")
    list(APPEND names "${name}")
  endforeach()
  if(names)
    list(JOIN names "|" alternatives)
    set(${variable} "/(${alternatives})[.]o(bj)?$" PARENT_SCOPE)
  else()
    set(${variable} "^$" PARENT_SCOPE)
  endif()
endfunction()
