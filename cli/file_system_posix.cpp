#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "cli/failure.h"
#include "cli/file_system.h"
#include "cli/interruption.h"

namespace orv::cli {

namespace {

// As the kernel's limit for one lookup: a longer chain is a loop.
constexpr int kMaxLinkHops = 40;
constexpr char kAccessAcl[] = "system.posix_acl_access";

[[noreturn]] void CannotWrite(const std::string& what, const std::string& path) {
  throw Failure(kExitCannotWrite, what + " " + path + ": " + LastSystemError());
}

void CloseQuietly(int& fd) {
  if (fd >= 0) {
    const int savedErrno = errno;
    close(fd);
    errno = savedErrno;
  }
  fd = -1;
}

// The object an O_PATH descriptor holds, by a name every system call takes.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::deque<std::string> NamesOf(const std::string& path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) names.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return names;
}

int OpenFolder(const char* path, const std::string& named) {
  const int fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) CannotWrite("cannot look at", named);
  return fd;
}

struct stat FactsOf(int fd, const std::string& named) {
  struct stat facts;
  if (fstat(fd, &facts) != 0) CannotWrite("cannot look at", named);
  return facts;
}

bool OnProcFileSystem(int fd) {
  struct statfs facts;
  return fstatfs(fd, &facts) == 0 && facts.f_type == PROC_SUPER_MAGIC;
}

// The kernel's protected-links rule, applied here whatever the machine's
// setting: in a sticky folder anyone may write, a link is followed only if
// the user or the folder's owner made it. Another user could otherwise
// point root's output at any file.
void CheckLinkMayBeFollowed(const struct stat& folder, const struct stat& link,
                            const std::string& named) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  if (!shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid) return;
  throw Failure(kExitCannotWrite,
                "will not follow the symbolic link " + named +
                    ": it belongs to another user (uid " + std::to_string(link.st_uid) +
                    ") and sits in a sticky folder anyone may write, where a link can send "
                    "the output anywhere; nothing was read or written");
}

