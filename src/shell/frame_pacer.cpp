/*
 * Moves the deadline one interval per frame; a deadline already passed restarts from now.
 */
#include "shell/frame_pacer.h"

void FramePacer::FrameRan(double now, double interval) {
  deadline_ += interval;
  if (deadline_ <= now)
    deadline_ = now + interval;
}

double FramePacer::SecondsUntilDue(double now) const {
  return deadline_ > now ? deadline_ - now : 0;
}
