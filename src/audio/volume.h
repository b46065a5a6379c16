#pragma once

#include <cstdint>

namespace audio {

// Levels are hundredths of a decibel, as the design states them: 0 is full level and
// kSilence (−100 dB) is silent. Pan is also in hundredths of a decibel: a negative pan
// attenuates the right channel by its magnitude, a positive pan the left one.
inline constexpr int32_t kSilence = -10000;
inline constexpr int32_t kFullLevel = 0;
inline constexpr int32_t kPanLeft = -10000;
inline constexpr int32_t kPanRight = 10000;

int32_t ClampLevel(int32_t hundredthsDb);
int32_t ClampPan(int32_t hundredthsDb);

// Linear amplitude factor of a level: 10^(level / 2000), level clamped to
// [kSilence, kFullLevel]; exactly 0 at kSilence.
float GainOf(int32_t hundredthsDb);

struct StereoGains {
  float left = 1.0f;
  float right = 1.0f;
};

// The channel factors of a pan (clamped to [kPanLeft, kPanRight]): the side the sound
// moves towards keeps full level, the other side is attenuated by |pan|.
StereoGains PanGains(int32_t hundredthsDb);

}  // namespace audio
