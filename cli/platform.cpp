#include "cli/platform.h"

#include <cerrno>
#include <cstring>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace orv::cli {

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

#ifdef _WIN32

const char* PluginFileName() { return "OrvSerpent.dll"; }

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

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

// No mkstemp: an exclusive create under a random name does the same.
std::FILE* CreateTempBeside(const std::string& target, std::string& tempPath, std::string& error) {
  std::random_device random;
  const std::string stem = DirectoryOf(target) + "." + BaseNameOf(target) + ".part-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = stem + std::to_string(random() % 1000000000u);
    const int fd =
        _open(candidate.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = std::strerror(errno);
      return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) {
      error = std::strerror(errno);
      _close(fd);
      _unlink(candidate.c_str());
      return nullptr;
    }
    tempPath = candidate;
    return stream;
  }
  error = "no free temporary name";
  return nullptr;
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  error = "cannot move into place (Windows error " + std::to_string(GetLastError()) + ")";
  return false;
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

std::FILE* CreateTempBeside(const std::string& target, std::string& tempPath, std::string& error) {
  std::string pattern = DirectoryOf(target) + "." + BaseNameOf(target) + ".part-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    error = std::strerror(errno);
    close(fd);
    unlink(pattern.c_str());
    return nullptr;
  }
  tempPath = pattern;
  return stream;
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
}

#endif

}  // namespace orv::cli
