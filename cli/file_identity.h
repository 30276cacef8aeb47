// Which file a name or a standard stream is, so that two spellings of one
// file (another path, a link, ./x and x, /dev/stdout, a shell's >> on the
// input) are found before anything is read or written: the key file as the
// output would lose the key, the input as a stream the tool writes would feed
// the run its own output until the disk is full.
// POSIX: device and inode; Windows: volume serial number and file index
// (GetFileInformationByHandle). Only files that hold data are compared:
// regular files and FIFOs, not devices (the null device may be input and
// output at once, so may a terminal).
#ifndef ORV_CLI_FILE_IDENTITY_H
#define ORV_CLI_FILE_IDENTITY_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/file_system.h"

namespace orv::cli {

struct FileIdentity {
  bool exists = false;  // a regular file or FIFO was found
  uint64_t volume = 0;
  uint64_t index = 0;
  // Wine cannot tell the volume of a standard handle it made from a Unix
  // descriptor, only the file index: the index alone is compared then, so a
  // file of another volume with the same index would be taken for it.
  bool volumeKnown = true;
  // Where a file that is to be made will get its name: the folder's identity
  // and the name (POSIX), the full path in lower case (Windows). Empty for
  // what is not made by name.
  std::string spot;
};

// A name as opening it would follow it; "-" is standard input. A name that
// cannot be looked at has no identity: opening it fails later on its own.
FileIdentity IdentityOfPath(const std::string& path);
FileIdentity IdentityOfStream(std::FILE* stream);
// What an inspected output place writes to or puts its file at.
FileIdentity IdentityOfPlace(const OutputPlace& place);

bool SameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace orv::cli

#endif  // ORV_CLI_FILE_IDENTITY_H
