#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "cli/interruption.h"

namespace orv::cli {

namespace {

// The temporary file is opened with delete access and marked delete-pending
// as soon as it exists (file_system_windows.cpp): the system removes it when
// its last handle closes, however the process ends, a kill included. The
// handler only has to end the process with a status that is not success.
// It terminates rather than exits: the C runtime's exit-time flushing could
// wait for a lock that the interrupted main thread holds.
// Between the mark's removal and the replace the file is deleted by its
// path. The lock keeps the handler from using a handle or path that the main
// thread is letting go of; the handler never releases it (the process ends).
SRWLOCK guardLock = SRWLOCK_INIT;
void* guardedHandle = nullptr;
std::string* guardedPath = nullptr;
std::atomic<bool> progressLineOpen{false};

void SetGuard(void* handle, std::string* path) {
  AcquireSRWLockExclusive(&guardLock);
  std::string* old = guardedPath;
  guardedHandle = handle;
  guardedPath = path;
  ReleaseSRWLockExclusive(&guardLock);
  delete old;
}

// The statuses a POSIX shell would show for the matching signals.
constexpr UINT kExitInterrupted = 128 + 2;  // Ctrl-C, Ctrl-Break
constexpr UINT kExitHungUp = 128 + 1;       // console closed, logoff, shutdown

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool hangUp =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (!hangUp && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (progressLineOpen.load()) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\n", 1, &written, nullptr);
  }
  // The mark is set at creation; setting it again costs nothing and covers
  // a file system that refused it then.
  AcquireSRWLockExclusive(&guardLock);
  if (guardedHandle != nullptr) {
    FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(TRUE)};
    SetFileInformationByHandle(guardedHandle, FileDispositionInfo, &disposition,
                               sizeof disposition);
  } else if (guardedPath != nullptr) {
    DeleteFileA(guardedPath->c_str());
  }
  TerminateProcess(GetCurrentProcess(), hangUp ? kExitHungUp : kExitInterrupted);
  return TRUE;
}

}  // namespace

void InstallInterruptionHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void GuardTempFile(int, const std::string&, void* windowsHandle) {
  SetGuard(windowsHandle, nullptr);
}

void GuardTempFileByNameOnly(const std::string& path) { SetGuard(nullptr, new std::string(path)); }

void ReleaseTempFile(const std::string&) { SetGuard(nullptr, nullptr); }

void SetProgressLineOpen(bool open) { progressLineOpen.store(open); }

InterruptionsHeld::InterruptionsHeld() {}

InterruptionsHeld::~InterruptionsHeld() {}

}  // namespace orv::cli
