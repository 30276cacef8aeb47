#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "cli/file_identity.h"

namespace orv::cli {

namespace {

// What Wine gives for a standard handle it made from a Unix descriptor,
// where GetFileInformationByHandle fails: the file's identifier (the same
// index, in its low 64 bits), without the volume.
FileIdentity OfHandleById(HANDLE handle) {
  FileIdentity identity;
  FILE_ID_INFO facts;
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &facts, sizeof facts)) return identity;
  uint64_t index = 0;
  std::memcpy(&index, facts.FileId.Identifier, sizeof index);
  identity.exists = true;
  identity.volume = facts.VolumeSerialNumber;
  identity.volumeKnown = facts.VolumeSerialNumber != 0;
  identity.index = index;
  return identity;
}

// Disk files only: a console, NUL or a pipe may be input and output at once.
FileIdentity OfHandle(HANDLE handle) {
  FileIdentity identity;
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return identity;
  BY_HANDLE_FILE_INFORMATION facts;
  if (!GetFileInformationByHandle(handle, &facts)) return OfHandleById(handle);
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return identity;
  identity.exists = true;
  identity.volume = facts.dwVolumeSerialNumber;
  identity.index = (static_cast<uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
  return identity;
}

FileIdentity OfExisting(const std::string& path) {
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const FileIdentity identity = OfHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return identity;
}

// .\b.enc, b.enc and B.ENC are one name to the system.
std::string SpotOf(const std::string& path) {
  char full[4 * MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return {};
  std::string spot(full, length);
  std::transform(spot.begin(), spot.end(), spot.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return spot;
}

}  // namespace

FileIdentity IdentityOfPath(const std::string& path) {
  if (path == "-") return IdentityOfStream(stdin);
  return OfExisting(path);
}

FileIdentity IdentityOfStream(std::FILE* stream) {
  return OfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

FileIdentity IdentityOfPlace(const OutputPlace& place) {
  const std::string& target = place.finalPath.empty() ? place.path : place.finalPath;
  FileIdentity identity = OfExisting(target);
  if (place.kind == PlaceKind::Missing || place.kind == PlaceKind::RegularFile) {
    identity.spot = SpotOf(target);
  }
  return identity;
}

}  // namespace orv::cli
