// The layer showcase played headless at 320 x 180 through the player's render loop, a
// frame every tenth of a second, and each special layer's slide compared with references
// in tests/data/golden/layers/ at two times (QUENLOW_UPDATE_GOLDEN=1 regenerates them
// after a reviewed change). Every slide lasts 12 s (1 s fade in, 10 s shown, 1 s fade out).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/frame_clock.h"
#include "app/render_loop.h"
#include "app/wallpaper_player.h"
#include "base/random.h"
#include "brush_fixture.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "golden.h"
#include "render/screen_layout.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 180;
constexpr double kSlidePeriod = 12.0;

class LayerGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = gfx::EglHeadlessContext::Create();
    ASSERT_NE(context_, nullptr);
    device_ = gfx::GlDevice::Create(*context_, kWidth, kHeight);
    ASSERT_NE(device_, nullptr);
    ScreenLayout::Get().Reset();
    ASSERT_TRUE(brush_test::InstallPackedLibrary());
    ResetRandomForTests();  // the falling code draws from the show's sequence
    player_ = std::make_unique<WallpaperPlayer>(false);
    ASSERT_TRUE(player_->InitRenderHost(device_.get(), nullptr));
    player_->StartPlayer(
        brush_test::ReadBytes(brush_test::ScenesDir() + "/showcase-layers.scene"));
    loop_ = std::make_unique<RenderLoop>(*device_, *player_, clock_);
  }
  void TearDown() override {
    loop_.reset();
    player_.reset();
    ScreenLayout::Get().Reset();
    device_.reset();
    context_.reset();
  }

  // Plays on in frames of a tenth of a second up to `seconds`, then compares the frame.
  void CheckAt(double seconds, const std::string& name) {
    SCOPED_TRACE(name);
    for (; clock_now_ < seconds - 1e-9; clock_now_ += 0.1) {
      clock_.SetManual(clock_now_);
      loop_->Render3DEnvironment(kWidth, kHeight);
    }
    clock_.SetManual(seconds);
    loop_->Render3DEnvironment(kWidth, kHeight);
    clock_now_ = seconds + 0.1;
    gfx::Image frame;
    ASSERT_TRUE(device_->ReadSurface(*device_->GetBackBuffer(), &frame));
    const std::string message = golden::CompareWithReference("layers/" + name, frame);
    EXPECT_TRUE(message.empty()) << message;
  }

  // Slide `index` two and four seconds after it began.
  void CheckSlide(int index, const std::string& name) {
    const double start = index * kSlidePeriod;
    CheckAt(start + 2.0, name + "_20");
    CheckAt(start + 4.0, name + "_40");
  }

  std::unique_ptr<gfx::EglHeadlessContext> context_;
  std::unique_ptr<gfx::GlDevice> device_;
  std::unique_ptr<WallpaperPlayer> player_;
  FrameClock clock_;
  std::unique_ptr<RenderLoop> loop_;
  double clock_now_ = 0;
};

// One pass through the show in one device, as the player plays it: every slide's layer
// twice, two and four seconds after its slide began.
TEST_F(LayerGoldenTest, EachLayerAtTwoTimes) {
  CheckSlide(0, "underwater");
  CheckSlide(1, "lake");
  CheckSlide(2, "heat_haze");
  CheckSlide(3, "falling_code");
}

}  // namespace
