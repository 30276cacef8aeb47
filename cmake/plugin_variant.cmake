# orv_plugin_library(<name> SHARED|MODULE CIPHER <cipher library>)
# The plug-in library, the one definition of it: the entry objects, the
# object layer's and the host services' objects as their own targets compiled
# them, linked with a build of the cipher core. The shipped OrvSerpent is one
# (shell/CMakeLists.txt); the checks build variants over another cipher
# build, so a variant differs from the product in its cipher alone and cannot
# drift from it in sources, definitions or options.
include(${CMAKE_CURRENT_LIST_DIR}/OrvPluginCode.cmake)

function(orv_plugin_library name type)
  cmake_parse_arguments(ARG "" "CIPHER" "" ${ARGN})
  if(NOT ARG_CIPHER)
    message(FATAL_ERROR "orv_plugin_library(${name}): CIPHER <library> is required")
  endif()
  add_library(${name} ${type}
    $<TARGET_OBJECTS:orv_plugin_entry>
    $<TARGET_OBJECTS:orv_object>
    $<TARGET_OBJECTS:orv_host_services>)
  set_target_properties(${name} PROPERTIES PREFIX "")
  # The objects above come without their targets' link dependencies; the
  # cipher is the one library they need.
  add_dependencies(${name} orv_plugin_entry orv_object orv_host_services)
  # Named before the system's libraries, so that the linker meets it first.
  # The plug-in has no static constructors and imports no data, so neither
  # platform's start-up code has anything to do: both links leave it out,
  # with the C++ runtime (see cmake/OrvPluginCode.cmake).
  target_link_libraries(${name} PRIVATE ${ARG_CIPHER})
  if(WIN32)
    orv_lean_dll_link(${name})
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    orv_lean_so_link(${name})
  endif()
endfunction()

# orv_plugin_variant(<name> CIPHER <cipher library>)
# A loadable plug-in for the checks only, never installed: the constant-time
# check links the cipher with its hooks active, the fuzzer the one built
# here, instrumented like everything else in that build.
function(orv_plugin_variant name)
  orv_plugin_library(${name} MODULE ${ARGN})
endfunction()
