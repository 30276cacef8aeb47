// The host entries the plug-in looks up by name. They run inside plug-in
// calls, so they must never throw and must survive any argument.
#include <cstdio>
#include <cstring>

#include "standin_host/host_state.h"

namespace orv::standin {

namespace {

// Null while no host is active, which is why the entries fetch it through ActiveOrWarn and give up
// on null.
HostState* gActive = nullptr;

HostState* ActiveOrWarn(const char* entry) {
  if (gActive == nullptr) {
    std::fprintf(stderr, "stand-in host: %s called with no host loaded\n", entry);
  }
  return gActive;
}

void RegisterPluginVersion(int32_t version) {
  HostState* host = ActiveOrWarn("RegisterPluginVersion");
  if (host == nullptr) return;
  host->versionCalls.push_back(version);
  host->events.push_back("RegisterPluginVersion " + std::to_string(version));
}

// The countdown moves only on calls that the first test lets through. With countdown 2, the first
// such call leaves 1 and succeeds, the second reaches 0 and fails, and later ones find 0 and pass.
bool NextBuildStringFails(BuildStringFaults& faults, int32_t count) {
  if (faults.failAll || count == faults.failedCount) return true;
  return faults.countdown > 0 && --faults.countdown == 0;
}

// An injected failure never reaches the pool. A null from the pool itself is counted as the same
// kind of failure, so buildStringFailures covers both.
HostString* BuildString(const char* bytes, int32_t count) {
  HostState* host = ActiveOrWarn("REALBuildString");
  if (host == nullptr) return nullptr;
  StringCounts& counts = host->accounting.strings;
  ++counts.buildStringCalls;
  HostString* string = NextBuildStringFails(host->faults, count)
                           ? nullptr
                           : host->strings.Make(bytes, count, StringOrigin::BuildString);
  if (string == nullptr) ++counts.buildStringFailures;
  return string;
}

// Counted before the pool sees the pointer, so the counter covers the call whatever Retain makes
// of it.
void LockString(HostString* string) {
  HostState* host = ActiveOrWarn("REALLockString");
  if (host == nullptr) return;
  ++host->accounting.strings.lockCalls;
  host->strings.Retain(string, "REALLockString");
}

void UnlockString(HostString* string) {
  HostState* host = ActiveOrWarn("REALUnlockString");
  if (host == nullptr) return;
  ++host->accounting.strings.unlockCalls;
  host->strings.Release(string, "REALUnlockString");
}

// Keeps the pointer, not a copy of the record, so the definition must stay valid for as long as
// the host uses it. A null definition is recorded too; only the event text replaces it.
void RegisterClass(ClassDefinition* definition) {
  HostState* host = ActiveOrWarn("PluginRegisterClass");
  if (host == nullptr) return;
  host->registrations.push_back(definition);
  const char* name =
      definition != nullptr && definition->name != nullptr ? definition->name : "(null)";
  host->events.push_back(std::string("PluginRegisterClass ") + name);
}

struct Entry {
  const char* name;
  RoutineAddress address;
};

// The casts bring functions of different types into one table. A caller must cast the address back
// to the function's real type before calling it.
const Entry kEntries[] = {
    {"RegisterPluginVersion", reinterpret_cast<RoutineAddress>(&RegisterPluginVersion)},
    {"REALBuildString", reinterpret_cast<RoutineAddress>(&BuildString)},
    {"REALLockString", reinterpret_cast<RoutineAddress>(&LockString)},
    {"REALUnlockString", reinterpret_cast<RoutineAddress>(&UnlockString)},
    {"PluginRegisterClass", reinterpret_cast<RoutineAddress>(&RegisterClass)},
};

}  // namespace

HostState* ActiveHost() { return gActive; }

void SetActiveHost(HostState* state) { gActive = state; }

// Logs the lookup before answering it, so withheld and unknown names show up in lookups and events
// as well.
void* ResolveEntry(const char* entryName) {
  HostState* host = ActiveOrWarn("the resolver");
  if (host == nullptr) return nullptr;
  const std::string name = entryName != nullptr ? entryName : "(null)";
  host->lookups.push_back(name);
  host->events.push_back("lookup " + name);
  // The null test also keeps a null name away from strcmp below. A withheld name gets null even
  // though the table has it, just like an unknown one.
  if (entryName == nullptr || host->options.withheldEntries.count(name) != 0) {
    return nullptr;
  }
  for (const Entry& entry : kEntries) {
    if (std::strcmp(entry.name, entryName) == 0) {
      return reinterpret_cast<void*>(entry.address);
    }
  }
  return nullptr;
}

}  // namespace orv::standin
