/*
 * Keeps the host's resolver and the entry points found through it in one shared record.
 * StoreResolver must come first, because a lookup without a resolver yields null.
 * ResolveStringEntries must run before string operations read the record through
 * CurrentHostEntries.
 */
#include "shell/services/host_entries.h"

namespace orv {
namespace {

// Zero-initialised at load: nothing runs before the host calls REALPluginMain.
HostEntries entries;

template <typename Entry>
Entry LookUp(const char* name) {
  if (entries.resolver == nullptr) return nullptr;
  // Entry must match the host routine's signature and calling convention, since the cast checks
  // neither.
  return reinterpret_cast<Entry>(entries.resolver(name));
}

}  // namespace

void StoreResolver(HostResolver resolver) { entries.resolver = resolver; }

void AnnouncePluginVersion(int32_t version) {
  const auto announce = LookUp<RegisterPluginVersionEntry>("RegisterPluginVersion");
  if (announce != nullptr) announce(version);
}

void ResolveStringEntries() {
  entries.buildString = LookUp<BuildStringEntry>("REALBuildString");
  entries.lockString = LookUp<StringReferenceEntry>("REALLockString");
  entries.unlockString = LookUp<StringReferenceEntry>("REALUnlockString");
}

bool StringEntriesResolved() {
  // A missing lockString does not fail this test.
  return entries.buildString != nullptr && entries.unlockString != nullptr;
}

void RegisterClassWithHost(void* classDefinition) {
  if (entries.registerClass == nullptr) {
    entries.registerClass = LookUp<RegisterClassEntry>("PluginRegisterClass");
  }
  if (entries.registerClass != nullptr) entries.registerClass(classDefinition);
}

const HostEntries& CurrentHostEntries() { return entries; }

}  // namespace orv
