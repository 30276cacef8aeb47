// The host's string records: making, reference counting, reading back, and
// catching the ways a plug-in can mishandle them.
#ifndef ORV_HOST_STRING_POOL_H
#define ORV_HOST_STRING_POOL_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "standin_host/accounting.h"
#include "standin_host/host_abi.h"

namespace orv::standin {

enum class StringOrigin { Host, BuildString };

// How the pool treats string memory; from HostOptions.
struct StringPoolPolicy {
  bool fillFresh = true;          // pattern-fill areas made without bytes
  bool wipeOnRelease = true;      // zero storage at the last release
  bool recycleStorage = false;    // hand freed storage out again
  bool storagelessEmpty = false;  // 0-byte strings get a null storage word
};

class StringPool {
 public:
  StringPool(Accounting& accounting, const StringPoolPolicy& policy);
  ~StringPool();  // frees every record, dead or alive
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  // A new string holding one reference. With `bytes`, a copy of `count`
  // bytes; without, a byte area of `count` bytes (filled with a non-zero
  // pattern unless the pool was told otherwise), length set to `count`. Null when the memory cannot
  // be had or the count is negative (the latter is also reported as misuse).
  HostString* Make(const char* bytes, int32_t count, StringOrigin origin);
  // A host string with a null storage word and the given length, which the
  // host reads as empty.
  HostString* MakeStorageless(int32_t length);

  void Retain(HostString* string, const char* who);
  void Release(HostString* string, const char* who);

  bool IsKnown(const HostString* string) const;
  bool IsLive(const HostString* string) const;

  // The bytes of a live string, after checking its guard and length fields;
  // a length outside the area is reported and clamped. `context` names the
  // reader in misuse reports.
  std::string_view Read(const HostString* string, std::string_view context);
  unsigned char* WritableBytes(HostString* string);

  std::vector<std::string> DescribeLive() const;
  // Forgets records already at count 0: frees their memory but a later
  // release of one of them is then reported as foreign, not double.
  void DiscardDead();

 private:
  struct Record;
  Record* Find(const HostString* string) const;
  bool GuardIntact(const Record& record) const;
  void CheckGuard(Record& record, std::string_view context);
  void Kill(Record& record);

  Accounting& accounting_;
  const StringPoolPolicy policy_;
  // Freed storage by allocation size, when recycling; a few blocks at most.
  std::unordered_multimap<std::size_t, std::unique_ptr<unsigned char[]>> spare_;
  std::unordered_map<const HostString*, std::unique_ptr<Record>> records_;
};

}  // namespace orv::standin

#endif  // ORV_HOST_STRING_POOL_H
