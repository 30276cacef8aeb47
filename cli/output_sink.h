// Where the result goes, by what -o names:
// - standard output (none, or "-"): refused when it is a terminal, unless
//   forced, since the output is binary;
// - a regular file, or nothing yet: written to a temporary file in the
//   same directory (unnamed on Linux) and moved over the target by
//   commit(), with the permissions the target has then (file_system.h); a
//   symbolic link is followed where it may be, so its final target gets the
//   data and the link stays; a run that ends any other way removes the
//   temporary file (interruptions included) and leaves an existing target
//   as it was;
// - anything else that exists (device, FIFO, NUL, an open file named
//   through /proc): written directly, streamed, never renamed over; a
//   socket is refused by the system's open. The tool's own descriptor
//   (/proc/self/fd/N, /dev/stdout) is written through itself.
// All checks that can refuse are made in the constructor, before the input
// is opened (a device is opened there, so that a terminal is found then);
// open() then makes the file, once the input could be opened (a FIFO's open
// waits for a reader, which a run that cannot read its input must not do).
#ifndef ORV_CLI_OUTPUT_SINK_H
#define ORV_CLI_OUTPUT_SINK_H

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/file_identity.h"
#include "cli/file_system.h"

namespace orv::cli {

class OutputSink {
 public:
  // Throws Failure(kExitCannotWrite), or Failure(kExitUsage) for a terminal.
  OutputSink(const std::string& path, bool allowTerminal);
  ~OutputSink();  // abandons an uncommitted file
  void open();    // throws Failure(kExitCannotWrite)
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  void write(std::string_view bytes);  // throws on failure
  void commit();                       // throws on failure

  // What it writes to, for finding two names of one file (file_identity.h).
  FileIdentity identity() const;
  // True when a file is made and put in place by commit(); false when the
  // bytes go straight to a stream, where what was written stays.
  bool makesFile() const {
    return !standardOutput_ &&
           (place_.kind == PlaceKind::Missing || place_.kind == PlaceKind::RegularFile);
  }

  // True when -o names a file that exists and would be replaced.
  bool replacesExisting() const { return place_.kind == PlaceKind::RegularFile; }

  // Both outputs in place, or neither: each one's data complete and on the
  // disk before either name changes; when the second cannot be put in place
  // the first is put back as it was. Throws on failure.
  friend void CommitTogether(OutputSink& first, OutputSink& second);

 private:
  void finish();  // the data complete and on the disk, no name changed

  std::string target_;  // as named, for messages
  bool standardOutput_ = false;
  OutputPlace place_;
  TempFile temp_;
  std::FILE* stream_ = nullptr;
  bool ownsStream_ = false;
};

void CommitTogether(OutputSink& first, OutputSink& second);

}  // namespace orv::cli

#endif  // ORV_CLI_OUTPUT_SINK_H
