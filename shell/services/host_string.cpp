/*
 * Makes and releases host strings through the resolved entries, so a missing entry gives nil or no
 * action instead of a call through null.
 */
#include "shell/services/host_string.h"

#include "shell/services/host_entries.h"

namespace orv {

HostString* NewStringFromBytes(const uint8_t* bytes, int32_t count) {
  const BuildStringEntry build = CurrentHostEntries().buildString;
  if (build == nullptr) return nullptr;
  return build(reinterpret_cast<const char*>(bytes), count);
}

// The null source supplies no content; callers write it through WritableBytes.
HostString* NewStringWithRoom(int32_t room) { return NewStringFromBytes(nullptr, room); }

void ReleaseString(HostString* string) {
  const StringReferenceEntry unlock = CurrentHostEntries().unlockString;
  if (string != nullptr && unlock != nullptr) unlock(string);
}

}  // namespace orv
