// Stand-in for the application runtime that loads the plug-in: it loads a
// plug-in library, serves its host entries, keeps the class it registers and
// drives objects of that class, recording everything the plug-in does so
// tests can assert on it.
//
// One PluginHost may be loaded at a time in a process (the entries the
// plug-in calls carry no context). Single-threaded. Every HostObject and
// OwnedString must be gone before its PluginHost is destroyed.
//
//   LoadResult loaded = LoadPlugin(path);
//   if (!loaded.host) { ... loaded.error ... }
//   HostObject serpent = loaded.host->newObject();
//   serpent.construct(key, 2, 0);
//   std::optional<std::string> cipher = serpent.encrypt("sixteen bytes...");
//   EXPECT_FALSE(loaded.host->anyMisuse());
#ifndef ORV_HOST_STANDIN_HOST_H
#define ORV_HOST_STANDIN_HOST_H

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "standin_host/accounting.h"
#include "standin_host/host_abi.h"

namespace orv::standin {

struct HostState;
struct MethodSlot;
struct LoadResult;

// Thrown by the typed HostObject calls when the class lacks the method or
// the object is already destroyed. Loading and the generic call report
// errors in their results instead.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HostOptions {
  std::set<std::string> withheldEntries;  // the resolver answers null for these
  std::string className = "Serpent";      // first registration with this name is used
  // Written into word 5 of the class record. Non-zero, and not a multiple of
  // 16, so routines ignoring it or assuming more alignment fail.
  int32_t instanceDataOffset = 40;
  // Fill the byte area of a string made without source bytes with a
  // non-zero pattern, so that reliance on zeroed memory fails. Benchmarks
  // turn it off: a real host does not spend a pass over the area.
  bool fillFreshStrings = true;
  // Zero a string's bytes when its last reference goes, and an object's
  // memory when it is freed, as a careful host does with what may be
  // secret. Benchmarks turn it off with the fill above.
  bool wipeOnRelease = true;
  // Hand the storage of dead strings out again for strings of the same size,
  // as a runtime's allocator would, instead of a fresh allocation (and its
  // page faults) per string. Off in tests, where a fresh allocation lets the
  // sanitizers see a plug-in that keeps using a string it released.
  bool recycleStringStorage = false;
  // Make every 0-byte string without storage (null in word 2), as a runtime
  // may for its empty string: the plug-in must then write nothing into it.
  bool storagelessEmptyStrings = false;
};

// A class record as read at load time. Absent texts (null pointers) are
// nullopt.
struct ClassInfo {
  int32_t version = 0;
  std::optional<std::string> name;
  std::optional<std::string> superclass;
  int32_t instanceDataSize = 0;
  int32_t instanceDataOffset = 0;
  std::optional<std::string> interfaces;
  std::vector<std::string> declarations;  // method table order
};

// One reference to a host string, dropped on destruction. The no-copy path
// for big data: make the input once, pass it to encrypt/decrypt, read the
// result in place.
class OwnedString {
 public:
  OwnedString() = default;  // nil
  OwnedString(OwnedString&& other) noexcept;
  OwnedString& operator=(OwnedString&& other) noexcept;
  ~OwnedString();

  bool isNil() const { return string_ == nullptr; }
  // The bytes (length from word 4), after the host's guard and length checks.
  std::string_view bytes() const;
  // The byte area, e.g. to fill a string made by PluginHost::makeString(count).
  char* writableBytes();
  HostString* raw() const { return string_; }
  void reset();

 private:
  friend class PluginHost;
  friend class HostObject;
  OwnedString(HostState* state, HostString* string);
  HostState* state_ = nullptr;
  HostString* string_ = nullptr;
};

// An argument of a generic call: an Integer, or a String (nullopt = nil).
using Argument = std::variant<int32_t, std::optional<std::string_view>>;

struct CallResult {
  std::string error;                // empty on success
  int32_t integer = 0;              // set for "... as Integer"
  std::optional<std::string> text;  // set for "... as String"; nullopt = nil
  bool ok() const { return error.empty(); }
};

// An object of the registered class. Its memory is offset + instance data
// size bytes, 16-byte aligned, pre-filled with a non-zero pattern; the
// initializer has run. Strings passed in are made and released by the host;
// strings returned are read and released (their one reference dropped).
class HostObject {
 public:
  HostObject(HostObject&& other) noexcept;
  HostObject& operator=(HostObject&& other) noexcept;
  ~HostObject();  // destroy() if still alive

