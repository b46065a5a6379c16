#include "render/damage.h"

#include <gtest/gtest.h>

#include "render/screen_layout.h"
#include "render_fixture.h"

namespace {

TEST(Damage, ClipsToTheView) {
  EXPECT_EQ(Damage::Everything().In(40, 30), (PixelRect{0, 0, 40, 30}));
  EXPECT_EQ(Damage::Within({-5, 10, 50, 20}).In(40, 30), (PixelRect{0, 10, 40, 20}));
  EXPECT_TRUE(Damage::Within({50, 10, 60, 20}).In(40, 30).Empty());
  EXPECT_TRUE(Damage::Nothing().In(40, 30).Empty());
}

using PictureRectTest = RecordingRenderTest;

TEST_F(PictureRectTest, PicturePixelsLandWhereTheLayoutPlacesThem) {
  struct Case {
    int32_t mode;
    float left, top, right, bottom;  // picture pixels of a 2560 x 1600 picture
    PixelRect expected;              // on a 1920 x 1080 back buffer
  };
  const Case cases[] = {
      {ScreenLayout::kFit, 0, 0, 2560, 1600, {96, 0, 1824, 1080}},  // bars left and right
      {ScreenLayout::kFit, 0, 0, 1280, 800, {96, 0, 960, 540}},     // a quarter of it
      {ScreenLayout::kFit, 10, 10, 11.5f, 11, {102, 6, 104, 8}},    // widened to whole pixels
      {ScreenLayout::kStretch, 0, 0, 2560, 1600, {0, 0, 1920, 1080}},
      {ScreenLayout::kFit, -500, 0, 2600, 1600, {0, 0, 1851, 1080}},  // clipped
      {ScreenLayout::kFit, 3000, 0, 4000, 1600, {}},                  // outside: nothing
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ScreenLayout::Get().Configure(1920, 1080, 2560, 1600, c.mode, false));
    EXPECT_EQ(ScreenLayout::Get().PictureRectToView(base::Matrix::Identity(), c.left, c.top,
                                                    c.right, c.bottom),
              c.expected)
        << c.mode << " " << c.left << " " << c.right;
  }
}

TEST_F(PictureRectTest, TheCameraZoomMovesTheRectangle) {
  ASSERT_TRUE(ScreenLayout::Get().Configure(1920, 1080, 1920, 1080, ScreenLayout::kFit, false));
  ScreenLayout::Get().SetCameraZoom(2, 0, 0);  // twice as large about the centre
  EXPECT_EQ(ScreenLayout::Get().PictureRectToView(base::Matrix::Identity(), 480, 270, 1440, 810),
            (PixelRect{0, 0, 1920, 1080}));
}

TEST_F(PictureRectTest, ViewPixelsGoBackToThePictureTheyShow) {
  // The fit layout above: 2560 x 1600 at 0.675 per picture pixel, 96 pixels of bar.
  ASSERT_TRUE(ScreenLayout::Get().Configure(1920, 1080, 2560, 1600, ScreenLayout::kFit, false));
  const auto picture =
      ScreenLayout::Get().ViewRectToPicture(base::Matrix::Identity(), {96, 0, 960, 540});
  ASSERT_TRUE(picture.has_value());
  EXPECT_NEAR((*picture)[0], 0, 0.01);
  EXPECT_NEAR((*picture)[1], 0, 0.01);
  EXPECT_NEAR((*picture)[2], 1280, 0.01);
  EXPECT_NEAR((*picture)[3], 800, 0.01);
  // There and back: the rectangle itself.
  const PixelRect view{300, 200, 700, 650};
  const auto there = ScreenLayout::Get().ViewRectToPicture(base::Matrix::Identity(), view);
  ASSERT_TRUE(there.has_value());
  EXPECT_EQ(ScreenLayout::Get().PictureRectToView(base::Matrix::Identity(), (*there)[0],
                                                  (*there)[1], (*there)[2], (*there)[3]),
            view);
  // A placement that cannot be inverted answers nothing.
  EXPECT_FALSE(
      ScreenLayout::Get().ViewRectToPicture(base::MatrixScaling(0, 0, 0), view).has_value());
}

}  // namespace
