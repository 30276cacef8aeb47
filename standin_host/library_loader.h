// The platform's dynamic loader behind one small interface, so the host
// builds for POSIX (dlopen) and for 32-bit Windows (LoadLibrary) alike.
#ifndef ORV_HOST_LIBRARY_LOADER_H
#define ORV_HOST_LIBRARY_LOADER_H

#include <string>

#include "standin_host/host_abi.h"

namespace orv::standin {

// Opaque handle of a loaded library; null means "not loaded".
using LibraryHandle = void*;

// Loads the library at `path`. On failure returns null and puts the loader's
// reason in `error`.
LibraryHandle OpenLibrary(const std::string& path, std::string& error);

// Address of the exported function `name`, or null.
RoutineAddress FindFunction(LibraryHandle library, const char* name);

void CloseLibrary(LibraryHandle library);

}  // namespace orv::standin

#endif  // ORV_HOST_LIBRARY_LOADER_H
