// Butterflies: approach values, the wing beat, the edges, decisions and the stored record.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "document/factory.h"
#include "objects3d_support.h"

namespace {

using objects3d_test::Objects3dTest;

// The classic 15-bit sequence from a fresh generator.
constexpr int kDraws[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};

// Maps a 15-bit draw from 0 to 32767 linearly onto lo to hi. For example, draw 19169 in -190 to 0
// gives about -78.8.
float InRange(float lo, float hi, int draw) {
  return lo + (hi - lo) * (static_cast<float>(draw) / 32767.0f);
}

TEST(ApproachValueTest, MovesLinearlyAndStopsAtTheTarget) {
  struct Case {
    ApproachValue value;
    float dt;
    float expected;
  };
  // Each value is {current, target, rate}. Step adds rate x dt and stops at the target: 0 + 4 x 3
  // = 12 would pass 10, so the value stays at 10.
  Case cases[] = {
      {{0, 10, 4}, 1.0f, 4.0f},    // on its way
      {{0, 10, 4}, 3.0f, 10.0f},   // would pass the target: stops there
      {{10, 0, -4}, 3.0f, 0.0f},   // downwards too
      {{5, 5, 4}, 1.0f, 5.0f},     // at the target: nothing
      {{0, 10, -4}, 1.0f, 10.0f},  // a rate pointing away counts as past the target
  };
  for (Case& c : cases) {
    c.value.Step(c.dt);
    EXPECT_FLOAT_EQ(c.value.current, c.expected);
  }
}

TEST(ApproachValueTest, NewTargetsPointTheRateAtThemAndZeroKeepsTheSpeed) {
  ApproachValue value{50, 50, 250};
  // A speed of 0 keeps the rate's size and only points it towards the target. From 50, target -190
  // gives -250 and target 100 gives +250. A speed of 350 towards 0 gives -350.
  value.SetTarget(-190, 0);
  EXPECT_FLOAT_EQ(value.rate, -250);
  value.SetTarget(100, 0);
  EXPECT_FLOAT_EQ(value.rate, 250);
  value.SetTarget(0, 350);
  EXPECT_FLOAT_EQ(value.rate, -350);
  EXPECT_FLOAT_EQ(value.target, 0);
}

class ButterflyTest : public Objects3dTest {
 protected:
  void SetUp() override {
    Objects3dTest::SetUp();
    // Each test starts from a fresh array of one butterfly, created after the base fixture's
    // set-up.
    object_ = Butterflies(1)->CreateObject();
  }
  DS_3DObjArray& Array() { return static_cast<DS_3DObjArray&>(*object_); }
  DS_ButterflyConstructor& Clone() {
    return static_cast<DS_ButterflyConstructor&>(Array().properties());
  }
  InstanceNode& Root() { return *Array().roots()[0]; }
  AC_Butterfly& Butterfly() { return static_cast<AC_Butterfly&>(*Root().animation); }
  // One frame of `dt` scaled seconds, without the clock.
  void Step(float dt) {
    // The frame time is written on the shared constructor and the root node is updated directly,
    // so each step covers exactly dt with no clock.
    Clone().frameDelta = dt;
    Root().Update(nullptr);
  }

