#include "shell/services/host_string.h"

#include "shell/services/host_entries.h"

namespace orv {
namespace {

const uint8_t kEmptyText[1] = {0};

}  // namespace

// A string without storage has no bytes, whatever its length word says:
// length and bytes agree on empty.
int32_t StringLength(const HostString* string) {
  if (string == nullptr || string->storage == nullptr || string->length < 0) return 0;
  return string->length;
}

const uint8_t* StringBytes(const HostString* string) {
  if (string == nullptr || string->storage == nullptr) return kEmptyText;
  return string->storage + 1;
}

HostString* NewStringFromBytes(const uint8_t* bytes, int32_t count) {
  const BuildStringEntry build = CurrentHostEntries().buildString;
  if (build == nullptr) return nullptr;
  return build(reinterpret_cast<const char*>(bytes), count);
}

HostString* NewStringWithRoom(int32_t room) { return NewStringFromBytes(nullptr, room); }

// A host may make its empty string without storage: there is then nowhere
// to write, and nothing to.
uint8_t* WritableBytes(HostString* string) {
  return string->storage == nullptr ? nullptr : string->storage + 1;
}

void SetStringLength(HostString* string, int32_t length) {
  string->length = length;
  if (string->storage != nullptr) string->storage[0] = static_cast<uint8_t>(length & 0xFF);
}

void ReleaseString(HostString* string) {
  const StringReferenceEntry unlock = CurrentHostEntries().unlockString;
  if (string != nullptr && unlock != nullptr) unlock(string);
}

}  // namespace orv
