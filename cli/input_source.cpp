#include "cli/input_source.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/failure.h"
#include "cli/platform.h"

namespace orv::cli {

// The input's name is not repeated in messages: a key given where the input
// belongs would be.
InputSource::InputSource(const std::string& path)
    : name_(path == "-" ? "standard input" : "the input file") {
  if (path == "-") {
    stream_ = stdin;
    size_ = RegularFileSizeOf(stdin);
    return;
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw Failure(kExitCannotRead, "cannot read " + name_ + ": it is a directory");
  }
  stream_ = std::fopen(path.c_str(), "rb");
  if (stream_ == nullptr) {
    throw Failure(kExitCannotRead, "cannot read " + name_ + ": " + std::strerror(errno));
  }
  ownsStream_ = true;
  size_ = RegularFileSizeOf(stream_);
}

InputSource::~InputSource() { close(); }

void InputSource::close() {
  if (ownsStream_ && stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
}

std::size_t InputSource::read(char* buffer, std::size_t capacity) {
  std::size_t filled = 0;
  while (filled < capacity) {
    const std::size_t got = std::fread(buffer + filled, 1, capacity - filled, stream_);
    filled += got;
    // Zero means the end or an error; ferror below tells them apart.
    if (got == 0) break;
  }
  if (std::ferror(stream_)) {
    throw Failure(kExitCannotRead, "cannot read " + name_ + ": " + std::strerror(errno));
  }
  return filled;
}

}  // namespace orv::cli
