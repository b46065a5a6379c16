// Flows and rain: direction and speed, drift, wrapping and bouncing, records.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "document/factory.h"
#include "effects/particles/flow.h"
#include "particles_support.h"

namespace {

using particles_test::InRange;
using particles_test::kDraws;
using particles_test::ParticleTest;
using particles_test::Unit;

class FlowTest : public ParticleTest {
 protected:
  // A flow of one 40-pixel sprite (half size 20 x 10) at `speed` towards `direction`.
  static std::unique_ptr<DS_FlowConstructor> Flow(unsigned direction, float speed) {
    auto flow = System<DS_FlowConstructor>(1);
    flow->flowSpeed = speed;
    SetValue(flow->direction, direction, nullptr);
    return flow;
  }
};

// The fields after the class header, then a default sprite record.
std::vector<uint8_t> FlowRecord(int32_t version, int32_t orientation, float speed = 150.0f) {
  DS_IOF_W w;
  w.WriteString(u"DS_FlowConstructor");
  w.WriteLong(version);
  w.WriteUInt(270);  // direction
  w.WriteUInt(10);   // spread
  w.WriteUInt(4);    // turbulence
  w.WriteFloat(speed);
  if (version >= 2)
    w.WriteInt(orientation);
  DS_FishConstructor().DS_BaseSpriteProp::WriteSection(w);
  return w.TakeBytes();
}

std::unique_ptr<DS_ABObj_Constructor> ReadRecord(const std::vector<uint8_t>& bytes) {
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  auto read = ReadConstructor(stream);
  EXPECT_TRUE(buffer.AtEnd());
  return read;
}

TEST_F(FlowTest, DirectionTurnsTheFlowCounterClockwiseOnTheScreen) {
  struct Case {
    unsigned direction;
    float dx, dy;  // picture pixels per scaled second
  };
  const Case cases[] = {{0, 100, 0}, {90, 0, -100}, {180, -100, 0}, {270, 0, 100}, {45, 70.71f, -70.71f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    auto object = Flow(c.direction, 100.0f)->CreateObject();
    Sprite& sprite = SpritesOf(object)[0];
    sprite.position = {200, 100, 0};
    object->FrameMove(0.1);  // 0.1 scaled seconds at speed 50
    EXPECT_NEAR(sprite.position.x, 200 + 0.1f * c.dx, 1e-3);
    EXPECT_NEAR(sprite.position.y, 100 + 0.1f * c.dy, 1e-3);
  }
}

TEST_F(FlowTest, LaunchDrawsTheDriftThenThePosition) {
  auto object = Flow(0, 100.0f)->CreateObject();
  const Sprite& sprite = SpritesOf(object)[0];
  // Draws: scale, blink sign, drift, x, y.
  EXPECT_FLOAT_EQ(sprite.velocity.z, 2 * Unit(kDraws[2]) - 1);
  EXPECT_FLOAT_EQ(sprite.position.x, 400 * Unit(kDraws[3]));
  EXPECT_FLOAT_EQ(sprite.position.y, 200 * Unit(kDraws[4]));
  EXPECT_EQ(ds_rand(), kDraws[5]);
}

TEST_F(FlowTest, SpreadDriftsAlongTheCrossDirection) {
  auto flow = Flow(0, 0.0f);
  SetValue(flow->spread, 10u, nullptr);
  EXPECT_FLOAT_EQ(flow->spread.derived(), 30.0f);
  auto object = flow->CreateObject();
  Sprite& sprite = SpritesOf(object)[0];
  sprite.position = {200, 100, 0};
  sprite.velocity.z = -1;  // the drift factor
  object->FrameMove(0.1);
  // Direction 0: the cross direction is (0, 1), so a factor of -1 drifts up.
  EXPECT_NEAR(sprite.position.x, 200, 1e-4);
  EXPECT_NEAR(sprite.position.y, 100 - 0.1 * 30, 1e-4);
}

TEST_F(FlowTest, RainHasItsOwnDefaultsAndFallsStraightDown) {
  DS_RainConstructor rain;
  EXPECT_EQ(rain.direction.value(), 270u);
  EXPECT_EQ(rain.flowSpeed, 2000.0f);
  EXPECT_EQ(rain.orientation.value(), DS_FlowConstructor::kAlongFlow);
  EXPECT_EQ(rain.scaleMin, 0.5f);
  EXPECT_EQ(rain.scaleMax, 1.0f);
  EXPECT_EQ(rain.spread.value(), 0u);
  EXPECT_FLOAT_EQ(DS_RainConstructor::kStreakRadians, 4.712389f);

  auto drops = System<DS_RainConstructor>(1, 40);
  auto object = drops->CreateObject();
  Sprite& drop = SpritesOf(object)[0];
  // Draws: scale, blink sign, drift, x, y, fade.
  EXPECT_FLOAT_EQ(drop.scale, InRange(0.5f, 1.0f, kDraws[0]));
  EXPECT_FLOAT_EQ(drop.fade, Unit(kDraws[5]));
  // Along the flow and turned a further 270 degrees: the streak stands upright.
  EXPECT_NEAR(drop.xAxis.x, 1, 1e-6);
  EXPECT_NEAR(drop.xAxis.y, 0, 1e-6);
  EXPECT_NEAR(drop.yAxis.x, 0, 1e-6);
  EXPECT_NEAR(drop.yAxis.y, 1, 1e-6);

  drop.position = {200, 50, 0};
  object->FrameMove(0.01);
  EXPECT_NEAR(drop.position.x, 200, 1e-3);
  EXPECT_NEAR(drop.position.y, 50 + 0.01f * 2000 * drop.scale, 1e-2);
}

TEST_F(FlowTest, ADropPastTheBottomComesBackAboveTheTop) {
  auto object = System<DS_RainConstructor>(1, 40)->CreateObject();
  Sprite& drop = SpritesOf(object)[0];
  const float hh = drop.halfHeight;
  drop.position = {200, 200 + hh - 1, 0};  // its top edge just inside the bottom
  ResetRandomForTests();
  object->FrameMove(0.01);  // falls 20 x scale pixels: out of sight
  const float moved = 200 + hh - 1 + 0.01f * 2000 * drop.scale;
  EXPECT_NEAR(drop.position.y, moved - 200 - 2 * hh, 1e-2);  // just above the top
  EXPECT_LT(drop.position.y, -hh + 20);
  EXPECT_FLOAT_EQ(drop.position.x, 400 * Unit(kDraws[0]));
}

// A step longer than the area is tall once moved a sprite back by a single area height,
// and a fast flow then left the picture for good.
TEST_F(FlowTest, FastFlowsWrapByWholeSpans) {
  for (const unsigned direction : {270u, 90u, 0u, 180u}) {
    SCOPED_TRACE(direction);
    auto object = Flow(direction, 50000.0f)->CreateObject();
    Sprite& sprite = SpritesOf(object)[0];
    for (int frame = 1; frame <= 50; ++frame) {
      object->FrameMove(frame / 30.0);  // 1,667 pixels a frame
      ASSERT_GE(sprite.position.y, -sprite.halfHeight - 1e-3) << frame;
      ASSERT_LE(sprite.position.y, 200 + sprite.halfHeight + 1e-3) << frame;
      ASSERT_GE(sprite.position.x, -sprite.halfWidth - 1e-3) << frame;
      ASSERT_LE(sprite.position.x, 400 + sprite.halfWidth + 1e-3) << frame;
    }
  }
}

TEST_F(FlowTest, InAPartialAreaAFlowBouncesBetweenItsEdges) {
  auto flow = Flow(270, 100.0f);
  flow->areaTop = 0.5f;  // the lower half: 100 to 200
  auto object = flow->CreateObject();
  Sprite& sprite = SpritesOf(object)[0];
  sprite.position = {200, 185, 0};  // half height 10
  object->FrameMove(0.1);           // to 195: the bottom edge is out
  EXPECT_FLOAT_EQ(sprite.position.y, 200 - 10 - 1);
  EXPECT_FLOAT_EQ(sprite.acceleration.y, -200);
  object->FrameMove(0.2);
  EXPECT_NEAR(sprite.position.y, 189 - 10, 1e-3);  // moving up at the same speed
  for (int frame = 3; frame <= 9; ++frame)
    object->FrameMove(frame / 10.0);
  EXPECT_FLOAT_EQ(sprite.position.y, 100 + 10 + 1);  // bounced off the area's top
  EXPECT_FLOAT_EQ(sprite.acceleration.y, 0);
  object->FrameMove(1.0);
  EXPECT_NEAR(sprite.position.y, 121, 1e-3);  // down again
}

TEST_F(FlowTest, OrientationsTurnTheSprites) {
  struct Case {
    int orientation;
    unsigned direction;
    base::Vec3 xAxis, yAxis;
  };
  const Case cases[] = {
      {DS_FlowConstructor::kUpright, 90, {1, 0, 0}, {0, 1, 0}},
      {DS_FlowConstructor::kAlongFlow, 90, {0, -1, 0}, {1, 0, 0}},
      {DS_FlowConstructor::kMirrorWhenMovingLeft, 180, {-1, 0, 0}, {0, 1, 0}},
      {DS_FlowConstructor::kMirrorWhenMovingUp, 90, {1, 0, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    auto flow = Flow(c.direction, 10.0f);
    SetValue(flow->orientation, c.orientation, nullptr);
    auto object = flow->CreateObject();
    object->FrameMove(0.1);
    const Sprite& sprite = SpritesOf(object)[0];
    EXPECT_NEAR(sprite.xAxis.x, c.xAxis.x, 1e-6);
    EXPECT_NEAR(sprite.xAxis.y, c.xAxis.y, 1e-6);
    EXPECT_NEAR(sprite.yAxis.x, c.yAxis.x, 1e-6);
    EXPECT_NEAR(sprite.yAxis.y, c.yAxis.y, 1e-6);
  }
}

TEST_F(FlowTest, TurbulencePicksANewDriftNowAndThen) {
  auto flow = Flow(0, 10.0f);
  SetValue(flow->turbulence, 4u, nullptr);  // a chance once per scaled second
  auto object = flow->CreateObject();
  Sprite& sprite = SpritesOf(object)[0];
  const float drift = sprite.velocity.z;
  ResetRandomForTests();
  for (int frame = 1; frame <= 4; ++frame)
    object->FrameMove(frame * 0.2);  // 0.8 scaled seconds: no chance yet
  EXPECT_EQ(sprite.velocity.z, drift);
  object->FrameMove(1.0);
  object->FrameMove(1.2);
  // One decision: draw 0 (41) is odd, so draw 1 is the new drift.
  EXPECT_FLOAT_EQ(sprite.velocity.z, InRange(-1, 1, kDraws[1]));
  EXPECT_EQ(ds_rand(), kDraws[2]);
}

TEST_F(FlowTest, StoredOrientationByVersion) {
  struct Case {
    int32_t version, stored, read;
  };
  // Version 1 has none; version 2 stores a switch; version 3 the value itself.
  const Case cases[] = {{1, 7, 0}, {2, 7, 1}, {2, 0, 0}, {3, 2, 2}, {3, 7, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.stored);
    const auto read = ReadRecord(FlowRecord(c.version, c.stored));
    auto* flow = dynamic_cast<DS_FlowConstructor*>(read.get());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->orientation.value(), c.read);
    EXPECT_EQ(flow->direction.value(), 270u);
    EXPECT_FLOAT_EQ(flow->spread.derived(), 30.0f);
    EXPECT_FLOAT_EQ(flow->turbulence.derived(), 1.0f);
    EXPECT_EQ(flow->flowSpeed, 150.0f);
  }
}

TEST_F(FlowTest, ASpeedThatIsNotANumberKeepsTheDefault) {
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
    const auto flow = ReadRecord(FlowRecord(3, 0, bad));
    EXPECT_EQ(dynamic_cast<DS_FlowConstructor&>(*flow).flowSpeed, 0.0f);

    DS_IOF_W w;
    w.WriteString(u"DS_RainConstructor");
    w.WriteLong(1);
    const auto inner = FlowRecord(3, 1, bad);
    for (uint8_t byte : inner)
      w.WriteByte(byte);
    const auto rain = ReadRecord(w.TakeBytes());
    EXPECT_EQ(dynamic_cast<DS_RainConstructor&>(*rain).flowSpeed, 2000.0f);
  }
}

}  // namespace
