#include "cli/plugin_locator.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/failure.h"
#include "cli/platform.h"

namespace orv::cli {

namespace {

namespace fs = std::filesystem;

// Not normalised: "a/link/../x" means what the kernel makes of it, which
// removing ".." by text could change.
std::string AbsoluteGiven(const std::string& given, const char* where) {
  std::error_code error;
  const fs::path path = fs::absolute(given, error);
  if (error || path.empty()) {
    throw Failure(kExitPlugin, std::string("cannot make the plug-in path from ") + where +
                                   " absolute: " + error.message());
  }
  return path.string();
}

}  // namespace

std::string LocatePlugin(const std::optional<std::string>& fromCommandLine) {
  if (fromCommandLine) return AbsoluteGiven(*fromCommandLine, "--plugin");
  const char* fromEnvironment = std::getenv(kPluginVariable);
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
    return AbsoluteGiven(fromEnvironment, kPluginVariable);
  }
  // The executable's folder is the system's resolved one, so ".." in the
  // install's relative folder may be removed by text.
  const std::string folder = ExecutableDirectory();
  if (folder.empty()) {
    // A bare file name here would be a search of the library path.
    throw Failure(kExitPlugin, std::string("cannot tell which folder this program is in: give "
                                           "the plug-in with --plugin or ") +
                                   kPluginVariable);
  }
  const std::string beside = folder + PluginFileName();
  std::error_code error;
  if (std::filesystem::exists(beside, error)) return beside;
  const std::string installed =
      (fs::path(folder) / kPluginDirectoryFromTool / PluginFileName()).lexically_normal().string();
  return std::filesystem::exists(installed, error) ? installed : beside;
}

LoadedPlugin LoadPluginFor(const std::optional<std::string>& fromCommandLine) {
  return LoadPluginAt(LocatePlugin(fromCommandLine));
}

LoadedPlugin LoadPluginAt(const std::string& path) {
  LoadedPlugin loaded;
  loaded.path = path;
  standin::LoadResult result = standin::LoadPlugin(loaded.path);
  if (!result.host) {
    throw Failure(kExitPlugin, "cannot load the plug-in " + loaded.path + ": " + result.error +
                                   " (give it with --plugin or " + kPluginVariable + ")");
  }
  loaded.host = std::move(result.host);
  return loaded;
}

}  // namespace orv::cli
