// Everything one loaded plug-in host keeps, shared by the entries the
// plug-in calls and by the API objects. Internal to the host library.
#ifndef ORV_HOST_HOST_STATE_H
#define ORV_HOST_HOST_STATE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "standin_host/accounting.h"
#include "standin_host/declaration.h"
#include "standin_host/host_abi.h"
#include "standin_host/library_loader.h"
#include "standin_host/standin_host.h"
#include "standin_host/string_pool.h"

namespace orv::standin {

struct MethodSlot {
  std::string declaration;
  RoutineAddress routine = nullptr;
  Signature signature;
  std::string unusable;  // why it cannot be called; empty when it can
};

// The seven methods the typed HostObject calls go to, by declaration.
enum KnownMethod {
  kConstruct3,
  kConstruct4,
  kEncrypt,
  kDecrypt,
  kFinishEncrypt,
  kFinishDecrypt,
  kPaddingBlockSize,
  kKnownMethodCount
};
extern const char* const kKnownDeclarations[kKnownMethodCount];

struct BuildStringFaults {
  int64_t countdown = 0;  // the call that brings it to 0 fails
  bool failAll = false;
  int64_t failedCount = -1;  // every call asking for this many bytes fails
};

struct HostState {
  explicit HostState(const HostOptions& hostOptions) : options(hostOptions) {}
  ~HostState();
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  HostOptions options;
  LibraryHandle library = nullptr;
  Accounting accounting;
  StringPool strings{accounting,
                     {options.fillFreshStrings, options.wipeOnRelease, options.recycleStringStorage,
                      options.storagelessEmptyStrings}};

  std::vector<std::string> events;
  std::vector<std::string> lookups;
  std::vector<int32_t> versionCalls;
  std::vector<ClassDefinition*> registrations;

  ClassDefinition* definition = nullptr;
  std::vector<MethodSlot> methods;
  std::unordered_map<std::string, std::size_t> methodIndex;
  const MethodSlot* known[kKnownMethodCount] = {};

  BuildStringFaults faults;
  int64_t openHandles = 0;  // HostObjects and OwnedStrings not yet gone
};

// The entries serve whichever host is active; there is at most one.
HostState* ActiveHost();
void SetActiveHost(HostState* state);
void* ResolveEntry(const char* entryName);

}  // namespace orv::standin

#endif  // ORV_HOST_HOST_STATE_H
