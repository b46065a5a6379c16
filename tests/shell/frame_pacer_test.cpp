#include "shell/frame_pacer.h"

#include <gtest/gtest.h>

#include "ui/settings.h"

namespace {

struct PacerCase {
  const char* name;
  double deadline, now, interval;
  double expectedDeadline;
};

class FramePacerTest : public ::testing::TestWithParam<PacerCase> {};

TEST_P(FramePacerTest, DeadlineAdvancesByOneIntervalWithoutBursts) {
  const PacerCase& c = GetParam();
  FramePacer pacer;
  pacer.Restart(0, c.deadline);
  ASSERT_TRUE(pacer.Due(c.now));
  pacer.FrameRan(c.now, c.interval);
  EXPECT_DOUBLE_EQ(pacer.deadline(), c.expectedDeadline);
  EXPECT_FALSE(pacer.Due(c.now));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramePacerTest,
    ::testing::Values(
        // On time: the next frame one interval after the deadline.
        PacerCase{"OnTime", 1.0, 1.0, 0.03, 1.03},
        // A timer a little late keeps the rate: still one interval after the deadline.
        PacerCase{"SlightlyLate", 1.0, 1.002, 0.03, 1.03},
        // After a stall of several intervals: one frame now, the next an interval later.
        PacerCase{"AfterAStall", 1.0, 2.0, 0.03, 2.03}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FramePacerTest, WaitsUntilTheDeadline) {
  FramePacer pacer;
  pacer.Restart(5.0, 0.06);
  EXPECT_FALSE(pacer.Due(5.03));
  EXPECT_NEAR(pacer.SecondsUntilDue(5.03), 0.03, 1e-12);
  EXPECT_EQ(pacer.SecondsUntilDue(5.1), 0.0);
}

// The interval the shell paces with, for every "Sleep time" step.
TEST(FrameIntervalTest, FollowsTheSleepTimeSteps) {
  const uint32_t expected[] = {10, 30, 60, 100, 150};
  for (int32_t steps = 0; steps <= 4; ++steps)
    EXPECT_EQ(ui::FrameIntervalMs(steps), expected[steps]) << "steps " << steps;
}

}  // namespace
