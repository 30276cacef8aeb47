// The operating system's side of putting output in place: what an output
// path names, the temporary file beside a regular file and the move over it.
// One implementation per system (file_system_posix.cpp, _windows.cpp).
//
// On Linux the path is walked one name at a time from folders held open, so
// what is decided on is what gets written: a symbolic link is followed only
// where the kernel's protected-links rule would let it be (not a link of
// another user in a world-writable sticky folder, unless that folder's
// owner made it), whatever the machine's setting; so is the kernel's
// protected-regular and protected-FIFOs rule (a file or FIFO of another user
// in a sticky folder others may write is refused unless the folder's owner
// made it). The temporary file has no name until its data is complete and
// flushed (O_TMPFILE), gets the target's mode, owner, group and access ACL as
// they are just before it replaces it (unless the target is another user's in
// a folder others may write: then it stays the caller's, owner-only), and the
// folder is flushed after the rename. A target that cannot be replaced (a
// mount point, a folder or file system that takes no new file) is refused
// when it is looked at.
#ifndef ORV_CLI_FILE_SYSTEM_H
#define ORV_CLI_FILE_SYSTEM_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace orv::cli {

enum class PlaceKind {
  Missing,      // nothing there yet: a new file, owner-only
  RegularFile,  // replaced whole, keeping its permission bits, owner and group
  Directory,    // refused
  Stream,       // device, FIFO, NUL: written directly, never renamed over (a socket
                //   fails to open, with the system's reason)
};

struct OutputPlace {
  PlaceKind kind = PlaceKind::Missing;
  std::string path;           // symbolic links followed: the file that gets the data
  bool writable = true;       // RegularFile: may this user write it
  std::string unreplaceable;  // RegularFile: why a move over it would be refused
  // POSIX: the folder that gets the file, held open, and the name there;
  // what exists under it, held open without access (O_PATH); whether a
  // Stream is appended to (a file reached through /proc/self/fd, /dev/stdout).
  int folder = -1;
  std::string name;
  int existing = -1;
  bool append = false;
  // A character device: opened at once, so that a terminal is known before
  // the input is touched (opening a device does not wait as a FIFO does).
  bool device = false;
  // POSIX: N when the path named the tool's own descriptor N
  // (/proc/self/fd/N, /dev/stdout): written through it, never re-opened.
  int ownDescriptor = -1;
  // Windows: the file a symbolic link finally names, replaced in its place.
  std::string finalPath;
};

// Throws Failure(kExitCannotWrite) when the path cannot be looked at or
// names a link the user must not follow.
OutputPlace InspectOutputPath(const std::string& path);

// Lets go of what InspectOutputPath holds open. Never throws.
void ReleasePlace(OutputPlace& place);

// Opens a Stream place for writing as it is. Throws Failure(kExitCannotWrite).
std::FILE* OpenStreamPlace(const OutputPlace& place);

// A file beside the place, under a fresh hidden name, guarded against
// interruption until it is put in place or discarded.
struct TempFile {
  std::FILE* stream = nullptr;
  std::string path;        // empty while it has no name (O_TMPFILE)
  bool pending = false;    // made and not yet put in place or discarded
  int folder = -1;         // POSIX: the place's folder, which `path` is in
  void* handle = nullptr;  // Windows: the file's handle
  // Once in place with the replaced file kept (PutTempInPlace): where that
  // file now is (POSIX: `path`, the names exchanged; Windows: a backup
  // name), or that the name was free before. Either lets it be taken back.
  bool keptReplaced = false;
  std::string backup;
  bool madeName = false;
};

// Throws Failure(kExitCannotWrite).
TempFile CreateTempBeside(const OutputPlace& place);

// Flushes the temporary file's data to the disk and gives it the
// permissions the place has now; nothing is named yet. Throws
// Failure(kExitCannotWrite); the temporary file is then still to discard.
void FinishTemp(TempFile& temp, const OutputPlace& place);

// Moves the finished file over the place in one step and flushes the folder.
// With keepReplaced the file it replaces is kept aside, so that
// TakeBackTemp can put it back until DropReplaced lets it go (the caller
// holds interruptions from here until then, since the file kept aside is
// under a guarded name). Throws Failure(kExitCannotWrite); the temporary file
// is then still to discard.
void PutTempInPlace(TempFile& temp, const OutputPlace& place, bool keepReplaced);

// Puts back what a PutTempInPlace with keepReplaced replaced: the old file
// under its name again, or the name free again. Never throws.
void TakeBackTemp(TempFile& temp, const OutputPlace& place);

// Removes the file PutTempInPlace kept aside. Never throws.
void DropReplaced(TempFile& temp, const OutputPlace& place);

// Closes and removes a temporary file that is not to be used. Never throws.
void DiscardTemp(TempFile& temp);

// The system's text for the last error (errno, or GetLastError on Windows).
std::string LastSystemError();

}  // namespace orv::cli

#endif  // ORV_CLI_FILE_SYSTEM_H
