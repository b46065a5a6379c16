// Wave, underwater and fire brushes: their vectors, constants, grid and draws, on the
// recording device.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "brush_fixture.h"
#include "effects/brushes/fire_fx.h"
#include "effects/brushes/light_fx.h"
#include "effects/brushes/waves_fx.h"

namespace {

using brush_test::RecordingBrushTest;
using gfx::RecordingDevice;

// --- Waves --------------------------------------------------------------------------------

TEST(WavesFX, DirectionsFollowAngleAndSideInTheLiveCopy) {
  struct Case {
    unsigned angle;
    int side;
    float direction[2];   // "direction", minus the wave's own direction
    float directionN[2];  // "direction_n"
  };
  const Case cases[] = {
      {0, 0, {-1, 0}, {0, 1}},  // turned by 360 degrees
      {0, 1, {-1, 0}, {-1, 0}},
      {90, 0, {0, 1}, {1, 0}},  // turned by 270 degrees: the wave runs up the picture
      {90, 1, {0, 1}, {0, 1}},
      {450, 0, {0, 1}, {1, 0}},  // past a whole turn it wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << " side " << c.side);
    // Stored without notification, as the reader stores them, the angle and side do not reach the
    // vectors yet: this brush still gives the angle-0 direction (-1, 0).
    DS_WavesFX read;
    StoreWithoutNotify(read.waveAngle, c.angle);  // as the reader stores them
    StoreWithoutNotify(read.waveSide, c.side);
    EXPECT_NEAR(read.ComputeConstants().direction[0], -1.0f, 1e-6);  // still angle 0
    // Copying rebuilds the vectors from the stored angle and side. For angle 90 and side 0 that
    // gives direction (0, 1) and normal (1, 0), and side 1 turns the normal to (0, 1).
    const DS_WavesFX live(read);
    const DS_WavesFX::Constants k = live.ComputeConstants();
    EXPECT_NEAR(k.direction[0], c.direction[0], 1e-6);
    EXPECT_NEAR(k.direction[1], c.direction[1], 1e-6);
    EXPECT_NEAR(k.directionN[0], c.directionN[0], 1e-6);
    EXPECT_NEAR(k.directionN[1], c.directionN[1], 1e-6);
  }
}

// SetValue notifies, so the vectors follow at once without a copy. At 90 degrees waveDirection is
// (0, -1), which the direction constant in the table above negates to (0, 1).
TEST(WavesFX, AngleOrSideChangedThroughTheirParametersTurnTheVectors) {
  DS_WavesFX waves;
  SetValue(waves.waveAngle, 90u, nullptr);
  EXPECT_NEAR(waves.waveDirection.y, -1.0f, 1e-6);
  SetValue(waves.waveSide, 1, nullptr);
  EXPECT_NEAR(waves.waveNormal.y, 1.0f, 1e-6);  // (-1, 0) turned by 270 degrees
}

TEST(WavesFX, DefaultsGiveTheirFrequenciesAndTwoTimeUnitsPerSecond) {
  DS_WavesFX waves;
  EXPECT_FLOAT_EQ(waves.ComputeConstants().frequency, 1 / 0.026f);
  EXPECT_FLOAT_EQ(waves.ComputeConstants().amplitude, 0.0125f);
  waves.FrameMove(0.0);
  waves.FrameMove(0.2);
  EXPECT_FLOAT_EQ(waves.ComputeConstants().time, 0.4f);  // speed 25 × 0.08 per second

  // 1 / 0.101 is about 9.90. On a 1 x 1 picture no aspect enters the second component.
  const DS_UnderwaterFX underwater;
  EXPECT_FLOAT_EQ(underwater.ComputeConstants(1, 1).frequency[1], 1 / 0.101f);
}

TEST_F(RecordingBrushTest, WavesSetTheirConstantsAndTheFrameworkOnes) {
  DS_WavesFX waves;
  // The angle is stored without notification, yet the draw shows the angle-90 vectors, so the
  // brush that renders has rebuilt them the way the copy in the first test does.
  StoreWithoutNotify(waves.waveAngle, 90u);
  const gfx::RecordedCall* draw = RenderAt(waves, 0.5);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draw), "effect common_res.dll 77: Main pass 0");
  const std::vector<float> direction = Constant(draw, "direction");
  ASSERT_EQ(direction.size(), 2u);
  EXPECT_NEAR(direction[0], 0.0f, 1e-6);
  EXPECT_NEAR(direction[1], 1.0f, 1e-6);
  EXPECT_NEAR(Constant(draw, "direction_n")[0], 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(Constant(draw, "frequency")[0], 1 / 0.026f);
  EXPECT_FLOAT_EQ(Constant(draw, "amplitude")[0], 0.0125f);
  // At 0.5 s the time is 0.5 x 2 = 1.0.
  EXPECT_FLOAT_EQ(Constant(draw, "time")[0], 1.0f);
  EXPECT_EQ(Constant(draw, "Scale"), (std::vector<float>{1, 1}));
  EXPECT_NE(draw->state->textures[0], nullptr);  // the picture as "Background"

  // Chaining switches the same effect to its MainFX technique.
  SetValue(waves.chained, 1, nullptr);
  draw = RenderAt(waves, 0.5);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draw), "effect common_res.dll 77: MainFX pass 0");
}

