/*
 * Creates, tracks and retires the strings the host shares with a plug-in, and reports misuse to
 * the accounting. Each string's memory is a length byte, the byte area and a guard, and its record
 * is found by the address handed out. A record starts with one reference; when the last goes it is
 * marked dead but stays listed until DiscardDead, so a late use can be told apart from a pointer
 * that was never a string. Reads and releases check the guard, since nothing notices an overrun at
 * the moment it happens.
 */
#include "standin_host/string_pool.h"

#include "standin_host/wipe_memory.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace orv::standin {

namespace {

// Unset bytes are non-zero so a plug-in relying on zeroed memory fails.
constexpr unsigned char kFreshByte = 0xA5;
constexpr unsigned char kGuardByte = 0xFD;
constexpr std::size_t kGuardBytes = 16;

// Dead records point here: a plug-in still reading a string it released
// finds an empty string instead of freed memory. Their own storage is freed
// at once, so benchmark loops over huge strings do not pile up memory.
unsigned char gDeadStorage[kGuardBytes] = {};

std::string Describe(const HostString* string) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", static_cast<const void*>(string));
  return text;
}

const char* OriginName(StringOrigin origin) {
  return origin == StringOrigin::Host ? "host" : "REALBuildString";
}

}  // namespace

struct StringPool::Record {
  HostString abi;
  std::unique_ptr<unsigned char[]> storage;  // length byte, area, guard
  int32_t capacity = 0;
  StringOrigin origin = StringOrigin::Host;
  bool dead = false;
  bool overrunReported = false;
  bool storageless = false;  // word 2 handed out as null
};

StringPool::StringPool(Accounting& accounting, const StringPoolPolicy& policy)
    : accounting_(accounting), policy_(policy) {}

StringPool::~StringPool() = default;

HostString* StringPool::Make(const char* bytes, int32_t count, StringOrigin origin) {
  if (count < 0) {
    accounting_.ReportMisuse("string requested with negative count " + std::to_string(count));
    return nullptr;
  }
  auto record = std::make_unique<Record>();
  const std::size_t area = static_cast<std::size_t>(count);
  // For count 300 this is 1 + 300 + 16 = 317: byte 0 holds 300 & 0xFF = 44, bytes 1 to 300 are the
  // area and 301 to 316 the guard.
  const std::size_t allocation = 1 + area + kGuardBytes;
  const auto spare = spare_.find(allocation);
  if (spare != spare_.end()) {
    record->storage = std::move(spare->second);
    spare_.erase(spare);
  } else {
    record->storage.reset(new (std::nothrow) unsigned char[allocation]);
  }
  if (record->storage == nullptr) return nullptr;
  unsigned char* storage = record->storage.get();
  storage[0] = static_cast<unsigned char>(count & 0xFF);
  if (bytes != nullptr) {
    std::memcpy(storage + 1, bytes, area);
  } else if (policy_.fillFresh) {
    std::memset(storage + 1, kFreshByte, area);
  }
  std::memset(storage + 1 + area, kGuardByte, kGuardBytes);
  record->abi = HostString{1, storage, 0, count};
  record->capacity = count;
  record->origin = origin;
  // The real block stays allocated: the guard check and Kill still use it, only the pointer handed
  // out is null.
  if (count == 0 && policy_.storagelessEmpty) {
    record->abi.storage = nullptr;
    record->storageless = true;
  }

  // The record lives on the heap, so this address stays valid when ownership moves into records_.
  HostString* string = &record->abi;
  records_.emplace(string, std::move(record));
  ++accounting_.strings.live;
  if (origin == StringOrigin::Host) {
    ++accounting_.strings.madeByHost;
  } else {
    ++accounting_.strings.madeByBuildString;
  }
  return string;
}

HostString* StringPool::MakeStorageless(int32_t length) {
  HostString* string = Make(nullptr, 0, StringOrigin::Host);
  if (string == nullptr) return nullptr;
  Record* record = Find(string);
  record->abi.storage = nullptr;
  // Only the visible length changes; capacity stays 0, so the guard position and the block size
  // worked out in Kill remain right.
  record->abi.length = length;
  record->storageless = true;
  return string;
}

StringPool::Record* StringPool::Find(const HostString* string) const {
  auto found = records_.find(string);
  return found == records_.end() ? nullptr : found->second.get();
}

bool StringPool::IsKnown(const HostString* string) const { return Find(string) != nullptr; }

bool StringPool::IsLive(const HostString* string) const {
  const Record* record = Find(string);
  return record != nullptr && !record->dead;
}

bool StringPool::GuardIntact(const Record& record) const {
  const unsigned char* guard = record.storage.get() + 1 + record.capacity;
  for (std::size_t i = 0; i < kGuardBytes; ++i) {
    if (guard[i] != kGuardByte) return false;
  }
  return true;
}

