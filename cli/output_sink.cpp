#include "cli/output_sink.h"

#include <cerrno>
#include <cstring>

#include "cli/failure.h"
#include "cli/platform.h"

namespace orv::cli {

OutputSink::OutputSink(const std::string& path) : target_(path == "-" ? "standard output" : path) {
  if (path == "-") {
    stream_ = stdout;
    return;
  }
  std::string error;
  stream_ = CreateTempBeside(path, tempPath_, error);
  if (stream_ == nullptr) {
    throw Failure(kExitCannotWrite, "cannot create a file beside " + path + ": " + error);
  }
}

OutputSink::~OutputSink() {
  if (!committed_) abandon();
}

void OutputSink::abandon() {
  if (tempPath_.empty()) return;
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  std::remove(tempPath_.c_str());
  tempPath_.clear();
}

void OutputSink::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
    throw Failure(kExitCannotWrite, "cannot write " + target_ + ": " + std::strerror(errno));
  }
}

void OutputSink::commit() {
  // Write errors of buffered data show only when it is flushed or closed.
  if (tempPath_.empty()) {
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
      throw Failure(kExitCannotWrite, "cannot write " + target_ + ": " + std::strerror(errno));
    }
    committed_ = true;
    return;
  }
  const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  const int savedErrno = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed) {
    throw Failure(kExitCannotWrite,
                  "cannot write " + target_ + ": " + std::strerror(written ? errno : savedErrno));
  }
  std::string error;
  if (!MoveIntoPlace(tempPath_, target_, error)) {
    throw Failure(kExitCannotWrite, "cannot put the output in place as " + target_ + ": " + error);
  }
  tempPath_.clear();
  committed_ = true;
}

}  // namespace orv::cli