std::string LinkText(int link, const struct stat& facts, const std::string& named) {
  std::string text(static_cast<std::size_t>(facts.st_size) + 1, '\0');
  const ssize_t length = readlinkat(link, "", text.data(), text.size());
  if (length < 0) CannotWrite("cannot follow the link", named);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Where the walk ended: the folder (held open) and the last name in it, and
// what that name holds when it exists (held open, not followed).
struct WalkEnd {
  int folder = -1;
  std::string name;
  int existing = -1;
  bool throughProc = false;  // `existing` came through a /proc magic link
  int ownDescriptor = -1;    // and named this process's own descriptor
};

// The walk ended on a folder: the place is that folder itself.
WalkEnd AtFolder(int folder, const std::string& named) {
  return WalkEnd{folder, ".", OpenFolder(ProcPath(folder).c_str(), named), false, -1};
}

// N when `folder` is this process's own descriptor folder (/proc/self/fd,
// /proc/thread-self/fd, by the pid, not the spelling) and `name` is N.
int OwnDescriptorNamed(int folder, const std::string& name) {
  if (name.empty() || name.size() > 9 ||
      name.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  char text[64];
  const ssize_t length = readlink(ProcPath(folder).c_str(), text, sizeof text - 1);
  if (length <= 0) return -1;
  const std::string where(text, static_cast<std::size_t>(length));
  const std::string pid = std::to_string(getpid());
  const std::string tid = std::to_string(syscall(SYS_gettid));
  if (where != "/proc/" + pid + "/fd" && where != "/proc/" + pid + "/task/" + tid + "/fd") {
    return -1;
  }
  return std::stoi(name);
}

// A /proc link (/proc/self/fd/1, /dev/stdout's target) names an open file,
// not a path: only the kernel can follow it. True when the walk ends there.
bool FollowProcLink(int& folder, const std::string& name, bool last, WalkEnd& end,
                    const std::string& named) {
  const int target = openat(folder, name.c_str(), O_PATH | O_CLOEXEC);
  if (target < 0) CannotWrite("cannot look at", named);
  if (S_ISDIR(FactsOf(target, named).st_mode)) {
    close(folder);
    folder = target;
    return false;
  }
  if (!last) {
    close(target);
    errno = ENOTDIR;
    CannotWrite("cannot look at", named);
  }
  end = WalkEnd{folder, name, target, true, OwnDescriptorNamed(folder, name)};
  return true;
}

// One step of the walk: a name in `folder`, which the walk moves on from.
struct Walk {
  std::deque<std::string> names;
  int folder = -1;
  int hops = 0;
  std::string named;  // the path as given, for messages
};

// Puts the link's text in front of the names still to walk, after the
// rule on who may have planted it. True when the walk ends there.
bool FollowLink(Walk& walk, int link, const struct stat& facts, const std::string& name,
                WalkEnd& end) {
  if (++walk.hops > kMaxLinkHops) {
    errno = ELOOP;
    CannotWrite("cannot follow the links of", walk.named);
  }
  CheckLinkMayBeFollowed(FactsOf(walk.folder, walk.named), facts, walk.named);
  if (OnProcFileSystem(walk.folder)) {
    close(link);
    return FollowProcLink(walk.folder, name, walk.names.empty(), end, walk.named);
  }
  const std::string text = LinkText(link, facts, walk.named);
  close(link);
  const std::deque<std::string> more = NamesOf(text);
  walk.names.insert(walk.names.begin(), more.begin(), more.end());
  if (!text.empty() && text[0] == '/') {
    close(walk.folder);
    walk.folder = OpenFolder("/", walk.named);
  }
  return false;
}

// Walks the path name by name from open folders, as the kernel would, with
// the links rule above; nothing looked at can change under the decision.
WalkEnd WalkPath(const std::string& path) {
  Walk walk{NamesOf(path), OpenFolder(path[0] == '/' ? "/" : ".", path), 0, path};
  while (!walk.names.empty()) {
    const std::string name = walk.names.front();
    walk.names.pop_front();
    const bool last = walk.names.empty();
    const int fd = openat(walk.folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT && last) return WalkEnd{walk.folder, name, -1, false, -1};
      CannotWrite(last ? "cannot look at" : "cannot create", path);
    }
    const struct stat facts = FactsOf(fd, path);
    if (S_ISLNK(facts.st_mode)) {
      WalkEnd end;
      if (FollowLink(walk, fd, facts, name, end)) return end;
      continue;
    }
    if (last) return WalkEnd{walk.folder, name, fd, false, -1};
    if (!S_ISDIR(facts.st_mode)) {
      errno = ENOTDIR;
      CannotWrite("cannot look at", path);
    }
    close(walk.folder);
    walk.folder = fd;
  }
  return AtFolder(walk.folder, path);
}

// The folder read-only where that is allowed: fsync needs a real descriptor,
// and one that may not be read only loses the folder flush.
int Readable(int folder) {
  const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return folder;
  close(folder);
  return readable;
}

bool MayUse(int fd, int how) {
  return faccessat(AT_FDCWD, ProcPath(fd).c_str(), how, AT_EACCESS) == 0;
}

// A rename over a file in a sticky folder needs the file's or the folder's
// owner (or CAP_FOWNER, which root has): found out now, not after the input.
std::string WhyUnreplaceable(const struct stat& folder, const struct stat& file) {
  const uid_t user = geteuid();
  if ((folder.st_mode & S_ISVTX) == 0 || user == 0 || file.st_uid == user ||
      folder.st_uid == user) {
    return {};
  }
  return "it belongs to another user (uid " + std::to_string(file.st_uid) +
         ") in a sticky folder, where only its owner may replace it";
}

bool OthersMayWrite(const struct stat& folder) {
  // An ACL's named entries count too: the group bits show its mask.
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The kernel's protected-regular and protected-FIFOs rule (its stricter
// setting, 2), whatever the machine's setting: in a sticky folder others may
// write, a file or FIFO that neither the user nor the folder's owner made may
// have been planted there to receive the output (another user then reads
// root's plaintext from it, or keeps a FIFO's reader open).
void CheckNotPlanted(const struct stat& folder, const struct stat& file, const std::string& named) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && OthersMayWrite(folder);
  if (!shared || file.st_uid == geteuid() || file.st_uid == folder.st_uid) return;
  throw Failure(kExitCannotWrite,
                "will not write " + named + ": it belongs to another user (uid " +
                    std::to_string(file.st_uid) +
                    ") and sits in a sticky folder others may write, where it may have been "
                    "planted to receive the output; nothing was read or written");
}

// A file another file system is mounted on (a bind mount) cannot be renamed
// over (EBUSY): found out now, not after the whole input.
bool IsMountPoint(int folder, int existing) {
  struct statx inFolder;
  struct statx file;
  if (statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &inFolder) != 0 ||
      statx(existing, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &file) != 0) {
    return false;
  }
  if ((file.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
      (file.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return true;
  }
  return (inFolder.stx_mask & file.stx_mask & STATX_MNT_ID) != 0 &&
         inFolder.stx_mnt_id != file.stx_mnt_id;
}

// The new file is made in the folder: a read-only file system or a folder
// the user may not write refuses it, which must show before the input is
// read (a FIFO input would otherwise wait for a writer first).
void CheckFolderTakesFiles(int folder, const std::string& named) {
  if (faccessat(AT_FDCWD, ProcPath(folder).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    CannotWrite("cannot create a file beside", named);
  }
}

std::string RandomPartName() {
  std::random_device random;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".orvserpent.part-";
  for (int i = 0; i < 10; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

std::FILE* StreamOn(int fd) {
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    const int savedErrno = errno;
    close(fd);
    errno = savedErrno;
  }
  return stream;
}

// A file system without O_TMPFILE gets a named file, short enough to fit
// beside any name, removed on every signal that would end the run.
int CreateNamedPart(const OutputPlace& place, std::string& name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = RandomPartName();
    InterruptionsHeld held;
    const int fd = openat(place.folder, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      GuardTempFile(place.folder, name, nullptr);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool TmpFileUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

struct Permissions {
  struct stat facts;
  std::vector<char> acl;  // empty: none
};

std::vector<char> AccessAclOf(int existing) {
  const std::string path = ProcPath(existing);
  const ssize_t size = getxattr(path.c_str(), kAccessAcl, nullptr, 0);
  if (size <= 0) return {};
  std::vector<char> acl(static_cast<std::size_t>(size));
  const ssize_t read = getxattr(path.c_str(), kAccessAcl, acl.data(), acl.size());
  if (read <= 0) return {};
  acl.resize(static_cast<std::size_t>(read));
  return acl;
}

// Owner first: a change of owner may clear mode bits, which chmod then sets.
// Only root may give a file away; anyone else keeps the new file and tries
// the group. Permission bits only: set-id bits do not belong on new data.
// An ACL that cannot be carried over must not leave its mask as group
// access: the group then gets nothing.
void CarryPermissions(int fd, const Permissions& from, const std::string& temp) {
  if (fchown(fd, from.facts.st_uid, from.facts.st_gid) != 0) {
    const int ignored = fchown(fd, static_cast<uid_t>(-1), from.facts.st_gid);
    (void)ignored;
  }
  const mode_t mode = from.facts.st_mode & 0777;
  if (fchmod(fd, mode) != 0) CannotWrite("cannot set the mode of", temp);
  if (from.acl.empty()) return;
  if (fsetxattr(fd, kAccessAcl, from.acl.data(), from.acl.size(), 0) != 0 &&
      fchmod(fd, mode & ~static_cast<mode_t>(070)) != 0) {
    CannotWrite("cannot set the mode of", temp);
  }
}

// Another user's file in a folder others may write may have been planted to
// decide who reads the output: the new file then stays the user's, and
// owner-only.
bool MayCarryPermissions(const OutputPlace& place, const struct stat& file) {
  struct stat folder;
  if (file.st_uid == geteuid()) return true;
  return fstat(place.folder, &folder) == 0 && !OthersMayWrite(folder);
}

// The file looked at first, if it still holds the place's name. Whatever
// else holds it now (a file made there since, by anyone) gives nothing: the
// new file then stays its maker's and owner-only.
bool StillInPlace(const OutputPlace& place) {
  struct stat now;
  struct stat first;
  return place.existing >= 0 &&
         fstatat(place.folder, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(place.existing, &first) == 0 && now.st_dev == first.st_dev &&
         now.st_ino == first.st_ino;
}

bool NameTaken(const OutputPlace& place) {
  struct stat facts;
  return fstatat(place.folder, place.name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
}

// A name for an unnamed file: linkat through /proc needs no privilege;
// AT_EMPTY_PATH (CAP_DAC_READ_SEARCH) serves where /proc is not mounted.
bool LinkUnnamed(int fd, int folder, const std::string& name) {
  if (linkat(AT_FDCWD, ProcPath(fd).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  return linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Gives the unnamed file a short random name beside the target; the caller
// renames it over the target. Interruptions are held by the caller.
void NameUnnamed(TempFile& temp, const OutputPlace& place, int fd) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = RandomPartName();
    if (LinkUnnamed(fd, place.folder, name)) {
      GuardTempFile(place.folder, name, nullptr);
      temp.path = name;
      return;
    }
    if (errno != EEXIST) CannotWrite("cannot put the output in place as", place.path);
  }
  CannotWrite("no free temporary name beside", place.path);
}

void FlushFolder(const OutputPlace& place) {
  // A folder opened without read access cannot be flushed; the rename is
  // then as durable as the file system makes it by itself.
  if (fsync(place.folder) != 0 && errno != EBADF && errno != EINVAL) {
    CannotWrite("cannot flush the folder of", place.path);
  }
}

// What the walk found decides the kind of place, and the refusals that
// must come before the input is read.
void LookAtPlace(OutputPlace& place, const WalkEnd& end, const std::string& path) {
  if (place.existing < 0) {
    place.kind = PlaceKind::Missing;
    place.folder = Readable(place.folder);
    CheckFolderTakesFiles(place.folder, path);
    return;
  }
  const struct stat facts = FactsOf(place.existing, path);
  if (S_ISDIR(facts.st_mode)) {
    place.kind = PlaceKind::Directory;
    return;
  }
  if (path.back() == '/') {
    errno = ENOTDIR;
    CannotWrite("cannot write", path);
  }
  if (end.throughProc) {
    // An open file named through /proc was opened by whoever holds it, a
    // shell's >> or > included: written as that descriptor writes.
    place.kind = PlaceKind::Stream;
    place.append = S_ISREG(facts.st_mode);
    place.ownDescriptor = end.ownDescriptor;
    place.device = S_ISCHR(facts.st_mode);
    return;
  }
  if (S_ISREG(facts.st_mode) || S_ISFIFO(facts.st_mode)) {
    CheckNotPlanted(FactsOf(place.folder, path), facts, path);
  }
  if (!S_ISREG(facts.st_mode)) {
    place.kind = PlaceKind::Stream;
    place.device = S_ISCHR(facts.st_mode);
    return;
  }
  place.kind = PlaceKind::RegularFile;
  place.folder = Readable(place.folder);
  // The rename would bypass the file's own permission: ask for it here.
  place.writable = MayUse(place.existing, W_OK);
  place.unreplaceable = WhyUnreplaceable(FactsOf(place.folder, path), facts);
  if (place.unreplaceable.empty() && IsMountPoint(place.folder, place.existing)) {
    place.unreplaceable = "it is a mount point, which a file cannot be moved over";
  }
  if (place.writable && place.unreplaceable.empty()) CheckFolderTakesFiles(place.folder, path);
}

}  // namespace

std::string LastSystemError() { return std::strerror(errno); }

OutputPlace InspectOutputPath(const std::string& path) {
  OutputPlace place;
  place.path = path;
  const WalkEnd end = WalkPath(path);
  place.folder = end.folder;
  place.name = end.name;
  place.existing = end.existing;
  if (place.existing < 0 && path.back() == '/') {
    ReleasePlace(place);
    errno = EISDIR;
    CannotWrite("cannot create", path);
  }
  try {
    LookAtPlace(place, end, path);
  } catch (...) {
    ReleasePlace(place);
    throw;
  }
  return place;
}

void ReleasePlace(OutputPlace& place) {
  CloseQuietly(place.existing);
  CloseQuietly(place.folder);
}

// The tool's own descriptor is written as it is: a file the shell opened
// read-only (< x) is not re-opened for writing, and a pipe or >> keeps
// what it is.
int OwnDescriptorForWriting(const OutputPlace& place) {
  const int flags = fcntl(place.ownDescriptor, F_GETFL);
  if (flags < 0) CannotWrite("cannot write", place.path);
  if ((flags & O_ACCMODE) == O_RDONLY) {
    throw Failure(kExitCannotWrite, "cannot write " + place.path +
                                        ": that descriptor is open for reading only; "
                                        "nothing was read or written");
  }
  return fcntl(place.ownDescriptor, F_DUPFD_CLOEXEC, 3);
}

std::FILE* OpenStreamPlace(const OutputPlace& place) {
  int fd = -1;
  if (place.ownDescriptor >= 0) {
    fd = OwnDescriptorForWriting(place);
  } else {
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (place.append ? O_APPEND : 0);
    fd = open(ProcPath(place.existing).c_str(), flags);
  }
  if (fd < 0) CannotWrite("cannot open", place.path);
  std::FILE* stream = StreamOn(fd);
  if (stream == nullptr) CannotWrite("cannot open", place.path);
  return stream;
}

TempFile CreateTempBeside(const OutputPlace& place) {
  TempFile temp;
  temp.folder = place.folder;
  int fd = openat(place.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && TmpFileUnsupported(errno)) {
    std::string name;
    fd = CreateNamedPart(place, name);
    temp.path = name;
  }
  if (fd < 0) CannotWrite("cannot create a file beside", place.path);
  temp.pending = true;
  temp.stream = StreamOn(fd);
  if (temp.stream == nullptr) {
    const int savedErrno = errno;
    DiscardTemp(temp);
    errno = savedErrno;
    CannotWrite("cannot create a file beside", place.path);
  }
  return temp;
}

void FinishTemp(TempFile& temp, const OutputPlace& place) {
  const int fd = fileno(temp.stream);
  if (std::fflush(temp.stream) != 0 || std::ferror(temp.stream)) {
    CannotWrite("cannot write", place.path);
  }
  // Permissions as they are now: a chmod during a long run holds.
  if (place.kind == PlaceKind::RegularFile && StillInPlace(place)) {
    Permissions from;
    if (fstat(place.existing, &from.facts) == 0 && MayCarryPermissions(place, from.facts)) {
      from.acl = AccessAclOf(place.existing);
      CarryPermissions(fd, from, place.path);
    }
  }
  if (fsync(fd) != 0) CannotWrite("cannot write", place.path);
}

void PutTempInPlace(TempFile& temp, const OutputPlace& place, bool keepReplaced) {
  const int fd = fileno(temp.stream);
  InterruptionsHeld held;
  // A free name can be the file's own at once; a taken one is replaced by a
  // rename from a short-lived name of the file's own.
  if (temp.path.empty()) {
    if (NameTaken(place)) {
      NameUnnamed(temp, place, fd);
    } else if (LinkUnnamed(fd, place.folder, place.name)) {
      temp.madeName = true;
    } else {
      if (errno != EEXIST) CannotWrite("cannot put the output in place as", place.path);
      NameUnnamed(temp, place, fd);
    }
  }
  if (!temp.path.empty()) {
    const bool taken = NameTaken(place);
    // Exchanged, the replaced file stays under the short-lived name (and
    // its guard) until it is let go or put back.
    if (keepReplaced && taken &&
        renameat2(place.folder, temp.path.c_str(), place.folder, place.name.c_str(),
                  RENAME_EXCHANGE) == 0) {
      temp.keptReplaced = true;
    } else {
      if (renameat(place.folder, temp.path.c_str(), place.folder, place.name.c_str()) != 0) {
        CannotWrite("cannot put the output in place as", place.path);
      }
      temp.madeName = !taken;
      ReleaseTempFile(temp.path);
      temp.path.clear();
    }
  }
  temp.pending = false;
  const bool closed = std::fclose(temp.stream) == 0;
  temp.stream = nullptr;
  if (!closed) CannotWrite("cannot write", place.path);
  FlushFolder(place);
}

void TakeBackTemp(TempFile& temp, const OutputPlace& place) {
  InterruptionsHeld held;
  if (temp.keptReplaced) {
    renameat2(place.folder, temp.path.c_str(), place.folder, place.name.c_str(), RENAME_EXCHANGE);
    unlinkat(place.folder, temp.path.c_str(), 0);
    ReleaseTempFile(temp.path);
    temp.path.clear();
  } else if (temp.madeName) {
    unlinkat(place.folder, place.name.c_str(), 0);
  }
  temp.keptReplaced = false;
  temp.madeName = false;
  fsync(place.folder);
}

void DropReplaced(TempFile& temp, const OutputPlace& place) {
  InterruptionsHeld held;
  if (temp.keptReplaced) {
    unlinkat(place.folder, temp.path.c_str(), 0);
    ReleaseTempFile(temp.path);
    temp.path.clear();
  }
  temp.keptReplaced = false;
  temp.madeName = false;
}

void DiscardTemp(TempFile& temp) {
  if (temp.stream != nullptr) std::fclose(temp.stream);
  temp.stream = nullptr;
  temp.pending = false;
  if (temp.path.empty()) return;
  InterruptionsHeld held;
  unlinkat(temp.folder, temp.path.c_str(), 0);
  ReleaseTempFile(temp.path);
  temp.path.clear();
}

}  // namespace orv::cli
