// The data to process: a file or standard input, read in chunks.
#ifndef ORV_CLI_INPUT_SOURCE_H
#define ORV_CLI_INPUT_SOURCE_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/file_identity.h"

namespace orv::cli {

class InputSource {
 public:
  // "-" is standard input. Throws Failure(kExitCannotRead).
  explicit InputSource(const std::string& path);
  ~InputSource();
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  // Fills up to `capacity` bytes; fewer only at the end. Throws on a read error.
  std::size_t read(char* buffer, std::size_t capacity);
  // Once the data is read: Windows cannot replace a file that is still open,
  // and in place the input is the output.
  void close();
  // Known for regular files (standard input too), not for pipes or terminals.
  std::optional<uint64_t> size() const { return size_; }
  // What was opened (file_identity.h).
  FileIdentity identity() const { return IdentityOfStream(stream_); }

 private:
  std::string name_;
  std::FILE* stream_ = nullptr;
  bool ownsStream_ = false;
  std::optional<uint64_t> size_;
};

}  // namespace orv::cli

#endif  // ORV_CLI_INPUT_SOURCE_H
