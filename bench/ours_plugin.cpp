#include <memory>
#include <stdexcept>
#include <string_view>

#include "bench/ours.h"
#include "bench/plugin_session.h"
#include "standin_host/standin_host.h"

namespace orv::bench {
namespace {

std::unique_ptr<standin::PluginHost>& SharedHost() {
  static std::unique_ptr<standin::PluginHost> loaded;
  return loaded;
}

standin::PluginHost& LoadedHost() {
  if (!SharedHost()) throw std::logic_error("plug-in job made before LoadSharedPlugin");
  return *SharedHost();
}

std::string_view Text(const uint8_t* bytes, size_t count) {
  return {reinterpret_cast<const char*>(bytes), count};
}
std::string_view Text(const Bytes& bytes) { return Text(bytes.data(), bytes.size()); }

PluginSession SessionFor(const JobParams& params) {
  return OpenPluginSession(LoadedHost(), IsEncrypt(params.op),
                           IsCbc(params.op) ? kModeCbc : kModeEcb, Text(params.key),
                           Text(params.iv), Text(params.in, params.bytes));
}

}  // namespace

bool LoadSharedPlugin(const std::string& path, std::string* error) {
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
  SharedHost() = std::move(loaded.host);
  return true;
}

void UnloadSharedPlugin() { SharedHost().reset(); }

Job PluginBlocks(const JobParams& params) {
  auto session = std::make_shared<PluginSession>(SessionFor(params));
  return [session] { RunPluginCall(*session); };
}

Job PluginConstructor(const JobParams& params) {
  auto session = std::make_shared<PluginSession>(
      OpenPluginSession(LoadedHost(), true, kModeEcb, Text(params.key), {}, {}));
  const std::string key(Text(params.key));
  return [session, key] { ReconstructEcb(*session, key); };
}

std::optional<Bytes> PluginOnce(const JobParams& params) {
  PluginSession session = SessionFor(params);
  std::optional<std::string> result = session.encrypt
                                          ? session.object.encrypt(Text(params.in, params.bytes))
                                          : session.object.decrypt(Text(params.in, params.bytes));
  if (!result) return std::nullopt;
  return Bytes(result->begin(), result->end());
}

std::string PluginMisuse() {
  if (!SharedHost()) return "plug-in not loaded";
  std::string all;
  for (const std::string& m : SharedHost()->misuse()) all += m + "\n";
  return all;
}

}  // namespace orv::bench
