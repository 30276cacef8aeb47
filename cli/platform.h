// Everything the tool needs from the operating system that differs between
// POSIX and Windows, so the rest of the tool stays portable C++ (putting
// output in place: file_system.h; interruptions: interruption.h).
#ifndef ORV_CLI_PLATFORM_H
#define ORV_CLI_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace orv::cli {

// File name of the plug-in library on this platform.
const char* PluginFileName();

bool IsTerminal(std::FILE* stream);

// Standard input and output carry raw bytes: no newline translation.
void UseBinaryStdio();

// Directory holding the running executable, with a trailing separator; empty
// when it cannot be found.
std::string ExecutableDirectory();

// Bytes left to read when `stream` is a regular file (standard input
// redirected from one), nullopt for pipes, terminals and devices.
std::optional<uint64_t> RegularFileSizeOf(std::FILE* stream);

}  // namespace orv::cli

#endif  // ORV_CLI_PLATFORM_H
