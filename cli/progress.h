// A progress bar on standard error for long inputs of known size, drawn only
// when standard error is a terminal: in a pipe or a log it would be noise.
#ifndef ORV_CLI_PROGRESS_H
#define ORV_CLI_PROGRESS_H

#include <cstdint>
#include <optional>

namespace orv::cli {

// Inputs below this size finish before a bar would be read.
constexpr uint64_t kProgressMinimumBytes = 8u << 20;

class Progress {
 public:
  explicit Progress(std::optional<uint64_t> totalBytes);
  ~Progress();  // ends the bar's line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(uint64_t doneBytes);

 private:
  uint64_t total_ = 0;
  bool enabled_ = false;
  int shownPercent_ = -1;
};

}  // namespace orv::cli

#endif  // ORV_CLI_PROGRESS_H
