// What a brush says it may change: the bounds of its mask's non-zero texels, placed
// through the screen layout.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

#include "brush_fixture.h"
#include "document/resource_store.h"
#include "effects/brushes/fire_fx.h"
#include "effects/brushes/light_fx.h"
#include "gfx/recording_device.h"
#include "scene/image_layer.h"

namespace {

// An 8 x 8 alpha mask, opaque in columns [x0, x1] and rows [y0, y1] (none when x0 > x1).
std::shared_ptr<gfx::Texture> Mask(gfx::Device& device, uint32_t x0, uint32_t y0, uint32_t x1,
                                   uint32_t y1) {
  auto mask = device.CreateTexture(8, 8, 1, 0, gfx::FMT_A8, gfx::POOL_MANAGED);
  gfx::LockedRect rect;
  EXPECT_TRUE(mask->LockRect(0, &rect));
  for (uint32_t y = 0; y < 8; ++y) {
    auto* row = static_cast<uint8_t*>(rect.bits) + static_cast<size_t>(y) * rect.pitch;
    for (uint32_t x = 0; x < 8; ++x)
      row[x] = (x >= x0 && x <= x1 && y >= y0 && y <= y1) ? 255 : 0;
  }
  mask->UnlockRect(0);
  return mask;
}

// A 256 x 256 picture (the library's bump map) on a recording device.
class BrushDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    globals_.emplace(&device_);
    ASSERT_TRUE(brush_test::InstallPackedLibrary());
    InstallResourceStore(std::make_unique<DS_DocResManager>(&device_));
    StoreWithoutNotify(layer_.picture, {u"common_res.dll", 89});
    layer_.Prepare();
  }
  void TearDown() override { globals_.reset(); }

  // What a light brush with `mask` (none when empty) says on a back buffer of the given
  // size, the layer laid out for it in picture position `mode`.
  Damage LightDamage(const std::shared_ptr<gfx::Texture>& mask, uint32_t width, uint32_t height,
                     int32_t mode = ScreenLayout::kFit) {
    EXPECT_TRUE(device_.Reset(width, height));
    layer_.SetPicturePosition(mode);
    layer_.SetSize(width, height);
    DS_LightFX light;
    GetResourceStore()->GetMaskTexture(light.maskId) = mask;
    return light.CreateObject()->ChangedArea(layer_);
  }

  // What a fire brush over the picture pixels [x0, x1] x [y0, y1] with `mask` says on a
  // 256 x 256 back buffer (the picture's own size).
  Damage FireDamage(const std::shared_ptr<gfx::Texture>& mask, float x0, float y0, float x1,
                    float y1) {
    layer_.SetSize(256, 256);
    DS_FireFX fire;
    const base::Vec3 corners[4] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y0, 0}, {x1, y1, 0}};
    for (size_t i = 0; i < 4; ++i)
      SetValue(fire.fireArea.corners[i], corners[i], nullptr);
    GetResourceStore()->GetMaskTexture(fire.maskId) = mask;
    return fire.CreateObject()->ChangedArea(layer_);
  }

  gfx::RecordingDevice device_{256, 256};
  std::optional<SceneGlobals> globals_;
  DS_2D_Light layer_;
};

TEST_F(BrushDamageTest, TheMasksNonZeroBoundsWidenedByATexel) {
  // Texels 2..3 by 4..5 of 8: texture coordinates [1/8, 5/8] x [3/8, 7/8] with the margin.
  const Damage damage = LightDamage(Mask(device_, 2, 4, 3, 5), 256, 256);
  EXPECT_FALSE(damage.everything);
  EXPECT_EQ(damage.rect, (PixelRect{32, 96, 160, 224}));
  // A mask reaching the edge stays inside the picture.
  EXPECT_EQ(LightDamage(Mask(device_, 0, 0, 7, 0), 256, 256).rect, (PixelRect{0, 0, 256, 64}));
}

TEST_F(BrushDamageTest, PlacedThroughTheLayout) {
  // A square picture fitted into a 512 x 256 view lies between bars 128 pixels wide.
  EXPECT_EQ(LightDamage(Mask(device_, 2, 4, 3, 5), 512, 256).rect, (PixelRect{160, 96, 288, 224}));
  // Stretched, it is twice as wide.
  EXPECT_EQ(LightDamage(Mask(device_, 2, 4, 3, 5), 512, 256, ScreenLayout::kStretch).rect,
            (PixelRect{64, 96, 320, 224}));
}

TEST_F(BrushDamageTest, AnEmptyMaskChangesNothingAndAMissingOneThePicture) {
  EXPECT_TRUE(LightDamage(Mask(device_, 1, 0, 0, 0), 256, 256).In(256, 256).Empty());
  const Damage missing = LightDamage(nullptr, 512, 256);
  EXPECT_FALSE(missing.everything);
  EXPECT_EQ(missing.rect, (PixelRect{128, 0, 384, 256}));
}

TEST_F(BrushDamageTest, ABrushThatCannotDrawChangesNothing) {
  DS_LightFX light;
  SetValue(light.effectLink, FileLinkValue{u"common_res.dll", 9999}, nullptr);
  SetValue(light.chained, 1, nullptr);
  EXPECT_TRUE(light.CreateObject()->ChangedArea(layer_).In(256, 256).Empty());
}

TEST_F(BrushDamageTest, AFireChangesItsGridWhereTheMaskLetsIt) {
  const auto opaque = Mask(device_, 0, 0, 7, 7);
  EXPECT_EQ(FireDamage(opaque, 64, 64, 128, 128).rect, (PixelRect{64, 64, 128, 128}));
  // Columns 0..1 of 8 with the margin: up to 3/8 of the picture, 96 pixels.
  EXPECT_EQ(FireDamage(Mask(device_, 0, 0, 1, 7), 64, 64, 192, 128).rect,
            (PixelRect{64, 64, 96, 128}));
  // The mask is sampled with clamped addressing: a grid reaching past the picture's edge
  // is drawn there too, as far as the view goes.
  const Damage past = FireDamage(opaque, -32, 200, 64, 300);
  EXPECT_EQ(past.rect, (PixelRect{0, 200, 64, 256}));
  // Where the mask is zero all over the grid, nothing.
  EXPECT_TRUE(FireDamage(Mask(device_, 0, 0, 1, 7), 128, 64, 192, 128).In(256, 256).Empty());
}

}  // namespace
