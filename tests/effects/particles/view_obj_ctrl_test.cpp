// The area, clock and random points every particle and 3D object shares.

#include <gtest/gtest.h>

#include <cmath>

#include "particles_support.h"

namespace {

using particles_test::ParticleTest;

class ViewObjCtrlTest : public ParticleTest {};

// The pixel area is each fraction times the picture size, 400 x 200 by default: 0.25 x 400 = 100
// and 0.1 x 200 = 20. After 800 x 600 is published, SyncAreaPixels rewrites the integer edges to
// 200, 600, 60 and 300, and leaves the fractions as they were.
TEST_F(ViewObjCtrlTest, AreaFollowsThePublishedPictureSize) {
  DS_FishConstructor object;
  object.areaLeft = 0.25f;
  object.areaRight = 0.75f;
  object.areaTop = 0.1f;
  object.areaBottom = 0.5f;

  const AreaPixels small = object.GetArea();
  EXPECT_FLOAT_EQ(small.left, 100);
  EXPECT_FLOAT_EQ(small.right, 300);
  EXPECT_FLOAT_EQ(small.top, 20);
  EXPECT_FLOAT_EQ(small.bottom, 100);

  PublishPictureSize(800, 600);
  object.SyncAreaPixels();
  EXPECT_EQ(object.areaPixels.left.value(), 200);
  EXPECT_EQ(object.areaPixels.right.value(), 600);
  EXPECT_EQ(object.areaPixels.top.value(), 60);
  EXPECT_EQ(object.areaPixels.bottom.value(), 300);
  EXPECT_FLOAT_EQ(object.areaRight, 0.75f);  // the fractions stay proportional
}

// Editing a pixel edge sets its fraction by dividing by the picture size: 100 / 400 = 0.25 across
// and 150 / 200 = 0.75 down.
TEST_F(ViewObjCtrlTest, EditingAPixelEdgeMovesTheFraction) {
  DS_FishConstructor object;
  SetValue(object.areaPixels.right, 100, nullptr);
  EXPECT_FLOAT_EQ(object.areaRight, 0.25f);  // 100 of 400 pixels
  SetValue(object.areaPixels.bottom, 150, nullptr);
  EXPECT_FLOAT_EQ(object.areaBottom, 0.75f);
}

// With a 0 x 0 size published, the pixel edit leaves the fractions at their defaults of 1 and 0.
TEST_F(ViewObjCtrlTest, WithoutAPublishedSizeTheFractionsAreKept) {
  PublishPictureSize(0, 0);
  DS_FishConstructor object;
  SetValue(object.areaPixels.right, 100, nullptr);
  EXPECT_FLOAT_EQ(object.areaRight, 1.0f);
  EXPECT_FLOAT_EQ(object.areaLeft, 0.0f);
}

// StepTime sets rawDelta from the gap between lastTime and the new time, in either direction.
// frameDelta scales with speed against the nominal 50, so 100 doubles it and 0 freezes it.
// scaledTime advances by frameDelta and lastTime takes the new time. The table pins down the
// capped cases: a 5 s jump and a 0.1 s step backwards.
TEST_F(ViewObjCtrlTest, ClockSteps) {
  struct Case {
    unsigned speed;
    double from, to;
    float frameDelta, rawDelta;
  };
  const Case cases[] = {
      {50, 0.0, 0.05, 0.05f, 0.05f},  // nominal
      {100, 0.0, 0.05, 0.1f, 0.05f},  // double
      {0, 0.0, 0.05, 0.0f, 0.05f},    // frozen
      {50, 10.0, 15.0, 0.2f, 0.1f},   // a long pause counts as 0.2 s of motion
      {50, 10.0, 9.9, 0.1f, 0.1f},    // backwards counts like forwards
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " " << c.from << " -> " << c.to);
    DS_FishConstructor object;
    SetValue(object.speed, c.speed, nullptr);
    object.lastTime = c.from;
    object.scaledTime = 3.0;
    object.StepTime(c.to);
    EXPECT_NEAR(object.frameDelta, c.frameDelta, 1e-6);
    EXPECT_NEAR(object.rawDelta, c.rawDelta, 1e-6);
    EXPECT_NEAR(object.scaledTime, 3.0 + c.frameDelta, 1e-6);
    EXPECT_EQ(object.lastTime, c.to);
  }
}

// X is drawn before y. With a zero-width area at 0.5, x is fixed at 200 while y uses the second
// draw over the 200-pixel height. After the reset, the inset variant narrows each side by its
// margin, leaving 380 x 160. The first draw, 41, therefore lands on x.
TEST_F(ViewObjCtrlTest, RandomPointsDrawXThenY) {
  DS_FishConstructor object;
  object.areaLeft = object.areaRight = 0.5f;  // a vertical line at x 200
  object.areaTop = 0.0f;
  object.areaBottom = 1.0f;
  const base::Vec3 p = object.RandomPointInArea();
  EXPECT_FLOAT_EQ(p.x, 200.0f);
  EXPECT_FLOAT_EQ(p.y, 200.0f * 18467.0f / 32767.0f);  // the second draw of the sequence
  EXPECT_EQ(p.z, 0.0f);

  ResetRandomForTests();
  object.areaLeft = 0.0f;
  object.areaRight = 1.0f;
  const base::Vec3 inset = object.RandomPointInAreaInset(10, 20);
  EXPECT_FLOAT_EQ(inset.x, 10.0f + 380.0f * 41.0f / 32767.0f);
  EXPECT_FLOAT_EQ(inset.y, 20.0f + 160.0f * 18467.0f / 32767.0f);
}

// Right and bottom keep their defaults of 1, so the area spans x 200 to 400 and y 100 to 200. The
// corners run (200, 200), (200, 100), (400, 200), (400, 100).
TEST_F(ViewObjCtrlTest, AreaQuadCornersRunBottomLeftTopLeftBottomRightTopRight) {
  DS_FishConstructor object;
  object.areaLeft = 0.5f;
  object.areaTop = 0.5f;
  const QuadCorners quad = object.GetAreaQuad();
  const float expected[4][2] = {{200, 200}, {200, 100}, {400, 200}, {400, 100}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(quad.corner[i].x, expected[i][0]);
    EXPECT_FLOAT_EQ(quad.corner[i].y, expected[i][1]);
  }
}

// Copying takes the area, type flag and speed but starts the clock at 0. Its pixel left of 100
// comes from 0.25 x 400.
TEST_F(ViewObjCtrlTest, CopiesTakeTheSettingsAndStartTheirClockAtZero) {
  DS_FishConstructor original;
  original.areaLeft = 0.25f;
  original.typeFlag = 1;
  SetValue(original.speed, 80u, nullptr);
  original.StepTime(0.1);
  ASSERT_GT(original.scaledTime, 0.0);

  DS_FishConstructor copy(original);
  EXPECT_FLOAT_EQ(copy.areaLeft, 0.25f);
  EXPECT_EQ(copy.typeFlag, 1);
  EXPECT_EQ(copy.speed.value(), 80u);
  EXPECT_EQ(copy.scaledTime, 0.0);
  EXPECT_EQ(copy.lastTime, 0.0);
  EXPECT_EQ(copy.areaPixels.left.value(), 100);
  // The copy's pixel edges are bound to the copy, not to the original.
  SetValue(copy.areaPixels.left, 200, nullptr);
  EXPECT_FLOAT_EQ(copy.areaLeft, 0.5f);
  EXPECT_FLOAT_EQ(original.areaLeft, 0.25f);
}

}  // namespace
