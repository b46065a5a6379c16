// The clock: hands from the local time, the dial's square and size, the stored record.

#include <gtest/gtest.h>

#include <cmath>

#include "document/factory.h"
#include "objects3d_support.h"

namespace {

using objects3d_test::Objects3dTest;
using objects3d_test::Transform;

// Tests the clock object that DS_ClockConstructor builds. It covers the hand angles computed from
// a local time, where the hands point once FrameMove has placed them, the dial square that stays
// centred on its x/y point, hit testing on that square, and a write/read round trip of the
// constructor's record. SetUp installs a fake time source that copies gNow and returns
// gClockWorks. Each test steers the clock by changing those two globals before calling FrameMove.
// Helpers cast the created object to its array type and reach back to the constructor held as its
// properties.
ClockTime gNow;
// Setting this false makes the fake source report a failed read;
// AFailedLocalTimeKeepsTheLastGoodHands relies on it.
bool gClockWorks = true;

// The time is copied out even when failure is reported, so only the returned flag tells the clock
// the read failed.
bool TestTime(ClockTime& out) {
  out = gNow;
  return gClockWorks;
}

class ClockTest : public Objects3dTest {
 protected:
  // Both globals are reset before the source is installed, because an earlier test may have left
  // gClockWorks false or gNow moved; 14:45:30 is the time the first expectations use.
  void SetUp() override {
    Objects3dTest::SetUp();
    gNow = {14, 45, 30};
    gClockWorks = true;
    SetLocalTimeSource(&TestTime);
  }

  // A plain static_cast with no type check: the object must have been created by a
  // DS_ClockConstructor.
  static DS_3DObjArray& ArrayOf(std::unique_ptr<DS_ABObj>& object) {
    return static_cast<DS_3DObjArray&>(*object);
  }
  // properties() is taken to be the constructor that made the object, so a change made through it
  // acts on the live clock.
  static DS_ClockConstructor& ClockOf(std::unique_ptr<DS_ABObj>& object) {
    return static_cast<DS_ClockConstructor&>(ArrayOf(object).properties());
  }

