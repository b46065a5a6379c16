// Frames of the player rendered headless and compared with references: the three picture
// positions and a fade at its mid-point.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/frame_clock.h"
#include "app/render_loop.h"
#include "app/wallpaper_player.h"
#include "document/resource_library.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "golden.h"

namespace {

std::vector<uint8_t> Fixture(const char* name) {
  std::ifstream in(std::string(QUENLOW_TEST_DATA_DIR) + "/documents/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class PlayerGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = gfx::EglHeadlessContext::Create();
    ASSERT_NE(context_, nullptr);
    // A square screen for 16:9 pictures: the positions differ visibly.
    device_ = gfx::GlDevice::Create(*context_, 48, 48);
    ASSERT_NE(device_, nullptr);
  }
  void TearDown() override {
    player_.reset();
    device_.reset();
    context_.reset();
  }

  // The frame at player time `seconds` of the two-slide fixture in picture position `mode`.
  gfx::Image Frame(int32_t mode, double seconds) {
    player_ = std::make_unique<WallpaperPlayer>(false);
    EXPECT_TRUE(player_->InitRenderHost(device_.get(), nullptr));
    player_->SetPicturePosition(mode);
    player_->StartPlayer(Fixture("render_two_slides.scene"));
    FrameClock clock;
    RenderLoop loop(*device_, *player_, clock);
    clock.SetManual(0);
    loop.Render3DEnvironment(48, 48);
    clock.SetManual(seconds);
    loop.Render3DEnvironment(48, 48);
    gfx::Image image;
    EXPECT_TRUE(device_->ReadSurface(*device_->GetBackBuffer(), &image));
    return image;
  }

  std::unique_ptr<gfx::EglHeadlessContext> context_;
  std::unique_ptr<gfx::GlDevice> device_;
  std::unique_ptr<WallpaperPlayer> player_;
};

TEST_F(PlayerGoldenTest, PicturePositions) {
  const char* const names[] = {"app/position_stretch", "app/position_fit", "app/position_fill"};
  for (int32_t mode : {0, 1, 2}) {
    const gfx::Image frame = Frame(mode, 0);
    const std::string message = golden::CompareWithReference(names[mode], frame);
    EXPECT_TRUE(message.empty()) << message;
    // Fit leaves black bars above and below a wide picture; stretch and fill do not.
    const bool barAtTop = frame.Pixel(24, 1) == 0xFF000000u;
    EXPECT_EQ(barAtTop, mode == 1) << mode;
  }
}

TEST_F(PlayerGoldenTest, FadeAtItsMidPoint) {
  // The first slide fades out over its only second.
  const gfx::Image start = Frame(2, 0);
  const gfx::Image middle = Frame(2, 0.5);
  const std::string message = golden::CompareWithReference("app/fade_half", middle);
  EXPECT_TRUE(message.empty()) << message;
  const auto red = [](gfx::Color c) { return static_cast<int>((c >> 16) & 0xFF); };
  EXPECT_NEAR(red(middle.Pixel(24, 4)), red(start.Pixel(24, 4)) / 2, 3);
}

}  // namespace
