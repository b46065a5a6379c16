/*
 * Counts delivered frames and keeps up to kMaxFrames frame times per second in a fixed array.
 * Report takes the median and worst over them, formats the line and resets both counters.
 * ProcessCpuSeconds reads the process CPU clock, for the caller to difference.
 */
#include "shell/frame_stats.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

void FrameStats::FrameDelivered(double milliseconds) {
  ++count_;
  // Frames beyond the thousandth are still counted but not timed.
  if (stored_ < kMaxFrames)
    times_[stored_++] = milliseconds;
}

std::string FrameStats::Report(double wallSeconds, double cpuSeconds, bool paused) {
  double median = 0, worst = 0;
  if (stored_ > 0) {
    const auto begin = times_.begin(), end = times_.begin() + static_cast<std::ptrdiff_t>(stored_);
    // nth_element places the middle value; with four stored times it picks index 2, the upper
    // median.
    std::nth_element(begin, begin + static_cast<std::ptrdiff_t>(stored_ / 2), end);
    median = times_[stored_ / 2];
    worst = *std::max_element(begin, end);
  }
  const double cores = wallSeconds > 0 ? cpuSeconds / wallSeconds : 0;
  char line[200];
  std::snprintf(line, sizeof line,
                "quenlow stats: %zu frames, frame time median %.1f ms worst %.1f ms, "
                "CPU %.2f cores, %s",
                count_, median, worst, cores, paused ? "paused" : "rendering");
  count_ = 0;
  stored_ = 0;
  return line;
}

double ProcessCpuSeconds() {
  timespec now{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
    return 0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
