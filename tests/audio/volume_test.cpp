/*
 * Checks audio::GainOf and audio::PanGains against tabulated gains to within 1e-6.
 */
#include "audio/volume.h"

#include <gtest/gtest.h>

namespace {

// Gain is 10^(level/2000): -600 gives 0.501187 and -5000 gives 0.003162; -10000 and below give
// exactly zero, and positive levels clamp to 1.
TEST(Volume, LevelsBecomeAmplitudeFactorsOfTenToTheLevelOverTwoThousand) {
  struct Case {
    int32_t level;
    float gain;
  };
  const Case cases[] = {
      {0, 1.0f},         {-2000, 0.1f},      {-4000, 0.01f},
      {-600, 0.501187f}, {-5000, 0.003162f}, {-10000, 0.0f},  // silence is exactly zero
      {-20000, 0.0f},    {500, 1.0f},                         // clamped to the range
  };
  for (const Case& c : cases)
    EXPECT_NEAR(audio::GainOf(c.level), c.gain, 1e-6f) << c.level;
}

TEST(Volume, PanAttenuatesTheSideItMovesAwayFrom) {
  struct Case {
    int32_t pan;
    float left;
    float right;
  };
  // Negative pans lower only the right side, -2000 to 0.1; ±10000 and beyond silence the far side.
  const Case cases[] = {
      {0, 1.0f, 1.0f},      {-5000, 1.0f, 0.003162f}, {5000, 0.003162f, 1.0f}, {-2000, 1.0f, 0.1f},
      {-10000, 1.0f, 0.0f}, {10000, 0.0f, 1.0f},      {-30000, 1.0f, 0.0f},    {30000, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const audio::StereoGains gains = audio::PanGains(c.pan);
    EXPECT_NEAR(gains.left, c.left, 1e-6f) << c.pan;
    EXPECT_NEAR(gains.right, c.right, 1e-6f) << c.pan;
  }
}

}  // namespace
