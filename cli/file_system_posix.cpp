#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/failure.h"
#include "cli/file_system.h"
#include "cli/interruption.h"

namespace orv::cli {

namespace {

// As the kernel's limit for one lookup: a longer chain is a loop.
constexpr int kMaxLinkHops = 40;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void CannotWrite(const std::string& what, const std::string& path) {
  throw Failure(kExitCannotWrite, what + " " + path + ": " + LastSystemError());
}

// Follows the last component's links only: the directories on the way are
// the system's business, and the temporary file must sit beside the file
// that finally gets the data, on its file system.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat facts;
    if (lstat(current.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode)) return current;
    std::string target(static_cast<std::size_t>(facts.st_size) + 1, '\0');
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length < 0) CannotWrite("cannot follow the link", current);
    target.resize(static_cast<std::size_t>(length));
    current = target.rfind('/', 0) == 0 ? target : DirectoryOf(current) + target;
  }
  errno = ELOOP;
  CannotWrite("cannot follow the links of", path);
}

}  // namespace

std::string LastSystemError() { return std::strerror(errno); }

OutputPlace InspectOutputPath(const std::string& path) {
  OutputPlace place;
  place.path = FollowLinks(path);
  struct stat facts;
  if (stat(place.path.c_str(), &facts) != 0) {
    if (errno != ENOENT) CannotWrite("cannot look at", path);
    place.kind = PlaceKind::Missing;
    return place;
  }
  if (S_ISDIR(facts.st_mode)) {
    place.kind = PlaceKind::Directory;
  } else if (S_ISREG(facts.st_mode)) {
    place.kind = PlaceKind::RegularFile;
    // The rename would bypass the file's own permission: ask for it here.
    place.writable = access(place.path.c_str(), W_OK) == 0;
    // Permission bits only: set-id bits do not belong on new data.
    place.mode = facts.st_mode & 0777;
    place.owner = facts.st_uid;
    place.group = facts.st_gid;
  } else {
    place.kind = PlaceKind::Stream;
  }
  return place;
}

std::FILE* OpenStreamPlace(const OutputPlace& place) {
  const int fd = open(place.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) CannotWrite("cannot open", place.path);
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    close(fd);
    CannotWrite("cannot open", place.path);
  }
  return stream;
}

TempFile CreateTempBeside(const OutputPlace& place) {
  TempFile temp;
  std::string pattern = DirectoryOf(place.path) + "." + BaseNameOf(place.path) + ".part-XXXXXX";
  InterruptionsHeld held;
  const int fd = mkstemp(pattern.data());
  if (fd < 0) CannotWrite("cannot create a file beside", place.path);
  GuardTempFile(pattern, nullptr);
  temp.path = pattern;
  temp.stream = fdopen(fd, "wb");
  if (temp.stream == nullptr) {
    const int savedErrno = errno;
    close(fd);
    unlink(pattern.c_str());
    ReleaseTempFile();
    errno = savedErrno;
    CannotWrite("cannot create a file beside", place.path);
  }
  return temp;
}

void PutTempInPlace(TempFile& temp, const OutputPlace& place) {
  const int fd = fileno(temp.stream);
  const bool written = std::fflush(temp.stream) == 0 && !std::ferror(temp.stream);
  if (written && place.kind == PlaceKind::RegularFile) {
    // Owner first: a change of owner may clear mode bits, which chmod then sets.
    // Only root may give a file away; for anyone else the new file is theirs.
    if (fchown(fd, static_cast<uid_t>(place.owner), static_cast<gid_t>(place.group)) != 0) {
      const int ignored = fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(place.group));
      (void)ignored;
    }
    if (fchmod(fd, static_cast<mode_t>(place.mode)) != 0)
      CannotWrite("cannot set the mode of", temp.path);
  }
  const int savedErrno = errno;
  const bool closed = std::fclose(temp.stream) == 0;
  temp.stream = nullptr;
  if (!written || !closed) {
    if (!written) errno = savedErrno;
    CannotWrite("cannot write", place.path);
  }
  InterruptionsHeld held;
  if (std::rename(temp.path.c_str(), place.path.c_str()) != 0) {
    CannotWrite("cannot put the output in place as", place.path);
  }
  ReleaseTempFile();
  temp.path.clear();
}

void DiscardTemp(TempFile& temp) {
  if (temp.stream != nullptr) std::fclose(temp.stream);
  temp.stream = nullptr;
  if (temp.path.empty()) return;
  InterruptionsHeld held;
  unlink(temp.path.c_str());
  ReleaseTempFile();
  temp.path.clear();
}

}  // namespace orv::cli
