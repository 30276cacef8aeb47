// Our side of the table: the mode layer called directly, and the whole
// plug-in path through the stand-in host.
#ifndef ORV_BENCH_OURS_H
#define ORV_BENCH_OURS_H

#include <optional>
#include <string>
#include <vector>

#include "bench/workload.h"

namespace orv {
struct BlockRunPath;
}

namespace orv::bench {

Job ModeLayerBlocks(const JobParams& params);
Job CoreBlocks(const JobParams& params);  // the chosen path
// Any path but CBC encryption, whose routine is the same on every path.
Job CoreBlocksOn(const BlockRunPath& path, const JobParams& params);
Job PrepareKeyAlone(const JobParams& params);

// Every block path compiled in that this machine runs, widest first.
std::vector<const BlockRunPath*> MachinePaths();

// The plug-in jobs need LoadSharedPlugin() first; every job must be gone
// before the next plug-in job is made (the stand-in host holds one plug-in at
// a time, so jobs of different plug-ins load theirs in turn) and before
// UnloadSharedPlugins(). Besides the plug-in built alongside (label
// kDefaultPlugin), plug-ins built with one block path pinned are loaded
// under that path's name.
inline constexpr const char* kDefaultPlugin = "";
bool LoadSharedPlugin(const std::string& label, const std::string& path, std::string* error);
void UnloadSharedPlugins();
Job PluginBlocks(const std::string& label, const JobParams& params);
Job PluginConstructor(const JobParams& params);  // Serpent(key, 2, ECB)
// The floors of a short message's call: PaddingBlockSize through the host
// (the cost of a routine call itself), and the host making a string of
// params.bytes, taking it as a method's result and dropping it (what the
// plug-in's result costs the host: the checks on a returned string are the
// host's work, not the plug-in's).
Job PluginPaddingBlockSizeCall(const JobParams& params);
Job HostStringOfSize(const JobParams& params);
// Serpent(key, -1, ECB): everything the constructor costs but the schedules.
Job PluginConstructorNoKey(const JobParams& params);
// The labels loaded, kDefaultPlugin first.
std::vector<std::string> LoadedPluginLabels();

// One Encrypt or Decrypt of params.in on a fresh object of the plug-in
// loaded under `label`, for the start-up check; nullopt when it answered nil.
std::optional<Bytes> PluginOnce(const std::string& label, const JobParams& params);

// Any misuse the stand-in hosts saw so far, empty if none.
std::string PluginMisuse();

}  // namespace orv::bench

#endif  // ORV_BENCH_OURS_H
