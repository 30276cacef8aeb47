# Cross build for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686).
# The posix thread model: GoogleTest needs it. Linked in statically, its
# winpthread adds code to the DLL but no import beyond KERNEL32.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ORV_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ORV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must not hand the build machine's Linux libraries to the cross
# linker: only packages built for the target count.
set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Users copy the one DLL into the host's plug-ins folder and test programs run
# straight from the build tree under Wine: neither may need libgcc_s,
# libstdc++-6 or libwinpthread-1 beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
# The released DLL carries no symbol table; the host needs only the export
# directory, and the symbols would add most of the size again.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")

# Test programs and the demo run under Wine, with a prefix of their own in the
# build tree so that no user's ~/.wine is touched or relied upon.
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine_run.sh;${CMAKE_BINARY_DIR}/wineprefix")
