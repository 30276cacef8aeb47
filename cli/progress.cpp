/*
 * Draws one status line on standard error and redraws it in place. The constructor decides once
 * whether anything may be shown and starts the clock; update() limits how often draw() runs,
 * finish() skips that limit, and the destructor ends the line if one was drawn. drawn_ links these
 * steps, and SetProgressLineOpen tells the interruption code whether a line stands unfinished.
 */
#include "cli/progress.h"

#include <cstdio>

#include "cli/interruption.h"
#include "cli/platform.h"

namespace orv::cli {

namespace {

constexpr int kBarWidth = 30;
// Often enough to look alive, rarely enough to cost nothing.
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

std::string MiB(uint64_t bytes) { return std::to_string(bytes >> 20); }

std::string Duration(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 shows as 1:00 and not 0:60; 3725 shows
  // as 1:02:05.
  const auto whole = static_cast<unsigned long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

Progress::Progress(std::optional<uint64_t> totalBytes, bool quiet) : total_(totalBytes) {
  if (quiet || !IsTerminal(stderr)) return;
  if (total_ && *total_ < kProgressMinimumBytes) return;
  enabled_ = true;
  start_ = std::chrono::steady_clock::now();
}

Progress::~Progress() {
  if (!drawn_) return;
  std::fputc('\n', stderr);
  SetProgressLineOpen(false);
}

void Progress::update(uint64_t doneBytes) {
  if (!enabled_) return;
  if (!total_ && doneBytes < kProgressMinimumBytes) return;
  const auto now = std::chrono::steady_clock::now();
  // lastDraw_ means nothing before the first draw, so drawn_ is tested first and the first line
  // appears at once.
  if (drawn_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  draw(doneBytes);
}

void Progress::finish(uint64_t doneBytes) {
  // With a known total the final state is shown even if no update() drew; with an unknown one,
  // only a line already on screen is completed.
  if (enabled_ && (drawn_ || total_)) draw(doneBytes);
}

std::string Progress::rateAndTimeLeft(uint64_t doneBytes, double seconds) const {
  if (seconds <= 0 || doneBytes == 0) return "";
  const double rate = static_cast<double>(doneBytes) / seconds;
  char text[32];
  std::snprintf(text, sizeof text, "  %.1f MiB/s", rate / (1 << 20));
  std::string line = text;
  if (total_ && *total_ > doneBytes) {
    // Assumes the average rate so far continues: 40 of 100 MiB in 4 seconds is 10 MiB/s, so 0:06
    // is left.
    line += "  " + Duration(static_cast<double>(*total_ - doneBytes) / rate) + " left";
  }
  return line;
}

void Progress::draw(uint64_t doneBytes) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string line;
  if (total_) {
    const int percent = *total_ == 0 ? 100 : static_cast<int>(doneBytes * 100 / *total_);
    // Both divisions round down: 50 of 200 MiB is 25%, which fills 7 of the 30 cells.
    const int filled = percent * kBarWidth / 100;
    line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " +
           std::to_string(percent) + "%  " + MiB(doneBytes) + "/" + MiB(*total_) + " MiB";
  } else {
    line = MiB(doneBytes) + " MiB";
  }
  line += rateAndTimeLeft(doneBytes, seconds);
  // Spaces over what a longer earlier line left.
  const std::size_t width = line.size();
  if (width < lastWidth_) line.append(lastWidth_ - width, ' ');
  // Keeps the width without the padding, so blanks are not carried into later lines: 52 characters
  // after 60 get 8 spaces, and the next line is measured against 52.
  lastWidth_ = width;
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
  SetProgressLineOpen(true);
}

}  // namespace orv::cli
