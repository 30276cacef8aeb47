#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <random>

#include "cli/failure.h"
#include "cli/file_system.h"
#include "cli/interruption.h"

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

[[noreturn]] void CannotWrite(const std::string& what, const std::string& path) {
  throw Failure(kExitCannotWrite, what + " " + path + ": " + LastSystemError());
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Device names (NUL, CON, COM1...) open as character devices whatever the
// folder; what the handle's type says is the reliable test.
DWORD TypeOfExisting(const std::string& path) {
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FILE_TYPE_UNKNOWN;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type;
}

std::FILE* StreamOnHandle(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) return nullptr;
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) _close(fd);
  return stream;
}

// ReplaceFile under Wine refuses relative names ("directory name invalid").
std::string FullPath(const std::string& path) {
  const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::string full(needed, '\0');
  const DWORD length = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

bool MarkForDeletion(HANDLE handle, bool deleteIt) {
  FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(deleteIt ? TRUE : FALSE)};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

}  // namespace

std::string LastSystemError() {
  const DWORD error = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : "unknown error";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message + " (Windows error " + std::to_string(error) + ")";
}

OutputPlace InspectOutputPath(const std::string& path) {
  OutputPlace place;
  place.path = path;
  const DWORD type = TypeOfExisting(path);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    place.kind = PlaceKind::Stream;
    return place;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!IsMissing(GetLastError())) CannotWrite("cannot look at", path);
    place.kind = PlaceKind::Missing;
    return place;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    place.kind = PlaceKind::Directory;
    return place;
  }
  place.kind = PlaceKind::RegularFile;
  place.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  return place;
}

void ReleasePlace(OutputPlace&) {}

std::FILE* OpenStreamPlace(const OutputPlace& place) {
  HANDLE handle = CreateFileA(place.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) CannotWrite("cannot open", place.path);
  std::FILE* stream = StreamOnHandle(handle);
  if (stream == nullptr) {
    CloseHandle(handle);
    CannotWrite("cannot open", place.path);
  }
  return stream;
}

// Marked delete-pending from the start: however the process ends, the
// system removes the file with its last handle, unless PutTempInPlace has
// taken the mark off.
TempFile CreateTempBeside(const OutputPlace& place) {
  std::random_device random;
  const std::string stem = DirectoryOf(place.path) + "." + BaseNameOf(place.path) + ".part-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = stem + std::to_string(random() % 1000000000u);
    HANDLE handle = CreateFileA(candidate.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      CannotWrite("cannot create a file beside", place.path);
    }
    MarkForDeletion(handle, true);
    TempFile temp;
    temp.path = candidate;
    temp.handle = handle;
    GuardTempFile(-1, candidate, handle);
    temp.pending = true;
    temp.stream = StreamOnHandle(handle);
    if (temp.stream == nullptr) {
      ReleaseTempFile();
      CloseHandle(handle);
      CannotWrite("cannot create a file beside", place.path);
    }
    return temp;
  }
  SetLastError(ERROR_FILE_EXISTS);
  CannotWrite("no free temporary name beside", place.path);
}

// ReplaceFile keeps the replaced file's attributes and security (its
// read-only bit aside, which was checked before), so the output keeps the
// rights the old file had. The input of an in-place run is closed by now: a
// file open without delete sharing cannot be replaced.
void PutTempInPlace(TempFile& temp, const OutputPlace& place) {
  const bool written = std::fflush(temp.stream) == 0 && !std::ferror(temp.stream);
  if (!written) CannotWrite("cannot write", place.path);
  if (!MarkForDeletion(static_cast<HANDLE>(temp.handle), false)) {
    CannotWrite("cannot keep", temp.path);
  }
  ReleaseTempFile();
  const bool closed = std::fclose(temp.stream) == 0;
  temp.stream = nullptr;
  temp.handle = nullptr;
  if (!closed) CannotWrite("cannot write", place.path);
  const bool moved =
      place.kind == PlaceKind::RegularFile
          ? ReplaceFileA(FullPath(place.path).c_str(), FullPath(temp.path).c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
          : MoveFileExA(temp.path.c_str(), place.path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!moved) CannotWrite("cannot put the output in place as", place.path);
  temp.path.clear();
  temp.pending = false;
}

void DiscardTemp(TempFile& temp) {
  ReleaseTempFile();
  if (temp.stream != nullptr) {
    MarkForDeletion(static_cast<HANDLE>(temp.handle), true);
    std::fclose(temp.stream);
  }
  temp.stream = nullptr;
  temp.handle = nullptr;
  if (!temp.path.empty()) DeleteFileA(temp.path.c_str());
  temp.path.clear();
  temp.pending = false;
}

}  // namespace orv::cli
