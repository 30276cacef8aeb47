// How the tool ends a run that cannot succeed: a message for standard error
// and the exit status that tells scripts which kind of trouble it was.
#ifndef ORV_CLI_FAILURE_H
#define ORV_CLI_FAILURE_H

#include <stdexcept>
#include <string>

namespace orv::cli {

// Exit statuses, documented in the README; scripts depend on them.
enum ExitCode : int {
  kExitOk = 0,
  kExitInternal = 1,     // a fault of the tool itself: an exception nothing else names
  kExitUsage = 2,        // bad option, bad hex, wrong key or IV length
  kExitCannotRead = 3,   // input, key or IV file missing or unreadable; unset variable
  kExitCannotWrite = 4,  // output cannot be created, written or moved into place
  kExitBadData = 5,      // not whole blocks, bad padding
  kExitPlugin = 6,       // plug-in not found or not loadable; host saw misuse
  kExitNoMemory = 7,     // the tool could not get memory
  kExitNoResult = 8,     // the host could not make a result string: output incomplete
};

// Messages never contain key or IV bytes: callers describe what is wrong,
// not the value.
class Failure : public std::runtime_error {
 public:
  Failure(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

}  // namespace orv::cli

#endif  // ORV_CLI_FAILURE_H
