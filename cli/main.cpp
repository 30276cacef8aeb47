// orvserpent: encrypt, decrypt and inspect with the OrvSerpent plug-in,
// loaded through the stand-in host, so every byte written has gone through
// the plug-in's own Serpent class.
#include "cli/tool.h"

#ifdef ORV_TOOL_FAULT_ENVIRONMENT
#include "standin_host/fault_environment.h"

// The tests' build: string faults from the environment.
int main(int argc, char** argv) {
  return orv::cli::RunTool(argc, argv, &orv::standin::ApplyStringFaultsFromEnvironment);
}
#else
int main(int argc, char** argv) { return orv::cli::RunTool(argc, argv); }
#endif
