// The water surface and the glass ball rendered headless at two times each, compared with
// references (QUENLOW_UPDATE_GOLDEN=1 regenerates them after a reviewed change).

#include <gtest/gtest.h>

#include "effects/layers/glass_ball.h"
#include "effects/layers/water_ring.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "golden.h"
#include "layers3d_support.h"

namespace {

// The size of the headless device and of every reference image.
constexpr uint32_t kWidth = 160, kHeight = 120;

class Layers3dGoldenTest : public ::testing::Test {
 protected:
  // The EGL context and device are shared by the suite. Without EGL, device_ stays null and each
  // test fails in SetUp with a message.
  static void SetUpTestSuite() {
    context_ = gfx::EglHeadlessContext::Create();
    if (context_)
      device_ = gfx::GlDevice::Create(*context_, kWidth, kHeight);
  }
  static void TearDownTestSuite() {
    device_.reset();
    context_.reset();
  }

  void SetUp() override {
    ASSERT_NE(device_, nullptr) << "no headless EGL context";
    // Per-test globals, library and resource store are built on the shared device and torn down
    // after each test.
    globals_.emplace(device_.get());
    layers3d_test::InstallTestLibrary();
    InstallResourceStore(std::make_unique<DS_DocResManager>(device_.get()));
    // Glass balls share one phase, so it is reset here for every render to start from the same
    // pulse.
    DS_GlassBallLight::ResetSharedPhaseForTests();
  }
  void TearDown() override { globals_.reset(); }

  // Prepares the layer as a slide does, moves it in frames of 1/20 s up to `seconds` and
  // renders the last frame.
  gfx::Image Render(DS_2D_Light& layer, double seconds) {
    // Steps a slide takes before drawing. The resize from 1x1 to full size makes the layer see a
    // size change before the camera and device reset.
    layer.Prepare();
    layer.SetSize(1, 1);
    layer.SetSize(kWidth, kHeight);
    layer.ActivateCamera();
    layer.OnResetDevice();
    PublishPictureSize(layer.PictureWidth(), layer.PictureHeight());
    // Steps of 0.05 s stop just short of `seconds`, and the 1e-9 keeps rounding from adding a step
    // at `seconds` itself. For 1.0 this moves at 0, 0.05 up to 0.95, then exactly at 1.0.
    for (double t = 0; t < seconds - 1e-9; t += 0.05)
      layer.FrameMove(t);
    layer.FrameMove(seconds);
    device_->BeginScene();
    // Clears to opaque black so undrawn pixels match the references.
    device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    layer.RenderWithObjects({});
    layer.DrawBars();
    device_->EndScene();
    gfx::Image frame;
    EXPECT_TRUE(device_->ReadSurface(*device_->GetBackBuffer(), &frame));
    return frame;
  }

  static inline std::unique_ptr<gfx::EglHeadlessContext> context_;
  static inline std::unique_ptr<gfx::GlDevice> device_;
  std::optional<SceneGlobals> globals_;
};

struct TimeCase {
  const char* name;
  double seconds;
};

TEST_F(Layers3dGoldenTest, WaterRipplesSpreadOverThePicture) {
  for (const TimeCase& c : {TimeCase{"layers3d/water_early", 1.0}, TimeCase{"layers3d/water_late", 3.0}}) {
    SCOPED_TRACE(c.name);
    // Drop positions come from the shared random source, so it is reset for each time case.
    ResetRandomForTests();
    DS_WaterRingLight water;
    StoreWithoutNotify(water.picture, {u"common_res.dll", layers3d_test::kLandscapeId});
    SetValue(water.dropRate, 240u, nullptr);  // four drops a second
    SetValue(water.dropStrength, 100u, nullptr);
    SetValue(water.refraction, 60u, nullptr);
    const std::string message = golden::CompareWithReference(c.name, Render(water, c.seconds));
    EXPECT_TRUE(message.empty()) << message;
  }
}

TEST_F(Layers3dGoldenTest, WaterInModeOneShowsTheRenderedSlide) {
  DS_WaterRingLight water;
  StoreWithoutNotify(water.picture, {u"common_res.dll", layers3d_test::kPortraitId});
  SetValue(water.mode, 1, nullptr);
  SetValue(water.dropRate, 240u, nullptr);
  SetValue(water.dropStrength, 100u, nullptr);
  const std::string message =
      golden::CompareWithReference("layers3d/water_portrait_mode1", Render(water, 2.0));
  EXPECT_TRUE(message.empty()) << message;
}

TEST_F(Layers3dGoldenTest, GlassBallPulsesWithItsDecorations) {
  for (const TimeCase& c : {TimeCase{"layers3d/ball_early", 0.5}, TimeCase{"layers3d/ball_late", 6.0}}) {
    SCOPED_TRACE(c.name);
    // Each time case starts the shared pulse phase at zero, so ball_early and ball_late compare
    // reproducibly.
    DS_GlassBallLight::ResetSharedPhaseForTests();
    DS_GlassBallLight ball;
    StoreWithoutNotify(ball.picture, {u"common_res.dll", layers3d_test::kLandscapeId});
    SetValue(ball.gradientTop, 0x503010u, nullptr);     // dark blue
    SetValue(ball.gradientBottom, 0x102040u, nullptr);  // dark brown
    SetValue(ball.speed, 100u, nullptr);                // 3.0: the pulse moves visibly
    SetValue(ball.frontDecorationOn, 1, nullptr);
    const std::string message = golden::CompareWithReference(c.name, Render(ball, c.seconds));
    EXPECT_TRUE(message.empty()) << message;
  }
}

TEST_F(Layers3dGoldenTest, GlassBallOverAPortraitPictureScrolls) {
  DS_GlassBallLight ball;
  StoreWithoutNotify(ball.picture, {u"common_res.dll", layers3d_test::kPortraitId});
  StoreWithoutNotify(ball.backgroundPicture, {u"common_res.dll", layers3d_test::kLandscapeId});
  SetValue(ball.backgroundMode, 1, nullptr);
  SetValue(ball.motion, 1, nullptr);
  SetValue(ball.ballSize, 70u, nullptr);
  // The ball is moved off centre.
  SetValue(ball.ballPosition, Point{40, 0}, nullptr);
  const std::string message =
      golden::CompareWithReference("layers3d/ball_portrait_scrolling", Render(ball, 3.0));
  EXPECT_TRUE(message.empty()) << message;
}

}  // namespace
