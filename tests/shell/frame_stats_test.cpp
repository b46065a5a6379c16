/*
 * Checks FrameStats, which gathers delivered frame times and turns them into one report line per
 * call with count, median, worst, CPU cores and paused state, then starts afresh; also checks the
 * process CPU clock.
 */
#include "shell/frame_stats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

TEST(FrameStatsTest, ReportsTheSecondsFramesMedianWorstAndCpuThenStartsAfresh) {
  FrameStats stats;
  for (double milliseconds : {12.0, 30.5, 9.0, 11.0, 13.0})
    stats.FrameDelivered(milliseconds);
  // Sorted, the times are 9, 11, 12, 13, 30.5, so the median is 12.0 and the worst 30.5.
  EXPECT_EQ(stats.Report(1.0, 0.25, false),
            "quenlow stats: 5 frames, frame time median 12.0 ms worst 30.5 ms, CPU 0.25 cores, "
            "rendering");
  // A second without frames: nothing from the one before.
  EXPECT_EQ(stats.Report(2.0, 0.01, true),
            "quenlow stats: 0 frames, frame time median 0.0 ms worst 0.0 ms, CPU 0.01 cores, "
            "paused");
}

TEST(FrameStatsTest, MoreFramesThanItStoresAreCountedAndNoSecondDividesByZero) {
  FrameStats stats;
  for (size_t i = 0; i < FrameStats::kMaxFrames + 10; ++i)
    stats.FrameDelivered(1.0);
  EXPECT_THAT(stats.Report(0.0, 1.0, false), HasSubstr("1010 frames"));
  EXPECT_THAT(stats.Report(0.0, 1.0, false), HasSubstr("CPU 0.00 cores"));
}

TEST(FrameStatsTest, ProcessCpuTimeGrowsWithWork) {
  const double before = ProcessCpuSeconds();
  // volatile keeps the loop's work from being optimised away.
  volatile double sink = 0;
  for (int i = 0; i < 20'000'000; ++i)
    sink = sink + i * 0.5;
  EXPECT_GT(ProcessCpuSeconds(), before);
}

}  // namespace
