// A key typed at a terminal: a prompt on standard error and the typing not
// echoed, as openssl, age and gpg do. Echo comes back on every way out: a
// return, an exception, and the signals a terminal user sends (the process
// then ends, or stops, by the signal as it would have without the prompt).
// Only SIGKILL leaves the terminal as it was made (`stty sane` mends it).
#ifndef ORV_CLI_TERMINAL_PROMPT_H
#define ORV_CLI_TERMINAL_PROMPT_H

#include <cstddef>
#include <optional>

namespace orv::cli {

// Shows `prompt` on standard error and reads one line from standard input,
// a terminal, with echo off, into `bytes` (the newline not included; more
// than `capacity` bytes are cut there). nullopt with errno set when the
// terminal cannot be read.
std::optional<std::size_t> ReadLineUnechoed(const char* prompt, char* bytes, std::size_t capacity);

}  // namespace orv::cli

#endif  // ORV_CLI_TERMINAL_PROMPT_H