// --- Underwater ---------------------------------------------------------------------------

TEST(UnderwaterFX, FrequencyIsScaledToThePictureAspect) {
  struct Case {
    uint32_t width, height;
    float aspect;
  };
  // A picture with a zero side counts as square: the constants stay finite.
  for (const Case c :
       {Case{1920, 1080, 1920.0f / 1080}, Case{256, 256, 1}, Case{0, 1080, 1}, Case{1920, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // For 1920 x 1080 the aspect is about 1.778, so frequency[0] is about 17.60 while frequency[1]
    // stays at 1 / 0.101. A zero width or height gives aspect 1 rather than 0 or infinity, and the
    // amplitude 0.00625 does not depend on the picture.
    const DS_UnderwaterFX::Constants k = DS_UnderwaterFX().ComputeConstants(c.width, c.height);
    EXPECT_FLOAT_EQ(k.frequency[0], c.aspect / 0.101f);
    EXPECT_FLOAT_EQ(k.frequency[1], 1 / 0.101f);
    EXPECT_FLOAT_EQ(k.amplitude, 0.00625f);
  }
}

// Apply draws over the whole layer from its background slot in texture stage 0. Both frequency
// components equal 1 / 0.101, which means an aspect of 1 for the fixture's picture.
TEST_F(RecordingBrushTest, UnderwaterAppliesWithoutAMaskOverTheWholePicture) {
  DS_UnderwaterFX underwater;
  // Even a mask stored under its GUID stays unused: its layer prepares it without one.
  GetResourceStore()->GetMaskTexture(underwater.maskId) =
      device_.CreateTexture(4, 4, 1, 0, gfx::FMT_A8, gfx::POOL_MANAGED);
  underwater.PrepareWithoutMask();
  EXPECT_EQ(underwater.mask, nullptr);
  // Moves at 0 and 0.1 s give a time of 0.2, the same two units per second as the waves.
  // ClearCalls drops the earlier calls, so exactly one draw is expected from Apply.
  underwater.FrameMove(0.0);
  underwater.FrameMove(0.1);
  device_.ClearCalls();
  underwater.Apply(layer_);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draws[0]), "effect common_res.dll 88: Main pass 0");
  EXPECT_EQ(Constant(draws[0], "frequency"), (std::vector<float>{1 / 0.101f, 1 / 0.101f}));
  EXPECT_FLOAT_EQ(Constant(draws[0], "time")[0], 0.2f);  // 2.5 phase × 0.08
  EXPECT_EQ(draws[0]->state->textures[0], layer_.BackgroundSlot());

  // Apply on a brush whose effect link yields no effect issues no draw.
  DS_UnderwaterFX missing;
  SetValue(missing.effectLink, {u"common_res.dll", 12345}, nullptr);
  missing.PrepareWithoutMask();
  device_.ClearCalls();
  missing.Apply(layer_);
  EXPECT_TRUE(device_.Draws().empty());
}

// --- Fire ---------------------------------------------------------------------------------

// A fire over the picture's left half: P0 top left, P1 bottom left, P2 top right, P3
// bottom right.
void SetArea(DS_FireFX& fire) {
  // The corners span x from 10 to 90 and y from 20 to 100, so P3 is (90, 100), the point the
  // grid's last vertex must reach.
  const base::Vec3 corners[4] = {{10, 20, 0}, {10, 100, 0}, {90, 20, 0}, {90, 100, 0}};
  for (size_t i = 0; i < 4; ++i)
    SetValue(fire.fireArea.corners[i], corners[i], nullptr);
}

