#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/terminal_prompt.h"

namespace orv::cli {

namespace {

// Every signal a user or a session sends that would end or stop the process
// with its default action. The handler only notes the signal: the read
// returns with EINTR, and the terminal is put back before the signal is
// raised again under its previous handling.
constexpr int kPromptSignals[] = {SIGALRM, SIGHUP,  SIGINT,    SIGPIPE, SIGQUIT, SIGTERM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::size_t kSignalCount = sizeof kPromptSignals / sizeof kPromptSignals[0];

volatile sig_atomic_t signalSeen = 0;

void NoteSignal(int signalNumber) { signalSeen = signalNumber; }

class PromptSignals {
 public:
  PromptSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the read must return
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      installed_[i] = false;
      if (sigaction(kPromptSignals[i], nullptr, &previous_[i]) != 0) continue;
      // Ignored when the tool started (nohup): stays ignored.
      if (previous_[i].sa_handler == SIG_IGN) continue;
      installed_[i] = sigaction(kPromptSignals[i], &action, nullptr) == 0;
    }
  }
  ~PromptSignals() {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      if (installed_[i]) sigaction(kPromptSignals[i], &previous_[i], nullptr);
    }
  }
  PromptSignals(const PromptSignals&) = delete;
  PromptSignals& operator=(const PromptSignals&) = delete;

 private:
  struct sigaction previous_[kSignalCount];
  bool installed_[kSignalCount];
};

class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    struct termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;  // the Enter key still moves to the next line
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  struct termios saved_;
  bool active_ = false;
};

void Show(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t step = write(STDERR_FILENO, text, left);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) return;
    text += step;
    left -= static_cast<std::size_t>(step);
  }
}

// One attempt: returns the line, or nullopt with signalSeen set or errno.
std::optional<std::size_t> TryRead(const char* prompt, char* bytes, std::size_t capacity) {
  const PromptSignals signals;
  const EchoOff echoOff;
  Show(prompt);
  std::size_t got = 0;
  char c = 0;
  while (signalSeen == 0) {
    const ssize_t step = read(STDIN_FILENO, &c, 1);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) return std::nullopt;
    if (step == 0 || c == '\n') return got;
    if (got < capacity) bytes[got++] = c;
  }
  c = 0;
  return std::nullopt;
}

}  // namespace

// One byte at a time: nothing after the line is taken from the terminal,
// and nothing of the line waits in a buffer of stdio's.
std::optional<std::size_t> ReadLineUnechoed(const char* prompt, char* bytes, std::size_t capacity) {
  for (;;) {
    signalSeen = 0;
    const std::optional<std::size_t> line = TryRead(prompt, bytes, capacity);
    const int signalNumber = signalSeen;
    if (signalNumber == 0) return line;
    // The terminal is as it was and the previous handling back: the signal
    // now does what it would have done. After a stop, the prompt again.
    Show("\n");
    raise(signalNumber);
  }
}

}  // namespace orv::cli
