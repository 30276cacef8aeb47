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

// From here on the process leaves no core dump (Linux: not dumpable, core
// size limit 0): it is about to hold a key. Windows: nothing to do here.
void KeepSecretsOutOfCoreDumps();

// Reads a file whole into `bytes`, up to `capacity`, without a stdio buffer:
// a key read through stdio would stay in the stream's buffer after the
// stream is gone. "-" is standard input. Returns the count read (capacity
// when the file holds more); nullopt with errno set when it cannot be opened
// or read.
std::optional<std::size_t> ReadSmallFile(const std::string& path, char* bytes,
                                         std::size_t capacity);

// Overwrites the value of environment variable `name` in the process's own
// environment and removes the variable: the value may be a key.
void ScrubEnvironmentVariable(const std::string& name);

// Fills `bytes` from the system's random generator (getrandom,
// BCryptGenRandom). False, with the system's reason in `error`, when it fails.
bool SystemRandomBytes(unsigned char* bytes, std::size_t count, std::string& error);

// True when the key is about to be typed on a console or terminal: standard
// input is one.
bool StandardInputIsTerminal();

}  // namespace orv::cli

#endif  // ORV_CLI_PLATFORM_H
