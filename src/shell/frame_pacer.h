#pragma once

// When the next frame is due on the player clock (seconds). A frame runs when the clock
// has reached the deadline; the deadline then advances by one frame interval, so frames
// keep their average rate when a timer fires a little late, but a long stall (a paused
// or busy GUI thread) is not followed by a burst of frames.
class FramePacer {
 public:
  bool Due(double now) const { return now >= deadline_; }
  // Records a frame run at `now` with the current interval (seconds).
  void FrameRan(double now, double interval);
  // Seconds from `now` to the deadline; 0 when it has passed.
  double SecondsUntilDue(double now) const;
  // Makes the next frame due `delay` seconds after `now` (after a pause or re-arming).
  void Restart(double now, double delay) { deadline_ = now + delay; }
  double deadline() const { return deadline_; }

 private:
  double deadline_ = 0;
};
