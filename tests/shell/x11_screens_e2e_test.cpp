// The player on an X display of two monitors of different sizes side by side: Xephyr with
// Xinerama (its RandR knows only the first screen, so the heads come from Xinerama),
// hosted by a private Xvfb. Each monitor's rectangle of the desktop window is compared
// with the player's own offscreen render of the same still document at the size it
// should have been laid out for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "gfx/image.h"
#include "x_session.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr int kLeftWidth = 320, kRightWidth = 192, kHeight = 240;
constexpr auto kStartTimeout = 20s;

const std::string kStill = std::string(QUENLOW_TEST_DATA_DIR) + "/documents/still.scene";

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The mean difference per channel between `a` from (aLeft, 0) and all of `b`.
double MeanDifference(const Frame& a, int aLeft, const Frame& b) {
  double sum = 0;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      const uint32_t p = a.At(aLeft + x, y), q = b.At(x, y);
      for (int shift : {0, 8, 16})
        sum += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
    }
  }
  return b.pixels.empty() ? 255.0 : sum / (3.0 * b.width * b.height);
}

class X11ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.ok()) << "Xvfb did not start";
    ASSERT_TRUE(screens_.ok()) << "Xephyr did not start";
    home_.WriteSettings("[General]\nShow%20dialog=0\n%22PicPos%22=1\n" + extraSettings_);
  }

  // The player's offscreen render of the still document at a size, its first frame.
  Frame Reference(int width, int height) {
    const std::filesystem::path dir = home_.root() / ("render-" + std::to_string(width));
    xtest::Child render({QUENLOW_PLAYER_PATH, "--render", dir.string(), "--document", kStill,
                         "--size", std::to_string(width) + "x" + std::to_string(height),
                         "--seconds", "0.1", "--fps", "10", "--picture-position", "fit"},
                        home_.Environment(), dir.string() + "-log");
    EXPECT_EQ(render.WaitForExit(kStartTimeout).value_or(-1), 0) << render.StandardError();
    std::ifstream file(dir / "frame-00001.png", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const gfx::DecodedTexture decoded = gfx::DecodePng(bytes);
    Frame frame;
    if (decoded.Empty())
      return frame;
    const gfx::Image image =
        gfx::ExpandToRgba(decoded.format, decoded.width, decoded.height, decoded.levels[0]);
    frame.width = static_cast<int>(image.width);
    frame.height = static_cast<int>(image.height);
    for (uint32_t y = 0; y < image.height; ++y)
      for (uint32_t x = 0; x < image.width; ++x)
        frame.pixels.push_back(image.Pixel(x, y) & 0xFFFFFF);
    return frame;
  }

  // Starts the player and waits until its desktop window, over both monitors, matches
  // `matches`; returns the last frame read.
  Frame Play(const std::function<bool(const Frame&)>& matches) {
    player_ = std::make_unique<xtest::Child>(
        std::vector<std::string>{QUENLOW_PLAYER_PATH, "--verbose", "--document", kStill},
        home_.Environment(), home_.root() / "player");
    Frame frame;
    xtest::WaitUntil(
        [&] {
          for (const auto& window : xtest::TopLevelWindows(screens_.connection(), screens_.root())) {
            if (!window.viewable || window.title != "Quenlow")
              continue;
            frame.pixels = xtest::WindowPixels(screens_.connection(), window.id, &frame.width,
                                               &frame.height);
            return frame.width == kLeftWidth + kRightWidth && matches(frame);
          }
          return false;
        },
        kStartTimeout);
    return frame;
  }

  std::string PlayerLog() const { return player_ ? player_->StandardError() : std::string(); }

  std::string extraSettings_;
  xtest::Xvfb host_{kLeftWidth + kRightWidth, kHeight};
  xtest::Xvfb screens_{{"/usr/bin/Xephyr", "-screen",
                        std::to_string(kLeftWidth) + "x" + std::to_string(kHeight) + "+0+0",
                        "-screen",
                        std::to_string(kRightWidth) + "x" + std::to_string(kHeight) + "+" +
                            std::to_string(kLeftWidth) + "+0",
                        "+xinerama", "-ac", "-nolisten", "tcp", "-noreset"},
                       {{"DISPLAY", host_.display()}}};
  xtest::PlayerHome home_{screens_.display()};
  std::unique_ptr<xtest::Child> player_;
};

TEST_F(X11ScreensTest, EachMonitorShowsTheWholePictureLaidOutForItsOwnSize) {
  const Frame left = Reference(kLeftWidth, kHeight);
  const Frame right = Reference(kRightWidth, kHeight);
  ASSERT_EQ(left.width, kLeftWidth);
  ASSERT_EQ(right.width, kRightWidth);
  const auto matches = [&](const Frame& frame) {
    return MeanDifference(frame, 0, left) < 3 && MeanDifference(frame, kLeftWidth, right) < 3;
  };
  const Frame frame = Play(matches);
  ASSERT_EQ(frame.width, kLeftWidth + kRightWidth) << PlayerLog();
  EXPECT_LT(MeanDifference(frame, 0, left), 3.0);
  EXPECT_LT(MeanDifference(frame, kLeftWidth, right), 3.0);
  EXPECT_THAT(PlayerLog(), HasSubstr("screens: 2 output(s), 2 view(s)"));
}

class X11SpanningTest : public X11ScreensTest {
 protected:
  X11SpanningTest() { extraSettings_ = "%22Screens%22=1\n"; }
};

TEST_F(X11SpanningTest, OnePictureSpansBothMonitors) {
  const Frame whole = Reference(kLeftWidth + kRightWidth, kHeight);
  ASSERT_EQ(whole.width, kLeftWidth + kRightWidth);
  const Frame frame = Play([&](const Frame& shown) { return MeanDifference(shown, 0, whole) < 3; });
  ASSERT_EQ(frame.width, kLeftWidth + kRightWidth) << PlayerLog();
  EXPECT_LT(MeanDifference(frame, 0, whole), 3.0);
  EXPECT_THAT(PlayerLog(), HasSubstr("one show spanning them"));
}

}  // namespace
