// The plug-in's view of the host's string object, and the few things the
// plug-in does with one. The host owns the record; only two of its words are
// ours to read and write.
#ifndef ORV_SHELL_HOST_STRING_H
#define ORV_SHELL_HOST_STRING_H

#include <cstddef>
#include <cstdint>

namespace orv {

// Words 1 and 3 belong to the host. On the 32-bit target every field is one
// word; on a 64-bit build the storage address widens and the rest stay 32-bit.
struct HostString {
  int32_t hostWord1;
  uint8_t* storage;  // byte 0: low 8 bits of the length; the bytes follow
  int32_t hostWord3;
  int32_t length;  // bytes
};

static_assert(sizeof(void*) != 4 ||
                  (offsetof(HostString, storage) == 4 && offsetof(HostString, length) == 12),
              "a 32-bit host finds the storage in word 2 and the length in word 4");

// The readers and writers of the two words are defined here, inline: every
// Encrypt or Decrypt call uses four of them, and called across files they
// were a tenth of a one-block call's own instructions.

// Reading: a nil string, or one without storage, reads as empty (length 0, a
// constant empty text): length and bytes agree on empty, whatever the length
// word of a string without storage says.
inline constexpr uint8_t kEmptyStringText[1] = {0};

inline int32_t StringLength(const HostString* string) {
  if (string == nullptr || string->storage == nullptr || string->length < 0) return 0;
  return string->length;
}

inline const uint8_t* StringBytes(const HostString* string) {
  if (string == nullptr || string->storage == nullptr) return kEmptyStringText;
  return string->storage + 1;
}

// Making: nil when the host has no string entry or cannot make the string.
HostString* NewStringFromBytes(const uint8_t* bytes, int32_t count);
// A string whose byte area is writable for at least `room` bytes; its length
// is whatever the host gave it until SetStringLength.
HostString* NewStringWithRoom(int32_t room);
// Null for a string without storage, which only an empty one may be: a host
// may make its empty string so, and there is then nowhere to write, and
// nothing to.
inline uint8_t* WritableBytes(HostString* string) {
  return string->storage == nullptr ? nullptr : string->storage + 1;
}

// Leaves the storage alone when there is none.
inline void SetStringLength(HostString* string, int32_t length) {
  string->length = length;
  if (string->storage != nullptr) string->storage[0] = static_cast<uint8_t>(length & 0xFF);
}

// Drops the one reference the plug-in holds; nil is ignored.
void ReleaseString(HostString* string);

}  // namespace orv

#endif  // ORV_SHELL_HOST_STRING_H
