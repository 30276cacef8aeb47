// What an interrupted run leaves behind: nothing. On Linux the temporary
// output file has no name until it is complete (O_TMPFILE), so even SIGKILL
// leaves nothing; where the file system cannot make such a file, a named
// one is removed on every signal whose default action ends the process
// (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGALRM, SIGXFSZ, ...).
// On Windows a console control event ends the run and the system deletes
// the file, which is delete-pending from its creation. Either way the
// progress bar's line is ended and the process ends with the signal's
// status (128 + signal number in a shell).
#ifndef ORV_CLI_INTERRUPTION_H
#define ORV_CLI_INTERRUPTION_H

#include <string>

namespace orv::cli {

// Once, at start. A signal that was ignored when the tool started (nohup,
// a background job of a shell without job control) stays ignored.
void InstallInterruptionHandlers();

// The temporary file an interruption must remove, by its folder (held open)
// and name on POSIX, by its handle on Windows, which must allow deleting
// while open. Two at a time at most: the output and the random IV's file.
void GuardTempFile(int folder, const std::string& name, void* windowsHandle);
// The guard of the file of that name goes (Windows: the one guard).
void ReleaseTempFile(const std::string& name);
// Windows, before the file's delete-pending mark is taken off and its handle
// closed: an interruption from now on deletes it by its path. Nothing to do
// on POSIX, where the guard is a name already.
void GuardTempFileByNameOnly(const std::string& path);

// While a progress line is drawn without its newline.
void SetProgressLineOpen(bool open);

// Holds interruptions back while the guarded file is being created or moved
// into place, so that no signal lands between the system call and the
// bookkeeping. Does nothing on Windows, where the handler runs on a thread
// of its own and the file is deleted by its handle.
// Holds nest: interruptions come again when the outermost one ends.
class InterruptionsHeld {
 public:
  InterruptionsHeld();
  ~InterruptionsHeld();
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
};

}  // namespace orv::cli

#endif  // ORV_CLI_INTERRUPTION_H