// The flag limits each string to one overrun report, however often it is read or released
// afterwards.
void StringPool::CheckGuard(Record& record, std::string_view context) {
  if (record.overrunReported || GuardIntact(record)) return;
  record.overrunReported = true;
  ++accounting_.strings.overruns;
  accounting_.ReportMisuse("write past the " + std::to_string(record.capacity) +
                           "-byte area of string " + Describe(&record.abi) + " (made by " +
                           OriginName(record.origin) + ", noticed in " + std::string(context) +
                           ")");
}

void StringPool::Retain(HostString* string, const char* who) {
  Record* record = Find(string);
  // A dead string is not revived, and null counts as a non-string here, whereas Release accepts
  // it.
  if (record == nullptr || record->dead) {
    accounting_.ReportMisuse(std::string(who) + " retained " +
                             (record == nullptr ? "non-string " : "released string ") +
                             Describe(string));
    return;
  }
  ++record->abi.referenceCount;
}

void StringPool::Release(HostString* string, const char* who) {
  if (string == nullptr) {
    ++accounting_.strings.nilReleases;
    return;
  }
  Record* record = Find(string);
  if (record == nullptr) {
    ++accounting_.strings.foreignReleases;
    accounting_.ReportMisuse(std::string(who) + " released " + Describe(string) +
                             ", which is not a host string");
    return;
  }
  if (record->dead) {
    ++accounting_.strings.doubleReleases;
    accounting_.ReportMisuse(std::string(who) + " released string " + Describe(string) +
                             " (made by " + OriginName(record->origin) +
                             ") whose count was already 0");
    return;
  }
  // Last chance to see an overrun: once the count reaches 0, Kill gives up the block and its
  // guard.
  CheckGuard(*record, who);
  ++accounting_.strings.referencesDropped;
  if (--record->abi.referenceCount == 0) Kill(*record);
}

void StringPool::Kill(Record& record) {
  record.dead = true;
  // Worked out before capacity is cleared below; it must equal the size used in Make, as it is the
  // key under which Make looks for spare blocks.
  const std::size_t allocation = 1 + static_cast<std::size_t>(record.capacity) + kGuardBytes;
  // Comes before the block can be moved to spare_, so that recycled storage is wiped too.
  if (policy_.wipeOnRelease) WipeMemory(record.storage.get(), allocation);
  constexpr std::size_t kMaxSpareBlocks = 4;
  if (policy_.recycleStorage && spare_.size() < kMaxSpareBlocks) {
    spare_.emplace(allocation, std::move(record.storage));
  }
  record.storage.reset();
  record.capacity = 0;
  record.abi.storage = gDeadStorage;
  record.abi.length = 0;
  --accounting_.strings.live;
}

std::string_view StringPool::Read(const HostString* string, std::string_view context) {
  Record* record = Find(string);
  if (record == nullptr || record->dead) return {};
  CheckGuard(*record, context);
  // Must precede the length test, because such a string may claim any length while its capacity is
  // 0.
  if (record->storageless) return {};
  int32_t length = record->abi.length;
  const unsigned char* storage = record->storage.get();
  // With capacity 16, a length of 20 is reported and read as 16, and -1 as 0, so the view stays
  // inside the area. A length of 5 is accepted if byte 0 was set to 5 as well.
  if (length < 0 || length > record->capacity) {
    ++accounting_.strings.badLengths;
    accounting_.ReportMisuse(std::string(context) + ": length " + std::to_string(length) +
                             " outside the string's " + std::to_string(record->capacity) +
                             "-byte area");
    length = length < 0 ? 0 : record->capacity;
  } else if (storage[0] != static_cast<unsigned char>(length & 0xFF)) {
    // Reported only: the view still uses the length field.
    ++accounting_.strings.badLengths;
    accounting_.ReportMisuse(std::string(context) + ": length byte " + std::to_string(storage[0]) +
                             " does not match length " + std::to_string(length));
  }
  return {reinterpret_cast<const char*>(storage + 1), static_cast<std::size_t>(length)};
}

unsigned char* StringPool::WritableBytes(HostString* string) {
  Record* record = Find(string);
  // For a storageless string the area is empty and the guard starts at this address.
  return record == nullptr || record->dead ? nullptr : record->storage.get() + 1;
}

std::vector<std::string> StringPool::DescribeLive() const {
  std::vector<std::string> live;
  for (const auto& [address, record] : records_) {
    if (record->dead) continue;
    live.push_back(Describe(address) + ": " + std::to_string(record->abi.length) +
                   " bytes, count " + std::to_string(record->abi.referenceCount) + ", made by " +
                   OriginName(record->origin));
  }
  return live;
}

// Afterwards a second release of such a string finds no record and is reported as foreign; if its
// address has been reused, it hits the newer string instead.
void StringPool::DiscardDead() {
  for (auto it = records_.begin(); it != records_.end();) {
    it = it->second->dead ? records_.erase(it) : std::next(it);
  }
}

}  // namespace orv::standin
