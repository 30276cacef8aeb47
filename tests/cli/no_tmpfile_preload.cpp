// Preloaded into the tool (LD_PRELOAD) to stand for a file system without
// O_TMPFILE: such opens fail with EOPNOTSUPP, as there, and every other open
// goes straight to the kernel. The tool must then fall back to a named
// temporary file and still leave nothing behind.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

int OpenAt(int folder, const char* path, int flags, va_list more) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) mode = va_arg(more, mode_t);
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const int fd = OpenAt(folder, path, flags, more);
  va_end(more);
  return fd;
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const int fd = OpenAt(folder, path, flags, more);
  va_end(more);
  return fd;
}
