// What the image layer gives the special layers derived from it: the picture's texture and
// size, where the picture sits on the back buffer and the layout mode saved around a
// render-target pass, each for the view being rendered.

#include "scene/image_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "document/resource_library.h"
#include "document/resource_store.h"
#include "gfx/image.h"
#include "gfx/recording_device.h"
#include "render/render_view.h"
#include "render/screen_layout.h"
#include "scene_fixture.h"

namespace {

// A special layer reaches the base layer's state only through its protected accessors.
class SpecialLayer : public DS_2D_Light {
 public:
  using DS_2D_Light::PictureRecord;
  using DS_2D_Light::PictureTexture;
  using DS_2D_Light::Placement;
  using DS_2D_Light::SavedPosition;
  using DS_2D_Light::SetSavedPosition;
};

std::vector<uint8_t> Png(uint32_t width, uint32_t height) {
  gfx::Image image;
  image.width = width;
  image.height = height;
  image.rgba.assign(size_t{width} * height * 4, 0x80);
  return gfx::EncodePng(image);
}

class ImageLayerTest : public ::testing::Test {
 protected:
  // A 200 x 100 picture (library id 5) on a 640 x 480 back buffer, laid out to fit.
  void SetUp() override {
    globals_.emplace(&device_);
    ResourceLibrary library;
    library.Add({5, ResourceLibrary::kDds, {u"picture.png", Png(200, 100)}});
    InstallBuiltInLibrary(std::move(library));
    InstallResourceStore(std::make_unique<DS_DocResManager>(&device_));
    layer_.Prepare();
    layer_.SetPicturePosition(ScreenLayout::kFit);
    layer_.SetSize(640, 480);
    layer_.OnResetDevice();
  }
  void TearDown() override {
    layer_.OnLostDevice();
    globals_.reset();
    InstallBuiltInLibrary(ResourceLibrary{});
  }

  gfx::RecordingDevice device_{640, 480};
  std::optional<SceneGlobals> globals_;
  SpecialLayer layer_;
};

TEST_F(ImageLayerTest, ThePictureTextureAndSize) {
  ASSERT_NE(layer_.PictureTexture(), nullptr);
  EXPECT_EQ(layer_.PictureRecord().texture, layer_.PictureTexture());
  EXPECT_EQ(layer_.PictureRecord().width, 200u);
  EXPECT_EQ(layer_.PictureRecord().height, 100u);
  EXPECT_EQ(layer_.BackgroundSlot(), layer_.PictureTexture());
}

TEST_F(ImageLayerTest, ThePlacementIsTheCurrentViews) {
  // 200 x 100 fitted into 640 x 480: 640 x 320 from row 80.
  const PicturePlacement& placement = layer_.Placement();
  EXPECT_FLOAT_EQ(placement.left, 0.0f);
  EXPECT_FLOAT_EQ(placement.top, 80.0f);
  EXPECT_FLOAT_EQ(placement.width, 640.0f);
  EXPECT_FLOAT_EQ(placement.height, 320.0f);
  EXPECT_FLOAT_EQ(placement.backBufferToRenderX, 1.0f);

  // A second view, 100 x 200: 100 x 50 from row 75; the first view's stays.
  const auto target = device_.CreateTexture(100, 200, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                            gfx::POOL_DEFAULT);
  RenderView other;
  other.SetTarget(target->GetSurfaceLevel(0));
  {
    CurrentViewScope scope(other);
    layer_.SetSize(100, 200);
    EXPECT_FLOAT_EQ(layer_.Placement().left, 0.0f);
    EXPECT_FLOAT_EQ(layer_.Placement().top, 75.0f);
    EXPECT_FLOAT_EQ(layer_.Placement().width, 100.0f);
    EXPECT_FLOAT_EQ(layer_.Placement().height, 50.0f);
  }
  EXPECT_FLOAT_EQ(layer_.Placement().top, 80.0f);
  EXPECT_FLOAT_EQ(layer_.Placement().height, 320.0f);
}

TEST_F(ImageLayerTest, TheSavedPositionComesBackAfterARenderTargetPass) {
  layer_.BeginRenderTarget();
  EXPECT_EQ(layer_.SavedPosition(), ScreenLayout::kFit);
  EXPECT_EQ(ScreenLayout::Get().mode(), ScreenLayout::kStretchIntoTarget);
  // A special layer that changes what the pass returns to gets it back.
  layer_.SetSavedPosition(ScreenLayout::kFill);
  layer_.EndRenderTarget(false);
  EXPECT_EQ(ScreenLayout::Get().mode(), ScreenLayout::kFill);
}

}  // namespace
