#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "gfx/recording_device.h"
#include "gl_fixture.h"

namespace {

struct ResetCase {
  const char* what;
  std::uint32_t width;
  std::uint32_t height;
  bool made;
};

constexpr std::uint32_t kHuge = std::numeric_limits<std::uint32_t>::max();

const ResetCase kResetCases[] = {
    {"one pixel", 1, 1, true},
    {"a small window", 640, 480, true},
    {"the widest", 16384, 8, true},
    {"the tallest", 8, 16384, true},
    {"nothing", 0, 0, false},
    {"no width", 0, 480, false},
    {"no height", 640, 0, false},
    {"one wider than the widest", 16385, 8, false},
    {"one taller than the tallest", 8, 16385, false},
    {"a million wide", 1u << 20, 1, false},
    {"the largest numbers", kHuge, kHuge, false},
};

// After a Reset, a device either has the new back buffer and draws, or stays lost.
void ExpectResetOutcome(gfx::Device& device, const ResetCase& c) {
  EXPECT_EQ(device.Reset(c.width, c.height), c.made);
  EXPECT_EQ(device.BeginScene(), c.made);
  if (c.made) {
    device.EndScene();
    EXPECT_EQ(device.GetBackBuffer()->GetDesc().width, c.width);
    EXPECT_EQ(device.GetBackBuffer()->GetDesc().height, c.height);
  }
}

class ResetTest : public GlDeviceTest {};

TEST_F(ResetTest, BothDevicesMakeAndRefuseTheSameBackBufferSizes) {
  for (const ResetCase& c : kResetCases) {
    SCOPED_TRACE(c.what);
    gfx::RecordingDevice recording;
    ExpectResetOutcome(recording, c);
    ExpectResetOutcome(*device_, c);
    // A refused size leaves either device able to take a good one again.
    ASSERT_TRUE(recording.Reset(kWidth, kHeight));
    ASSERT_TRUE(device_->Reset(kWidth, kHeight));
  }
}

}  // namespace
