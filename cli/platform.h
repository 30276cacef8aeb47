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
// size limit 0), since it may hold a key. Windows: nothing to do here.
void KeepSecretsOutOfCoreDumps();

// A standard descriptor (0, 1, 2) that is closed when the tool starts is
// taken by a descriptor that refuses the use it would have (/dev/null,
// opened the other way round): a file the tool opens later must not get
// that number and take what was meant for standard output, and writing a
// closed standard output must still fail.
void KeepStandardDescriptorsTaken();

// Who may reach a file that was read: its owner and permission bits, and the
// user the tool runs as. Not known on Windows, whose access lists the tool
// does not judge.
struct FileFacts {
  bool known = false;
  unsigned mode = 0;
  unsigned long owner = 0;
  unsigned long user = 0;
};

// Reads a file whole into `bytes`, up to `capacity`, without a stdio buffer:
// a key read through stdio would stay in the stream's buffer after the
// stream is gone. "-" is standard input. Returns the count read (capacity
// when the file holds more); nullopt with errno set when it cannot be opened
// or read. `facts`, when given, gets the opened file's.
std::optional<std::size_t> ReadSmallFile(const std::string& path, char* bytes, std::size_t capacity,
                                         FileFacts* facts = nullptr);

// Overwrites the value of environment variable `name` in the process's own
// environment and removes the variable: the value may be a key.
void ScrubEnvironmentVariable(const std::string& name);

// Fills `bytes` from the system's random generator (getrandom,
// BCryptGenRandom). False, with the system's reason in `error`, when it fails.
bool SystemRandomBytes(unsigned char* bytes, std::size_t count, std::string& error);

// Clears errno, and on Windows the thread's last error, before a stdio call
// whose failure is then reported by LastSystemError (file_system.h): the C
// runtime on Windows reports a write cut short (a full disk) in errno alone,
// and a stale last error would be named instead.
void ClearSystemError();

// True when the key is about to be typed on a console or terminal: standard
// input is one.
bool StandardInputIsTerminal();

}  // namespace orv::cli

#endif  // ORV_CLI_PLATFORM_H
