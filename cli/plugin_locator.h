// Which plug-in library the tool loads: --plugin, else the ORVSERPENT_PLUGIN
// environment variable, else the library beside the executable (the layout
// of the release package and of a Windows install), else the one in the
// library folder of an install (bin/../lib).
#ifndef ORV_CLI_PLUGIN_LOCATOR_H
#define ORV_CLI_PLUGIN_LOCATOR_H

#include <memory>
#include <string>

#include "standin_host/standin_host.h"

namespace orv::cli {

constexpr const char* kPluginVariable = "ORVSERPENT_PLUGIN";
// From the install's executable folder to its library folder, set by the
// build from the install directories.
constexpr const char* kPluginDirectoryFromTool = ORV_PLUGIN_DIR_FROM_TOOL;

std::string LocatePlugin(const std::string& fromCommandLine);

struct LoadedPlugin {
  std::string path;
  std::unique_ptr<standin::PluginHost> host;
};

// Throws Failure(kExitPlugin) with the loader's reason.
LoadedPlugin LoadPluginFor(const std::string& fromCommandLine);

}  // namespace orv::cli

#endif  // ORV_CLI_PLUGIN_LOCATOR_H
