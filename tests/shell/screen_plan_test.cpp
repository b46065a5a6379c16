// Which view each output shows: per screen (outputs of one size share a view) or one view
// spanning them all.
#include <gtest/gtest.h>

#include <vector>

#include "shell/screen_plan.h"

namespace {

desktop::OutputGeometry Output(int32_t x, int32_t y, uint32_t width, uint32_t height,
                               double scale = 1) {
  desktop::OutputGeometry geometry;
  geometry.x = x;
  geometry.y = y;
  geometry.width = width;
  geometry.height = height;
  geometry.scale = scale;
  geometry.pixelWidth = static_cast<uint32_t>(width * scale);
  geometry.pixelHeight = static_cast<uint32_t>(height * scale);
  return geometry;
}

TEST(ScreenPlan, NoOutputsPlanNothing) {
  EXPECT_EQ(PlanScreens({}, false), ScreenPlan{});
  EXPECT_EQ(PlanScreens({}, true), ScreenPlan{});
}

TEST(ScreenPlan, PerScreenRendersOnceForEachDistinctSize) {
  const std::vector<desktop::OutputGeometry> outputs = {
      Output(0, 0, 1920, 1080), Output(1920, 0, 1280, 1024), Output(3200, 0, 1920, 1080),
      Output(0, 1080, 1024, 640, 2)};  // 2048 x 1280 device pixels
  ScreenPlan expected;
  expected.views = {{1920, 1080}, {1280, 1024}, {2048, 1280}};
  expected.screens = {{0, {0, 0, 1920, 1080}},
                      {1, {0, 0, 1280, 1024}},
                      {0, {0, 0, 1920, 1080}},
                      {2, {0, 0, 2048, 1280}}};
  EXPECT_EQ(PlanScreens(outputs, false), expected);
}

// Each view carries the desktop icons of one work area: outputs of one size share a view
// only when the panels leave them the same area. Spanning is one view whatever the areas.
TEST(ScreenPlan, PerScreenSharesAViewOnlyForOneWorkArea) {
  const std::vector<desktop::OutputGeometry> outputs = {
      Output(0, 0, 1920, 1080), Output(1920, 0, 1920, 1080), Output(3840, 0, 1920, 1080)};
  const std::vector<PixelRect> panelOnFirst = {{0, 32, 1920, 1080}, {}, {}};
  ScreenPlan expected;
  expected.views = {{1920, 1080}, {1920, 1080}};
  expected.screens = {{0, {0, 0, 1920, 1080}}, {1, {0, 0, 1920, 1080}}, {1, {0, 0, 1920, 1080}}};
  EXPECT_EQ(PlanScreens(outputs, false, panelOnFirst), expected);

  const std::vector<PixelRect> same(3, PixelRect{0, 0, 1920, 1048});
  EXPECT_EQ(PlanScreens(outputs, false, same).views.size(), 1u);
  EXPECT_EQ(PlanScreens(outputs, true, panelOnFirst), PlanScreens(outputs, true));
}

TEST(ScreenPlan, SpanningIsOneViewOverTheBoundingBoxWithEachOutputsPart) {
  // Side by side, the second lower and smaller; the desktop starts left of zero.
  const std::vector<desktop::OutputGeometry> outputs = {Output(-1920, 0, 1920, 1080),
                                                        Output(0, 200, 1280, 1024)};
  ScreenPlan expected;
  expected.views = {{3200, 1224}};
  expected.screens = {{0, {0, 0, 1920, 1080}}, {0, {1920, 200, 3200, 1224}}};
  EXPECT_EQ(PlanScreens(outputs, true), expected);
}

TEST(ScreenPlan, OneOutputSpansNothing) {
  const std::vector<desktop::OutputGeometry> outputs = {Output(100, 50, 800, 600)};
  ScreenPlan expected;
  expected.views = {{800, 600}};
  expected.screens = {{0, {0, 0, 800, 600}}};
  EXPECT_EQ(PlanScreens(outputs, true), expected);
  EXPECT_EQ(PlanScreens(outputs, false), expected);
}

TEST(ScreenPlan, AnOutputOfNoPixelsCountsAsOne) {
  const std::vector<desktop::OutputGeometry> outputs = {Output(0, 0, 0, 0)};
  EXPECT_EQ(PlanScreens(outputs, false).views, (std::vector<ScreenPlan::Size>{{1, 1}}));
}

}  // namespace
