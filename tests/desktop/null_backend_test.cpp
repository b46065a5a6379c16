// The null backend: offscreen outputs of the sizes asked for, showing what is presented to
// them, with the events a real backend sends, from the event loop.
#include "desktop/null_backend.h"

#include <gtest/gtest.h>

#include <vector>

#include "desktop_test_support.h"
#include "gfx/gl_device.h"

namespace desktop::test {
namespace {

// 0xAARRGGBB with full alpha.
constexpr gfx::Color kGreen = 0xFF00FF00, kRed = 0xFFFF0000;

// Counts FrameWanted calls and records visibility; the other events are accepted and ignored.
struct Told : BackendEvents {
  void OutputAdded(Output&) override {}
  void OutputRemoved(Output&) override {}
  void OutputChanged(Output&) override {}
  void FrameWanted(Output&) override { ++framesWanted; }
  void DesktopVisibilityChanged(bool isVisible) override {
    visible = isVisible;
    ++visibilityChanges;
  }
  void Pointer(const PointerEvent&) override {}
  void Key(const KeyEvent&) override {}

  int framesWanted = 0, visibilityChanges = 0;
  bool visible = false;
};

// Two outputs side by side, one view spanning both: green on the left output's part, red
// on the right's.
class NullBackendTest : public ::testing::Test {
 protected:
  // Paints one 96×48 view: green over all of it, then red only in x 64–96, which is exactly the
  // right output's part given outputs 64 and 32 pixels wide.
  void SetUp() override {
    std::string failure;
    ASSERT_TRUE(backend_.Start(told_, &failure)) << failure;
    device_ = gfx::GlDevice::Create(backend_.Context(), 96, 48);
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(device_->BeginScene());
    device_->Clear(gfx::CLEAR_TARGET, kGreen, 1, 0);
    // The scissor is enabled only for the second clear, so the first one fills the whole buffer.
    device_->SetRenderState(gfx::RS_SCISSORTESTENABLE, 1);
    device_->SetScissorRect({64, 0, 96, 48});
    device_->Clear(gfx::CLEAR_TARGET, kRed, 1, 0);
    device_->SetRenderState(gfx::RS_SCISSORTESTENABLE, 0);
    device_->EndScene();
  }
  void TearDown() override {
    // The backend's context is made current so the device is destroyed while its own context is
    // current.
    backend_.Context().MakeCurrent();
    device_.reset();
  }

  // The output's part of the spanning view.
  OutputFrame FrameOf(size_t index, std::optional<PixelRect> changed) {
    // The output's part of the view is its geometry origin plus pixel size, e.g. {64, 0, 96, 48}
    // for the right output; changed passes through in view coordinates.
    Output* output = backend_.Outputs()[index];
    const OutputGeometry at = output->Geometry();
    return {output, device_->GetBackBuffer(),
            PixelRect{at.x, at.y, at.x + static_cast<int32_t>(at.pixelWidth),
                      at.y + static_cast<int32_t>(at.pixelHeight)},
            changed};
  }
  void PresentBoth(std::optional<PixelRect> changed) {
    const OutputFrame frames[] = {FrameOf(0, changed), FrameOf(1, changed)};
    backend_.Present(*device_, frames);
  }

  Told told_;
  // Two outputs, 64×48 and 32×48, which the first test expects at x 0 and x 64.
  NullBackend backend_{{{64, 48}, {32, 48}}};
  std::unique_ptr<gfx::GlDevice> device_;
};

TEST_F(NullBackendTest, OutputsLieSideBySideAndShowTheirPartOfTheFrame) {
  const std::vector<Output*> outputs = backend_.Outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0]->Geometry().x, 0);
  EXPECT_EQ(outputs[1]->Geometry().x, 64);
  EXPECT_EQ(outputs[1]->Geometry().pixelWidth, 32u);
  EXPECT_EQ(outputs[1]->Geometry().pixelHeight, 48u);
  EXPECT_NE(outputs[0]->Id(), outputs[1]->Id());

