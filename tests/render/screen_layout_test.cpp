/*
 * Checks ScreenLayout on a 1920 x 1080 recording back buffer. Configure turns the back-buffer
 * size, the picture size and a mode into letterbox bars, a picture matrix, a zoom for the non-fit
 * modes and the device's transforms. SetWorld combines these with the camera zoom. Zero sizes are
 * refused without touching the previous layout.
 */
#include "render/screen_layout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render_fixture.h"

namespace {

using base::Matrix;

class ScreenLayoutTest : public RecordingRenderTest {
 protected:
  ScreenLayout& layout() { return ScreenLayout::Get(); }
  // x0, y0, x1, y1 of a bar from its top-left and bottom-right vertices.
  std::array<float, 4> Bar(int index) {
    RhwColorVertex v[4];
    std::memcpy(v, layout().bars()[index].vertexBuffer->Data(), sizeof v);
    return {v[1].x, v[1].y, v[2].x, v[2].y};
  }
  void Configure(uint32_t pw, uint32_t ph, int32_t mode) {
    layout().CreateBars();
    ASSERT_TRUE(layout().Configure(1920, 1080, pw, ph, mode, false));
  }
};

void ExpectNear(const Matrix& actual, const Matrix& expected) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual(r, c), expected(r, c), 1e-4f) << r << c;
  }
}

TEST_F(ScreenLayoutTest, FitModeOfATallerPicture) {
  // The 1600 rows fit into 1080 at 1080 / 1600 = 0.675, so the 2560 columns become 1728 and leave
  // 96 on each side.
  Configure(2560, 1600, ScreenLayout::kFit);
  EXPECT_EQ(Bar(0), (std::array<float, 4>{0, 0, 97, 1080}));       // left, trunc(96) + 1
  EXPECT_EQ(Bar(1), (std::array<float, 4>{1824, 0, 1921, 1080}));  // moved by 96 + 1728
  EXPECT_EQ(Bar(2), (std::array<float, 4>{0, 0, 1728, 0}));        // top: zero high
  ExpectNear(layout().pictureMatrix(),
             base::MatrixScaling(0.675f, 0.675f, 1) * base::MatrixTranslation(96, 0, 0));
  ExpectNear(layout().zoomScale(), Matrix::Identity());
  // pictureToScreen is the inverse scale, 1600 / 1080, about 1.48; targetToFitX is 1920 / 1728,
  // about 1.11.
  EXPECT_FLOAT_EQ(layout().pictureToScreen(), 1600.0f / 1080.0f);
  EXPECT_FLOAT_EQ(layout().targetToFitX(), 1920.0f / 1728.0f);
}

TEST_F(ScreenLayoutTest, StretchAndFillZoom) {
  struct Case {
    int32_t mode;
    float zx, zy;
  };
  // This is the factor that widens the fitted 1728 to the full 1920. Stretch and
  // stretch-into-target apply it to x alone, and fill applies it to both axes, so the height
  // overflows 1080.
  const float wide = 1920.0f / 1728.0f;
  for (const Case& c :
       {Case{ScreenLayout::kStretch, wide, 1}, Case{ScreenLayout::kFill, wide, wide},
        Case{ScreenLayout::kStretchIntoTarget, wide, 1}}) {
    SCOPED_TRACE(c.mode);
    Configure(2560, 1600, c.mode);
    EXPECT_FLOAT_EQ(layout().zoomScale()(0, 0), c.zx);
    EXPECT_FLOAT_EQ(layout().zoomScale()(1, 1), c.zy);
    EXPECT_FLOAT_EQ(layout().inverseZoomX(), 1 / c.zx);
    // The zoom keeps the picture's centre in place.
    const base::Vec4 centre =
        base::Vec4Transform({1280, 800, 0, 1}, layout().zoomTranslation() * layout().zoomScale());
    // The zoom works in picture pixels, so the point checked is the centre of the 2560 x 1600
    // picture.
    EXPECT_NEAR(centre.x, 1280, 1e-2f);
    EXPECT_NEAR(centre.y, 800, 1e-2f);
  }
}

TEST_F(ScreenLayoutTest, BarsAreDrawnInFitModeOnly) {
  for (int32_t mode : {0, 1, 2, 3}) {
    Configure(2560, 1600, mode);
    device_.ClearCalls();
    layout().DrawBars();
    // Of modes 0 to 3, only fit draws, and it draws its four bars.
    EXPECT_EQ(device_.Draws().size(), mode == ScreenLayout::kFit ? 4u : 0u) << mode;
  }
  // In fit mode the bars take colour and alpha from their vertices, then restore.
  Configure(2560, 1600, ScreenLayout::kFit);
  device_.ClearCalls();
  layout().DrawBars();
  const auto draws = device_.Draws();
  // The draw's recorded state took colour from the vertices' diffuse, and the device's state
  // afterwards is back to the texture.
  EXPECT_EQ(draws[0]->state->Stage(0, gfx::TSS_COLORARG1), gfx::TA_DIFFUSE);
  EXPECT_EQ(device_.State().Stage(0, gfx::TSS_COLORARG1), gfx::TA_TEXTURE);
  EXPECT_EQ(draws[0]->state->fvf, RhwColorVertex::kFvf);
}

