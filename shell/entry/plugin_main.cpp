// The library's one entry point. The host calls it once, at load.
#include "shell/entry/class_definition.h"
#include "shell/services/export.h"
#include "shell/services/host_entries.h"
#include "shell/services/instance_data.h"

namespace orv {
namespace {

constexpr int32_t kPluginInterfaceVersion = 5;

// The second half of start-up: the string entries, then the class.
void StartPlugin() {
  ResolveStringEntries();
  // Every method makes or releases strings; a class that cannot would only
  // fail inside the host's program, so none is offered.
  if (!StringEntriesResolved()) return;
  SerpentClassDefinition* definition = PrepareSerpentClassDefinition();
  BindInstanceDataOffset(&definition->instanceDataOffset);
  RegisterClassWithHost(definition);
}

}  // namespace
}  // namespace orv

extern "C" ORV_EXPORT void ORV_HOSTCALL REALPluginMain(orv::HostResolver resolver) {
  orv::StoreResolver(resolver);
  orv::AnnouncePluginVersion(orv::kPluginInterfaceVersion);
  orv::StartPlugin();
}