// FillGrid lays 9 x 9 vertices at index 9 i + j, with i stepping from the P0-P1 edge toward P2-P3
// and j from P0 toward P1. Positions interpolate the corners bilinearly, u is i / 8 times the
// texture width 0.5, and v is j / 8. For index 11, i = 1 and j = 2: x = 160 / 8 = 20, y = 80 x 2 /
// 8 = 20, z = 8 x 1/8 x 2/8 = 0.25 because only P3 has depth, and u = 0.5 / 8 = 0.0625.
TEST(FireFX, GridInterpolatesCornersWithTilingAsTextureWidth) {
  const std::array<base::Vec3, 4> corners = {base::Vec3{0, 0, 0}, base::Vec3{0, 80, 0},
                                             base::Vec3{160, 0, 0}, base::Vec3{160, 80, 8}};
  PosTexVertex v[DS_FireFX::kGridVertices];
  DS_FireFX::FillGrid(corners, 0.5f, v);
  struct Expected {
    int index;
    PosTexVertex vertex;
  };
  const Expected expected[] = {
      {0, {0, 0, 0, 0, 0}},
      {8, {0, 80, 0, 0, 1}},
      {72, {160, 0, 0, 0.5f, 0}},
      {80, {160, 80, 8, 0.5f, 1}},
      {40, {80, 40, 2, 0.25f, 0.5f}},
      {9 + 2, {20, 20, 0.25f, 0.0625f, 0.25f}},  // row 1 (an eighth across), column 2
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.index);
    const PosTexVertex& got = v[e.index];
    EXPECT_FLOAT_EQ(got.x, e.vertex.x);
    EXPECT_FLOAT_EQ(got.y, e.vertex.y);
    EXPECT_FLOAT_EQ(got.z, e.vertex.z);
    EXPECT_FLOAT_EQ(got.u, e.vertex.u);
    EXPECT_FLOAT_EQ(got.v, e.vertex.v);
  }
}

// FillIndices splits each of the 8 x 8 cells into two triangles of 3 indices, so 64 x 6 = 384. The
// cell starting at vertex k gives (k, k + 1, k + 9) and (k + 9, k + 1, k + 10). The last cell
// starts at k = 9 x 7 + 7 = 70.
TEST(FireFX, IndicesMakeTwoTrianglesPerCell) {
  uint16_t indices[DS_FireFX::kGridIndices];
  DS_FireFX::FillIndices(indices);
  EXPECT_EQ(DS_FireFX::kGridIndices, 384u);
  EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6),
            (std::vector<uint16_t>{0, 1, 9, 9, 1, 10}));
  EXPECT_EQ(std::vector<uint16_t>(indices + 378, indices + 384),
            (std::vector<uint16_t>{70, 71, 79, 79, 71, 80}));
}

// The texture width is 100 divided by the tiling: 200 gives 0.5 and 50 gives 2. A tiling of 0
// gives width 1 rather than a division by zero.
TEST(FireFX, TilingSetsTheTextureWidthAndZeroCountsAsOne) {
  struct Case {
    unsigned tiling;
    float width;
  };
  for (const Case c : {Case{100, 1.0f}, Case{200, 0.5f}, Case{50, 2.0f}, Case{0, 1.0f}}) {
    DS_FireFX fire;
    SetValue(fire.tiling, c.tiling, nullptr);
    EXPECT_FLOAT_EQ(fire.TextureWidth(), c.width) << c.tiling;
  }
}

