#include <dlfcn.h>

#include "standin_host/library_loader.h"

namespace orv::standin {

LibraryHandle OpenLibrary(const std::string& path, std::string& error) {
  // RTLD_NOW: an unresolved symbol in the plug-in fails here, with the
  // loader's message, instead of in the middle of a later call.
  LibraryHandle library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
