#pragma once

#include <array>
#include <cstddef>
#include <string>

// What `quenlow --stats` prints once a second: frames delivered in the last second, their
// frame time (median and worst, the time from the frame's start to its present), the
// process's CPU use over the second, in cores, and whether rendering is paused. Fixed
// storage: recording a frame never allocates.
class FrameStats {
 public:
  // One frame took `milliseconds` from start to present.
  void FrameDelivered(double milliseconds);
  // The line for the second that ends now, then a fresh second. `cpuSeconds` is the CPU
  // time the process used over `wallSeconds` of the clock.
  std::string Report(double wallSeconds, double cpuSeconds, bool paused);

  static constexpr size_t kMaxFrames = 1000;  // a second at 1 ms a frame

 private:
  std::array<double, kMaxFrames> times_{};
  size_t count_ = 0;    // frames delivered this second
  size_t stored_ = 0;   // of them, with a time in times_
};

// The CPU time (user and system, every thread) the process has used so far, in seconds.
double ProcessCpuSeconds();
