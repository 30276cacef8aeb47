// What an interrupted run leaves behind: nothing. On SIGINT, SIGTERM, SIGHUP
// and SIGPIPE (a console control event on Windows) the temporary output file
// is removed and the progress bar's line ended before the process ends with
// the signal's status (128 + signal number in a shell).
#ifndef ORV_CLI_INTERRUPTION_H
#define ORV_CLI_INTERRUPTION_H

#include <string>

namespace orv::cli {

// Once, at start. A signal that was ignored when the tool started (nohup,
// a background job of a shell without job control) stays ignored.
void InstallInterruptionHandlers();

// The temporary file an interruption must remove; one at a time. Windows
// also takes the file's handle, which must allow deleting while open.
void GuardTempFile(const std::string& path, void* windowsHandle);
void ReleaseTempFile();

// While a progress line is drawn without its newline.
void SetProgressLineOpen(bool open);

// Holds interruptions back while the guarded file is being created or moved
// into place, so that no signal lands between the system call and the
// bookkeeping. Does nothing on Windows, where the handler runs on a thread
// of its own and the file is deleted by its handle.
// Not nested.
class InterruptionsHeld {
 public:
  InterruptionsHeld();
  ~InterruptionsHeld();
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
};

}  // namespace orv::cli

#endif  // ORV_CLI_INTERRUPTION_H