  // Presenting before Show counts no frame.
  PresentBoth(std::nullopt);  // hidden: nothing is shown
  EXPECT_EQ(backend_.FramesShown(*outputs[0]), 0u);
  backend_.Show();
  // Show only queues its events; the two FrameWanted calls, one per output, and the visibility
  // change arrive while WaitWithEvents runs the loop.
  EXPECT_EQ(told_.framesWanted, 0);  // not from inside the call
  ASSERT_TRUE(WaitWithEvents([&] { return told_.framesWanted == 2 && told_.visible; }));
  EXPECT_TRUE(outputs[0]->Exposed());

  PresentBoth(std::nullopt);
  for (const auto& [index, colour] : {std::pair{0, kGreen}, std::pair{1, kRed}}) {
    gfx::Image shown;
    ASSERT_TRUE(backend_.ReadOutput(*outputs[index], &shown));
    EXPECT_EQ(shown.width, outputs[index]->Geometry().pixelWidth);
    // Both corners are checked, so each output shows only its own colour.
    EXPECT_EQ(shown.Pixel(0, 0), colour) << index;
    EXPECT_EQ(shown.Pixel(shown.width - 1, shown.height - 1), colour) << index;
    EXPECT_EQ(backend_.FramesShown(*outputs[index]), 1u);
  }
}

TEST_F(NullBackendTest, WhatChangedReachesEachOutputInItsOwnPixels) {
  backend_.Show();
  Output& right = *backend_.Outputs()[1];
  PresentBoth(PixelRect{70, 10, 80, 20});
  // After a first frame with no damage list, a changed rect of view {70, 10, 80, 20} minus the
  // right output's origin x 64 gives {6, 10, 16, 20}.
  EXPECT_TRUE(backend_.LastDamage(right).empty());  // the first frame: all of it
  PresentBoth(PixelRect{70, 10, 80, 20});
  EXPECT_EQ(backend_.LastDamage(right), (std::vector<gfx::Rect>{{6, 10, 16, 20}}));
  // The left output, which the changed rect misses, reports a one-pixel {0, 0, 1, 1} damage rather
  // than an empty list.
  EXPECT_EQ(backend_.LastDamage(*backend_.Outputs()[0]), (std::vector<gfx::Rect>{{0, 0, 1, 1}}));
  PresentBoth(std::nullopt);
  // With no changed rect, the damage is the whole 32×48 output.
  EXPECT_EQ(backend_.LastDamage(right), (std::vector<gfx::Rect>{{0, 0, 32, 48}}));
}

TEST_F(NullBackendTest, ACoveredDesktopIsNotVisibleAndAHiddenOneShowsNothing) {
  backend_.Show();
  ASSERT_TRUE(WaitWithEvents([&] { return told_.visible; }));
  backend_.SetCovered(true);
  // SetCovered does not report at once; visibility turns false only from the event loop.
  EXPECT_TRUE(told_.visible);
  ASSERT_TRUE(WaitWithEvents([&] { return !told_.visible; }));
  EXPECT_FALSE(backend_.DesktopVisible());
  // Covering keeps the outputs exposed; only Hide unexposes them, and presenting after Hide counts
  // no frame.
  EXPECT_TRUE(backend_.Outputs()[0]->Exposed());  // covered, not unmapped
  backend_.SetCovered(false);
  ASSERT_TRUE(WaitWithEvents([&] { return told_.visible; }));

  backend_.Hide();
  ASSERT_TRUE(WaitWithEvents([&] { return !told_.visible; }));
  EXPECT_FALSE(backend_.Outputs()[0]->Exposed());
  PresentBoth(std::nullopt);
  EXPECT_EQ(backend_.FramesShown(*backend_.Outputs()[0]), 0u);
}

}  // namespace
}  // namespace desktop::test