  void construct(std::optional<std::string_view> key, int32_t keyType, int32_t mode);
  void construct(std::optional<std::string_view> key, int32_t keyType, int32_t mode,
                 std::optional<std::string_view> iv);
  // The four-argument constructor on strings the caller made (e.g. with
  // PluginHost::makeStorageless); the caller keeps its references.
  void construct(const OwnedString& key, int32_t keyType, int32_t mode, const OwnedString& iv);
  std::optional<std::string> encrypt(std::optional<std::string_view> data);
  std::optional<std::string> decrypt(std::optional<std::string_view> data);
  OwnedString encrypt(const OwnedString& data);
  OwnedString decrypt(const OwnedString& data);
  std::optional<std::string> finishEncrypt();
  std::optional<std::string> finishDecrypt();
  int32_t paddingBlockSize();

  // Any method, found by its exact declaration text and called with the
  // signature the text implies.
  CallResult call(std::string_view declaration, const std::vector<Argument>& arguments = {});

  bool alive() const { return memory_ != nullptr; }
  void* address() const { return memory_; }  // what routines receive
  unsigned char* instanceData() const;       // address() + offset
  int32_t instanceDataSize() const;

  // Runs the destructor, frees the memory and returns the instance data as
  // the destructor left it (for wipe checks). Empty if already destroyed.
  std::vector<unsigned char> destroy();

 private:
  friend class PluginHost;
  HostObject(HostState* state, void* memory);
  const MethodSlot& slotFor(int known) const;
  std::optional<std::string> callStringMethod(int known, const HostString* data);
  OwnedString callStringMethodOwned(int known, HostString* data);
  void constructWith(int known, std::optional<std::string_view> key, int32_t keyType, int32_t mode,
                     std::optional<std::string_view> iv);
  void constructWithStrings(const MethodSlot& slot, HostString* key, int32_t keyType, int32_t mode,
                            HostString* iv);
  void checkGuards();

  HostState* state_ = nullptr;
  void* memory_ = nullptr;
  bool guardReported_ = false;
};

class PluginHost {
 public:
  ~PluginHost();  // unloads the library, then frees every string record
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // What the plug-in did through its entries, in order: "lookup <name>"
  // (unknown and withheld names included), "RegisterPluginVersion <n>",
  // "PluginRegisterClass <class name>".
  const std::vector<std::string>& events() const;
  const std::vector<std::string>& lookups() const;
  const std::vector<int32_t>& versionCalls() const;

  std::vector<ClassInfo> registeredClasses() const;  // every registration
  ClassInfo classInfo() const;                       // the one in use
  // The record in use, in place, for tests of its layout.
  const ClassDefinition& rawDefinition() const;

  HostObject newObject();

  OwnedString makeString(std::string_view bytes);
  // Null-source string: `count` writable bytes (pattern-filled), length count.
  OwnedString makeString(int32_t count);
  // A null-source string of `count` bytes made as REALBuildString makes one,
  // then taken the way the host takes a string a method returns (accepted,
  // length and guard checked). Dropping it as well is the host's whole part in
  // a string result: the benchmarks' floor for a method that returns one.
  OwnedString makeReturnedString(int32_t count);
  // A string as a careless host may hand one over: no storage at all (null
  // in word 2) whatever its length says. The host reads it as empty.
  OwnedString makeStorageless(int32_t length);

  const StringCounts& stringCounts() const;
  const std::vector<std::string>& misuse() const;
  bool anyMisuse() const { return !misuse().empty(); }
  std::vector<std::string> liveStrings() const;  // for leak messages
  // Frees released records kept for double-release detection (long loops).
  void discardDeadStrings();

  // REALBuildString fault injection: fail only the k-th call from now
  // (k >= 1), fail every call, or go back to normal.
  void failBuildStringCall(int32_t k);
  void failEveryBuildStringCall();
  // Fail every call that asks for exactly `count` bytes (a result of a given
  // size), until told otherwise.
  void failBuildStringsOfSize(int32_t count);
  void stopFailingBuildString();

 private:
  friend LoadResult LoadPlugin(const std::string&, const HostOptions&);
  explicit PluginHost(std::unique_ptr<HostState> state);
  std::unique_ptr<HostState> state_;
};

struct LoadResult {
  std::unique_ptr<PluginHost> host;  // null on failure
  std::string error;                 // why, on failure
};

// Loads the library, finds REALPluginMain, calls it with the resolver and
// picks the registered class. Fails on: another host still loaded, library
// not loadable, no REALPluginMain, no class of the wanted name, a record the
// host cannot use.
LoadResult LoadPlugin(const std::string& path, const HostOptions& options = {});

}  // namespace orv::standin

#endif  // ORV_HOST_STANDIN_HOST_H