TEST_F(ScreenLayoutTest, ScreenAspectPictureHasEmptyBarsAndNoZoom) {
  for (int32_t mode : {0, 1, 2}) {
    // 3840 x 2160 has the back buffer's aspect, so the bars have no width or height and no zoom
    // applies; two picture pixels fall on each screen pixel.
    Configure(3840, 2160, mode);
    EXPECT_EQ(Bar(0)[2], 0);
    EXPECT_EQ(Bar(2)[3], 0);
    EXPECT_FLOAT_EQ(layout().zoomScale()(0, 0), 1);
    EXPECT_FLOAT_EQ(layout().zoomScale()(1, 1), 1);
    EXPECT_FLOAT_EQ(layout().pictureToScreen(), 3840.0f / 1920.0f);
  }
}

TEST_F(ScreenLayoutTest, CameraZoomIsLeftOutInMode3) {
  Configure(1920, 1080, ScreenLayout::kStretchIntoTarget);
  layout().SetCameraZoom(1.5f, 0, 0);
  layout().SetWorld(Matrix::Identity());
  // In stretch-into-target the world is the zoom times the picture matrix, and the camera zoom of
  // 1.5 is left out; in fit mode the camera matrix takes the zoom's place.
  ExpectNear(device_.GetTransform(gfx::TS_WORLD),
             layout().zoomTranslation() * layout().zoomScale() * layout().pictureMatrix());
  Configure(1920, 1080, ScreenLayout::kFit);
  layout().SetWorld(Matrix::Identity());
  ExpectNear(device_.GetTransform(gfx::TS_WORLD),
             layout().cameraMatrix() * layout().pictureMatrix());
}

TEST_F(ScreenLayoutTest, CameraZoomOneIsIdentityAndZoomsAboutTheCentre) {
  Configure(1920, 1080, ScreenLayout::kFit);
  layout().SetCameraZoom(1, 0, 0);
  // A zoom of 1 gives the identity, and a zoom of 2 keeps the back buffer's centre, 960 x 540,
  // fixed.
  ExpectNear(layout().cameraMatrix(), Matrix::Identity());
  layout().SetCameraZoom(2, 0, 0);
  const base::Vec4 centre = base::Vec4Transform({960, 540, 0, 1}, layout().cameraMatrix());
  EXPECT_NEAR(centre.x, 960, 1e-3f);
  EXPECT_NEAR(centre.y, 540, 1e-3f);
  EXPECT_NEAR(layout().ZoomOffsetX(), -480, 1e-3f);
}

TEST_F(ScreenLayoutTest, ProjectionMapsScreenPixelsWithYDownwards) {
  Configure(1920, 1080, ScreenLayout::kFit);
  // View times projection sends the top-left pixel to (-1, 1) and the bottom-right to (1, -1), so
  // y grows downward on screen but upward in clip space.
  const Matrix viewProjection = layout().viewMatrix() * layout().projectionMatrix();
  const base::Vec4 topLeft = base::Vec4Transform({0, 0, 0, 1}, viewProjection);
  const base::Vec4 bottomRight = base::Vec4Transform({1920, 1080, 0, 1}, viewProjection);
  EXPECT_NEAR(topLeft.x, -1, 1e-5f);
  EXPECT_NEAR(topLeft.y, 1, 1e-5f);
  EXPECT_NEAR(bottomRight.x, 1, 1e-5f);
  EXPECT_NEAR(bottomRight.y, -1, 1e-5f);
  // Configure also installs the projection on the device.
  EXPECT_EQ(device_.GetTransform(gfx::TS_PROJECTION), layout().projectionMatrix());
}

TEST_F(ScreenLayoutTest, ZeroSizeKeepsThePreviousLayout) {
  Configure(2560, 1600, ScreenLayout::kFit);
  const Matrix before = layout().pictureMatrix();
  // A zero picture width or a zero back-buffer width is refused; the fill mode asked for is not
  // taken up and the fit matrix stays.
  EXPECT_FALSE(layout().Configure(1920, 1080, 0, 1600, ScreenLayout::kFill, false));
  EXPECT_FALSE(layout().Configure(0, 1080, 2560, 1600, ScreenLayout::kFill, false));
  EXPECT_EQ(layout().pictureMatrix(), before);
  EXPECT_EQ(layout().mode(), ScreenLayout::kFit);
}

}  // namespace
