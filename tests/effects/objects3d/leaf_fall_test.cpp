// Drift and leaf fall: the set-up draws, the drift with its wrap-around, sway and tumbling.

#include <gtest/gtest.h>

#include <cmath>

#include "objects3d_support.h"

namespace {

using objects3d_test::Objects3dTest;
using objects3d_test::Transform;

// Tests DS_LeafFallAnim, the per-leaf animation driven by a shared DriftSettings. It covers the
// random draws made at set-up, the direction vectors derived from the drift angle, re-entry after
// a leaf leaves the picture, drift speed, the step-length rule for pauses and backward jumps, sway
// decisions, the order in which the world matrix is composed, and degenerate sizes. Leaf() creates
// the animation on frame_ from settings_, so settings that affect set-up are stored first. StepTo
// sets the stream time and updates the frame. kDraws lists the random values the tests expect, in
// the order they are drawn.
constexpr int kDraws[] = {41,    18467, 6334,  26500, 19169, 15724, 11478, 29358, 26962,
                          24464, 5705,  28145, 23281, 16827, 9961,  491,   2995};

// Maps a draw onto [lo, hi] by its fraction of 32767; for example, 16384 in (0, 400) gives about
// 200.
float InRange(float lo, float hi, int draw) {
  return lo + (hi - lo) * (static_cast<float>(draw) / 32767.0f);
}

class LeafFallTest : public Objects3dTest {
 protected:
  // A leaf node whose model has a bounding radius of 10.
  DS_LeafFallAnim& Leaf() {
    // The radius is set before the animation is created; TheMatrixScalesTumblesSwingsAndPlaces
    // shows the leaf's scale is objectSize over twice this radius.
    frame_.boundsValue = 10.0f;
    frame_.animation = std::make_unique<DS_LeafFallAnim>(settings_);
    return static_cast<DS_LeafFallAnim&>(*frame_.animation);
  }
  DS_LeafFallAnim& Current() { return static_cast<DS_LeafFallAnim&>(*frame_.animation); }
  void StepTo(double seconds) {
    SetStreamTime(seconds);
    frame_.Update(nullptr);
  }
  // Row 3 of placement holds the leaf's drift position on the picture.
  float X() const { return Leaf(frame_).placement(3, 0); }
  float Y() const { return Leaf(frame_).placement(3, 1); }
  static const DS_LeafFallAnim& Leaf(const DS_Frame& frame) {
    return static_cast<const DS_LeafFallAnim&>(*frame.animation);
  }

