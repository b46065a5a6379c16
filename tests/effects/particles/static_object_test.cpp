// Static objects, flowers and discharges: placement, extent, sway, random frames, records.

#include <gtest/gtest.h>

#include <cmath>

#include "document/factory.h"
#include "effects/particles/static_object.h"
#include "particles_support.h"

namespace {

using particles_test::kDraws;
using particles_test::ParticleTest;
using particles_test::SpriteRecord;
using particles_test::WriteHeader;

// Placed sets the rectangle's x and y and the rotation through SetValue on a system built with
// System<T>(1), so every placement goes through the same notifying path as an edit.
class StaticObjectTest : public ParticleTest {
 protected:
  // One 40 x 20 sprite (the 64 x 32 texture at size 40) at `point`, turned by `rotation`.
  template <class T>
  static std::unique_ptr<T> Placed(int x, int y, unsigned rotation) {
    auto object = System<T>(1);
    SetValue(object->objectRect.x, x, nullptr);
    SetValue(object->objectRect.y, y, nullptr);
    SetValue(object->rotation, rotation, nullptr);
    return object;
  }
  // Live(object).properties() is the live object's own constructor copy. Reading the rectangle and
  // flag there shows what CreateObject wrote back, not the stored constructor's values.
  static const DS_StatObjConstructor& Clone(const std::unique_ptr<DS_ABObj>& object) {
    return static_cast<const DS_StatObjConstructor&>(Live(object).properties());
  }
};

// The rectangle is the axis-aligned box of the turned 40 x 20 sprite about (100, 100). At 90
// degrees the sprite spans 20 across and 40 down, giving left 90, right 110, top 80 and bottom
// 120. The half sizes and position stay the same; only the axes turn.
TEST_F(StaticObjectTest, TheRectangleFollowsTheTurnedSprite) {
  struct Case {
    unsigned rotation;
    int left, right, top, bottom;
    base::Vec3 xAxis, yAxis;
  };
  // At 180 degrees the box matches 0 degrees because the sprite is symmetric about its centre;
  // only the axes flip sign.
  const Case cases[] = {
      {0, 80, 120, 90, 110, {1, 0, 0}, {0, 1, 0}},
      {90, 90, 110, 80, 120, {0, -1, 0}, {1, 0, 0}},  // ex 10, ey 20
      {180, 80, 120, 90, 110, {-1, 0, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    auto object = Placed<DS_StatObjConstructor>(100, 100, c.rotation)->CreateObject();
    const Sprite& sprite = SpritesOf(object)[0];
    EXPECT_FLOAT_EQ(sprite.halfWidth, 20);
    EXPECT_FLOAT_EQ(sprite.halfHeight, 10);
    EXPECT_FLOAT_EQ(sprite.position.x, 100);
    EXPECT_FLOAT_EQ(sprite.position.y, 100);
    EXPECT_NEAR(sprite.xAxis.x, c.xAxis.x, 1e-6);
    EXPECT_NEAR(sprite.xAxis.y, c.xAxis.y, 1e-6);
    EXPECT_NEAR(sprite.yAxis.x, c.yAxis.x, 1e-6);
    EXPECT_NEAR(sprite.yAxis.y, c.yAxis.y, 1e-6);
    const MediaRectangle& rect = Clone(object).objectRect;
    EXPECT_EQ(rect.left.value(), c.left);
    EXPECT_EQ(rect.right.value(), c.right);
    EXPECT_EQ(rect.top.value(), c.top);
    EXPECT_EQ(rect.bottom.value(), c.bottom);
  }
}

// At 90 degrees the quad is taken from the rectangle, giving corner 0 = (90, 120) and corner 3 =
// (110, 80). The hit test includes the left and top edges, since (90, 80) hits, but excludes the
// right edge at x 110 and the row above the top at y 79.
TEST_F(StaticObjectTest, AreaQuadAndHitTestComeFromTheRectangle) {
  auto object = Placed<DS_StatObjConstructor>(100, 100, 90)->CreateObject();
  const QuadCorners quad = Clone(object).GetAreaQuad();
  EXPECT_FLOAT_EQ(quad.corner[0].x, 90);   // left, bottom
  EXPECT_FLOAT_EQ(quad.corner[0].y, 120);
  EXPECT_FLOAT_EQ(quad.corner[3].x, 110);  // right, top
  EXPECT_FLOAT_EQ(quad.corner[3].y, 80);
  EXPECT_TRUE(object->HitTest(90, 80));
  EXPECT_TRUE(object->HitTest(109.5f, 119.5f));
  EXPECT_FALSE(object->HitTest(110, 100));
  EXPECT_FALSE(object->HitTest(100, 79));
}

// A constructor with its flag set keeps its placed x of 30, and its live object reports highlight
// flag 1. Each CreateObject call builds a separate object from the same constructor.
TEST_F(StaticObjectTest, ObjectsAreHighlightedAsPlacedAndANewOneIsCentred) {
  auto placed = Placed<DS_StatObjConstructor>(30, 40, 0);
  EXPECT_EQ(Live(placed->CreateObject()).highlightFlags(), 1);
  EXPECT_EQ(SpritesOf(placed->CreateObject())[0].position.x, 30);

  placed->flag = 0;  // new in an editor: centred on the 400 x 200 picture
  // With flag 0, CreateObject moves the sprite to the picture's centre (200, 100) and sets the
  // clone's flag to 1.
  auto object = placed->CreateObject();
  EXPECT_EQ(SpritesOf(object)[0].position.x, 200);
  EXPECT_EQ(SpritesOf(object)[0].position.y, 100);
  EXPECT_EQ(Clone(object).flag, 1);
}

// Version 1 writes two extra flip ints, 0 and 1, ahead of the nested sprite record. A sprite
// record of version 4 carries no flips, so the version 1 pair survives. A record of version 6 is
// read afterwards and its 1 and 0 replace the pair. Version 2 has no pair, so with sprite version
// 4 both flips stay 0.
TEST_F(StaticObjectTest, VersionOneKeepsItsFlipsBeforeTheSpriteRecord) {
  struct Case {
    int32_t version, spriteVersion;
    int flipVertical, flipHorizontal;
  };
  // The version-1 flips are 0 and 1; a sprite record of version 5 or 6 stores 1 and 0.
  const Case cases[] = {{1, 4, 0, 1}, {1, 6, 1, 0}, {2, 4, 0, 0}, {2, 6, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.spriteVersion);
    DS_IOF_W w;
    WriteHeader(w, u"DS_StatObjConstructor", c.version);
    // Six rectangle ints are written; only the fourth (bottom, 4) and the fifth (x, 120) are
    // checked after reading.
    for (int value : {1, 2, 3, 4, 120, 80})
      w.WriteInt(value);
    w.WriteUInt(30);  // rotation
    if (c.version == 1) {
      w.WriteInt(0);
      w.WriteInt(1);
    }
    // The sprite record's bytes are appended as they are, so it is read as a nested section. AtEnd
    // then requires both the header part and the sprite part to be consumed exactly.
    for (uint8_t byte : SpriteRecord(c.spriteVersion))
      w.WriteByte(byte);
    ResourceBuffer buffer(w.bytes());
    DS_IOF_R<ResourceBuffer> stream(&buffer);
    const auto read = ReadConstructor(stream);
    ASSERT_TRUE(buffer.AtEnd());
    auto& object = dynamic_cast<DS_StatObjConstructor&>(*read);
    EXPECT_EQ(object.objectRect.x.value(), 120);
    EXPECT_EQ(object.objectRect.bottom.value(), 4);
    EXPECT_EQ(object.rotation.value(), 30u);
    EXPECT_EQ(object.count.value(), 7u);
    EXPECT_EQ(object.flipVertical.value(), c.flipVertical);
    EXPECT_EQ(object.flipHorizontal.value(), c.flipHorizontal);
  }
}

// Each frame the lean is sin(scaledTime) times the amplitude, in degrees, and the shear k is its
// tangent. The y axis is expected to lengthen to hypot(k, 1), while the point half a height along
// it stays fixed. Over 40 frames the lean must come close to the full 10 degrees.
TEST_F(StaticObjectTest, AFlowerSwaysAboutTheMiddleOfItsLowerEdge) {
  auto flower = Placed<DS_FlowerConstructor>(100, 100, 30);
  flower->swayAmplitude = 10;
  auto object = flower->CreateObject();
  const Sprite& sprite = SpritesOf(object)[0];
  // The root is taken before any FrameMove, from the unsheared y axis turned 30 degrees; with
  // halfHeight 10 this is the middle of the lower edge.
  const base::Vec3 root = {100 + 10 * sprite.yAxis.x, 100 + 10 * sprite.yAxis.y, 0};
  float largestLean = 0;
  for (int frame = 1; frame <= 40; ++frame) {
    object->FrameMove(frame * 0.1);
    const float lean = std::sin(static_cast<float>(Clone(object).scaledTime)) * 10.0f;
    const float k = std::tan(lean * 3.14159265f / 180);
    ASSERT_NEAR(std::hypot(sprite.yAxis.x, sprite.yAxis.y), std::hypot(k, 1.0f), 1e-4) << frame;
    // The middle of the lower edge stays on the root; the top moves.
    EXPECT_NEAR(sprite.position.x + sprite.halfHeight * sprite.yAxis.x, root.x, 1e-3) << frame;
    EXPECT_NEAR(sprite.position.y + sprite.halfHeight * sprite.yAxis.y, root.y, 1e-3) << frame;
    largestLean = std::max(largestLean, std::fabs(k));
  }
  EXPECT_GT(largestLean, 0.17f);  // tan 10 degrees is 0.176
}

// For any amplitude, including 90, 270 and 1e6, the y axis x-component must stay finite and below
// 12 in size at every one of 60 frames. With amplitude 0 it must stay 0 and the sprite must not
// move from x 100.
TEST_F(StaticObjectTest, FlowerShearStaysFinite) {
  // An amplitude of 0 stands still; 90 would lay the flower flat (an infinite shear).
  for (const float amplitude : {0.0f, 90.0f, 270.0f, 1e6f}) {
    SCOPED_TRACE(amplitude);
    auto flower = Placed<DS_FlowerConstructor>(100, 100, 0);
    flower->swayAmplitude = amplitude;
    auto object = flower->CreateObject();
    const Sprite& sprite = SpritesOf(object)[0];
    for (int frame = 1; frame <= 60; ++frame) {
      object->FrameMove(frame * 0.05);
      ASSERT_TRUE(std::isfinite(sprite.yAxis.x));
      ASSERT_LT(std::fabs(sprite.yAxis.x), 12.0f);
      if (amplitude == 0.0f) {
        ASSERT_NEAR(sprite.yAxis.x, 0, 1e-6);
        ASSERT_FLOAT_EQ(sprite.position.x, 100);
      }
    }
  }
}

// Over 200 draws with 4 frames, every result is in range and differs from the frame before. Each
// frame must appear more than 20 times, against an even share of about 67.
TEST_F(StaticObjectTest, ADischargeNeverShowsTheSameFrameTwiceInARow) {
  DS_DischargeConstructor discharge;
  discharge.frameCount = 4;
  uint32_t frame = 0;
  int seen[4] = {};
  for (int step = 0; step < 200; ++step) {
    const uint32_t next = discharge.NextFrame(frame);
    ASSERT_LT(next, 4u);
    ASSERT_NE(next, frame);
    ++seen[next];
    frame = next;
  }
  for (int count : seen)
    EXPECT_GT(count, 20);
}

// With 0 or 1 frames, NextFrame returns 0 even when given 3. The next ds_rand still equals
// kDraws[0], so these calls took nothing from the shared random sequence.
TEST_F(StaticObjectTest, ADischargeWithoutASecondFrameKeepsFrameZero) {
  for (const uint32_t frames : {0u, 1u}) {
    DS_DischargeConstructor discharge;
    discharge.frameCount = frames;
    EXPECT_EQ(discharge.NextFrame(0), 0u);
    EXPECT_EQ(discharge.NextFrame(3), 0u);
  }
  EXPECT_EQ(ds_rand(), kDraws[0]);  // nothing drawn
}

// At 20 frames per second a strip frame lasts 0.05 s, so each 0.06 s step crosses at least one
// frame change. Combined with the no-repeat rule, the shown frame must change on every step.
TEST_F(StaticObjectTest, AFourFrameDischargeFlickersThroughItsStrip) {
  auto discharge = Placed<DS_DischargeConstructor>(200, 100, 0);
  SetValue(discharge->texture, FileLinkValue{u"common_res.dll", 201}, nullptr);
  discharge->frameCount = 4;
  discharge->animateFrames = 1;
  discharge->framesPerSecond = 20;
  auto object = discharge->CreateObject();
  uint32_t last = Live(object).geometry().stripFrame();
  for (int frame = 1; frame <= 20; ++frame) {
    object->FrameMove(frame * 0.06);
    const uint32_t now = Live(object).geometry().stripFrame();
    EXPECT_NE(now, last) << frame;
    last = now;
  }
}

}  // namespace
