// Each brush of the brush showcase alone over the showcase picture at two times, rendered
// headless at 640 x 360 and compared, cropped to the brush's region, with references in
// tests/data/golden/brushes/ (QUENLOW_UPDATE_GOLDEN=1 regenerates them after a reviewed
// change). The underwater brush, which only its image layer draws, is drawn here the way
// that layer does: over the finished slide, from the layer's render target.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "brush_fixture.h"
#include "effects/brushes/fire_fx.h"
#include "effects/brushes/waves_fx.h"
#include "gfx/gl_device_probe.h"
#include "gfx/image.h"
#include "golden.h"
#include "scene/document_loader.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 360;

// Showcase list positions.
enum ShowcaseBrush : size_t { kCopy = 0, kWaves = 1, kGlints = 2, kStars = 3, kFire = 4 };

struct Crop {
  uint32_t left, top, width, height;  // back-buffer pixels
};

gfx::Image Cropped(const gfx::Image& frame, const Crop& crop) {
  gfx::Image out{crop.width, crop.height, {}};
  out.rgba.reserve(size_t(crop.width) * crop.height * 4);
  for (uint32_t y = crop.top; y < crop.top + crop.height; ++y) {
    const auto row = frame.rgba.begin() + (size_t(y) * frame.width + crop.left) * 4;
    out.rgba.insert(out.rgba.end(), row, row + size_t(crop.width) * 4);
  }
  return out;
}

class ShowcaseGoldenTest : public brush_test::GlBrushFixture {
 protected:
  void SetUp() override {
    StartDevice(kWidth, kHeight);
    if (HasFatalFailure())
      return;
    show_ =
        LoadDocument(brush_test::ReadBytes(brush_test::ScenesDir() + "/showcase-brushes.scene"));
    show_->PrepareShow();
    show_->FrameMove(0.0);  // makes the slide current: its layer takes the back buffer's size
  }
  void TearDown() override {
    show_.reset();
    brush_test::GlBrushFixture::TearDown();
  }

  DS_2D_Light& Layer() { return *show_->slides[0]->layer; }
  SharedRef<DS_ABObj>& Object(size_t index) { return show_->slides[0]->firstObjects.at(index); }

  // Moves `objects` on to `seconds` in steps of a tenth, renders the layer with them alone
  // and compares the crop with the reference `name`.
  void Check(const std::vector<SharedRef<DS_ABObj>>& objects, double& clock, double seconds,
             const std::string& name, const Crop& crop) {
    SCOPED_TRACE(name);
    for (; clock < seconds; clock += 0.1) {
      for (const auto& object : objects)
        object->FrameMove(clock);
    }
    for (const auto& object : objects)
      object->FrameMove(seconds);
    ASSERT_TRUE(device_->BeginScene());
    device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    Layer().RenderWithObjects(objects);
    device_->EndScene();
    const std::string message =
        golden::CompareWithReference("brushes/" + name, Cropped(ReadBackBuffer(), crop));
    EXPECT_TRUE(message.empty()) << message;
  }

  // Each of `objects` alone at 1 and 2.5 seconds: name_10 and name_25.
  void CheckAtTwoTimes(const std::vector<SharedRef<DS_ABObj>>& objects, const std::string& name,
                       const Crop& crop) {
    double clock = 0;
    Check(objects, clock, 1.0, name + "_10", crop);
    Check(objects, clock, 2.5, name + "_25", crop);
  }

  std::unique_ptr<DS_SlideShow_Light> show_;
};

constexpr Crop kTorchCrop{200, 112, 64, 72};
constexpr Crop kTorchesCrop{200, 112, 240, 72};
constexpr Crop kMoatCrop{180, 268, 280, 84};
constexpr Crop kSkyCrop{0, 0, 300, 104};

TEST_F(ShowcaseGoldenTest, Fire) {
  CheckAtTwoTimes({Object(kFire)}, "showcase_fire", kTorchCrop);
}

TEST_F(ShowcaseGoldenTest, ChainedFireKeepsThePicture) {
  auto& fire = static_cast<DS_BrushObj&>(*Object(kFire)).brush();
  SetValue(fire.chained, 1, nullptr);
  CheckAtTwoTimes({Object(kFire)}, "showcase_fire_chained", kTorchCrop);
}

TEST_F(ShowcaseGoldenTest, CopyOfTheBurningTorch) {
  // Alone the copy would copy stonework onto the same stonework: it copies the flames.
  CheckAtTwoTimes({Object(kCopy), Object(kFire)}, "showcase_copy", kTorchesCrop);
}

TEST_F(ShowcaseGoldenTest, Waves) {
  CheckAtTwoTimes({Object(kWaves)}, "showcase_waves", kMoatCrop);
}

TEST_F(ShowcaseGoldenTest, Glints) {
  CheckAtTwoTimes({Object(kGlints)}, "showcase_glints", kMoatCrop);
}

TEST_F(ShowcaseGoldenTest, Stars) {
  CheckAtTwoTimes({Object(kStars)}, "showcase_stars", kSkyCrop);
}

TEST_F(ShowcaseGoldenTest, SteadyFramesOfTheWholeShowcaseAllocateAndCompileNothing) {
  double seconds = 0;
  const auto frame = [&] {
    seconds += 1.0 / 30;
    show_->FrameMove(seconds);
    ASSERT_TRUE(device_->BeginScene());
    device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    show_->Render();
    device_->EndScene();
  };
  frame();  // the first use of every program and target
  frame();
  const uint64_t compiled = gfx::GlDeviceProbe::Stats(*device_).programsCompiled;
  const uint64_t allocations = AllocationCount();
  for (int i = 0; i < 60; ++i)
    frame();
  EXPECT_EQ(AllocationCount() - allocations, 0u);
  EXPECT_EQ(gfx::GlDeviceProbe::Stats(*device_).programsCompiled, compiled);
}

TEST_F(ShowcaseGoldenTest, UnderwaterOverTheFinishedSlide) {
  DS_UnderwaterFX underwater;
  SetValue(underwater.waveAmplitude, 200u, nullptr);  // a strong wobble, to be seen
  underwater.PrepareWithoutMask();
  ASSERT_TRUE(underwater.CanDraw());
  double clock = 0;
  for (double seconds : {1.0, 2.5}) {
    const std::string name =
        "brushes/showcase_underwater_" + std::to_string(static_cast<int>(seconds * 10));
    SCOPED_TRACE(name);
    for (; clock < seconds; clock += 0.1)
      underwater.FrameMove(clock);
    underwater.FrameMove(seconds);
    ASSERT_TRUE(device_->BeginScene());
    device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    DS_2D_Light& layer = Layer();
    layer.BeginRenderTarget();
    layer.DrawPicture(false);
    layer.BackgroundSlot() = layer.EndRenderTarget(false).current();
    underwater.Apply(layer);
    device_->EndScene();
    const std::string message =
        golden::CompareWithReference(name, Cropped(ReadBackBuffer(), {0, 100, 320, 180}));
    EXPECT_TRUE(message.empty()) << message;
  }
}

}  // namespace