  DriftSettings settings_;
  DS_Frame frame_;
};

TEST_F(LeafFallTest, SetUpDrawsPositionSwaySpeedThenTumblesAndSwings) {
  const DS_LeafFallAnim& leaf = Leaf();
  // The first four draws go to x, y, sway and speed, in that order.
  EXPECT_FLOAT_EQ(X(), InRange(0, 400, kDraws[0]));
  EXPECT_FLOAT_EQ(Y(), InRange(0, 200, kDraws[1]));
  EXPECT_FLOAT_EQ(leaf.sway, InRange(-1, 1, kDraws[2]));
  EXPECT_FLOAT_EQ(leaf.speedFactor, InRange(0.07f, 0.13f, kDraws[3]));
  // Tumbles: a sign draw (odd: negative), then the size from 7 to 10.
  EXPECT_FLOAT_EQ(leaf.tumbleX.rate, -InRange(7, 10, kDraws[5]));
  EXPECT_FLOAT_EQ(leaf.tumbleY.rate, InRange(7, 10, kDraws[7]));
  EXPECT_FLOAT_EQ(leaf.tumbleZ.rate, InRange(7, 10, kDraws[9]));
  // Swings: on or off (odd: on), a sign draw, the size from 3 to 7.
  EXPECT_FLOAT_EQ(leaf.swingY.rate, -InRange(3, 7, kDraws[12]));
  EXPECT_FLOAT_EQ(leaf.swingX.rate, -InRange(3, 7, kDraws[15]));
  // Each angle starts one rate step in.
  EXPECT_EQ(leaf.tumbleX.angle, leaf.tumbleX.rate);
  EXPECT_EQ(leaf.swingX.angle, leaf.swingX.rate);
  // Set-up uses exactly 16 draws, so the next call returns kDraws[16].
  EXPECT_EQ(ds_rand(), kDraws[16]);
}

TEST_F(LeafFallTest, DriftAngleGivesTheDirectionInPictureCoordinates) {
  struct Case {
    int32_t angle;
    float x, y;
  };
  // The angle is in degrees counter-clockwise with picture y pointing down, so the direction is
  // (cos a, -sin a): 90 points up, to y = -1.
  for (const Case c : {Case{0, 1, 0}, Case{90, 0, -1}, Case{180, -1, 0}, Case{270, 0, 1}}) {
    settings_.SetDriftAngle(c.angle);
    EXPECT_NEAR(settings_.driftDirection.x, c.x, 1e-6) << c.angle;
    EXPECT_NEAR(settings_.driftDirection.y, c.y, 1e-6) << c.angle;
    // The side is a quarter turn further: (-sin a, -cos a).
    EXPECT_NEAR(settings_.driftSide.x, c.y, 1e-6) << c.angle;
    EXPECT_NEAR(settings_.driftSide.y, -c.x, 1e-6) << c.angle;
  }
}

TEST_F(LeafFallTest, Angle270FallsStraightDownAndReentersAtTheTop) {
  settings_.SetDriftAngle(270);
  StoreWithoutNotify(settings_.objectSize, 20u);
  Leaf();
  const float x = X();
  float y = Y();
  StepTo(0.05);
  EXPECT_NEAR(X(), x, 1e-4);
  EXPECT_GT(Y(), y);
  // With a picture height of 200 and objectSize 20, the margin is 10, so a y of 210.5 is past the
  // bottom margin.
  Current().placement(3, 1) = 210.5f;  // past H + 10
  StepTo(0.1);
  // The leaf re-enters one margin above the top, at -10, and its x is drawn afresh from the next
  // value, kDraws[16].
  EXPECT_FLOAT_EQ(Y(), -10.0f);
  EXPECT_FLOAT_EQ(X(), InRange(0, 400, kDraws[16]));
  y = Y();
  StepTo(0.15);
  EXPECT_GT(Y(), y);
}

TEST_F(LeafFallTest, DefaultSpeedDriftsBetween175And325PixelsPerSecond) {
  StoreWithoutNotify(settings_.objectSize, 20u);
  for (int i = 0; i < 12; ++i) {
    // A fresh frame each round gives a new leaf with new draws.
    frame_ = DS_Frame();
    Leaf();
    const float speedFactor = Leaf(frame_).speedFactor;
    // x starts at 0, so after one second x is the distance travelled; angle 0 drifts along +x
    // only, so y stays put.
    Current().placement(3, 0) = 0.0f;
    const float y = Y();
    SetStreamTime(0.0);
    for (int step = 1; step <= 10; ++step)
      StepTo(step * 0.1);  // one second
    const float speed = X();
    // The default speed moves 2500 × speedFactor pixels per second; with speedFactor drawn from
    // 0.07 to 0.13, that is 175 to 325.
    EXPECT_NEAR(speed, 2500.0f * speedFactor, 1e-2);
    EXPECT_GE(speed, 175.0f);
    EXPECT_LE(speed, 325.0f);
    EXPECT_FLOAT_EQ(Y(), y);
  }
}

TEST_F(LeafFallTest, NoDriftSpeedKeepsThePlaceWhileTheLeafTumbles) {
  StoreWithoutNotify(settings_.driftSpeed, 0u);
  StoreWithoutNotify(settings_.objectSize, 20u);
  DS_LeafFallAnim& leaf = Leaf();
  const float x = X(), y = Y(), tumble = leaf.tumbleX.angle;
  StepTo(0.1);
  StepTo(0.2);
  EXPECT_EQ(X(), x);
  EXPECT_EQ(Y(), y);
  // rate × 0.1 s × tumble speed 100 × 0.4 per step.
  EXPECT_NEAR(leaf.tumbleX.angle, tumble + 2 * leaf.tumbleX.rate * 4.0f, 1e-3);
}

TEST_F(LeafFallTest, APauseCountsAsOneFifthOfASecond) {
  StoreWithoutNotify(settings_.objectSize, 20u);
  DS_LeafFallAnim& leaf = Leaf();
  StepTo(1.0);
  StepTo(3.0);
  // A 2-second jump is not used as it stands: the step counts as 0.2 s.
  EXPECT_FLOAT_EQ(leaf.stepDelta, 0.2f);
  StepTo(2.5);  // backwards: the size of the step counts
  EXPECT_FLOAT_EQ(leaf.stepDelta, 0.2f);
}

TEST_F(LeafFallTest, SwayChangesNeverWithRateZeroAndNowAndThenOtherwise) {
  StoreWithoutNotify(settings_.swayAmount, 50u);
  DS_LeafFallAnim& leaf = Leaf();
  const float sway = leaf.sway;
  for (int step = 1; step <= 100; ++step)
    StepTo(step * 0.1);
  // With the default change rate of 0, no decision is ever taken, so lastSwayTime stays at 0.
  EXPECT_EQ(leaf.sway, sway);
  EXPECT_EQ(leaf.lastSwayTime, 0.0);

  // Rate 10: a decision once (T - last) × 50 × 0.1 > 10, that is every 2 s.
  StoreWithoutNotify(settings_.swayChangeRate, 10u);
  ResetRandomForTests();
  StepTo(10.05);
  // At 10.05 the gap since 0 passes 2 s, so a decision is taken and its time stored; at 11.0 only
  // 0.95 s has passed.
  EXPECT_EQ(leaf.lastSwayTime, 10.05);
  StepTo(11.0);
  EXPECT_EQ(leaf.lastSwayTime, 10.05);
}

TEST_F(LeafFallTest, TheMatrixScalesTumblesSwingsAndPlaces) {
  StoreWithoutNotify(settings_.objectSize, 30u);
  DS_LeafFallAnim& leaf = Leaf();
  frame_.localMatrix = base::MatrixTranslation(-1, -2, -3);
  StepTo(0.0);  // no time passes: the angles stay
  const auto rad = [](float degrees) { return degrees * 3.1415927f / 180.0f; };
  // The scale of 1.5 is objectSize 30 over the diameter 2 × 10. Tumbles go in X, Z, Y order about
  // the model, a 50-unit offset follows, then the swings in Y, X order, and placement comes last.
  const base::Matrix expected = frame_.localMatrix * base::MatrixScaling(1.5f, 1.5f, 1.5f) *
                                base::MatrixRotationX(rad(leaf.tumbleX.angle)) *
                                base::MatrixRotationZ(rad(leaf.tumbleZ.angle)) *
                                base::MatrixRotationY(rad(leaf.tumbleY.angle)) *
                                base::MatrixTranslation(0, 0, 50) *
                                base::MatrixRotationY(rad(leaf.swingY.angle)) *
                                base::MatrixRotationX(rad(leaf.swingX.angle)) * leaf.placement;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(frame_.worldMatrix(r, c), expected(r, c), 1e-3) << r << "," << c;
  }
}

TEST_F(LeafFallTest, NoRadiusOrNoSizeShowsNothing) {
  struct Case {
    float radius;
    unsigned size;
  };
  // Zero, negative and NaN radii, and a size of 0, must all collapse the model to a single finite
  // point.
  for (const Case c : {Case{0.0f, 30}, Case{-1.0f, 30}, Case{NAN, 30}, Case{10.0f, 0}}) {
    StoreWithoutNotify(settings_.objectSize, c.size);
    Leaf();
    frame_.boundsValue = c.radius;
    StepTo(0.5);
    const base::Vec3 a = Transform(frame_.worldMatrix, {0, 0, 0});
    const base::Vec3 b = Transform(frame_.worldMatrix, {5, 5, 5});
    EXPECT_EQ(a.x, b.x) << c.radius << " " << c.size;
    EXPECT_EQ(a.y, b.y) << c.radius << " " << c.size;
    EXPECT_TRUE(std::isfinite(a.x));
  }
}

}  // namespace
