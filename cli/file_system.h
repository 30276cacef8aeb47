// The operating system's side of putting output in place: what an output
// path names, the temporary file beside a regular file and the move over it.
// One implementation per system (file_system_posix.cpp, _windows.cpp).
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
  std::string path;      // symbolic links followed: the file that gets the data
  bool writable = true;  // RegularFile: may this user write it
  uint32_t mode = 0;     // RegularFile on POSIX: permission bits to keep
  int64_t owner = -1;    // RegularFile on POSIX: owner and group to keep
  int64_t group = -1;
};

// Throws Failure(kExitCannotWrite) when the path cannot be looked at.
OutputPlace InspectOutputPath(const std::string& path);

// Opens a Stream place for writing as it is. Throws Failure(kExitCannotWrite).
std::FILE* OpenStreamPlace(const OutputPlace& place);

// A file beside the place, under a fresh hidden name, guarded against
// interruption until it is put in place or discarded.
struct TempFile {
  std::FILE* stream = nullptr;
  std::string path;
  void* handle = nullptr;  // Windows: the file's handle
};

// Throws Failure(kExitCannotWrite).
TempFile CreateTempBeside(const OutputPlace& place);

// Flushes and closes the temporary file, gives it the place's permission
// bits, owner and group, and moves it over the place in one step. Throws
// Failure(kExitCannotWrite); the temporary file is then still to discard.
void PutTempInPlace(TempFile& temp, const OutputPlace& place);

// Closes and removes a temporary file that is not to be used. Never throws.
void DiscardTemp(TempFile& temp);

// The system's text for the last error (errno, or GetLastError on Windows).
std::string LastSystemError();

}  // namespace orv::cli

#endif  // ORV_CLI_FILE_SYSTEM_H
