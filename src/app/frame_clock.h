#pragma once

#include <chrono>

// The player clock: seconds since start on a monotonic high-resolution clock, as a
// double (a wallpaper runs for weeks; a float would stop resolving frames after a day).
// While paused it returns the time at which it was paused; on resume it continues from
// there, so animations do not jump over the pause.
class FrameClock {
 public:
  using Source = std::chrono::steady_clock;

  FrameClock() : start_(Source::now()) {}

  double Seconds() const;
  void Pause();
  void Resume();
  bool paused() const { return paused_; }

  // A clock that does not run by itself: tests and the offscreen renderer step it.
  void SetManual(double seconds) {
    manual_ = true;
    manualSeconds_ = seconds;
  }

 private:
  Source::time_point start_;
  Source::duration pausedTotal_{};
  Source::time_point pausedAt_{};
  bool paused_ = false;
  bool manual_ = false;
  double manualSeconds_ = 0;
};