  // Degrees clockwise from 12 o'clock in which a hand points on the picture (y down).
  static float PointsTo(const DS_Frame& hand) {
    // A hand lies along model z; the points 50 units either side of its origin give its direction,
    // with the +z end as the tip.
    const base::Vec3 tip = Transform(hand.worldMatrix, {0, 0, 50});
    const base::Vec3 tail = Transform(hand.worldMatrix, {0, 0, -50});
    // atan2(dx, -dy) measures clockwise from straight up because picture y grows downward: a tip
    // straight right (dx > 0, dy = 0) gives 90, straight up (dy < 0) gives 0.
    const double degrees = std::atan2(tip.x - tail.x, -(tip.y - tail.y)) * 180.0 / M_PI;
    // Folds the (-180, 180] range of atan2 into [0, 360), so 9 o'clock reads 270 rather than -90.
    return static_cast<float>(degrees < 0 ? degrees + 360.0 : degrees);
  }
};

TEST_F(ClockTest, HandAnglesFromTheTime) {
  struct Case {
    ClockTime time;
    float hour, minute;
  };
  // The hour hand turns 30 degrees an hour plus 0.5 a minute, and seconds don't count: 14:45:30
  // gives 2 × 30 + 45 × 0.5 = 82.5. The minute hand turns 6 a minute plus 0.1 a second: 45 × 6 +
  // 30 × 0.1 = 273. 12:00 wraps to 0.
  const Case cases[] = {{{14, 45, 30}, 82.5f, 273.0f},
                        {{0, 0, 0}, 0.0f, 0.0f},
                        {{12, 0, 0}, 0.0f, 0.0f},
                        {{23, 59, 59}, 359.5f, 359.9f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(AC_ClockArrow::HourDegrees(c.time), c.hour);
    EXPECT_FLOAT_EQ(AC_ClockArrow::MinuteDegrees(c.time), c.minute);
  }
}

TEST_F(ClockTest, HandsPointClockwiseFromTwelveOnThePicture) {
  auto object = std::make_unique<DS_ClockConstructor>()->CreateObject();
  const InstanceNode& dial = *ArrayOf(object).roots()[0];
  struct Case {
    ClockTime time;
    float hour, minute;
  };
  for (const Case& c : {Case{{14, 45, 30}, 82.5f, 273.0f}, Case{{0, 0, 0}, 0.0f, 0.0f},
                        Case{{12, 0, 0}, 0.0f, 0.0f}, Case{{9, 30, 0}, 285.0f, 180.0f}}) {
    gNow = c.time;
    // World matrices are only refreshed by FrameMove, so the hands are read after it.
    object->FrameMove(1.0);
    // Adding 0.01 before the fmod, and to the expectation, lets an angle just under 360 (such as
    // 359.995 at 12 o'clock) wrap to about 0.005, so 0 and 360 compare equal.
    EXPECT_NEAR(std::fmod(PointsTo(*dial.children[0]) + 0.01f, 360.0f), c.hour + 0.01f, 1e-2);
    EXPECT_NEAR(std::fmod(PointsTo(*dial.children[1]) + 0.01f, 360.0f), c.minute + 0.01f, 1e-2);
  }
}

TEST_F(ClockTest, AFreshClockIsCentredOnThePictureWithA400PixelSquare) {
  auto object = std::make_unique<DS_ClockConstructor>()->CreateObject();
  const DS_ClockConstructor& clock = ClockOf(object);
  // The fresh square is 400 wide and 400 high, centred on (200, 100): x from 0 to 400 and y from
  // -100 to 300.
  EXPECT_EQ(clock.dialRect.x.value(), 200);
  EXPECT_EQ(clock.dialRect.y.value(), 100);
  EXPECT_EQ(clock.dialRect.left.value(), 0);
  EXPECT_EQ(clock.dialRect.right.value(), 400);
  EXPECT_EQ(clock.dialRect.top.value(), -100);
  EXPECT_EQ(clock.dialRect.bottom.value(), 300);
  // The plate's world matrix exists only after a frame.
  object->FrameMove(0.5);
  // The plate's right edge (model x 50) lands 200 pixels right of the centre.
  const base::Vec3 right = Transform(ArrayOf(object).roots()[0]->worldMatrix, {50, 0, 0});
  EXPECT_NEAR(right.x, 400.0f, 1e-3);
  EXPECT_NEAR(right.y, 100.0f, 1e-3);
  const base::Vec3 top = Transform(ArrayOf(object).roots()[0]->worldMatrix, {0, 0, 50});
  EXPECT_NEAR(top.y, -100.0f, 1e-3);  // model +z is 12 o'clock
}

// The dial square does not follow modelSize: it stays at 0..400, while the plate scales by 401 /
// 100 = 4.01 and reaches 200 + 50 × 4.01 = 400.5.
TEST_F(ClockTest, ModelSize401ScalesBy4Point01WhileTheSquareSpans400) {
  auto clock = std::make_unique<DS_ClockConstructor>();
  SetValue(clock->modelSize, 401u, nullptr);
  auto object = clock->CreateObject();
  object->FrameMove(0.5);
  const DS_ClockConstructor& c = ClockOf(object);
  EXPECT_EQ(c.dialRect.left.value(), 0);
  EXPECT_EQ(c.dialRect.right.value(), 400);
  const base::Vec3 right = Transform(ArrayOf(object).roots()[0]->worldMatrix, {50, 0, 0});
  EXPECT_NEAR(right.x - 200.0f, 50 * 4.01f, 1e-3);
}

TEST_F(ClockTest, MovingTheCentreSnapsTheSquareBackAroundIt) {
  auto object = std::make_unique<DS_ClockConstructor>()->CreateObject();
  DS_ClockConstructor& clock = ClockOf(object);
  // StoreWithoutNotify skips the rectangle's change handling, so the inconsistent left of 7
  // survives until NotifyChanged runs.
  StoreWithoutNotify(clock.dialRect.x, 100);
  StoreWithoutNotify(clock.dialRect.left, 7);
  NotifyChanged(clock.dialRect, nullptr);  // as a read of the rectangle tells it
  // The square is rebuilt around the new centre x of 100 with its 400 width kept: 100 - 200 = -100
  // and 100 + 200 = 300. The stored left of 7 is discarded.
  EXPECT_EQ(clock.dialRect.left.value(), -100);
  EXPECT_EQ(clock.dialRect.right.value(), 300);
  object->FrameMove(0.5);
  // Row 3 of the world matrix holds the translation, so (3, 0) is the dial's x on the picture.
  EXPECT_NEAR(ArrayOf(object).roots()[0]->worldMatrix(3, 0), 100.0f, 1e-4);
}

TEST_F(ClockTest, AFailedLocalTimeKeepsTheLastGoodHands) {
  // The source fails before the object exists, so the first frame has no earlier good time to fall
  // back on.
  gClockWorks = false;
  auto object = std::make_unique<DS_ClockConstructor>()->CreateObject();
  object->FrameMove(0.1);
  const InstanceNode& dial = *ArrayOf(object).roots()[0];
  EXPECT_NEAR(PointsTo(*dial.children[1]), 0.0f, 1e-3);  // nothing good yet: 12 o'clock
  gClockWorks = true;
  object->FrameMove(0.2);
  // The hour hand's matrix after the one good read is the reference; three later frames with
  // failing reads must leave it exactly equal.
  const base::Matrix good = dial.children[0]->worldMatrix;
  gClockWorks = false;
  for (int frame = 3; frame < 6; ++frame)
    object->FrameMove(frame * 0.1);
  EXPECT_EQ(dial.children[0]->worldMatrix, good);
}

TEST_F(ClockTest, SpeedZeroDoesNotStopTheClockAndTwoClocksShareTheirPlace) {
  auto clock = std::make_unique<DS_ClockConstructor>();
  // Speed 0 freezes butterflies in ObjectCtrlTest, but the clock still reads the time on every
  // frame.
  SetValue(clock->speed, 0u, nullptr);
  SetValue(clock->count, 2u, nullptr);
  auto object = clock->CreateObject();
  object->FrameMove(0.1);
  const auto& roots = ArrayOf(object).roots();
  ASSERT_EQ(roots.size(), 2u);
  // Both copies get the same world matrix, because a clock's place comes from the one dial square.
  EXPECT_EQ(roots[0]->worldMatrix, roots[1]->worldMatrix);
  const float before = PointsTo(*roots[0]->children[1]);
  gNow.minute = 50;
  object->FrameMove(0.2);
  // Moving from 45 to 50 minutes turns the minute hand 5 × 6 = 30 degrees; the seconds stay at 30,
  // so their share cancels out.
  EXPECT_NEAR(PointsTo(*roots[0]->children[1]), before + 30.0f, 1e-2);
  // Each root's hands go before the earlier roots' in the hands record.
  const auto& hands = ArrayOf(object).meshes()[1].instances;
  EXPECT_EQ(hands, (std::vector<DS_Frame*>{roots[1]->children[0], roots[1]->children[1],
                                           roots[0]->children[0], roots[0]->children[1]}));
  // Both the dial record and the hands record are translucent.
  EXPECT_TRUE(ArrayOf(object).meshes()[0].translucent);
  EXPECT_TRUE(ArrayOf(object).meshes()[1].translucent);
}

TEST_F(ClockTest, ANewDialTextureReloadsTheDialOnly) {
  auto object = std::make_unique<DS_ClockConstructor>()->CreateObject();
  DS_ClockConstructor& clock = ClockOf(object);
  // The hands texture is captured before the change, so the test can show that only the dial is
  // reloaded.
  const auto hands = ArrayOf(object).meshes()[1].texture;
  ASSERT_NE(hands, nullptr);
  SetValue(clock.texture, FileLinkValue{u"common_res.dll", 221}, nullptr);
  // The expected texture is the first frame of the same image fetched from the resource store, so
  // pointer equality shows the dial now uses the store's texture.
  const auto leaf = GetResourceStore()->GetImage({u"common_res.dll", 221}).frames.at(0).texture;
  EXPECT_EQ(ArrayOf(object).meshes()[0].texture, leaf);
  EXPECT_EQ(ArrayOf(object).meshes()[1].texture, hands);
  EXPECT_TRUE(ArrayOf(object).meshes()[0].translucent);
}

TEST_F(ClockTest, HitTestIncludesTheEdgesOfTheSquare) {
  DS_ClockConstructor clock;
  StoreWithoutNotify(clock.dialRect.left, 10);
  StoreWithoutNotify(clock.dialRect.right, 50);
  StoreWithoutNotify(clock.dialRect.top, 20);
  StoreWithoutNotify(clock.dialRect.bottom, 60);
  // The hit test is inclusive on every edge: the corners (10, 20) and (50, 60) hit, while 50.5
  // past the right edge and 19.9 above the top miss.
  EXPECT_TRUE(clock.HitTest(10, 20));
  EXPECT_TRUE(clock.HitTest(50, 60));
  EXPECT_FALSE(clock.HitTest(50.5f, 30));
  EXPECT_FALSE(clock.HitTest(30, 19.9f));
  // Corner 0 is left-bottom (10, 60) and corner 3 is right-top (50, 20); corners 1 and 2 are not
  // checked.
  const QuadCorners quad = clock.GetAreaQuad();
  EXPECT_EQ(quad.corner[0].x, 10);
  EXPECT_EQ(quad.corner[0].y, 60);
  EXPECT_EQ(quad.corner[3].x, 50);
  EXPECT_EQ(quad.corner[3].y, 20);
}

TEST_F(ClockTest, RecordRoundTripsEveryField) {
  // Each field gets a distinct value, so a swapped pair in Write or Read would show up.
  DS_ClockConstructor original;
  for (auto [param, value] : {std::pair{&original.dialRect.left, 1},
                              {&original.dialRect.right, 2},
                              {&original.dialRect.top, 3},
                              {&original.dialRect.bottom, 4}})
    StoreWithoutNotify(*param, value);
  StoreWithoutNotify(original.dialRect.x, 5);
  StoreWithoutNotify(original.dialRect.y, 6);
  StoreWithoutNotify(original.handsTexture, FileLinkValue{u"hands.png", 7});
  StoreWithoutNotify(original.texture, FileLinkValue{u"dial.png", 8});
  StoreWithoutNotify(original.mesh, FileLinkValue{u"common_res.dll", 9});
  SetValue(original.count, 2u, nullptr);
  SetValue(original.modelSize, 300u, nullptr);
  SetValue(original.speed, 10u, nullptr);
  // These three are plain members, set directly rather than through the parameter setters.
  original.areaLeft = 0.25f;
  original.typeFlag = 1;
  original.name = u"Kitchen clock";
  DS_IOF_W w;
  original.Write(w);

  ResourceBuffer buffer(w.bytes());
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  // ReadConstructor picks the constructor type from the stream; the dynamic_cast below checks that
  // a clock came back.
  const auto read = ReadConstructor(stream);
  // AtEnd shows that reading consumed exactly the bytes Write produced.
  EXPECT_TRUE(buffer.AtEnd());
  const auto* clock = dynamic_cast<const DS_ClockConstructor*>(read.get());
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->dialRect.left.value(), 1);
  EXPECT_EQ(clock->dialRect.right.value(), 2);
  EXPECT_EQ(clock->dialRect.top.value(), 3);
  EXPECT_EQ(clock->dialRect.bottom.value(), 4);
  EXPECT_EQ(clock->dialRect.x.value(), 5);
  EXPECT_EQ(clock->dialRect.y.value(), 6);
  EXPECT_EQ(clock->handsTexture.value(), original.handsTexture.value());
  EXPECT_EQ(clock->texture.value(), original.texture.value());
  EXPECT_EQ(clock->mesh.value(), original.mesh.value());
  EXPECT_EQ(clock->count.value(), 2u);
  EXPECT_EQ(clock->modelSize.value(), 300u);
  EXPECT_EQ(clock->speed.value(), 10u);
  EXPECT_EQ(clock->areaLeft, 0.25f);
  EXPECT_EQ(clock->typeFlag, 1);
  EXPECT_EQ(clock->name, u"Kitchen clock");
  DS_IOF_W again;
  clock->Write(again);
  // Writing the read copy must reproduce the same bytes, which catches a field that is read but
  // written back differently.
  EXPECT_EQ(again.bytes(), w.bytes());
}

}  // namespace
