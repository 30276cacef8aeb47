// A progress bar on standard error for long runs, drawn only when standard
// error is a terminal (in a pipe or a log it would be noise) and not asked
// to be quiet. With a known size (a file, standard input redirected from
// one): bar, percentage, MiB done of the total, rate and time left. Without
// (a pipe): MiB done and rate, from the point the input passes the minimum.
#ifndef ORV_CLI_PROGRESS_H
#define ORV_CLI_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace orv::cli {

// Inputs below this size finish before a bar would be read.
constexpr uint64_t kProgressMinimumBytes = 8u << 20;

class Progress {
 public:
  Progress(std::optional<uint64_t> totalBytes, bool quiet);
  ~Progress();  // ends the bar's line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(uint64_t doneBytes);
  void finish(uint64_t doneBytes);  // draws the final state

 private:
  void draw(uint64_t doneBytes);
  std::string rateAndTimeLeft(uint64_t doneBytes, double seconds) const;

  std::optional<uint64_t> total_;
  bool enabled_ = false;
  bool drawn_ = false;
  std::size_t lastWidth_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace orv::cli

#endif  // ORV_CLI_PROGRESS_H