TEST(FireFX, DefaultColoursRampFromRedToYellow) {
  DS_FireFX fire;
  fire.FrameMove(0.0);
  fire.FrameMove(0.2);  // speed 1.0: phase 0.2
  // Only the second components of c11, c12 and c13 follow the phase, scaled by 1.3, 2.1 and 2.3.
  // Their first components stay 0.
  const DS_FireFX::Constants k = fire.ComputeConstants();
  EXPECT_EQ(std::vector<float>(k.colorK1, k.colorK1 + 3), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(std::vector<float>(k.colorK2, k.colorK2 + 3), (std::vector<float>{0, 1, 0}));
  EXPECT_FLOAT_EQ(k.c11[1], 1.3f * 0.2f);
  EXPECT_FLOAT_EQ(k.c12[1], 2.1f * 0.2f);
  EXPECT_FLOAT_EQ(k.c13[1], 2.3f * 0.2f);
  EXPECT_EQ(k.c11[0], 0.0f);
  EXPECT_FLOAT_EQ(k.brightness, 0.3f);
  EXPECT_FLOAT_EQ(k.density, 0.0f);
}

// The draw arguments follow from the grid: 81 vertices, and 384 indices make 384 / 3 = 128
// triangles. At 0.5 s c12[1] is 2.1 x 0.5 = 1.05, and WorldViewProj is a 4 x 4 matrix of 16
// floats.
TEST_F(RecordingBrushTest, FireDrawsItsIndexedGrid) {
  DS_FireFX fire;
  SetArea(fire);
  SetValue(fire.tiling, 200u, nullptr);
  const gfx::RecordedCall* draw = RenderAt(fire, 0.5);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->name, "DrawIndexedPrimitive");
  // Triangle list, base 0, minimum index 0, 81 vertices, start 0, 128 triangles.
  EXPECT_EQ(draw->args, (std::vector<uint32_t>{gfx::PT_TRIANGLELIST, 0, 0, 81, 0, 128}));
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draw), "effect common_res.dll 92: Main pass 0");
  EXPECT_FLOAT_EQ(Constant(draw, "c12")[1], 2.1f * 0.5f);
  EXPECT_EQ(Constant(draw, "ColorK1"), (std::vector<float>{1, 0, 0}));
  EXPECT_FLOAT_EQ(Constant(draw, "Brightness")[0], 0.3f);
  EXPECT_EQ(Constant(draw, "bg_scale_factor"), (std::vector<float>{1, 1}));
  EXPECT_TRUE(Constant(draw, "Scale").empty());  // the fire has no such constant
  EXPECT_EQ(Constant(draw, "WorldViewProj").size(), 16u);

  // The grid as built: 81 vertices whose u runs from 0 to 1 / tiling = 0.5.
  DS_FireFX& live = LiveBrush<DS_FireFX>();
  // The index buffer holds 384 two-byte indices, 768 bytes in all. Vertex 80 sits at corner P3,
  // and the vertex buffer is read between Lock and Unlock.
  ASSERT_NE(live.indexBuffer, nullptr);
  EXPECT_EQ(live.indexBuffer->GetLength(), 384u * 2);
  void* data = nullptr;
  ASSERT_TRUE(live.fireMesh.vertexBuffer->Lock(0, 0, &data));
  const auto* vertices = static_cast<const PosTexVertex*>(data);
  EXPECT_EQ(live.fireMesh.vertexBuffer->GetLength(), 81u * sizeof(PosTexVertex));
  EXPECT_FLOAT_EQ(vertices[80].u, 0.5f);
  EXPECT_FLOAT_EQ(vertices[80].x, 90.0f);
  EXPECT_FLOAT_EQ(vertices[80].y, 100.0f);
  live.fireMesh.vertexBuffer->Unlock();
}

TEST_F(RecordingBrushTest, FireInsideARenderTargetReadsTheBackgroundUnscaled) {
  // A chained light makes the layer render into its targets; the fire, drawn first,
  // draws there (layout mode 3).
  DS_LightFX light;
  SetValue(light.chained, 1, nullptr);
  DS_FireFX fire;
  SetArea(fire);
  // The fixture's object list is replaced by these two, which take ownership of the released
  // objects. The layer draws its list from last to first, so the fire goes before the light.
  objects_.clear();
  objects_.emplace_back(light.CreateObject().release());
  objects_.emplace_back(fire.CreateObject().release());
  device_.ClearCalls();
  layer_.RenderWithObjects(objects_);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 3u);  // picture, fire, light
  EXPECT_EQ(Constant(draws[1], "bg_scale_factor"), (std::vector<float>{1, 1}));

  // On a back buffer twice as wide as the fitted picture it widens x by 2.
  ASSERT_TRUE(device_.Reset(512, 256));  // a reset ends the scene
  // After the reset the layer must rebuild its device objects and take the new size. The scene
  // must also be begun again before RenderAt draws.
  layer_.OnResetDevice();
  layer_.SetSize(512, 256);
  device_.BeginScene();
  const gfx::RecordedCall* draw = RenderAt(fire, 0.1);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(Constant(draw, "bg_scale_factor"), (std::vector<float>{2, 1}));
}

TEST_F(RecordingBrushTest, ChainedFireKeepsThePictureUnderItsFlames) {
  DS_FireFX fire;
  SetArea(fire);
  SetValue(fire.chained, 1, nullptr);
  // Chained, the layer first draws the picture into its target and then copies that target with no
  // program, so the flames in the third draw lie over an intact picture.
  const auto draws = RenderDrawsAt(fire, 0.5);
  ASSERT_EQ(draws.size(), 3u);  // the picture into the target, its copy, the flames
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draws[1]), "");
  EXPECT_EQ(draws[1]->state->textures[0], layer_.renderTargets().current());
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draws[2]), "effect common_res.dll 92: Main pass 0");
}

TEST_F(RecordingBrushTest, FireWithoutItsPatternIsSkipped) {
  DS_FireFX fire;
  SetArea(fire);
  // With a pattern link that yields no pattern, the fire's own draw is skipped.
  SetValue(fire.patternLink, {u"common_res.dll", 12345}, nullptr);
  EXPECT_EQ(RenderAt(fire, 0.5), nullptr);
  EXPECT_EQ(device_.Draws().size(), 1u);  // the picture only
}

}  // namespace
