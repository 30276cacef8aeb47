#include <windows.h>

#include "standin_host/library_loader.h"

namespace orv::standin {

namespace {

std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message =
      length != 0 && text != nullptr ? std::string(text, length) : "LoadLibrary failed";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message + " (error " + std::to_string(code) + ")";
}

}  // namespace

// LoadLibrary looks a relative name up in the program's folder, the current
// folder and PATH, the classic way to plant a DLL: the host loads the file it
// was given, by its full path. The plug-in's own imports come from its folder
// and the system folder only; a system without those search flags (Windows 7
// lacking its update) still keeps the current folder out through the altered
// search path, which starts at the plug-in's folder.
LibraryHandle OpenLibrary(const std::string& path, std::string& error) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    error = LastErrorText();
    return nullptr;
  }
  HMODULE library = LoadLibraryExA(full, nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    library = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  if (library == nullptr) error = LastErrorText();
  return reinterpret_cast<LibraryHandle>(library);
}

RoutineAddress FindFunction(LibraryHandle library, const char* name) {
  return reinterpret_cast<RoutineAddress>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void CloseLibrary(LibraryHandle library) {
  if (library != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

}  // namespace orv::standin
