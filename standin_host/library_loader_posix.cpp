#include <dlfcn.h>

#include "standin_host/library_loader.h"

namespace orv::standin {

LibraryHandle OpenLibrary(const std::string& path, std::string& error) {
  // dlopen searches the library path (LD_LIBRARY_PATH, the cache) for a name
  // without a slash; the host loads the file it was given, so such a name is
  // the current folder's.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW: an unresolved symbol in the plug-in fails here, with the
  // loader's message, instead of in the middle of a later call.
  LibraryHandle library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "dlopen failed";
  }
  return library;
}

RoutineAddress FindFunction(LibraryHandle library, const char* name) {
  return reinterpret_cast<RoutineAddress>(dlsym(library, name));
}

void CloseLibrary(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace orv::standin
