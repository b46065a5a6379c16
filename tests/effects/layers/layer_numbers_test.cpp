// The special layers' own arithmetic: the lake's geometry, tints and bump matrix, the
// falling code's grid, sprite count and simulation rules, the haze's constants, and the
// faults their inputs could cause.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/random.h"
#include "brush_fixture.h"
#include "effects/layers/code_rain.h"
#include "effects/layers/falling_code_layer.h"
#include "effects/layers/heat_haze_layer.h"
#include "effects/layers/lake_layer.h"

namespace {

// --- Lake ---------------------------------------------------------------------------------

TEST(LakeNumbers, DefaultsOverAThousandByEightHundred) {
  FakeLake2D lake;
  lake.LayoutFor(1000, 800);
  // Reflection from y 500 to 800, picture v 0.625 at the horizon down to 0.25 at the bottom.
  // Vertices: (corner 1, corner 0, corner 2), (corner 1, corner 2, corner 3).
  const auto& v = lake.reflectionVertices();
  const float expected[6][4] = {{0, 500, 0, 0.625f}, {0, 800, 0, 0.25f},    {1000, 800, 1, 0.25f},
                                {0, 500, 0, 0.625f}, {1000, 800, 1, 0.25f}, {1000, 500, 1, 0.625f}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
    EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
    EXPECT_FLOAT_EQ(v[i].u1, expected[i][2]);
    EXPECT_NEAR(v[i].v1, expected[i][3], 1e-6);
  }
  // The shore band: 7 pixels above the horizon.
  const QuadCorners& shore = lake.shoreCorners();
  EXPECT_FLOAT_EQ(shore.corner[0].y, 493);
  EXPECT_FLOAT_EQ(shore.corner[1].y, 500);
  EXPECT_FLOAT_EQ(shore.corner[2].x, 1000);
  EXPECT_FLOAT_EQ(lake.waterCorners().corner[1].y, 500);
  EXPECT_FLOAT_EQ(lake.waterCorners().corner[0].y, 800);
  EXPECT_FLOAT_EQ(lake.NearAlpha(), 0.248f);
  EXPECT_NEAR(lake.HorizonAlpha(), 0.10416f, 1e-6);
}

TEST(LakeNumbers, BumpCoordinatesRunFromTheHorizonToTheTiling) {
  FakeLake2D lake;
  SetValue(lake.bumpTiling, 300u, nullptr);
  lake.LayoutFor(1000, 800);
  const float expected[6][2] = {{0.01f, 0.01f}, {0.01f, 3}, {3, 3}, {0.01f, 0.01f}, {3, 3}, {3, 0.01f}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(lake.reflectionVertices()[i].u0, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(lake.reflectionVertices()[i].v0, expected[i][1]) << i;
  }
}

TEST(LakeNumbers, LakeSizeZeroMirrorsTheUpperHalfExactly) {
  FakeLake2D lake;
  SetValue(lake.lakeSize, 0u, nullptr);
  lake.LayoutFor(1000, 800);
  EXPECT_FLOAT_EQ(lake.reflectionVertices()[0].y, 400);
  EXPECT_FLOAT_EQ(lake.reflectionVertices()[0].v1, 0.5f);
  EXPECT_FLOAT_EQ(lake.reflectionVertices()[1].v1, 0.0f);
}

TEST(LakeNumbers, ALakeOfSizeHundredOrAPictureWithoutHeightHasNoShoreBand) {
  for (uint32_t size : {100u, 150u}) {
    FakeLake2D lake;
    SetValue(lake.lakeSize, size, nullptr);
    lake.LayoutFor(1000, 800);
    EXPECT_FALSE(lake.HasLake());
    EXPECT_EQ(lake.shoreCorners().corner[0].y, lake.shoreCorners().corner[1].y) << size;
  }
  FakeLake2D flat;
  flat.LayoutFor(1000, 0);
  EXPECT_EQ(flat.shoreCorners().corner[0].y, flat.shoreCorners().corner[1].y);
  EXPECT_TRUE(std::isfinite(flat.reflectionVertices()[0].y));
}

TEST(LakeNumbers, BumpMatrixTurnsWithThePhase) {
  FakeLake2D lake;
  lake.FrameMove(0.0);
  EXPECT_FLOAT_EQ(lake.bumpMatrix()[0], 0.04f);
  EXPECT_FLOAT_EQ(lake.bumpMatrix()[1], 0.0f);
  EXPECT_FLOAT_EQ(lake.bumpMatrix()[2], 0.0f);
  EXPECT_FLOAT_EQ(lake.bumpMatrix()[3], 0.04f);
  // Speed 50 is one phase unit a second: phase pi / 9 turns the offsets by a right angle.
  const double ninth = std::numbers::pi / 9;
  lake.FrameMove(0.2);
  lake.FrameMove(ninth);
  EXPECT_NEAR(lake.bumpMatrix()[0], 0.0f, 1e-6);
  EXPECT_NEAR(lake.bumpMatrix()[1], -0.04f, 1e-6);
  EXPECT_NEAR(lake.bumpMatrix()[2], 0.04f, 1e-6);
  EXPECT_NEAR(lake.bumpMatrix()[3], 0.0f, 1e-6);
}

TEST(LakeNumbers, ColourWordsBecomeDeviceColoursAndLevelsStayInRange) {
  EXPECT_EQ(FakeLake2D::DeviceRgb(0x0000FF), 0xFF0000u);
  EXPECT_EQ(FakeLake2D::DeviceRgb(0x408000), 0x008040u);
  EXPECT_EQ(FakeLake2D::ReflectionSide(1), 256u);
  EXPECT_EQ(FakeLake2D::ReflectionSide(-3), 128u);
  EXPECT_EQ(FakeLake2D::ReflectionSide(31), 2048u);
  EXPECT_EQ(FakeLake2D::ReflectionSide(1000), 2048u);
}

// --- Falling code -------------------------------------------------------------------------

TEST(FallingCodeNumbers, GridAndSpritesOfAFullHdPicture) {
  const CodeRain rain(1920, 1080, {16, 20, 10, 0, 2, 32});
  EXPECT_EQ(rain.columns(), 121u);
  EXPECT_EQ(rain.rows(), 68u);
  EXPECT_EQ(DS_MatrixCodeLight::SpriteCountFor(1920, 1080, 16), 8228u);
  EXPECT_LE(8228u, DS_MatrixCodeLight::kSpritesPerChunk);  // one chunk
  // Cell size 1 would need 1921 x 1081 sprites: capped as a particle system is.
  EXPECT_EQ(DS_MatrixCodeLight::SpriteCountFor(1920, 1080, 1), DS_MatrixCodeLight::kMaxSprites);
  EXPECT_EQ(DS_MatrixCodeLight::SpriteCountFor(1920, 1080, 0), DS_MatrixCodeLight::kMaxSprites);
  // A cell at least as large as the picture: one column and one row.
  EXPECT_EQ(DS_MatrixCodeLight::SpriteCountFor(100, 50, 200), 1u);
}

TEST(FallingCodeNumbers, StreamDivisorTable) {
  const struct {
    uint32_t density, divisor;
  } cases[] = {{1, 85},  {9, 85},  {10, 60}, {14, 60}, {15, 45}, {19, 45}, {20, 25}, {24, 25},
               {25, 20}, {30, 15}, {35, 10}, {44, 10}, {45, 8},  {50, 7},  {55, 5},  {64, 5},
               {65, 3},  {79, 3},  {80, 2},  {89, 2},  {90, 1},  {100, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(CodeRain::StreamDivisor(c.density), c.divisor) << c.density;
}

TEST(FallingCodeNumbers, DensityHundredFeedsEveryIdleColumnEachFrame) {
  ResetRandomForTests();
  CodeRain busy(320, 160, {16, 100, 1, 0, 0, 32});
  for (auto& feeder : busy.feeders())
    feeder.row = 99;  // a row no spawn picks
  busy.SpawnStreams();
  for (const auto& feeder : busy.feeders())
    EXPECT_EQ(feeder.row, -1);  // insert mode 0: every stream scrolls in from the top

  CodeRain sparse(320, 160, {16, 20, 1, 0, 0, 32});
  for (auto& feeder : sparse.feeders())
    feeder.row = 99;
  sparse.SpawnStreams();
  int untouched = 0;
  for (const auto& feeder : sparse.feeders())
    untouched += feeder.row == 99 ? 1 : 0;
  EXPECT_GT(untouched, 0);
}

TEST(FallingCodeNumbers, ABlankOverAGlyphFadesItAndItVanishesAFrameLater) {
  CodeRain rain(16, 48, {16, 20, 1, 0, 0, 5});  // one column of 4 rows, no spinners
  rain.InsertGlyph(2, 3, 0);
  EXPECT_EQ(CodeRain::GlyphOf(rain.cell(0, 2)), 3u);
  EXPECT_GE(CodeRain::GlowOf(rain.cell(0, 2)), 1);  // a new glyph at a row of its own glows
  rain.cell(0, 2) = 3 | CodeRain::kChanged;        // no glow: a normal glyph
  rain.InsertGlyph(-1, 0, 0);                       // scroll a blank in from the top
  // The glyph is copied down a row; where it was, a blank arrived over it: that copy fades.
  EXPECT_EQ(CodeRain::GlowOf(rain.cell(0, 2)), -1);
  EXPECT_EQ(CodeRain::GlyphOf(rain.cell(0, 3)), 3u);
  EXPECT_EQ(CodeRain::GlowOf(rain.cell(0, 3)), 0);
  rain.RestartWalk();
  CodeRain::Glyph g;
  ASSERT_TRUE(rain.NextGlyph(g));
  EXPECT_EQ(g.row, 2u);
  EXPECT_EQ(g.kind, CodeRain::Kind::kFading);
  EXPECT_EQ(CodeRain::GlyphOf(rain.cell(0, 2)), 0u);  // erased by the walk that showed it
  ASSERT_TRUE(rain.NextGlyph(g));
  EXPECT_EQ(g.row, 3u);
  EXPECT_EQ(g.kind, CodeRain::Kind::kNormal);
  EXPECT_FALSE(rain.NextGlyph(g));
}

TEST(FallingCodeNumbers, HostileSettingsNeitherHangNorDivideByZero) {
  ResetRandomForTests();
  // Spinners 0 marks none (not 2^32 - 1 cells); a cell larger than the picture leaves one
  // column and one row, where the glow and the upper-half pick have nothing to draw from.
  for (uint32_t spinners : {0u, 1u, 4000000000u}) {
    CodeRain rain(10, 10, {64, 100, spinners, 1, 2, 3});
    for (int frame = 0; frame < 200; ++frame) {
      rain.RestartWalk();
      rain.FeedColumns(false);
      rain.SpawnStreams();
      CodeRain::Glyph g;
      while (rain.NextGlyph(g))
        EXPECT_LE(g.glyph, 3u);
    }
  }
  EXPECT_EQ(DS_MatrixCodeLight::GlyphCountFor(0, 960), 0u);  // no strip: no glyphs
  EXPECT_EQ(DS_MatrixCodeLight::GlyphCountFor(32, 960), 32u);
}

TEST(FallingCodeNumbers, FadeIsKeptWithinOpacities) {
  DS_MatrixCodeLight code;
  EXPECT_FLOAT_EQ(code.GlyphAlpha(), 1.0f);
  SetValue(code.fade, 100u, nullptr);
  EXPECT_FLOAT_EQ(code.GlyphAlpha(), 0.0f);
  SetValue(code.fade, 250u, nullptr);
  EXPECT_FLOAT_EQ(code.GlyphAlpha(), 0.0f);
}

// --- Heat haze ----------------------------------------------------------------------------

class HeatHazeOnRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRenderDevice(&device_);
    ScreenLayout::Get().Reset();
    ASSERT_TRUE(brush_test::InstallPackedLibrary());
    InstallResourceStore(std::make_unique<DS_DocResManager>(&device_));
  }
  void TearDown() override {
    InstallResourceStore(nullptr);
    ScreenLayout::Get().Reset();
    SetRenderDevice(nullptr);
  }
  gfx::RecordingDevice device_{320, 180};
};

TEST_F(HeatHazeOnRecording, ConstantsAfterTenSecondsAtTheDefaultSpeed) {
  DS_FlameLight haze;
  haze.Prepare();
  ASSERT_TRUE(haze.HasEffect());
  EXPECT_EQ(haze.enabled.value(), 1);
  for (int step = 0; step <= 100; ++step)
    haze.FrameMove(step * 0.1);
  const DS_FlameLight::Constants k = haze.ComputeConstants();
  EXPECT_FLOAT_EQ(k.strength, 0.0025f);
  EXPECT_NEAR(k.offset[0], 0.5f, 1e-4);
  EXPECT_NEAR(k.offset[1], -0.5f, 1e-4);
  EXPECT_NEAR(haze.bumpScale.derived(), 0.208f, 1e-6);
  EXPECT_NEAR(DS_FlameLight::AspectOf(1600, 900) * haze.bumpScale.derived(), 0.117f, 1e-6);
  EXPECT_FLOAT_EQ(DS_FlameLight::AspectOf(0, 900), 1.0f);
}

TEST_F(HeatHazeOnRecording, AMissingEffectMakesAPlainLayer) {
  DS_FlameLight haze;
  StoreWithoutNotify(haze.effectLink, {u"common_res.dll", 9999});
  haze.Prepare();
  EXPECT_FALSE(haze.HasEffect());
  EXPECT_EQ(haze.enabled.value(), 0);
  EXPECT_FALSE(haze.NeedsRenderTarget());
}

}  // namespace
