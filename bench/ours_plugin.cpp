/*
 * Turns calls into a plug-in into jobs that can be timed again and again. Registering a label
 * loads its plug-in at once and remembers the path. Making a job looks the label up, loads that
 * plug-in again if another has taken its place, and opens a session on the host. All of this
 * shares one static record with a single current host, and a session keeps a pointer to that host,
 * so it must not outlive a switch to another label.
 */
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "bench/busy_caller.h"
#include "bench/ours.h"
#include "standin_host/standin_host.h"

namespace orv::bench {
namespace {

// The stand-in host loads one plug-in at a time, so the plug-ins take turns:
// a job for another label unloads the current one first (jobs never overlap,
// and each is gone before the next is made). What a host saw of misuse is
// kept when it goes.
struct Plugins {
  std::map<std::string, std::string> pathByLabel;  // ordered: kDefaultPlugin ("") first
  std::string currentLabel;
  std::unique_ptr<standin::PluginHost> current;
  std::string misuseSeen;
};

Plugins& SharedPlugins() {
  static Plugins plugins;
  return plugins;
}

void UnloadCurrent(Plugins& plugins) {
  if (!plugins.current) return;
  // The reports belong to the host, so they are copied out before the reset destroys it.
  for (const std::string& m : plugins.current->misuse()) {
    plugins.misuseSeen +=
        (plugins.currentLabel.empty() ? std::string() : "[" + plugins.currentLabel + "] ") + m +
        "\n";
  }
  plugins.current.reset();
}

bool Load(Plugins& plugins, const std::string& label, const std::string& path, std::string* error) {
  // The old host goes before the new one is tried, so after a failed load no plug-in is current.
  UnloadCurrent(plugins);
  standin::HostOptions options;
  // The test aid, the wipe and fresh memory per string are the host's work,
  // not the plug-in's.
  options.fillFreshStrings = false;
  options.wipeOnRelease = false;
  options.recycleStringStorage = true;
  standin::LoadResult loaded = standin::LoadPlugin(path, options);
  if (!loaded.host) {
    *error = loaded.error;
    return false;
  }
  plugins.current = std::move(loaded.host);
  plugins.currentLabel = label;
  return true;
}

standin::PluginHost& LoadedHost(const std::string& label) {
  Plugins& plugins = SharedPlugins();
  // Both tests are needed: after an unload or a failed load, currentLabel still names the old
  // plug-in while current is null. Jobs made for A, A, B and A load on the first, third and
  // fourth.
  if (plugins.current && plugins.currentLabel == label) return *plugins.current;
  auto found = plugins.pathByLabel.find(label);
  if (found == plugins.pathByLabel.end())
    throw std::logic_error("plug-in job made before LoadSharedPlugin(\"" + label + "\")");
  std::string error;
  if (!Load(plugins, label, found->second, &error)) throw std::runtime_error(error);
  return *plugins.current;
}

std::string_view Text(const uint8_t* bytes, size_t count) {
  return {reinterpret_cast<const char*>(bytes), count};
}
std::string_view Text(const Bytes& bytes) { return Text(bytes.data(), bytes.size()); }

BusyCaller SessionFor(const std::string& label, const JobParams& params) {
  return OpenBusyCaller(LoadedHost(label), IsEncrypt(params.op),
                        IsCbc(params.op) ? kModeCbc : kModeEcb, Text(params.key), Text(params.iv),
                        Text(params.in, params.bytes));
}

}  // namespace

bool LoadSharedPlugin(const std::string& label, const std::string& path, std::string* error) {
  Plugins& plugins = SharedPlugins();
  if (!Load(plugins, label, path, error)) return false;
  // Stored only after a successful load, so a label whose first load fails is never listed or
  // reloaded.
  plugins.pathByLabel[label] = path;
  return true;
}

// The paths stay registered, so a later job would load its plug-in again.
void UnloadSharedPlugins() { UnloadCurrent(SharedPlugins()); }

std::vector<std::string> LoadedPluginLabels() {
  std::vector<std::string> labels;
  for (const auto& entry : SharedPlugins().pathByLabel) labels.push_back(entry.first);
  return labels;
}

Job PluginBlocks(const std::string& label, const JobParams& params) {
  // Copies of the job share this one session, and the last copy to go frees it.
  auto session = std::make_shared<BusyCaller>(SessionFor(label, params));
  return [session] { RunPluginCall(*session); };
}

namespace {

Job Constructor(const JobParams& params, int32_t keyType) {
  auto session = std::make_shared<BusyCaller>(
      OpenBusyCaller(LoadedHost(kDefaultPlugin), true, kModeEcb, Text(params.key), {}, {}));
  // The job owns a copy of the key, since it may run after params is gone.
  const std::string key(Text(params.key));
  return [session, key, keyType] { ReconstructEcb(*session, key, keyType); };
}

}  // namespace

Job PluginConstructor(const JobParams& params) { return Constructor(params, kKeyTypeBoth); }

Job PluginPaddingBlockSizeCall(const JobParams& params) {
  auto session = std::make_shared<BusyCaller>(SessionFor(kDefaultPlugin, params));
  return [session] { benchmark::DoNotOptimize(session->object.paddingBlockSize()); };
}

Job HostStringOfSize(const JobParams& params) {
  auto session = std::make_shared<BusyCaller>(SessionFor(kDefaultPlugin, params));
  const auto count = static_cast<int32_t>(params.bytes);
  return [session, count] {
    standin::OwnedString made = session->host->makeReturnedString(count);
    benchmark::DoNotOptimize(made.writableBytes());
    // Dropped before the call is counted, so a sweep started there finds this string already
    // released.
    made.reset();
    NoteHostStringCall(*session);
  };
}

Job PluginConstructorNoKey(const JobParams& params) { return Constructor(params, -1); }

std::optional<Bytes> PluginOnce(const std::string& label, const JobParams& params) {
  BusyCaller session = SessionFor(label, params);
  std::optional<std::string> result = session.encrypt
                                          ? session.object.encrypt(Text(params.in, params.bytes))
                                          : session.object.decrypt(Text(params.in, params.bytes));
  if (!result) return std::nullopt;
  return Bytes(result->begin(), result->end());
}

std::string PluginMisuse() {
  Plugins& plugins = SharedPlugins();
  // With nothing registered the answer is not empty, so a run without plug-ins cannot pass for one
  // without misuse.
  if (plugins.pathByLabel.empty()) return "plug-in not loaded";
  std::string all = plugins.misuseSeen;
  if (plugins.current) {
    // The current host's reports join misuseSeen only when it is unloaded, so adding them here
    // lists none twice.
    for (const std::string& m : plugins.current->misuse())
      all += (plugins.currentLabel.empty() ? std::string() : "[" + plugins.currentLabel + "] ") +
             m + "\n";
  }
  return all;
}

}  // namespace orv::bench
