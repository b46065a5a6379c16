// The player on a Wayland desktop, end to end: the real executable on a headless sway
// (its own compositor per test, run as an unprivileged user), looked at with grim.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "wayland_session.h"
#include "x_session.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Software rendering on a busy machine: the first frames may take seconds.
constexpr auto kStartTimeout = 30s;

class WaylandPlayerTest : public ::testing::Test {
 protected:
  void StartCompositor(const std::string& config) {
    sway_ = std::make_unique<wltest::Sway>(config);
    ASSERT_TRUE(sway_->ok()) << sway_->failure();
  }

  // `settings`: extra lines of the player's settings file.
  void StartPlayer(const std::string& settings = "") {
    // A user who has seen the dialog already, so that it does not cover the wallpaper.
    home_.WriteSettings("[General]\nShow%20dialog=0\n" + settings);
    // What an output shows without the player: the compositor's plain background.
    const wltest::Shot bare = sway_->Screenshot("HEADLESS-1");
    ASSERT_GT(bare.width, 0) << sway_->CompositorLog();
    background_ = bare.At(0, 0);
    std::map<std::string, std::string> environment = home_.Environment();
    environment.erase("DISPLAY");
    environment.erase("QT_QPA_PLATFORM");  // the player chooses
    environment.erase("WAYLAND_DISPLAY");  // the compositor's
    player_ = sway_->Start({QUENLOW_PLAYER_PATH, "--verbose"}, environment, "player");
  }

  std::string PlayerLog() const { return player_ ? player_->StandardError() : std::string(); }

  // Waits until the output shows a frame over (nearly) all of it; returns the last shot.
  wltest::Shot WaitForFilled(const std::string& output, int width, int height) {
    wltest::Shot shot;
    xtest::WaitUntil(
        [&] {
          shot = sway_->Screenshot(output);
          return shot.width == width && shot.height == height && wltest::LitShare(shot, background_) > 0.95;
        },
        kStartTimeout);
    return shot;
  }

  void ExpectFilled(const std::string& output, int width, int height) {
    const wltest::Shot shot = WaitForFilled(output, width, height);
    ASSERT_EQ(shot.width, width) << output << "\n" << PlayerLog();
    ASSERT_EQ(shot.height, height) << output;
    EXPECT_GT(wltest::LitShare(shot, background_), 0.95) << output << "\n" << PlayerLog();
    // Every edge strip too: the picture is laid out for this output, not cropped off it.
    EXPECT_GT(wltest::LitShare(shot, background_, 0, 0, width, 4), 0.9) << output << " top";
    EXPECT_GT(wltest::LitShare(shot, background_, 0, height - 4, width, height), 0.9) << output << " bottom";
    EXPECT_GT(wltest::LitShare(shot, background_, 0, 0, 4, height), 0.9) << output << " left";
    EXPECT_GT(wltest::LitShare(shot, background_, width - 4, 0, width, height), 0.9) << output << " right";
  }

  // The output's picture changes over time: the show plays there.
  void ExpectAnimating(const std::string& output) {
    const wltest::Shot first = sway_->Screenshot(output);
    ASSERT_GT(first.width, 0);
    EXPECT_TRUE(xtest::WaitUntil(
        [&] {
          const wltest::Shot later = sway_->Screenshot(output);
          return later.width == first.width && later.pixels != first.pixels;
        },
        10s))
        << output << " does not change\n"
        << PlayerLog();
  }

  xtest::PlayerHome home_{""};
  uint32_t background_ = 0;
  std::unique_ptr<wltest::Sway> sway_;
  std::unique_ptr<xtest::Child> player_;
};

TEST_F(WaylandPlayerTest, FillsTheOutputOnTheBackgroundLayerAndPlays) {
  StartCompositor("output HEADLESS-1 mode 320x240 pos 0 0\n");
  StartPlayer();
  ExpectFilled("HEADLESS-1", 320, 240);
  ExpectAnimating("HEADLESS-1");
  EXPECT_THAT(PlayerLog(), HasSubstr("desktop: backend wayland"));
  EXPECT_TRUE(player_->Running());
}

TEST_F(WaylandPlayerTest, FollowsAnOutputAddedAndResized) {
  StartCompositor("output HEADLESS-1 mode 320x240 pos 0 0\n");
  StartPlayer();
  ExpectFilled("HEADLESS-1", 320, 240);
  ASSERT_TRUE(sway_->Command("create_output"));
  ASSERT_TRUE(sway_->Command("output HEADLESS-2 mode 200x150 pos 320 0"));
  ExpectFilled("HEADLESS-2", 200, 150);
  ExpectAnimating("HEADLESS-2");
  // A new size is a fresh layout: the whole output again, not a stretched old frame.
  ASSERT_TRUE(sway_->Command("output HEADLESS-2 mode 240x320"));
  ExpectFilled("HEADLESS-2", 240, 320);
  ExpectFilled("HEADLESS-1", 320, 240);
  ExpectAnimating("HEADLESS-1");
  EXPECT_TRUE(player_->Running()) << PlayerLog();
}

// Two outputs of one size side by side, captured in one screenshot.
class WaylandScreensTest : public WaylandPlayerTest {
 protected:
  wltest::Shot TwoOutputs(const std::string& settings) {
    sway_ = std::make_unique<wltest::Sway>("output HEADLESS-1 mode 320x240 pos 0 0\n");
    if (!sway_->ok()) {
      ADD_FAILURE() << sway_->failure();
      return {};
    }
    EXPECT_TRUE(sway_->Command("create_output"));
    EXPECT_TRUE(sway_->Command("output HEADLESS-2 mode 320x240 pos 320 0"));
    StartPlayer(settings);
    if (HasFatalFailure())
      return {};
    ExpectFilled("HEADLESS-1", 320, 240);
    ExpectFilled("HEADLESS-2", 320, 240);
    return WaitForFilled("", 640, 240);
  }
};

TEST_F(WaylandScreensTest, EachScreenShowsTheWholeShowRenderedOnceForOneSize) {
  const wltest::Shot shot = TwoOutputs("");
  ASSERT_EQ(shot.width, 640);
  // Both outputs show the same view: rendered once, shown twice.
  EXPECT_LT(wltest::MeanDifference(shot, 0, shot, 320, 320, 240), 3.0);
  EXPECT_THAT(PlayerLog(), HasSubstr("screens: 2 output(s), 1 view(s)"));
}

TEST_F(WaylandScreensTest, SpanningShowsOneShowAcrossBothScreens) {
  const wltest::Shot shot = TwoOutputs("%22Screens%22=1\n");
  ASSERT_EQ(shot.width, 640);
  // Two halves of one picture, not one picture twice.
  EXPECT_GT(wltest::MeanDifference(shot, 0, shot, 320, 320, 240), 8.0);
  EXPECT_THAT(PlayerLog(), HasSubstr("one show spanning them"));
}

}  // namespace
