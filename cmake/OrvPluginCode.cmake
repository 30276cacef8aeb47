# orv_plugin_code(<target>)
# For a library whose code goes into the plug-in, on every platform. The
# plug-in links no C++ runtime: code that may throw would ask for its unwinder
# and personality routine, and RTTI for its type_info classes. Without unwind
# tables the image also sheds its frame descriptions, which nothing reads
# when nothing unwinds. The same flags everywhere, so that code needing the
# runtime fails the Linux link as it would fail the DLL's.
function(orv_plugin_code target)
  target_compile_options(${target} PRIVATE
    -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables)
endfunction()

# orv_lean_dll_link(<target>)
# Links a Windows DLL with only what its code uses: no C++ runtime, no thread
# runtime and no C runtime start-up. MinGW's DLL start-up alone brings a TLS
# directory (its callbacks would run in the host at every thread start and
# exit) and runs initialisers at load. With entry point 0 the loader calls no
# code of the DLL at all, and the system's C runtime, msvcrt.dll, initialises
# itself. libgcc provides what the compiler may call on its own (stack
# probes, 64-bit division), linked in statically. The linker's map lies
# beside the DLL, <output name>.map, for the check that nothing linked in
# expects to run at load: with no start-up, it would silently never run.
# Link the target's own libraries before calling this, so that the linker
# meets the system's after them.
function(orv_lean_dll_link target)
  target_link_options(${target} PRIVATE -nostdlib -Wl,--entry=0
    # Data imported without dllimport would need the start-up's pseudo-
    # relocation pass: fail the link instead.
    -Wl,--disable-auto-import
    "-Wl,-Map,$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.map")
  target_link_libraries(${target} PRIVATE msvcrt gcc)
endfunction()

# orv_lean_so_link(<target>)
# The same for a Linux shared object: the C library and libgcc's static
# helpers only, and no start files, whose code (frame registration,
# transactional-memory clones, __cxa_finalize) would run at load and unload.
# Anything else the code asks for fails the link (--no-undefined). A
# sanitizer build keeps the usual link: its runtimes come with it, and
# clang's come only with the executable that loads the plug-in, so there the
# sanitizers' symbols stay unresolved until load.
function(orv_lean_so_link target)
  orv_sanitized(sanitized)
  if(sanitized)
    return()
  endif()
  target_link_options(${target} PRIVATE -nostdlib -Wl,--no-undefined)
  target_link_libraries(${target} PRIVATE c gcc)
endfunction()

# orv_sanitized(<out>): whether this build compiles with a sanitizer.
function(orv_sanitized out)
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
