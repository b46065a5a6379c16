// Glow particles and electric arcs: arc shapes, morphing, flicker, the glow passes.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "document/factory.h"
#include "effects/particles/glow.h"
#include "particles_support.h"
#include "scene/image_layer.h"

namespace {

using particles_test::ParticleTest;
using Entry = DS_DischargeFXConstructor::PathEntry;

// Reads the whole library file as bytes. A file that cannot be opened yields an empty vector and
// does not throw, because its iterator starts at end-of-stream.
std::vector<uint8_t> LibraryFile(const char* name) {
  std::ifstream in(std::string(QUENLOW_SOURCE_DIR) + "/scenes/library/particles/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Adds three entries to the sprite library. Ids 95 and 98 are the two arc textures that
// TheStyleChoosesTheArcTexture expects, and 97 is the effect that the default effectLink points
// to.
class GlowTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    ResourceLibrary library = particles_test::SpriteLibrary();
    library.Add({95, ResourceLibrary::kDds, {u"arc_thin.png", LibraryFile("arc_thin.png")}});
    library.Add({98, ResourceLibrary::kDds, {u"arc_plasma.png", LibraryFile("arc_plasma.png")}});
    library.Add({97, ResourceLibrary::kRcData, {u"glow.fx", LibraryFile("glow.fx")}});
    InstallBuiltInLibrary(std::move(library));
    // The resource store is built over device_, so textures and effects resolved later live on the
    // recording device whose draws the render tests read back.
    InstallResourceStore(std::make_unique<DS_DocResManager>(&device_));
  }

  // An arc of `count` segments from (40, 100) to (360, 100).
  static std::unique_ptr<DS_DischargeFXConstructor> Arc(unsigned count, unsigned jitter = 50) {
    auto arc = std::make_unique<DS_DischargeFXConstructor>();
    SetValue(arc->arcStart, base::Vec3{40, 100, 0}, nullptr);
    SetValue(arc->arcEnd, base::Vec3{360, 100, 0}, nullptr);
    SetValue(arc->jitter, jitter, nullptr);
    SetValue(arc->count, count, nullptr);
    SetValue(arc->overlayTexture, FileLinkValue{u"common_res.dll", 200}, nullptr);
    return arc;
  }
  // A layer whose picture is the 64 x 32 sprite.
  static std::unique_ptr<DS_2D_Light> PreparedLayer() {
    auto layer = std::make_unique<DS_2D_Light>();
    SetValue(layer->picture, FileLinkValue{u"common_res.dll", 200}, nullptr);
    layer->Prepare();
    return layer;
  }
  // Glowing uses an unchecked cast, so it holds only for objects created from a
  // DS_DischargeFXConstructor. ArcOf reaches the live object's constructor through properties(),
  // so tests can read the paths and settings the object actually uses.
  static DS_GlowingObj& Glowing(const std::unique_ptr<DS_ABObj>& object) {
    return static_cast<DS_GlowingObj&>(*object);
  }
  static DS_DischargeFXConstructor& ArcOf(const std::unique_ptr<DS_ABObj>& object) {
    return static_cast<DS_DischargeFXConstructor&>(Glowing(object).properties());
  }
};

// Derived values scale the raw ones. For example, glowStrength 50 gives a blend alpha of 0.5 in
// the render test, and morphSpeed 9 reads back as 0.9.
TEST_F(GlowTest, ArcDefaults) {
  DS_DischargeFXConstructor arc;
  EXPECT_EQ(arc.spriteSize.value(), 14u);
  EXPECT_EQ(arc.additive.value(), 1);
  EXPECT_EQ(arc.color.value(), 0xFFFFCCu);
  EXPECT_EQ(arc.glowColor.value(), 0xFF9900u);
  EXPECT_FLOAT_EQ(arc.glowStrength.derived(), 1.0f);
  EXPECT_EQ(arc.effectLink.value(), (FileLinkValue{u"common_res.dll", 97}));
  EXPECT_EQ(arc.arcStyle.value(), 1);
  EXPECT_FLOAT_EQ(arc.jitter.derived(), 0.5f);
  EXPECT_FLOAT_EQ(arc.flickerInterval.derived(), 0.0f);
  EXPECT_FLOAT_EQ(arc.morphSpeed.derived(), 5.0f);
}

// One segment covers the whole line. Its length is 360 - 40 = 320 and its midpoint is 200, so the
// sprite's half width is 160 and its half height is 7, half of spriteSize 14. Its u range runs
// over the full 0..1, so both texture ends show.
TEST_F(GlowTest, OneSegmentIsAStraightLineWithBothEndCaps) {
  auto object = Arc(1)->CreateObject();
  object->FrameMove(0.05);
  const Entry& shape = ArcOf(object).currentPath().at(0);
  EXPECT_FLOAT_EQ(shape.length, 320);
  EXPECT_FLOAT_EQ(shape.midpoint.x, 200);
  EXPECT_FLOAT_EQ(shape.midpoint.y, 100);
  EXPECT_FLOAT_EQ(shape.direction.x, 1);
  EXPECT_FLOAT_EQ(shape.normal.y, -1);
  const Sprite& segment = Glowing(object).geometry().sprites().at(0);
  EXPECT_FLOAT_EQ(segment.position.x, 200);
  EXPECT_FLOAT_EQ(segment.halfWidth, 160);
  EXPECT_FLOAT_EQ(segment.halfHeight, 7);
  EXPECT_FLOAT_EQ(segment.uRange.x, 0);
  EXPECT_FLOAT_EQ(segment.uRange.y, 1);
}

// Zero jitter splits 320 into four lengths of 80, with midpoints at 80, 160, 240 and 320. Inner
// ends are cut to 0.195..0.805; only the first segment keeps u 0 and only the last keeps u 1.
TEST_F(GlowTest, WithoutJitterTheSegmentsAreEqualAndInLine) {
  auto object = Arc(4, 0)->CreateObject();
  object->FrameMove(0.05);
  const auto& shape = ArcOf(object).currentPath();
  ASSERT_EQ(shape.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(shape[i].length, 80, 1e-4);
    EXPECT_NEAR(shape[i].midpoint.x, 80 + 80 * i, 1e-3);
    EXPECT_NEAR(shape[i].midpoint.y, 100, 1e-4);
  }
  const auto& segments = Glowing(object).geometry().sprites();
  EXPECT_FLOAT_EQ(segments[0].uRange.x, 0.0f);
  EXPECT_FLOAT_EQ(segments[0].uRange.y, 0.805f);
  EXPECT_FLOAT_EQ(segments[1].uRange.x, 0.195f);
  EXPECT_FLOAT_EQ(segments[1].uRange.y, 0.805f);
  EXPECT_FLOAT_EQ(segments[3].uRange.x, 0.195f);
  EXPECT_FLOAT_EQ(segments[3].uRange.y, 1.0f);
}

// GeneratePath is called without an object. Walking from arcStart along each unit direction times
// its length must land on arcEnd even with jitter 80, and the first segment must leave the
// straight line.
TEST_F(GlowTest, AJaggedArcStillEndsAtItsEndPoint) {
  auto arc = Arc(12, 80);
  std::vector<Entry> path;
  arc->GeneratePath(path);
  base::Vec3 q = arc->arcStart.value();
  for (const Entry& entry : path) {
    EXPECT_NEAR(std::hypot(entry.direction.x, entry.direction.y), 1.0f, 1e-5);
    q = {q.x + entry.direction.x * entry.length, q.y + entry.direction.y * entry.length, 0};
  }
  EXPECT_NEAR(q.x, 360, 1e-2);
  EXPECT_NEAR(q.y, 100, 1e-2);
  EXPECT_GT(std::fabs(path[0].direction.y), 0.01f);  // it strays
}

// Frames step by 0.02 until one reforms the arc at a nonzero time. Sprite 2 must then lie a
// fraction f of the way from its previous midpoint to its current one. Here f is taken from
// scaledTime, not from the frame time t, times morph speed 5.
TEST_F(GlowTest, SegmentsMoveHalfWayToEachNewShape) {
  auto object = Arc(5)->CreateObject();
  DS_DischargeFXConstructor& arc = ArcOf(object);
  object->FrameMove(0.02);
  // The arc is formed anew once more than a tenth of a scaled second has passed.
  double t = 0.02;
  while (!arc.reformed() || arc.lastReform() == 0.0) {
    t += 0.02;
    object->FrameMove(t);
  }
  EXPECT_GT(arc.lastReform(), 0.1);
  const std::vector<Entry> before = arc.previousPath();
  const std::vector<Entry> after = arc.currentPath();
  // At morph speed 5 the segments reach half way when the next shape is due.
  const double f = (arc.scaledTime - arc.lastReform()) * 5.0;
  const Sprite& segment = Glowing(object).geometry().sprites()[2];
  EXPECT_NEAR(segment.position.x,
              before[2].midpoint.x + f * (after[2].midpoint.x - before[2].midpoint.x), 1e-3);
  // One frame later there is no new shape, so reformed() is true only in the frame that formed
  // one.
  object->FrameMove(t + 0.02);
  EXPECT_FALSE(arc.reformed());
}

// With flicker interval 0, every FrameMove gives each segment one half of the texture's v range,
// either 0..0.5 or 0.5..1 in either order. lastChange records the real frame time.
TEST_F(GlowTest, EachFrameOfRealTimeFlipsTheTextureHalf) {
  auto object = Arc(3)->CreateObject();  // flicker interval 0
  const auto& segments = Glowing(object).geometry().sprites();
  for (int frame = 1; frame <= 10; ++frame) {
    object->FrameMove(frame * 0.02);
    for (const Sprite& segment : segments) {
      EXPECT_FLOAT_EQ(std::fabs(segment.vRange.y - segment.vRange.x), 0.5f);
      EXPECT_TRUE(segment.vRange.x == 0.5f || segment.vRange.y == 0.5f);
      EXPECT_DOUBLE_EQ(segment.lastChange, frame * 0.02);
    }
  }
}

// Lowering count from 6 to 3 shrinks both paths but keeps all six sprites, and the geometry stays
// drawable. Raising it to 8 grows the current path past the old sprite count.
TEST_F(GlowTest, LoweringTheCountLeavesTheSurplusSegmentsAlone) {
  auto object = Arc(6)->CreateObject();
  object->FrameMove(0.05);
  SetValue(ArcOf(object).count, 3u, nullptr);
  object->FrameMove(0.1);
  object->FrameMove(0.3);
  EXPECT_EQ(ArcOf(object).currentPath().size(), 3u);
  EXPECT_EQ(ArcOf(object).previousPath().size(), 3u);
  EXPECT_EQ(Glowing(object).geometry().sprites().size(), 6u);
  EXPECT_TRUE(Glowing(object).geometry().ReadyToDraw());
  SetValue(ArcOf(object).count, 8u, nullptr);
  object->FrameMove(0.4);
  EXPECT_EQ(ArcOf(object).currentPath().size(), 8u);
}

// The three cases are equal ends, ends that differ only in z, and a NaN end. Each must give
// zero-width segments whose positions and axes stay finite.
TEST_F(GlowTest, ArcsWithoutADirectionOnThePictureAreEmpty) {
  const base::Vec3 ends[][2] = {{{50, 50, 0}, {50, 50, 0}}, {{50, 50, 0}, {50, 50, 300}},
                                {{50, 50, 0}, {NAN, 50, 0}}};
  for (const auto& [start, end] : ends) {
    auto arc = Arc(4);
    SetValue(arc->arcStart, start, nullptr);
    SetValue(arc->arcEnd, end, nullptr);
    auto object = arc->CreateObject();
    object->FrameMove(0.05);
    for (const Sprite& segment : Glowing(object).geometry().sprites()) {
      EXPECT_EQ(segment.halfWidth, 0.0f);
      EXPECT_TRUE(std::isfinite(segment.position.x));
      EXPECT_TRUE(std::isfinite(segment.xAxis.x) && std::isfinite(segment.yAxis.y));
    }
  }
}

TEST_F(GlowTest, ANewArcIsPlacedBeforeItIsFormed) {
  auto arc = Arc(4, 0);
  arc->flag = 0;  // new in an editor
  auto object = arc->CreateObject();
  object->FrameMove(0.05);
  const DS_DischargeFXConstructor& live = ArcOf(object);
  // Placing the new arc replaces the ends set by Arc: it runs from x 100 to 300 at row 100. With
  // four segments of 50, the first midpoint is 125 and the last is 275, and both paths already
  // hold this line.
  EXPECT_EQ(live.arcStart.value().x, 100.0f);
  EXPECT_EQ(live.arcEnd.value().x, 300.0f);  // 100 inside the 400 x 200 area's corner
  EXPECT_EQ(live.arcEnd.value().y, 100.0f);
  EXPECT_NEAR(live.previousPath()[0].midpoint.x, 125, 1e-3);
  EXPECT_NEAR(live.currentPath()[3].midpoint.x, 275, 1e-3);
}

// Style 1 picks texture 95 and style 0 picks 98. Creating the object also loads the sprite frame,
// the glow frame and the effect, and sets up a 512-wide glow target.
TEST_F(GlowTest, TheStyleChoosesTheArcTexture) {
  for (const auto& [style, id] : {std::pair{1, 95}, std::pair{0, 98}}) {
    auto arc = Arc(2);
    SetValue(arc->arcStyle, style, nullptr);
    auto object = arc->CreateObject();
    EXPECT_EQ(ArcOf(object).texture.value(), (FileLinkValue{u"common_res.dll", id}));
    EXPECT_NE(ArcOf(object).spriteFrame, nullptr);
    EXPECT_NE(ArcOf(object).glowFrame, nullptr);
    EXPECT_NE(ArcOf(object).effect, nullptr);
    EXPECT_EQ(Glowing(object).glowTarget().width(), 512u);
    EXPECT_NE(Glowing(object).glowTarget().current(), nullptr);
  }
}

TEST_F(GlowTest, TheGlowIsScreenedWhenAdditiveAndMixedOtherwise) {
  const auto layer = PreparedLayer();
  // Only additive 1 screens the glow; both 0 and 2 mix it with Blend_Normal.
  for (const auto& [additive, technique] : {std::pair{1, "Blend_Screen"}, std::pair{0, "Blend_Normal"},
                                           std::pair{2, "Blend_Normal"}}) {
    SCOPED_TRACE(additive);
    auto arc = Arc(3);
    SetValue(arc->additive, additive, nullptr);
    SetValue(arc->glowColor, 0x336699u, nullptr);
    SetValue(arc->glowStrength, 50u, nullptr);
    auto object = arc->CreateObject();
    object->FrameMove(0.05);
    device_.ClearCalls();
    object->Render(*layer);
    const auto draws = device_.Draws();
    // Three draws: the glow gathered with Blend_Max, the glow blended onto the scene, then the
    // Common pass.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(gfx::RecordingDevice::ProgramAtDraw(*draws[0]),
              "effect common_res.dll 97: Blend_Max pass 0");
    // Overlapping glows keep the brightest instead of adding up.
    EXPECT_EQ(draws[0]->state->RenderStateValue(gfx::RS_BLENDOP), gfx::BLENDOP_MAX);
    EXPECT_EQ(gfx::RecordingDevice::ProgramAtDraw(*draws[1]),
              std::string("effect common_res.dll 97: ") + technique + " pass 0");
    EXPECT_EQ(gfx::RecordingDevice::ProgramAtDraw(*draws[2]),
              "effect common_res.dll 97: Common pass 0");
    // glowColor 0x336699 splits into 0x99, 0x66 and 0x33 for red, green and blue. glowStrength 50
    // becomes the alpha 0.5.
    const std::vector<float> blend = gfx::RecordingDevice::ConstantAtDraw(*draws[1], "BlendColor");
    ASSERT_EQ(blend.size(), 4u);
    EXPECT_FLOAT_EQ(blend[0], 0x99 / 255.0f);  // red is the low byte
    EXPECT_FLOAT_EQ(blend[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(blend[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(blend[3], 0.5f);
  }
}

TEST_F(GlowTest, WithoutTheEffectTheSceneAndTheArcAreStillDrawn) {
  auto arc = Arc(3);
  // Id 9999 is not in the library, so the effect does not resolve. Only two draws remain: one with
  // alpha blending off, then one with destination blend ONE.
  SetValue(arc->effectLink, FileLinkValue{u"common_res.dll", 9999}, nullptr);
  auto object = arc->CreateObject();
  object->FrameMove(0.05);
  const auto layer = PreparedLayer();
  device_.ClearCalls();
  object->Render(*layer);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 2u);  // the scene passed on, then the arc as plain sprites
  EXPECT_EQ(draws[0]->state->RenderStateValue(gfx::RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(draws[1]->state->RenderStateValue(gfx::RS_DESTBLEND), gfx::BLEND_ONE);
}

// Scaled fields reread with their scaling: jitter 7 gives 0.07, morph speed 9 gives 0.9 and
// strength 60 gives 0.6. The buffer must be fully consumed, and writing the reread constructor
// must give the same bytes.
TEST_F(GlowTest, TheArcRecordReadsBackAsWritten) {
  DS_DischargeFXConstructor arc;
  SetValue(arc.arcStart, base::Vec3{1, 2, 3}, nullptr);
  SetValue(arc.arcEnd, base::Vec3{4, 5, 6}, nullptr);
  SetValue(arc.jitter, 7u, nullptr);
  SetValue(arc.arcStyle, 0, nullptr);
  SetValue(arc.flickerInterval, 40u, nullptr);
  SetValue(arc.morphSpeed, 9u, nullptr);
  SetValue(arc.glowColor, 0x123456u, nullptr);
  SetValue(arc.glowStrength, 60u, nullptr);
  SetValue(arc.effectLink, FileLinkValue{u"arc.fx", 3}, nullptr);
  DS_IOF_W w;
  arc.Write(w);
  ResourceBuffer buffer(w.bytes());
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  const auto read = ReadConstructor(stream);
  ASSERT_TRUE(buffer.AtEnd());
  auto& reread = dynamic_cast<DS_DischargeFXConstructor&>(*read);
  EXPECT_EQ(reread.arcEnd.value().z, 6.0f);
  EXPECT_FLOAT_EQ(reread.jitter.derived(), 0.07f);
  EXPECT_EQ(reread.arcStyle.value(), 0);
  EXPECT_FLOAT_EQ(reread.flickerInterval.derived(), 0.06f);
  EXPECT_FLOAT_EQ(reread.morphSpeed.derived(), 0.9f);
  EXPECT_EQ(reread.glowColor.value(), 0x123456u);
  EXPECT_FLOAT_EQ(reread.glowStrength.derived(), 0.6f);
  EXPECT_EQ(reread.effectLink.value(), (FileLinkValue{u"arc.fx", 3}));
  DS_IOF_W again;
  reread.Write(again);
  EXPECT_EQ(again.bytes(), w.bytes());
}

}  // namespace
