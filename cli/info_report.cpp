/*
 * Prints a fixed-layout report of what the host recorded about the plug-in, then creates one
 * object to ask it for its padding block size. The host's list of misuse is read last, so it
 * covers that object's life too.
 */
#include "cli/info_report.h"

#include <optional>

namespace orv::cli {

namespace {

// Keeps a missing text apart from an empty one: nullopt prints (none), an empty string prints two
// quotes.
std::string Quoted(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "(none)";
}

}  // namespace

void PrintInfo(std::FILE* out, const std::string& pluginPath, standin::PluginHost& host) {
  std::fprintf(out, "Plug-in:            %s\n", pluginPath.c_str());
  std::fprintf(out, "Entries looked up, in order:\n");
  for (const std::string& name : host.lookups()) std::fprintf(out, "  %s\n", name.c_str());
  std::fprintf(out, "RegisterPluginVersion:");
  for (int32_t version : host.versionCalls()) std::fprintf(out, " %d", version);
  const standin::ClassInfo info = host.classInfo();
  std::fprintf(out, "\nClass:              %s (record version %d)\n", Quoted(info.name).c_str(),
               info.version);
  std::fprintf(out, "Superclass:         %s\n", Quoted(info.superclass).c_str());
  std::fprintf(out, "Interface:          %s\n", Quoted(info.interfaces).c_str());
  std::fprintf(out, "Instance data:      %d bytes (placed at offset %d by this host)\n",
               info.instanceDataSize, info.instanceDataOffset);
  std::fprintf(out, "Declarations:\n");
  for (const std::string& declaration : info.declarations) {
    std::fprintf(out, "  %s\n", declaration.c_str());
  }
  standin::HostObject serpent = host.newObject();
  serpent.construct(std::string_view(), 2, 1);
  std::fprintf(out, "PaddingBlockSize(): %d\n", serpent.paddingBlockSize());
  // Has to come before the misuse line below, or a misuse during destruction would go unreported.
  // That line shows just the first entry.
  serpent.destroy();
  std::fprintf(out, "Host checks:        %s\n",
               host.anyMisuse() ? host.misuse().front().c_str() : "no misuse seen");
}

}  // namespace orv::cli
