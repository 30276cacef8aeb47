#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "cli/terminal_prompt.h"

namespace orv::cli {

namespace {

// The console's input mode as it was, for the control handler: Ctrl-C and a
// closed console end the process from another thread (interruption_windows.cpp),
// and the console would keep echo off after it.
std::atomic<HANDLE> consoleInput{nullptr};
std::atomic<DWORD> savedMode{0};

// Registered after the tool's own handler, so called before it; FALSE passes
// the event on to that one, which ends the process.
BOOL WINAPI RestoreEchoOnEvent(DWORD) {
  HANDLE input = consoleInput.load();
  if (input != nullptr) SetConsoleMode(input, savedMode.load());
  return FALSE;
}

class EchoOff {
 public:
  EchoOff() {
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input_ == INVALID_HANDLE_VALUE || GetConsoleMode(input_, &mode) == 0) return;
    savedMode.store(mode);
    consoleInput.store(input_);
    SetConsoleCtrlHandler(RestoreEchoOnEvent, TRUE);
    active_ = SetConsoleMode(
                  input_, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT) != 0;
  }
  ~EchoOff() {
    if (active_) SetConsoleMode(input_, savedMode.load());
    consoleInput.store(nullptr);
    SetConsoleCtrlHandler(RestoreEchoOnEvent, FALSE);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  HANDLE input_ = INVALID_HANDLE_VALUE;
  bool active_ = false;
};

void Show(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
            nullptr);
}

}  // namespace

// One byte at a time: nothing after the line is taken from the console.
std::optional<std::size_t> ReadLineUnechoed(const char* prompt, char* bytes, std::size_t capacity) {
  std::optional<std::size_t> line;
  {
    const EchoOff echoOff;
    Show(prompt);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::size_t got = 0;
    char c = 0;
    for (;;) {
      DWORD count = 0;
      if (ReadFile(input, &c, 1, &count, nullptr) == 0) {
        if (GetLastError() == ERROR_BROKEN_PIPE) break;
        errno = EIO;
        return std::nullopt;
      }
      if (count == 0 || c == '\n') break;
      if (c != '\r' && got < capacity) bytes[got++] = c;
    }
    c = 0;
    line = got;
  }
  Show("\n");
  return line;
}

}  // namespace orv::cli
