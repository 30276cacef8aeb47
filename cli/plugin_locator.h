// Which plug-in library the tool loads: --plugin, else the ORVSERPENT_PLUGIN
// environment variable, else the library beside the executable (the layout
// of the release package and of a Windows install), else the one in the
// library folder of an install (bin/../lib).
//
// A name the user gives is a file, never a search: a name without a folder
// is the current folder's, and every path is made absolute before it reaches
// the system's loader, which would otherwise look it up on the library path
// (LD_LIBRARY_PATH; on Windows the program's folder, the current folder and
// PATH), where another build or a planted library may wait.
#ifndef ORV_CLI_PLUGIN_LOCATOR_H
#define ORV_CLI_PLUGIN_LOCATOR_H

#include <memory>
#include <optional>
#include <string>

#include "standin_host/standin_host.h"

namespace orv::cli {

constexpr const char* kPluginVariable = "ORVSERPENT_PLUGIN";
// From the install's executable folder to its library folder, set by the
// build from the install directories.
constexpr const char* kPluginDirectoryFromTool = ORV_PLUGIN_DIR_FROM_TOOL;

// The absolute path of the plug-in a run loads. `fromCommandLine` is never
// empty (the parser refuses --plugin ""); an empty variable counts as unset.
std::string LocatePlugin(const std::optional<std::string>& fromCommandLine);

struct LoadedPlugin {
  std::string path;  // absolute: the file the loader was given
  std::unique_ptr<standin::PluginHost> host;
};

// Both throw Failure(kExitPlugin) with the loader's reason.
LoadedPlugin LoadPluginFor(const std::optional<std::string>& fromCommandLine);
LoadedPlugin LoadPluginAt(const std::string& absolutePath);

}  // namespace orv::cli

#endif  // ORV_CLI_PLUGIN_LOCATOR_H
