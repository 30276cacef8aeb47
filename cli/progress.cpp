#include "cli/progress.h"

#include <cstdio>

#include "cli/platform.h"

namespace orv::cli {

namespace {
constexpr int kBarWidth = 40;
}

Progress::Progress(std::optional<uint64_t> totalBytes) {
  if (!totalBytes || *totalBytes < kProgressMinimumBytes) return;
  if (!IsTerminal(stderr)) return;
  total_ = *totalBytes;
  enabled_ = true;
}

Progress::~Progress() {
  if (enabled_ && shownPercent_ >= 0) std::fputc('\n', stderr);
}

void Progress::update(uint64_t doneBytes) {
  if (!enabled_) return;
  const int percent = static_cast<int>(doneBytes * 100 / total_);
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  char bar[kBarWidth + 1];
  const int filled = percent * kBarWidth / 100;
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBarWidth] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%  %llu/%llu MiB", bar, percent,
               static_cast<unsigned long long>(doneBytes >> 20),
               static_cast<unsigned long long>(total_ >> 20));
  std::fflush(stderr);
}

}  // namespace orv::cli