  std::unique_ptr<DS_ABObj> object_;
};

TEST_F(ButterflyTest, StartsFromThreeDrawsInsideItsArea) {
  AC_Butterfly& b = Butterfly();
  // The first three draws set x over 400, y over 200 and the heading over 360. The fourth draw is
  // still the next one, so exactly three draws were taken.
  EXPECT_FLOAT_EQ(b.position.x, 400 * (kDraws[0] / 32767.0f));
  EXPECT_FLOAT_EQ(b.position.y, 200 * (kDraws[1] / 32767.0f));
  EXPECT_FLOAT_EQ(b.heading.current, static_cast<float>(kDraws[2] / 32767.0 * 360.0));
  EXPECT_EQ(b.heading.target, b.heading.current);
  EXPECT_EQ(ds_rand(), kDraws[3]);
}

TEST_F(ButterflyTest, WingsRiseAt700AndFallAt1120DegreesPerSecondBetween55AndMinus55) {
  AC_Butterfly& b = Butterfly();
  // 0.01 scaled s per frame: +7 degrees a frame up to the first angle past 55, then
  // -11.2 a frame down to the first past -55, then up again.
  float expected = 0.0f;
  float rate = 7.0f;
  float highest = 0.0f, lowest = 0.0f;
  for (int frame = 0; frame < 80; ++frame) {
    Step(0.01f);
    expected += rate;
    if (expected > 55.0f)
      rate = -11.2f;
    if (expected < -55.0f)
      rate = 7.0f;
    ASSERT_NEAR(b.flapAngle, expected, 1e-3) << frame;
    highest = std::max(highest, b.flapAngle);
    lowest = std::min(lowest, b.flapAngle);
  }
  EXPECT_NEAR(highest, 56.0f, 1e-3);
  EXPECT_LT(lowest, -55.0f);
  EXPECT_GT(lowest, -55.0f - 11.2f);
}

TEST_F(ButterflyTest, WingsFollowTheBeatAndTheRightOneIsMirrored) {
  AC_Butterfly& b = Butterfly();
  // A zero step leaves the angle at 23, so the wing matrices show the beat for a known angle.
  b.flapAngle = 23.0f;
  Step(0.0f);
  const base::Matrix beat = base::MatrixRotationZ(DegreesToRadians(23.0f));
  EXPECT_EQ(b.leftWing->wingMatrix, beat);
  EXPECT_EQ(b.rightWing->wingMatrix, beat * base::MatrixScaling(-1, 1, 1));
  // The two wing nodes get different winding values; the right wing is the one mirrored in x.
  EXPECT_EQ(Root().children[0]->winding, 1);
  EXPECT_EQ(Root().children[1]->winding, 0);
  // A wing node: its own scale, the beat, then the body's placement.
  EXPECT_EQ(Root().children[1]->worldMatrix,
            Root().children[1]->localMatrix * b.rightWing->wingMatrix * Root().worldMatrix);
}

TEST_F(ButterflyTest, TheBodyIsPlacedBySizeBobBankTiltLiftHeadingAndPosition) {
  AC_Butterfly& b = Butterfly();
  // Each value is at its target, so a zero step changes none of them and the matrix can be written
  // out by hand.
  b.heading = {30.0f, 30.0f, 350.0f};
  b.bank = {12.0f, 25.0f, 50.0f};
  b.forwardSpeed = {40.0f, 40.0f, 350.0f};
  b.flapAngle = 9.0f;
  b.position = {200.0f, 100.0f, 0.0f};
  SetValue(Clone().modelSize, 80u, nullptr);
  Step(0.0f);
  // Size 80 gives 0.8, and the bob is 9 x -3 / 45 = -0.6. The tilt is 15 x (1 - 0.4) = 9 degrees
  // about x; the position is applied last.
  const base::Matrix expected = base::MatrixScaling(0.8f, 0.8f, 0.8f) *
                                base::MatrixTranslation(0, 9.0f * -3 / 45, 0) *
                                base::MatrixRotationZ(DegreesToRadians(12.0f)) *
                                base::MatrixRotationX(DegreesToRadians(10.0f)) *
                                base::MatrixRotationX(DegreesToRadians(15.0f * (1 - 0.4f))) *
                                base::MatrixRotationY(DegreesToRadians(30.0f)) *
                                Root().localMatrix * base::MatrixTranslation(200, 100, 0);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(Root().worldMatrix(r, c), expected(r, c), 1e-5) << r << "," << c;
  }
}

TEST_F(ButterflyTest, EdgesSendTheButterflyBack) {
  struct Case {
    base::Vec3 position;
    int requestedMode;
    float verticalTarget, headingTarget, forwardTarget;
  };
  const float start = Butterfly().heading.current;
  const Case cases[] = {
      {{200, -1, 0}, 1, 100, start, 50},    // above the top: glide down at 100
      {{200, 201, 0}, 0, -190, start, 50},  // below the bottom: climb at 190
      {{-1, 100, 0}, 0, 50, 0, 300},        // left of the area: heading 0, speed 300
      {{401, 100, 0}, 0, 50, -180, 300},    // right of it: heading -180
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.y);
    AC_Butterfly& b = Butterfly();
    b.position = c.position;
    // Every case starts in flapping mode with known speeds and heading, so only the edge rule can
    // change their targets.
    b.requestedMode = b.mode = 0;
    b.verticalSpeed = {50, 50, 250};
    b.heading = {start, start, 350};
    b.forwardSpeed = {50, 50, 350};
    Step(0.0f);
    EXPECT_EQ(b.requestedMode, c.requestedMode);
    EXPECT_FLOAT_EQ(b.verticalSpeed.target, c.verticalTarget);
    EXPECT_FLOAT_EQ(b.heading.target, c.headingTarget);
    EXPECT_FLOAT_EQ(b.forwardSpeed.target, c.forwardTarget);
    // When an edge turns the butterfly, the heading's rate must keep the speed 350 and point
    // towards the new heading.
    if (c.headingTarget != start) {
      EXPECT_FLOAT_EQ(std::fabs(b.heading.rate), 350);
    }
  }
}

