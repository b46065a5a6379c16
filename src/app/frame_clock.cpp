/*
 * Gives seconds since start minus total paused time, frozen at the pause moment while paused.
 * Pause and Resume ignore repeated calls, and manual mode ignores pausing altogether.
 */
#include "app/frame_clock.h"

double FrameClock::Seconds() const {
  if (manual_)
    return manualSeconds_;
  const Source::time_point now = paused_ ? pausedAt_ : Source::now();
  return std::chrono::duration<double>(now - start_ - pausedTotal_).count();
}

void FrameClock::Pause() {
  if (paused_)
    return;
  pausedAt_ = Source::now();
  paused_ = true;
}

void FrameClock::Resume() {
  if (!paused_)
    return;
  pausedTotal_ += Source::now() - pausedAt_;
  paused_ = false;
}
