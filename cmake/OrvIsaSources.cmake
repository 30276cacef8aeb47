# orv_isa_source(<source> ISA <name> FLAGS <compiler flag>...
#                [GENERAL_REGISTERS])
# Registers one cipher source compiled for an instruction set wider than the
# baseline: adds it to ORV_CIPHER_SOURCES in the caller's scope, compiles it
# with FLAGS and with ORV_ISA=<name> (the inline namespace of every shared
# template it instantiates, cipher/isa_namespace.h), makes it one of the
# objects the instruction-set symbol check treats as ISA-specific
# (tools/check_isa_symbols.sh, through orv_isa_object_regex), and gives its
# object a constant-time audit of its own (orv_isa_audit_tests). One call
# holds all these facts, so the flags, the namespace and the checks' lists
# cannot drift apart. GENERAL_REGISTERS marks a source whose rounds run in
# general-purpose registers by design (CBC encryption's BMI variant): its
# audit lets data move out of vector registers.
#
# Every such source is also compiled with GCC's scheduling before register
# allocation, kept from raising register pressure: it interleaves the
# groups' chains so that fewer values are live at once (why it pays:
# docs/performance.md).
function(orv_isa_source source)
  cmake_parse_arguments(ARG "GENERAL_REGISTERS" "ISA" "FLAGS" ${ARGN})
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
  set_property(GLOBAL APPEND PROPERTY ORV_ISA_NAMES ${ARG_ISA})
  set_property(GLOBAL PROPERTY ORV_ISA_SOURCE_${ARG_ISA} ${source})
  set_property(GLOBAL PROPERTY ORV_ISA_GENERAL_REGISTERS_${ARG_ISA} ${ARG_GENERAL_REGISTERS})
endfunction()

# orv_isa_object_regex(<variable>)
# Sets <variable> to a regex matching the object files of the sources
# registered so far in $<TARGET_OBJECTS:...>, for
# $<FILTER:...,INCLUDE|EXCLUDE,regex>; with none registered it matches no
# object.
function(orv_isa_object_regex variable)
  get_property(sources GLOBAL PROPERTY ORV_ISA_SOURCES)
  orv_object_regex_of(${variable} ${sources})
  set(${variable} "${${variable}}" PARENT_SCOPE)
endfunction()

# orv_object_regex_of(<variable> <source>...): the regex that matches the
# objects of the sources named, as above.
function(orv_object_regex_of variable)
  set(sources ${ARGN})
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

# orv_isa_audit_tests(<audit script>)
# Registers, in the calling test folder, kernel_audit_<name> for every
# source registered with orv_isa_source: tools/audit_ct_instructions.sh over
# that source's object of orv_cipher, with --transfers-allowed for a
# GENERAL_REGISTERS source. A newly registered instruction set is audited
# with no further step.
function(orv_isa_audit_tests audit)
  get_property(isas GLOBAL PROPERTY ORV_ISA_NAMES)
  if(NOT isas)
    message(FATAL_ERROR "orv_isa_audit_tests: no source registered with orv_isa_source")
  endif()
  foreach(isa ${isas})
    get_property(source GLOBAL PROPERTY ORV_ISA_SOURCE_${isa})
    get_property(general GLOBAL PROPERTY ORV_ISA_GENERAL_REGISTERS_${isa})
    orv_object_regex_of(regex ${source})
    set(options "")
    if(general)
      set(options --transfers-allowed)
    endif()
    orv_add_command_test(kernel_audit_${isa}
      COMMAND ${audit} ${CMAKE_OBJDUMP}
              "$<FILTER:$<TARGET_OBJECTS:orv_cipher>,INCLUDE,${regex}>" ${options})
  endforeach()
endfunction()
