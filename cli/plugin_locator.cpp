#include "cli/plugin_locator.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/failure.h"
#include "cli/platform.h"

namespace orv::cli {

std::string LocatePlugin(const std::string& fromCommandLine) {
  if (!fromCommandLine.empty()) return fromCommandLine;
  const char* fromEnvironment = std::getenv(kPluginVariable);
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  const std::string beside = ExecutableDirectory() + PluginFileName();
  std::error_code error;
  if (std::filesystem::exists(beside, error)) return beside;
  const std::string installed =
      ExecutableDirectory() + kPluginDirectoryFromTool + "/" + PluginFileName();
  return std::filesystem::exists(installed, error) ? installed : beside;
}

LoadedPlugin LoadPluginFor(const std::string& fromCommandLine) {
  LoadedPlugin loaded;
  loaded.path = LocatePlugin(fromCommandLine);
  standin::LoadResult result = standin::LoadPlugin(loaded.path);
  if (!result.host) {
    throw Failure(kExitPlugin, "cannot load the plug-in " + loaded.path + ": " + result.error +
                                   " (give it with --plugin or " + kPluginVariable + ")");
  }
  loaded.host = std::move(result.host);
  return loaded;
}

}  // namespace orv::cli
