// The host entry points the plug-in resolves by name, kept from load for the
// library's life. Written once during REALPluginMain, only read afterwards.
#ifndef ORV_SHELL_HOST_ENTRIES_H
#define ORV_SHELL_HOST_ENTRIES_H

#include <cstdint>

#include "shell/services/export.h"

namespace orv {

struct HostString;

extern "C" {
typedef void*(ORV_HOSTCALL* HostResolver)(const char* entryName);
typedef void(ORV_HOSTCALL* RegisterPluginVersionEntry)(int32_t version);
typedef HostString*(ORV_HOSTCALL* BuildStringEntry)(const char* bytes, int32_t count);
typedef void(ORV_HOSTCALL* StringReferenceEntry)(HostString* string);
typedef void(ORV_HOSTCALL* RegisterClassEntry)(void* classDefinition);
}

struct HostEntries {
  HostResolver resolver;
  BuildStringEntry buildString;
  StringReferenceEntry lockString;  // resolved for the host's sake, never called
  StringReferenceEntry unlockString;
  RegisterClassEntry registerClass;
};

void StoreResolver(HostResolver resolver);

// Looks up "RegisterPluginVersion" and, when the host has it, announces the
// interface version.
void AnnouncePluginVersion(int32_t version);

// Looks up the three string entries, in the host's documented order.
void ResolveStringEntries();

// True when the entries every string operation needs were resolved: without
// them no object could return a result, so the class must not be offered.
bool StringEntriesResolved();

// Calls "PluginRegisterClass", resolving it first if no earlier call did; a
// host without it gets nothing, and the next call looks again.
void RegisterClassWithHost(void* classDefinition);

const HostEntries& CurrentHostEntries();

}  // namespace orv

#endif  // ORV_SHELL_HOST_ENTRIES_H
