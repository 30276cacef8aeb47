// The whole tool behind main(): a test program can run it in its own process
// and look at that process afterwards (tests/cli/memory_probe.cpp).
#ifndef ORV_CLI_TOOL_H
#define ORV_CLI_TOOL_H

#include <string>

namespace orv::standin {
class PluginHost;
}

namespace orv::cli {

// What a test build does to the loaded host before an encrypt or decrypt
// run (the fault-injection build: string faults); an error text, or empty.
using HostHook = std::string (*)(standin::PluginHost& host);

// Returns the exit status; every failure has been reported on standard error.
// argv's key and IV values are blanked on return, however the run ended.
int RunTool(int argc, char** argv, HostHook beforeRun = nullptr);

}  // namespace orv::cli

#endif  // ORV_CLI_TOOL_H
