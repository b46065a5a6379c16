// Each brush alone over a test picture, plain ("Main") and chained ("MainFX"), at two
// times, rendered headless and compared with references in tests/data/golden/brushes/.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brush_fixture.h"
#include "effects/brushes/light_fx.h"
#include "effects/brushes/move_fx.h"
#include "effects/brushes/water_fx.h"
#include "gfx/image.h"
#include "golden.h"
#include "scene/image_layer.h"

namespace {

constexpr uint32_t kWidth = 96, kHeight = 54;
constexpr int64_t kPictureId = 9001;

// Diagonal colour bands with a grid, so that shifts and distortions show.
gfx::Image TestPicture() {
  gfx::Image image{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight * 4)};
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = &image.rgba[(y * kWidth + x) * 4];
      const bool grid = x % 12 == 0 || y % 9 == 0;
      const uint32_t band = (x + y) / 8 % 3;
      p[0] = grid ? 20 : static_cast<uint8_t>(band == 0 ? 200 : 60 + x);
      p[1] = grid ? 20 : static_cast<uint8_t>(band == 1 ? 180 : 40 + y * 2);
      p[2] = grid ? 20 : static_cast<uint8_t>(band == 2 ? 220 : 90);
      p[3] = 255;
    }
  }
  return image;
}

class BrushGoldenTest : public brush_test::GlBrushFixture {
 protected:
  void SetUp() override {
    StartDevice(kWidth, kHeight);
    if (HasFatalFailure())
      return;
    // The packed library with the test picture added.
    ResourceLibrary library =
        ResourceLibrary::Parse(brush_test::ReadBytes(brush_test::ScenesDir() + "/common_res.qlib"));
    library.Add({static_cast<uint32_t>(kPictureId),
                 ResourceLibrary::kDds,
                 {u"picture.png", gfx::EncodePng(TestPicture())}});
    InstallBuiltInLibrary(std::move(library));
    InstallResourceStore(std::make_unique<DS_DocResManager>(device_.get()));
    StoreWithoutNotify(layer_.picture, {u"common_res.dll", kPictureId});
    layer_.Prepare();
    layer_.SetSize(kWidth, kHeight);
    layer_.OnResetDevice();
    mask_ = SoftDiscMask();
  }
  void TearDown() override {
    objects_.clear();
    mask_.reset();
    brush_test::GlBrushFixture::TearDown();
  }

  // A 64 x 64 mask: a soft disc in the middle of the picture.
  std::shared_ptr<gfx::Texture> SoftDiscMask() {
    auto mask = device_->CreateTexture(64, 64, 1, 0, gfx::FMT_A8, gfx::POOL_MANAGED);
    gfx::LockedRect rect;
    EXPECT_TRUE(mask->LockRect(0, &rect));
    for (int y = 0; y < 64; ++y) {
      auto* row = static_cast<uint8_t*>(rect.bits) + y * rect.pitch;
      for (int x = 0; x < 64; ++x) {
        const double r = std::hypot(x - 31.5, y - 31.5) / 24.0;
        row[x] = static_cast<uint8_t>(std::lround(std::clamp(1.6 - r * 1.2, 0.0, 1.0) * 255));
      }
    }
    mask->UnlockRect(0);
    return mask;
  }

  // Renders `brush` alone at `seconds` of player time and compares with the reference.
  void Check(DS_FX_Constructor& brush, const std::string& name, double seconds) {
    SCOPED_TRACE(name);
    GetResourceStore()->GetMaskTexture(brush.maskId) = mask_;
    objects_.clear();
    objects_.emplace_back(brush.CreateObject().release());
    for (double t = 0; t < seconds; t += 0.1)
      objects_.back()->FrameMove(t);
    objects_.back()->FrameMove(seconds);
    ASSERT_TRUE(device_->BeginScene());
    device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    layer_.FrameMove(seconds);
    layer_.RenderWithObjects(objects_);
    device_->EndScene();
    const std::string message = golden::CompareWithReference("brushes/" + name, ReadBackBuffer());
    EXPECT_TRUE(message.empty()) << message;
  }

  // Each brush plain and chained at two times.
  void CheckBothWays(DS_FX_Constructor& brush, const std::string& name) {
    for (int chained : {0, 1}) {
      SetValue(brush.chained, chained, nullptr);
      for (double seconds : {1.0, 2.5}) {
        Check(brush,
              name + (chained ? "_chained_" : "_plain_") +
                  std::to_string(static_cast<int>(seconds * 10)),
              seconds);
      }
    }
  }

  DS_2D_Light layer_;
  std::vector<SharedRef<DS_ABObj>> objects_;
  std::shared_ptr<gfx::Texture> mask_;
};

TEST_F(BrushGoldenTest, Light) {
  DS_LightFX light;
  SetValue(light.intensity, 100u, nullptr);  // a multiplier of up to 1
  CheckBothWays(light, "light");
}

TEST_F(BrushGoldenTest, Drift) {
  DS_MoveFX drift;
  SetValue(drift.amplitude, 300u, nullptr);  // 0.06 of the picture
  SetValue(drift.angle, 45u, nullptr);
  CheckBothWays(drift, "drift");
}

TEST_F(BrushGoldenTest, Water) {
  DS_WaterFX water;
  SetValue(water.bumpScale, 40u, nullptr);
  SetValue(water.scale, 20u, nullptr);
  CheckBothWays(water, "water");
}

}  // namespace