TEST_F(ButterflyTest, GlidingStartsOnceTheWingsAreDown) {
  AC_Butterfly& b = Butterfly();
  b.requestedMode = 1;
  b.flapAngle = -20.0f;
  b.flapRate = -160.0f;
  Step(0.0f);
  // Gliding begins only when the wings are below half of -55, that is below -27.5. A pending glide
  // leaves flapMax at 0.
  EXPECT_EQ(b.mode, 0);  // -20 is not below half of -55 yet
  EXPECT_FLOAT_EQ(b.flapMax, 0.0f);
  b.flapAngle = -30.0f;
  Step(0.0f);
  EXPECT_EQ(b.mode, 1);
  EXPECT_FLOAT_EQ(b.flapRate, -1.6f);  // the wings sink slowly

  // Back to flapping: a slow butterfly beats up at once.
  b.requestedMode = 0;
  // A slow forward speed of 10 makes leaving the glide beat upwards at once, at +160 up to 55.
  b.forwardSpeed = {10, 10, 350};
  Step(0.0f);
  EXPECT_EQ(b.mode, 0);
  EXPECT_FLOAT_EQ(b.flapMax, 55.0f);
  EXPECT_FLOAT_EQ(b.flapRate, 160.0f);
}

TEST_F(ButterflyTest, DecidesEveryQuarterOfAScaledSecond) {
  AC_Butterfly& b = Butterfly();
  // A decision needs strictly more than 0.25 scaled seconds since the last one, so exactly 0.25
  // makes none.
  Clone().scaledTime = 0.25;  // not more than 0.25 since the last decision: none
  Step(0.0f);
  EXPECT_EQ(b.lastDecision, 0.0);
  Clone().scaledTime = 0.26;
  Step(0.0f);
  EXPECT_EQ(b.lastDecision, 0.26);
  // Draw 26500 mod 5 = 0: climb, at a speed from the next draw.
  EXPECT_EQ(b.requestedMode, 0);
  // The decision consumed kDraws[3] for the choice and kDraws[4] for the speed, which leaves
  // kDraws[5] as the next draw.
  EXPECT_FLOAT_EQ(b.verticalSpeed.target, InRange(-190, 0, kDraws[4]));
  EXPECT_EQ(ds_rand(), kDraws[5]);
  Clone().scaledTime = 0.5;  // 0.24 later: none
  Step(0.0f);
  // No decision at 0.5 means no draw, so the next number is kDraws[6].
  EXPECT_EQ(ds_rand(), kDraws[6]);
}

TEST_F(ButterflyTest, HeadingNinetyMovesOnlyVertically) {
  AC_Butterfly& b = Butterfly();
  b.heading = {90, 90, 350};
  b.position = {200, 100, 0};
  Step(0.1f);
  EXPECT_NEAR(b.position.x, 200.0f, 1e-4);
  // Positive y is downwards here: 50 x 0.1 adds 5 to y.
  EXPECT_FLOAT_EQ(b.position.y, 105.0f);  // 50 pixels per scaled second downwards
}

TEST_F(ButterflyTest, NegativeForwardSpeedFliesBackwardsWithoutTurning) {
  AC_Butterfly& b = Butterfly();
  b.heading = {0, 0, 350};
  b.forwardSpeed = {-25, -25, 350};
  b.position = {200, 100, 0};
  Step(0.1f);
  // -25 x 0.1 moves x back by 2.5 while the heading stays at 0.
  EXPECT_FLOAT_EQ(b.position.x, 197.5f);
  EXPECT_FLOAT_EQ(b.heading.current, 0.0f);
}

TEST_F(ButterflyTest, ModelSizeRescalesAtOnceAndWingScaleOnlyNewInstances) {
  SetValue(Clone().modelSize, 50u, nullptr);
  // Changing the model size rescales the existing butterfly at once: 50 gives 0.5.
  EXPECT_FLOAT_EQ(Butterfly().sizeMatrix(0, 0), 0.5f);
  Clone().wingScale = 2.0f;
  // The new wing scale has not reached the existing wing, which keeps scale 1. Only the instance
  // created by raising the count gets 2.
  EXPECT_FLOAT_EQ(Root().children[0]->localMatrix(0, 0), 1.0f);
  SetValue(Clone().count, 2u, nullptr);
  EXPECT_FLOAT_EQ(Array().roots()[1]->children[0]->localMatrix(0, 0), 2.0f);
}

