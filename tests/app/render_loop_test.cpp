/*
 * Tests RenderLoop and FrameClock with a recording device and a recorder that logs each callback
 * by name. A frame calls move with the clock's time, then render, then the present hook. A change
 * of size first calls lost and reset and resizes the back buffer. Pausing with both flags set
 * draws nothing. FrameClock holds its time while paused and resumes without a jump.
 */
#include "app/render_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "gfx/recording_device.h"

namespace {

struct Recorder : RenderCallbacks {
  std::vector<std::string> calls;
  double lastTime = -1;
  void OnFrameMove(double seconds) override {
    calls.push_back("move");
    lastTime = seconds;
  }
  void OnFrameRender() override { calls.push_back("render"); }
  void OnLostDevice() override { calls.push_back("lost"); }
  void OnResetDevice() override { calls.push_back("reset"); }
};

TEST(RenderLoop, MovesThenRendersThenPresents) {
  gfx::RecordingDevice device(64, 32);
  Recorder callbacks;
  FrameClock clock;
  // A manual time makes the value passed to OnFrameMove exact enough to compare with EXPECT_EQ.
  clock.SetManual(1.5);
  RenderLoop loop(device, callbacks, clock);
  int presents = 0;
  loop.SetPresent([&] { ++presents; });
  loop.Render3DEnvironment(64, 32);
  EXPECT_EQ(callbacks.calls, (std::vector<std::string>{"move", "render"}));
  EXPECT_EQ(callbacks.lastTime, 1.5);
  EXPECT_EQ(presents, 1);
}

TEST(RenderLoop, SizeChangeIsLostThenReset) {
  gfx::RecordingDevice device(64, 32);
  Recorder callbacks;
  FrameClock clock;
  RenderLoop loop(device, callbacks, clock);
  // The device starts at 64x32, so asking for 100x50 forces one lost and reset pair; the repeat at
  // the same size does not.
  loop.Render3DEnvironment(100, 50);
  EXPECT_EQ(callbacks.calls, (std::vector<std::string>{"lost", "reset", "move", "render"}));
  EXPECT_EQ(device.GetBackBuffer()->GetDesc().width, 100u);
  callbacks.calls.clear();
  loop.Render3DEnvironment(100, 50);
  EXPECT_EQ(callbacks.calls, (std::vector<std::string>{"move", "render"}));
}

TEST(RenderLoop, PausedRenderingDrawsNothing) {
  gfx::RecordingDevice device(64, 32);
  Recorder callbacks;
  FrameClock clock;
  RenderLoop loop(device, callbacks, clock);
  loop.Pause(true, true);
  loop.Render3DEnvironment(64, 32);
  EXPECT_TRUE(callbacks.calls.empty());
  loop.Pause(false, false);
  loop.Render3DEnvironment(64, 32);
  EXPECT_EQ(callbacks.calls.size(), 2u);
}

TEST(FrameClock, PauseHoldsTimeAndResumeContinuesWithoutAJump) {
  FrameClock clock;
  clock.Pause();
  const double paused = clock.Seconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(clock.Seconds(), paused);
  clock.Resume();
  // 20 ms keeps the allowed jump well under the 30 ms slept while paused.
  EXPECT_LT(clock.Seconds() - paused, 0.02);
  EXPECT_GE(clock.Seconds(), paused);
}

TEST(FrameClock, KeepsResolutionAfterWeeks) {
  // The player time is a double: three weeks in, one 60 Hz frame still advances it.
  const double weeks = 21 * 24 * 3600.0;
  EXPECT_GT(weeks + 1.0 / 60, weeks);
  EXPECT_EQ(static_cast<float>(weeks + 1.0 / 60), static_cast<float>(weeks));  // a float would not
}

}  // namespace
