#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/interruption.h"

namespace orv::cli {

namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Read by the handler: only plain stores of whole values, with the path's
// storage kept alive for the whole run.
char* volatile guardedPath = nullptr;
volatile sig_atomic_t progressLineOpen = 0;
sigset_t maskBeforeHold;

// Only async-signal-safe calls here. The handler was installed with
// SA_RESETHAND, so the raised signal takes its default action once this
// returns: the process ends by the signal, as a caller expects.
void OnInterruption(int signalNumber) {
  const int savedErrno = errno;
  char* path = guardedPath;
  if (path != nullptr) unlink(path);
  if (progressLineOpen) {
    const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
  }
  errno = savedErrno;
  raise(signalNumber);
}

sigset_t HandledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kHandledSignals) sigaddset(&set, signalNumber);
  return set;
}

}  // namespace

void InstallInterruptionHandlers() {
  for (int signalNumber : kHandledSignals) {
    struct sigaction previous;
    if (sigaction(signalNumber, nullptr, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnInterruption;
    action.sa_mask = HandledSet();
    action.sa_flags = SA_RESETHAND;
    sigaction(signalNumber, &action, nullptr);
  }
}

// Both run with interruptions held: the handler never sees a path that is
// being freed.
void GuardTempFile(const std::string& path, void*) {
  char* copy = strdup(path.c_str());
  char* old = guardedPath;
  guardedPath = copy;
  std::free(old);
}

void ReleaseTempFile() {
  char* path = guardedPath;
  guardedPath = nullptr;
  std::free(path);
}

void SetProgressLineOpen(bool open) { progressLineOpen = open ? 1 : 0; }

InterruptionsHeld::InterruptionsHeld() {
  const sigset_t set = HandledSet();
  sigprocmask(SIG_BLOCK, &set, &maskBeforeHold);
}

InterruptionsHeld::~InterruptionsHeld() { sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr); }

}  // namespace orv::cli
