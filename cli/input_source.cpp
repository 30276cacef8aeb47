#include "cli/input_source.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/failure.h"

namespace orv::cli {

namespace {

std::optional<uint64_t> RegularFileSize(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return static_cast<uint64_t>(size);
}

}  // namespace

InputSource::InputSource(const std::string& path) : name_(path == "-" ? "standard input" : path) {
  if (path == "-") {
    stream_ = stdin;
    return;
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw Failure(kExitCannotRead, "cannot read " + path + ": it is a directory");
  }
  stream_ = std::fopen(path.c_str(), "rb");
  if (stream_ == nullptr) {
    throw Failure(kExitCannotRead, "cannot read " + path + ": " + std::strerror(errno));
  }
  ownsStream_ = true;
  size_ = RegularFileSize(path);
}

InputSource::~InputSource() {
  if (ownsStream_) std::fclose(stream_);
}

std::size_t InputSource::read(char* buffer, std::size_t capacity) {
  std::size_t filled = 0;
  while (filled < capacity) {
    const std::size_t got = std::fread(buffer + filled, 1, capacity - filled, stream_);
    filled += got;
    if (got == 0) break;
  }
  if (std::ferror(stream_)) {
    throw Failure(kExitCannotRead, "cannot read " + name_ + ": " + std::strerror(errno));
  }
  return filled;
}

}  // namespace orv::cli
