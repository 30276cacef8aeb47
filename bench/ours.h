// Our side of the table: the mode layer called directly, and the whole
// plug-in path through the stand-in host.
#ifndef ORV_BENCH_OURS_H
#define ORV_BENCH_OURS_H

#include <optional>
#include <string>

#include "bench/workload.h"

namespace orv::bench {

Job ModeLayerBlocks(const JobParams& params);
Job CoreBlocks(const JobParams& params);  // no CBC encryption
Job PrepareKeyAlone(const JobParams& params);

// The plug-in jobs need LoadSharedPlugin() first; every job must be gone
// before UnloadSharedPlugin().
bool LoadSharedPlugin(const std::string& path, std::string* error);
void UnloadSharedPlugin();
Job PluginBlocks(const JobParams& params);
Job PluginConstructor(const JobParams& params);  // Serpent(key, 2, ECB)

// One Encrypt or Decrypt of params.in on a fresh object, for the start-up
// check; nullopt when the plug-in answered nil.
std::optional<Bytes> PluginOnce(const JobParams& params);

// Any misuse the stand-in host saw so far, empty if none.
std::string PluginMisuse();

}  // namespace orv::bench

#endif  // ORV_BENCH_OURS_H
