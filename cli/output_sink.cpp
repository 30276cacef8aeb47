#include "cli/output_sink.h"

#include "cli/failure.h"
#include "cli/interruption.h"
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

void RefuseTerminal(const std::string& target) {
  throw Failure(kExitUsage, target +
                                " is a terminal and the output is binary: give -o FILE, "
                                "redirect it, or add --force");
}

}  // namespace

OutputSink::OutputSink(const std::string& path, bool allowTerminal)
    : target_(path == "-" ? "standard output" : path), standardOutput_(path == "-") {
  if (standardOutput_) {
    if (!allowTerminal && IsTerminal(stdout)) RefuseTerminal(target_);
    stream_ = stdout;
    return;
  }
  if (path.empty())
    throw Failure(kExitUsage, "-o names no file: give a path, or - for standard output");
  place_ = InspectOutputPath(path);
  try {
    CheckPlace(place_, target_);
    // /dev/stdout, /dev/tty: a terminal however it is named.
    if (place_.kind == PlaceKind::Stream && place_.device) {
      open();
      if (!allowTerminal && IsTerminal(stream_)) RefuseTerminal(target_);
    }
  } catch (...) {
    if (ownsStream_ && stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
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

FileIdentity OutputSink::identity() const {
  return standardOutput_ ? IdentityOfStream(stdout) : IdentityOfPlace(place_);
}

void OutputSink::write(std::string_view bytes) {
  if (bytes.empty()) return;
  ClearSystemError();
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) CannotWrite(target_);
}

// Write errors of buffered data show only when it is flushed or closed.
void OutputSink::finish() {
  if (temp_.pending) {
    FinishTemp(temp_, place_);
    return;
  }
  ClearSystemError();
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) CannotWrite(target_);
}

void OutputSink::commit() {
  finish();
  if (temp_.pending) {
    stream_ = nullptr;
    PutTempInPlace(temp_, place_, false);
    return;
  }
  if (ownsStream_ && stream_ != nullptr) {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    ClearSystemError();
    if (std::fclose(stream) != 0) CannotWrite(target_);
  }
}

void CommitTogether(OutputSink& first, OutputSink& second) {
  first.finish();
  second.finish();
  // The first file's replaced one is under a guarded name until it is let
  // go: no interruption may remove it in between.
  InterruptionsHeld held;
  if (!first.temp_.pending) {
    first.commit();
    second.commit();
    return;
  }
  first.stream_ = nullptr;
  try {
    PutTempInPlace(first.temp_, first.place_, true);
  } catch (...) {
    // Named already, but not closed or not flushed: back as it was.
    TakeBackTemp(first.temp_, first.place_);
    throw;
  }
  try {
    second.commit();
  } catch (...) {
    // A failure after the second took its name (closing, the folder's
    // flush) leaves the pair as it now is: the first stays with it.
    if (second.makesFile() && !second.temp_.pending) {
      DropReplaced(first.temp_, first.place_);
    } else {
      TakeBackTemp(first.temp_, first.place_);
    }
    throw;
  }
  DropReplaced(first.temp_, first.place_);
}

}  // namespace orv::cli
