#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include <cerrno>
#include <cstdlib>

#include "cli/interruption.h"

namespace orv::cli {

namespace {

// Every signal whose default action ends the process, but the faults of the
// program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS): a handler
// there would hide the sanitizer's or debugger's report, and a named part
// file exists only where O_TMPFILE does not.
constexpr int kTerminatingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGABRT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT,
};

std::vector<int> HandledSignals() {
  std::vector<int> signals(std::begin(kTerminatingSignals), std::end(kTerminatingSignals));
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) signals.push_back(realTime);
  return signals;
}

// Read by the handler: only plain stores of whole values, with a name's
// storage kept alive while it is guarded.
struct Guard {
  volatile int folder = -1;
  char* volatile name = nullptr;
};
Guard guards[2];
volatile sig_atomic_t progressLineOpen = 0;
sigset_t maskBeforeHold;
int holdDepth = 0;

// Only async-signal-safe calls here. The handler was installed with
// SA_RESETHAND, so the raised signal takes its default action once this
// returns: the process ends by the signal, as a caller expects.
void OnInterruption(int signalNumber) {
  const int savedErrno = errno;
  for (const Guard& guard : guards) {
    char* name = guard.name;
    if (name != nullptr) unlinkat(guard.folder, name, 0);
  }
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
  for (int signalNumber : HandledSignals()) sigaddset(&set, signalNumber);
  return set;
}

}  // namespace

void InstallInterruptionHandlers() {
  for (int signalNumber : HandledSignals()) {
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
void GuardTempFile(int folder, const std::string& name, void*) {
  for (Guard& guard : guards) {
    if (guard.name != nullptr) continue;
    guard.folder = folder;
    guard.name = strdup(name.c_str());
    return;
  }
}

void ReleaseTempFile(const std::string& name) {
  for (Guard& guard : guards) {
    char* guarded = guard.name;
    if (guarded == nullptr || name != guarded) continue;
    guard.name = nullptr;
    std::free(guarded);
    return;
  }
}

void GuardTempFileByNameOnly(const std::string&) {}

void SetProgressLineOpen(bool open) { progressLineOpen = open ? 1 : 0; }

// The outermost hold blocks and restores; the ones within it change nothing.
InterruptionsHeld::InterruptionsHeld() {
  if (holdDepth++ > 0) return;
  const sigset_t set = HandledSet();
  sigprocmask(SIG_BLOCK, &set, &maskBeforeHold);
}

InterruptionsHeld::~InterruptionsHeld() {
  if (--holdDepth > 0) return;
  sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

}  // namespace orv::cli
