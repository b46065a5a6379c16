/*
 * Turns hundredths-of-decibel levels and pans into linear gains, clamping every input to its range
 * first.
 */
#include "audio/volume.h"

#include <algorithm>
#include <cmath>

namespace audio {

int32_t ClampLevel(int32_t hundredthsDb) {
  return std::clamp(hundredthsDb, kSilence, kFullLevel);
}

int32_t ClampPan(int32_t hundredthsDb) {
  return std::clamp(hundredthsDb, kPanLeft, kPanRight);
}

float GainOf(int32_t hundredthsDb) {
  const int32_t level = ClampLevel(hundredthsDb);
  if (level == kSilence)
    return 0.0f;
  // For example, -600 gives 10^(-0.3), about 0.5.
  return static_cast<float>(std::pow(10.0, level / 2000.0));
}

StereoGains PanGains(int32_t hundredthsDb) {
  const int32_t pan = ClampPan(hundredthsDb);
  StereoGains gains;
  // For example, pan -600 keeps left at 1 and sets right to about 0.5.
  if (pan < 0)
    gains.right = GainOf(pan);
  else if (pan > 0)
    gains.left = GainOf(-pan);
  return gains;
}

}  // namespace audio
