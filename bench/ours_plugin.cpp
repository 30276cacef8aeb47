#include <memory>
#include <stdexcept>
#include <string_view>

#include "bench/ours.h"
#include "bench/plugin_session.h"
#include "host/standin_host.h"

namespace orv::bench {
namespace {

std::unique_ptr<host::PluginHost>& SharedHost() {
  static std::unique_ptr<host::PluginHost> loaded;
  return loaded;
}

host::PluginHost& LoadedHost() {
  if (!SharedHost()) throw std::logic_error("plug-in job made before LoadSharedPlugin");
  return *SharedHost();
}

std::string_view Text(const uint8_t* bytes, size_t count) {
  return {reinterpret_cast<const char*>(bytes), count};
}
std::string_view Text(const Bytes& bytes) { return Text(bytes.data(), bytes.size()); }

PluginSession SessionFor(const JobSpec& spec) {
  return OpenPluginSession(LoadedHost(), IsEncrypt(spec.op),
                           IsCbc(spec.op) ? kPluginCbc : kPluginEcb, Text(spec.key), Text(spec.iv),
                           Text(spec.in, spec.bytes));
}

}  // namespace

bool LoadSharedPlugin(const std::string& path, std::string* error) {
  host::LoadResult loaded = host::LoadPlugin(path);
  if (!loaded.host) {
    *error = loaded.error;
    return false;
  }
  SharedHost() = std::move(loaded.host);
  return true;
}

void UnloadSharedPlugin() { SharedHost().reset(); }

Job PluginBlocks(const JobSpec& spec) {
  auto session = std::make_shared<PluginSession>(SessionFor(spec));
  return [session] { RunPluginCall(*session); };
}

Job PluginConstructor(const JobSpec& spec) {
  auto session = std::make_shared<PluginSession>(
      OpenPluginSession(LoadedHost(), true, kPluginEcb, Text(spec.key), {}, {}));
  const std::string key(Text(spec.key));
  return [session, key] { ReconstructEcb(*session, key); };
}

std::optional<Bytes> PluginOnce(const JobSpec& spec) {
  PluginSession session = SessionFor(spec);
  std::optional<std::string> result = session.encrypt
                                          ? session.object.encrypt(Text(spec.in, spec.bytes))
                                          : session.object.decrypt(Text(spec.in, spec.bytes));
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
