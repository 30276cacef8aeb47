#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <random>
#include <vector>

#include "cli/failure.h"
#include "cli/file_system.h"
#include "cli/interruption.h"
#include "cli/path_text.h"

namespace orv::cli {

namespace {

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

// The file a path finally names, symbolic links and junctions followed by
// the system on an opened handle: what gets replaced, in its own folder, so
// that neither the link nor a file it does not name is touched. The long
// path prefix is dropped: ReplaceFile and the temporary name take plain paths.
std::string FinalPathOf(const std::string& path) {
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) CannotWrite("cannot look at", path);
  std::string final(MAX_PATH, '\0');
  DWORD length = GetFinalPathNameByHandleA(handle, final.data(), static_cast<DWORD>(final.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= final.size()) {
    final.resize(length + 1);
    length = GetFinalPathNameByHandleA(handle, final.data(), static_cast<DWORD>(final.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (length == 0 || length >= final.size()) {
    SetLastError(error);
    CannotWrite("cannot find the file that", path + " names");
  }
  final.resize(length);
  if (final.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + final.substr(8);
  if (final.rfind("\\\\?\\", 0) == 0) return final.substr(4);
  return final;
}

// The current user, full control of a data file (all but execute), nothing
// inherited from the folder: the new file is the user's alone (a null
// descriptor would take the folder's inheritable entries, readable by others
// in many folders). Wine shows it as mode 0640: its mapping gives the Unix
// group the owner's read bit whatever the access list says.
constexpr DWORD kOwnerAccess =
    FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER;

class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const bool known =
        size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size) != 0;
    CloseHandle(token);
    if (!known) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    ready_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
             AddAccessAllowedAce(acl, ACL_REVISION, kOwnerAccess, sid) &&
             InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
             SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &descriptor_, FALSE};
  }
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  // Null when the user could not be found out: the file is then not made.
  SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
  bool ready_ = false;
};

}  // namespace

std::string LastSystemError() {
  const DWORD error = GetLastError();
  // The last error is cleared before each write (ClearSystemError): a failed
  // write that leaves it clear is one the system cut short, succeeding with
  // fewer bytes, which the C runtime turns into a failure of its own.
  if (error == 0)
    return "the system took only part of the data: the disk is full or a file size limit was "
           "reached";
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
    place.device = type == FILE_TYPE_CHAR;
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
  place.finalPath = FinalPathOf(path);
  // The link's own read-only bit says nothing about the file it names.
  const DWORD finalAttributes = GetFileAttributesA(place.finalPath.c_str());
  place.writable = finalAttributes != INVALID_FILE_ATTRIBUTES &&
                   (finalAttributes & FILE_ATTRIBUTE_READONLY) == 0;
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
// The name is short, whatever the target's: it fits beside any name.
TempFile CreateTempBeside(const OutputPlace& place) {
  std::random_device random;
  const std::string& target = place.finalPath.empty() ? place.path : place.finalPath;
  const std::string stem = DirectoryOf(target) + ".orvserpent.part-";
  OwnerOnlySecurity security;
  if (security.attributes() == nullptr) CannotWrite("cannot find out the user to write", target);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = stem + std::to_string(random() % 1000000000u);
    HANDLE handle = CreateFileA(candidate.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                security.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
      ReleaseTempFile(candidate);
      CloseHandle(handle);
      CannotWrite("cannot create a file beside", place.path);
    }
    return temp;
  }
  SetLastError(ERROR_FILE_EXISTS);
  CannotWrite("no free temporary name beside", place.path);
}

void FinishTemp(TempFile& temp, const OutputPlace& place) {
  errno = 0;  // see LastSystemError
  SetLastError(0);
  const bool written = std::fflush(temp.stream) == 0 && !std::ferror(temp.stream);
  if (!written) CannotWrite("cannot write", place.path);
  if (!FlushFileBuffers(static_cast<HANDLE>(temp.handle))) CannotWrite("cannot write", place.path);
}

// ReplaceFile gives the new file the replaced one's access list as it is at
// that moment, with its other attributes (the read-only bit aside, which was
// checked before); Wine's does not, and there the new file stays owner-only.
// The input of an in-place run is closed by now: a file open without delete
// sharing cannot be replaced. From the moment the delete-pending mark is
// off, an interruption deletes the file by its name (interruption_windows.cpp).
// A replaced file kept aside goes to a backup name beside it.
void PutTempInPlace(TempFile& temp, const OutputPlace& place, bool keepReplaced) {
  HANDLE handle = static_cast<HANDLE>(temp.handle);
  GuardTempFileByNameOnly(temp.path);
  if (!MarkForDeletion(handle, false)) CannotWrite("cannot keep", temp.path);
  const bool closed = std::fclose(temp.stream) == 0;
  temp.stream = nullptr;
  temp.handle = nullptr;
  if (!closed) CannotWrite("cannot write", place.path);
  const std::string backup = keepReplaced ? FullPath(temp.path) + "-replaced" : std::string();
  const bool moved =
      place.kind == PlaceKind::RegularFile
          ? ReplaceFileA(FullPath(place.finalPath).c_str(), FullPath(temp.path).c_str(),
                         backup.empty() ? nullptr : backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr) != 0
          : MoveFileExA(temp.path.c_str(), place.path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!moved) CannotWrite("cannot put the output in place as", place.path);
  if (place.kind == PlaceKind::RegularFile) {
    temp.backup = backup;
    temp.keptReplaced = !backup.empty();
  } else {
    temp.madeName = true;
  }
  ReleaseTempFile(temp.path);
  temp.path.clear();
  temp.pending = false;
}

void TakeBackTemp(TempFile& temp, const OutputPlace& place) {
  if (temp.keptReplaced) {
    MoveFileExA(temp.backup.c_str(), FullPath(place.finalPath).c_str(),
                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  } else if (temp.madeName) {
    DeleteFileA(place.path.c_str());
  }
  temp.keptReplaced = false;
  temp.madeName = false;
  temp.backup.clear();
}

void DropReplaced(TempFile& temp, const OutputPlace&) {
  if (temp.keptReplaced) DeleteFileA(temp.backup.c_str());
  temp.keptReplaced = false;
  temp.madeName = false;
  temp.backup.clear();
}

void DiscardTemp(TempFile& temp) {
  if (temp.stream != nullptr) {
    MarkForDeletion(static_cast<HANDLE>(temp.handle), true);
    std::fclose(temp.stream);
  }
  temp.stream = nullptr;
  temp.handle = nullptr;
  if (!temp.path.empty()) DeleteFileA(temp.path.c_str());
  ReleaseTempFile(temp.path);
  temp.path.clear();
  temp.pending = false;
}

}  // namespace orv::cli
