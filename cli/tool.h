// The whole tool behind main(): a test program can run it in its own process
// and look at that process afterwards (tests/cli/memory_probe.cpp).
#ifndef ORV_CLI_TOOL_H
#define ORV_CLI_TOOL_H

namespace orv::cli {

// Returns the exit status; every failure has been reported on standard error.
// argv's key and IV values are blanked on return, however the run ended.
int RunTool(int argc, char** argv);

}  // namespace orv::cli

#endif  // ORV_CLI_TOOL_H
