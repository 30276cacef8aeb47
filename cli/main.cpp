// orvserpent: encrypt, decrypt and inspect with the OrvSerpent plug-in,
// loaded through the stand-in host, so every byte written has gone through
// the plug-in's own Serpent class.
#include "cli/tool.h"

int main(int argc, char** argv) { return orv::cli::RunTool(argc, argv); }
