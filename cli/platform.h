// Everything the tool needs from the operating system that differs between
// POSIX and Windows, so the rest of the tool stays portable C++.
#ifndef ORV_CLI_PLATFORM_H
#define ORV_CLI_PLATFORM_H

#include <cstdio>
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

// Creates a new, empty file next to `target` under a fresh name and opens it
// for binary writing. On success returns the stream and sets `tempPath`; on
// failure returns null and sets `error`.
std::FILE* CreateTempBeside(const std::string& target, std::string& tempPath, std::string& error);

// Moves `from` onto `to`, replacing an existing `to` in one step. False and
// `error` set on failure; `from` then still exists.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error);

}  // namespace orv::cli

#endif  // ORV_CLI_PLATFORM_H
