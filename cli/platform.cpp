#include "cli/platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

// After windows.h, whose types it uses.
#include <bcrypt.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/path_text.h"
#include "cli/secret_bytes.h"

namespace orv::cli {

namespace {

#ifdef _WIN32
int OpenForReading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
int ReadSome(int fd, char* bytes, std::size_t count) {
  return _read(fd, bytes, static_cast<unsigned>(count));
}
void CloseFile(int fd) { _close(fd); }
void LookAt(int, FileFacts&) {}
#else
int OpenForReading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }
int ReadSome(int fd, char* bytes, std::size_t count) {
  return static_cast<int>(read(fd, bytes, count));
}
void CloseFile(int fd) { close(fd); }
void LookAt(int fd, FileFacts& facts) {
  struct stat seen;
  if (fstat(fd, &seen) != 0) return;
  facts.known = true;
  facts.mode = seen.st_mode & 07777;
  facts.owner = seen.st_uid;
  facts.user = geteuid();
}
#endif

}  // namespace

std::optional<std::size_t> ReadSmallFile(const std::string& path, char* bytes, std::size_t capacity,
                                         FileFacts* facts) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? 0 : OpenForReading(path.c_str());
  if (fd < 0) return std::nullopt;
  if (facts != nullptr) LookAt(fd, *facts);
  std::size_t got = 0;
  int savedErrno = 0;
  while (got < capacity) {
    const int count = ReadSome(fd, bytes + got, capacity - got);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) savedErrno = errno;
    if (count <= 0) break;
    got += static_cast<std::size_t>(count);
  }
  if (!standardInput) CloseFile(fd);
  if (savedErrno != 0) {
    errno = savedErrno;
    return std::nullopt;
  }
  return got;
}

void ScrubEnvironmentVariable(const std::string& name) {
  char* value = std::getenv(name.c_str());
  if (value != nullptr) WipeBytes(value, std::strlen(value));
#ifdef _WIN32
  // Both copies: the C runtime's and the system's environment block.
  _putenv_s(name.c_str(), "");
  SetEnvironmentVariableA(name.c_str(), nullptr);
#else
  // The name goes too (it may be the key, given where a name belongs):
  // /proc/PID/environ shows the memory the entry was in, removed or not.
  char* entry = value != nullptr ? value - name.size() - 1 : nullptr;
  unsetenv(name.c_str());
  if (entry != nullptr) WipeBytes(entry, name.size() + 1);
#endif
}

#ifdef _WIN32

const char* PluginFileName() { return "OrvSerpent.dll"; }

// Windows Error Reporting writes dumps only where it is set up to; nothing in
// the process turns that off for it alone.
void KeepSecretsOutOfCoreDumps() {}

// Handles are not numbered in order: a new file never becomes a standard one.
void KeepStandardDescriptorsTaken() {}

bool SystemRandomBytes(unsigned char* bytes, std::size_t count, std::string& error) {
  const NTSTATUS status =
      BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status == 0) return true;
  error = "BCryptGenRandom failed (status " + std::to_string(static_cast<long>(status)) + ")";
  return false;
}

bool StandardInputIsTerminal() { return IsTerminal(stdin); }

void ClearSystemError() {
  errno = 0;
  // Windows keeps two error values, errno for the C runtime and the last-error code for system
  // calls, so both are reset.
  SetLastError(0);
}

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
  // A path that does not fit is cut and reported with the full buffer size, so that length counts
  // as failure, not as a usable folder.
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

void KeepSecretsOutOfCoreDumps() {
  // A process that is not dumpable leaves no core even where cores are piped to a handler, a case
  // the size limit below does not cover.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

void KeepStandardDescriptorsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() takes the lowest free number: this one.
    const int taken = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (taken >= 0 && taken != fd) close(taken);
  }
}

// getrandom waits until the kernel's generator is seeded, then never fails
// for a request this small but for a signal.
bool SystemRandomBytes(unsigned char* bytes, std::size_t count, std::string& error) {
  std::size_t got = 0;
  while (got < count) {
    // getrandom may deliver fewer bytes than asked, so each pass requests only the rest, behind
    // what has already arrived.
    const ssize_t step = getrandom(bytes + got, count - got, 0);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) {
      error = std::string("getrandom failed: ") + std::strerror(errno);
      return false;
    }
    got += static_cast<std::size_t>(step);
  }
  return true;
}

bool StandardInputIsTerminal() { return IsTerminal(stdin); }

void ClearSystemError() { errno = 0; }

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

void UseBinaryStdio() {}

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // readlink cuts a long target without an error and adds no terminating zero. A completely filled
  // buffer may therefore be a cut path and is refused, and the string is built from the length.
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return {};
  return DirectoryOf(std::string(path, static_cast<std::size_t>(length)));
}

std::optional<uint64_t> RegularFileSizeOf(std::FILE* stream) {
  struct stat facts;
  if (fstat(fileno(stream), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
  // Seeking by 0 reports the descriptor's position without moving it: a 100-byte file already read
  // to byte 40 has 60 left. Bytes waiting in the stdio buffer count as read, so the answer is
  // exact only before the first buffered read.
  const off_t position = lseek(fileno(stream), 0, SEEK_CUR);
  if (position < 0 || position > facts.st_size) return std::nullopt;
  return static_cast<uint64_t>(facts.st_size - position);
}

#endif

}  // namespace orv::cli
