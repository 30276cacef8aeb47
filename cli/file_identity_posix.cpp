/*
 * Turns paths, streams and output places into comparable identities through stat and fstat. A
 * failed lookup gives a default identity, with exists false, instead of an error.
 */
#include <sys/stat.h>

#include "cli/file_identity.h"

namespace orv::cli {

namespace {

FileIdentity FromFacts(const struct stat& facts) {
  FileIdentity identity;
  if (!S_ISREG(facts.st_mode) && !S_ISFIFO(facts.st_mode)) return identity;
  identity.exists = true;
  identity.volume = static_cast<uint64_t>(facts.st_dev);
  identity.index = static_cast<uint64_t>(facts.st_ino);
  return identity;
}

FileIdentity OfDescriptor(int fd) {
  struct stat facts;
  // A place with nothing there yet passes -1 and stays without an inode.
  return fd >= 0 && fstat(fd, &facts) == 0 ? FromFacts(facts) : FileIdentity();
}

// The folder by its identity, not its spelling: a/../b/x and b/x meet.
std::string SpotOf(const OutputPlace& place) {
  struct stat folder;
  if (place.folder < 0 || fstat(place.folder, &folder) != 0) return {};
  // Folder device 5, inode 77 and name b give 5:77/b.
  return std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino) + "/" + place.name;
}

}  // namespace

FileIdentity IdentityOfPath(const std::string& path) {
  if (path == "-") return IdentityOfStream(stdin);
  struct stat facts;
  // stat follows links, so a link and its target share one identity.
  return stat(path.c_str(), &facts) == 0 ? FromFacts(facts) : FileIdentity();
}

FileIdentity IdentityOfStream(std::FILE* stream) { return OfDescriptor(fileno(stream)); }

FileIdentity IdentityOfPlace(const OutputPlace& place) {
  FileIdentity identity = OfDescriptor(place.existing);
  // A Stream is written directly, never renamed over, so its spot stays empty.
  if (place.kind == PlaceKind::Missing || place.kind == PlaceKind::RegularFile) {
    identity.spot = SpotOf(place);
  }
  return identity;
}

}  // namespace orv::cli
