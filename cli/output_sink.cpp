/*
 * Sends result bytes to standard output, to a stream-like place or to a temporary file that later
 * replaces the target. The constructor settles standard output at once, but only inspects a path;
 * open() then sets stream_, which write() and commit() use. So open() comes before the first
 * write(), and commit() comes last: without it the destructor discards a pending temporary file.
 */
#include "cli/output_sink.h"

#include "cli/failure.h"
#include "cli/platform.h"

namespace orv::cli {

namespace {

[[noreturn]] void CannotWrite(const std::string& target) {
  throw Failure(kExitCannotWrite, "cannot write " + target + ": " + LastSystemError());
}

void CheckPlace(const OutputPlace& place, const std::string& target) {
  if (place.kind == PlaceKind::Directory) {
    throw Failure(kExitCannotWrite, "cannot write " + target + ": it is a directory");
  }
  // Replacing a file by rename takes rights on its directory, not on the file, so a read-only
  // target has to be refused here.
  if (place.kind == PlaceKind::RegularFile && !place.writable) {
    throw Failure(kExitCannotWrite,
                  "cannot write " + target + ": you may not write this file; it is left as it is");
  }
  if (place.kind == PlaceKind::RegularFile && !place.unreplaceable.empty()) {
    throw Failure(kExitCannotWrite, "cannot replace " + target + ": " + place.unreplaceable +
                                        "; it is left as it is");
  }
}

}  // namespace

OutputSink::OutputSink(const std::string& path, bool allowTerminal)
    : target_(path == "-" ? "standard output" : path) {
  if (path == "-") {
    if (!allowTerminal && IsTerminal(stdout)) {
      throw Failure(kExitUsage,
                    "standard output is a terminal and the output is binary: give -o FILE, "
                    "redirect it, or add --force");
    }
    stream_ = stdout;
    return;
  }
  if (path.empty())
    throw Failure(kExitUsage, "-o names no file: give a path, or - for standard output");
  place_ = InspectOutputPath(path);
  try {
    CheckPlace(place_, target_);
  } catch (...) {
    // No destructor runs for an object whose constructor throws, so the place is released by hand.
    ReleasePlace(place_);
    throw;
  }
}

void OutputSink::open() {
  if (stream_ != nullptr) return;
  if (place_.kind == PlaceKind::Stream) {
    stream_ = OpenStreamPlace(place_);
    ownsStream_ = true;
    return;
  }
  temp_ = CreateTempBeside(place_);
  // ownsStream_ stays false: this stream belongs to temp_, and the destructor leaves it to
  // DiscardTemp.
  stream_ = temp_.stream;
}

OutputSink::~OutputSink() {
  if (temp_.pending) DiscardTemp(temp_);
  if (ownsStream_ && stream_ != nullptr) std::fclose(stream_);
  ReleasePlace(place_);
}

void OutputSink::write(std::string_view bytes) {
  if (bytes.empty()) return;
  ClearSystemError();
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) CannotWrite(target_);
}

// Write errors of buffered data show only when it is flushed or closed.
void OutputSink::commit() {
  if (temp_.pending) {
    stream_ = nullptr;
    PutTempInPlace(temp_, place_);
    return;
  }
  ClearSystemError();
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) CannotWrite(target_);
  if (ownsStream_) {
    std::FILE* stream = stream_;
    // fclose ends the stream even when it fails, so the pointer is cleared first; otherwise the
    // destructor would close it again after the throw.
    stream_ = nullptr;
    if (std::fclose(stream) != 0) CannotWrite(target_);
  }
}

}  // namespace orv::cli
