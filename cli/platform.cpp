#include "cli/platform.h"

#include "cli/path_text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orv::cli {

#ifdef _WIN32

const char* PluginFileName() { return "OrvSerpent.dll"; }

// _isatty is true for every character device, NUL included: `> NUL` would
// pass for a terminal. Only a console accepts GetConsoleMode.
bool IsTerminal(std::FILE* stream) {
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  DWORD mode = 0;
  return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

void UseBinaryStdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

std::string ExecutableDirectory() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return DirectoryOf(std::string(path, length));
}

std::optional<uint64_t> RegularFileSizeOf(std::FILE* stream) {
  struct _stat64 facts;
  if (_fstat64(_fileno(stream), &facts) != 0 || (facts.st_mode & _S_IFMT) != _S_IFREG) {
    return std::nullopt;
  }
  const __int64 position = _telli64(_fileno(stream));
  if (position < 0 || position > facts.st_size) return std::nullopt;
  return static_cast<uint64_t>(facts.st_size - position);
}

#else

const char* PluginFileName() { return "OrvSerpent.so"; }

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

void UseBinaryStdio() {}

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return {};
  return DirectoryOf(std::string(path, static_cast<std::size_t>(length)));
}

std::optional<uint64_t> RegularFileSizeOf(std::FILE* stream) {
  struct stat facts;
  if (fstat(fileno(stream), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
  const off_t position = lseek(fileno(stream), 0, SEEK_CUR);
  if (position < 0 || position > facts.st_size) return std::nullopt;
  return static_cast<uint64_t>(facts.st_size - position);
}

#endif

}  // namespace orv::cli