// Every field away from its default.
std::unique_ptr<DS_ButterflyConstructor> Unusual() {
  // Every field takes a value away from its default, so a field dropped or swapped in the round
  // trip shows up.
  auto b = std::make_unique<DS_ButterflyConstructor>();
  StoreWithoutNotify(b->bodyTexture, FileLinkValue{u"body.png", 11});
  StoreWithoutNotify(b->bodyMesh, FileLinkValue{u"common_res.dll", 12});
  SetValue(b->auxValueA, 13u, nullptr);
  SetValue(b->auxValueB, 14u, nullptr);
  b->wingScale = 1.5f;
  SetValue(b->count, 3u, nullptr);
  SetValue(b->modelSize, 70u, nullptr);
  StoreWithoutNotify(b->texture, FileLinkValue{u"common_res.dll", 67});
  StoreWithoutNotify(b->mesh, FileLinkValue{u"wing.x", 15});
  b->areaLeft = 0.1f;
  b->areaRight = 0.8f;
  b->areaTop = 0.2f;
  b->areaBottom = 0.7f;
  b->typeFlag = 0;
  SetValue(b->speed, 60u, nullptr);
  b->name = u"Monarchs";
  return b;
}

std::unique_ptr<DS_ButterflyConstructor> ReadBack(const std::vector<uint8_t>& bytes) {
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  auto read = ReadConstructor(stream);
  EXPECT_TRUE(buffer.AtEnd());
  auto* butterfly = dynamic_cast<DS_ButterflyConstructor*>(read.get());
  EXPECT_NE(butterfly, nullptr);
  // Ownership moves from the base pointer to the typed one; callers assert that the result is not
  // null.
  read.release();
  return std::unique_ptr<DS_ButterflyConstructor>(butterfly);
}

TEST_F(ButterflyTest, RecordRoundTripsEveryField) {
  const auto original = Unusual();
  DS_IOF_W w;
  original->Write(w);
  const auto read = ReadBack(w.bytes());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->bodyTexture.value(), original->bodyTexture.value());
  EXPECT_EQ(read->bodyMesh.value(), original->bodyMesh.value());
  EXPECT_EQ(read->auxValueA.value(), 13u);
  EXPECT_EQ(read->auxValueB.value(), 14u);
  EXPECT_FLOAT_EQ(read->auxValueB.derived(), 14.0f);
  EXPECT_EQ(read->wingScale, 1.5f);
  EXPECT_EQ(read->count.value(), 3u);
  EXPECT_EQ(read->modelSize.value(), 70u);
  EXPECT_EQ(read->texture.value(), original->texture.value());
  EXPECT_EQ(read->mesh.value(), original->mesh.value());
  EXPECT_EQ(read->areaLeft, 0.1f);
  EXPECT_EQ(read->areaRight, 0.8f);
  EXPECT_EQ(read->areaTop, 0.2f);
  EXPECT_EQ(read->areaBottom, 0.7f);
  EXPECT_EQ(read->typeFlag, 0);
  EXPECT_EQ(read->speed.value(), 60u);
  EXPECT_EQ(read->name, u"Monarchs");
  DS_IOF_W again;
  read->Write(again);
  // Writing the read-back constructor again must give the same bytes.
  EXPECT_EQ(again.bytes(), w.bytes());
}

// A record of `version` with the given wing scale (ignored for version 1).
std::vector<uint8_t> Record(int32_t version, float wingScale) {
  // The record is built by hand: the class name and version, two file links, two unsigned values,
  // and a wing scale only from version 2 on. A default constructor's base section follows.
  DS_IOF_W w;
  w.WriteString(u"DS_ButterflyConstructor");
  w.WriteLong(version);
  w.WriteString(u"common_res.dll");
  w.WriteInt64(6);
  w.WriteString(u"common_res.dll");
  w.WriteInt64(68);
  w.WriteUInt(50);
  w.WriteUInt(50);
  if (version >= 2)
    w.WriteFloat(wingScale);
  DS_ButterflyConstructor defaults;
  defaults.DS_3D_Obj_Ctrl::WriteSection(w);
  return w.TakeBytes();
}

TEST_F(ButterflyTest, WingScaleIsOneWhenTheRecordHasNoneOrNoNumber) {
  struct Case {
    int32_t version;
    float stored;
    float expected;
  };
  // Version 1 has no wing scale, and NaN or infinity counts as no number; each gives 1. A finite
  // stored 3 is kept.
  const Case cases[] = {{1, 3.0f, 1.0f},
                        {2, 3.0f, 3.0f},
                        {2, std::numeric_limits<float>::quiet_NaN(), 1.0f},
                        {2, std::numeric_limits<float>::infinity(), 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const auto read = ReadBack(Record(c.version, c.stored));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->wingScale, c.expected);
    // The mesh must read back the same in every case, so handling the wing scale must not shift
    // the fields that follow it.
    EXPECT_EQ(read->mesh.value(), (FileLinkValue{u"common_res.dll", 69}));
  }
}

}  // namespace
