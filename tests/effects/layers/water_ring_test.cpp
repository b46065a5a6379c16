// The water surface layer: its record, the grid's sizes and constants, the simulation,
// the refraction per vertex, and what it draws on the recording device.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "base/random.h"
#include "base/format_error.h"
#include "effects/layers/water_ring.h"
#include "layers3d_support.h"

namespace {

using layers3d_test::RecordingLayerTest;

// Adds nothing to RecordingLayerTest, so every water test runs on its 160 x 120 recording device
// with the test library and the resource store installed.
class WaterRingTest : public RecordingLayerTest {};

// The draws of a frame other than the letterbox bars.
std::vector<const gfx::RecordedCall*> LayerDraws(const gfx::RecordingDevice& device) {
  // The filter goes by vertex format alone: any draw whose format is not RhwColorVertex::kFvf
  // counts as the layer's. A layer draw that used that same format would be left out of the list.
  std::vector<const gfx::RecordedCall*> draws;
  for (const gfx::RecordedCall* draw : device.Draws()) {
    if (draw->state->fvf != RhwColorVertex::kFvf)
      draws.push_back(draw);
  }
  return draws;
}

// Serialises through the layer's own Write into a fresh writer, so two calls on layers with equal
// fields can be compared byte for byte.
std::vector<uint8_t> Written(const DS_2D_Light& layer) {
  DS_IOF_W w;
  layer.Write(w);
  return w.bytes();
}

// ReadLayer picks the concrete class from the record, so callers must dynamic_cast the result.
// AtEnd fails the test when the reader stops before the last byte, which means writing and reading
// disagree on the record's length.
std::unique_ptr<DS_2D_Light> ReadBack(const std::vector<uint8_t>& bytes) {
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  auto layer = ReadLayer(stream);
  EXPECT_TRUE(buffer.AtEnd());
  return layer;
}

// Each field gets its own non-default value (11 to 19, mode 1, a file link, zoom 140). A field
// that is swapped or skipped on reading then shows up as a wrong number instead of passing by
// coincidence.
TEST_F(WaterRingTest, EveryStoredFieldReadsBackIntoItself) {
  DS_WaterRingLight water;
  SetValue(water.waveGain, 11u, nullptr);
  SetValue(water.rowDensity, 12u, nullptr);
  SetValue(water.columnDensity, 13u, nullptr);
  SetValue(water.dropStrength, 14u, nullptr);
  SetValue(water.damping, 15u, nullptr);
  SetValue(water.refraction, 16u, nullptr);
  SetValue(water.dropRate, 17u, nullptr);
  SetValue(water.specular, 18u, nullptr);
  SetValue(water.shininess, 19u, nullptr);
  SetValue(water.mode, 1, nullptr);
  SetValue(water.picture, FileLinkValue{u"lake.png", 3}, nullptr);
  SetValue(water.camera.zoom, 140u, nullptr);
  const auto bytes = Written(water);
  const auto read = ReadBack(bytes);
  auto* back = dynamic_cast<DS_WaterRingLight*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->waveGain.value(), 11u);
  EXPECT_EQ(back->rowDensity.value(), 12u);
  EXPECT_EQ(back->columnDensity.value(), 13u);
  EXPECT_EQ(back->dropStrength.value(), 14u);
  EXPECT_EQ(back->damping.value(), 15u);
  EXPECT_EQ(back->refraction.value(), 16u);
  EXPECT_EQ(back->dropRate.value(), 17u);
  // Shows that reading also recomputes derived values, not just stored ones: a stored 17 gives 17
  // / 60.
  EXPECT_FLOAT_EQ(back->dropRate.derived(), 17 / 60.0f);  // derived values follow
  EXPECT_EQ(back->specular.value(), 18u);
  EXPECT_EQ(back->shininess.value(), 19u);
  EXPECT_EQ(back->mode.value(), 1);
  EXPECT_EQ(back->picture.value(), (FileLinkValue{u"lake.png", 3}));
  EXPECT_EQ(back->camera.zoom.value(), 140u);
  // Writing the read-back layer again must give the same bytes. This catches a field that reads
  // into the right member but is written back in another form.
  EXPECT_EQ(Written(*back), bytes);
}

TEST_F(WaterRingTest, AVersionOneRecordHoldsOnlyTheModeAndKeepsTheDefaults) {
  DS_IOF_W w;
  {
    // The section opens a record under the class name with version 1 and closes at the end of the
    // block. That is why the writing sits in its own scope before w.bytes() is taken.
    ObjectSection section(w, DS_WaterRingLight::kClassName, 1);
    // Besides the base fields, a version 1 record stores only the mode. The base DS_2D_Light
    // fields follow, taken from a default-constructed base.
    w.WriteInt(1);
    DS_2D_Light().WriteFields(w);
  }
  const auto read = ReadBack(w.bytes());
  auto* back = dynamic_cast<DS_WaterRingLight*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->mode.value(), 1);
  // Fields missing from a version 1 record must come out as the constructor's defaults. The drop
  // rate's derived 0.5 matches a stored 30 over the same divisor of 60 used above.
  EXPECT_EQ(back->dropStrength.value(), 50u);
  EXPECT_EQ(back->damping.value(), 50u);
  EXPECT_EQ(back->refraction.value(), 20u);
  EXPECT_FLOAT_EQ(back->dropRate.derived(), 0.5f);
  EXPECT_FLOAT_EQ(back->specular.derived(), 0.9f);
  EXPECT_NEAR(back->shininess.derived(), 40.0f, 1e-5f);
}

TEST_F(WaterRingTest, EveryCutOfTheRecordIsAFormatError) {
  const auto bytes = Written(DS_WaterRingLight());
  // Every prefix of a complete record, from empty to one byte short, must throw FormatError.
  // SCOPED_TRACE names the length that failed.
  for (size_t size = 0; size < bytes.size(); ++size) {
    SCOPED_TRACE(size);
    // The cast gives the iterator a signed offset; the prefix length runs from 0 to size() - 1.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
    ResourceBuffer buffer(cut);
    DS_IOF_R<ResourceBuffer> stream(&buffer);
    EXPECT_THROW(ReadLayer(stream), FormatError);
  }
}

// The record stores whole-number parameters, and these static functions turn them into the floats
// the grid uses. For example, damping 50 gives 0.99 and wave gain 50 gives 2.
TEST(WaterConstants, ParametersMapToTheGridsConstants) {
  EXPECT_FLOAT_EQ(DS_WaterRingLight::DampingFor(0), 0.9f);
  EXPECT_FLOAT_EQ(DS_WaterRingLight::DampingFor(50), 0.99f);
  EXPECT_FLOAT_EQ(DS_WaterRingLight::DampingFor(100), 0.999f);
  EXPECT_FLOAT_EQ(DS_WaterRingLight::DropStrengthFor(50), 0.45f);
  EXPECT_FLOAT_EQ(DS_WaterRingLight::WaveGainFor(0), 1.0f);
  EXPECT_FLOAT_EQ(DS_WaterRingLight::WaveGainFor(50), 2.0f);
  EXPECT_FLOAT_EQ(DS_WaterRingLight::RefractionFor(20), 0.2f);
  EXPECT_FLOAT_EQ(DS_WaterRingLight::DensityFactorFor(100), 2.0f);
  EXPECT_EQ(DS_WaterRingLight::kEye, (base::Vec3{0, 120, 0}));
  EXPECT_EQ(WaterGrid::kSphereRadius, 35.0f);
  EXPECT_EQ(WaterGrid::kSphereHeight, 20.0f);
  // A newly constructed grid carries its own damping. The value is compared bit for bit, so any
  // rounding difference fails.
  const WaterGrid grid;
  EXPECT_EQ(grid.damping, std::bit_cast<float>(0x3F7D70A4u));
}

// Colour alpha falls as the table index rises. Index 128 uses 127³ = 0x1F417F; masking keeps
// 0x1F0000, and shifting by 8 gives alpha 0x1F. Index 255 gives 0.
TEST(WaterConstants, TheRefractionTableBendsTowardsTheNormalAndFadesAlpha) {
  const auto& table = RefractionTable();
  // Grazing light (cosine 0): sin 1, refracted sine 1 / 1.333.
  const double refracted = 1 / 1.333;
  // k1 and k2 follow Snell's law with index 1.333: k2 is minus the reciprocal of the index, and k1
  // is the index times the cosine of the refracted angle.
  EXPECT_NEAR(table[0].k1, 1.333 * std::cos(std::asin(refracted)), 1e-5);
  EXPECT_NEAR(table[0].k2, -1 / 1.333, 1e-6);
  EXPECT_EQ(table[0].color, 0xFD000000u);  // 255³ = 0xFD02FF: bits 16..23 become alpha
  EXPECT_EQ(table[255].color, 0u);
  EXPECT_EQ(table[128].color, static_cast<uint32_t>(((127u * 127 * 127) & 0xFFFF0000u) << 8));
  // No entry may hold a NaN or an infinity in k1, including at the grazing end, where the
  // refracted angle is largest.
  for (const RefractionEntry& entry : table)
    EXPECT_TRUE(std::isfinite(entry.k1));
}

// One build: the picture's size in units, the row and column density factors, and the column and
// row counts expected from them.
struct GridCase {
  const char* name;
  float width, height, rowFactor, columnFactor;
  uint32_t columns, rows;
};

TEST(WaterGridBuild, SizesFollowThePictureAndStayEvenAndWithinSixteenBits) {
  // The cases cover the default 4:3 shape, doubled density, a build that exceeds the cap (56 x
  // 1152 = 64512 vertices), extreme densities, a very flat picture, and factors that would give
  // odd counts.
  const GridCase cases[] = {
      {"4:3 at the defaults", 40, 30, 1, 1, 128, 96},
      {"square at column density 100", 30, 30, 1, 2, 256, 256},
      {"square past the limit", 30, 30, 3, 3, 56, 1152},
      {"huge densities", 30, 30, 4e7f, 4e7f, 4, 16384},
      {"rows below three", 300, 3, 1, 1, 128, 4},
      {"odd counts", 30, 30, 1.01f, 1.01f, 128, 130},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    WaterGrid grid;
    ASSERT_TRUE(grid.Build(c.width, c.height, c.rowFactor, c.columnFactor, nullptr));
    EXPECT_EQ(grid.columns(), c.columns);
    EXPECT_EQ(grid.rows(), c.rows);
    // Besides the exact counts, every build must keep both counts even and stay within
    // kMaxVertices. It must hold one vertex per cell and two indices per vertex.
    EXPECT_EQ(grid.columns() % 2, 0u);
    EXPECT_EQ(grid.rows() % 2, 0u);
    EXPECT_LE(grid.vertexCount(), WaterGrid::kMaxVertices);
    EXPECT_EQ(grid.vertexCount(), grid.columns() * grid.rows());
    EXPECT_EQ(grid.indexCount(), 2 * grid.vertexCount());
  }
}

TEST(WaterGridBuild, ANonPositiveOrNonFiniteSizeBuildsNoGrid) {
  const float nan = std::nanf("");
  // Each tuple spoils one of width, height, row factor or column factor with zero, infinity or
  // NaN.
  for (const auto& [w, h, r, c] : {std::array{0.0f, 30.0f, 1.0f, 1.0f}, {40.0f, 0.0f, 1.0f, 1.0f},
                                   {INFINITY, 30.0f, 1.0f, 1.0f}, {40.0f, 30.0f, nan, 1.0f},
                                   {40.0f, 30.0f, 1.0f, 0.0f}}) {
    WaterGrid grid;
    EXPECT_FALSE(grid.Build(w, h, r, c, nullptr));
    EXPECT_EQ(grid.vertexCount(), 0u);
    // AddDrop and Simulate on a grid with no cells must simply return; the test passes as long as
    // they do not crash.
    grid.AddDrop();  // nothing to disturb
    grid.Simulate(DS_WaterRingLight::kEye);
  }
}

TEST(WaterGridBuild, TheSpiralStripCoversEveryCellAndStaysInsideTheGrid) {
  for (const auto& [rows, columns] : {std::pair{96u, 128u}, {4u, 4u}, {6u, 4u}, {4u, 10u}, {30u, 40u}}) {
    SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns));
    // The index count asked for is exactly twice the number of vertices, the same as indexCount()
    // of a built grid.
    const auto indices = WaterGrid::SpiralIndices(rows, columns, 2 * rows * columns);
    ASSERT_EQ(indices.size(), 2u * rows * columns);
    std::set<uint32_t> covered;  // quads by their top-left vertex
    // Each run of three consecutive indices is one strip triangle. Triples that repeat an index
    // are degenerate joins between strip segments, so they are skipped.
    for (size_t i = 0; i + 2 < indices.size(); ++i) {
      const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
      ASSERT_LT(std::max({a, b, c}), rows * columns);
      if (a == b || b == c || a == c)
        continue;
      // The smallest row and column among the three vertices name the quad. Because the spans must
      // be at most 1, this is the quad's top-left vertex.
      const uint32_t top = std::min({a / columns, b / columns, c / columns});
      const uint32_t left = std::min({a % columns, b % columns, c % columns});
      // Every triangle lies within one quad.
      EXPECT_LE(std::max({a / columns, b / columns, c / columns}) - top, 1u);
      EXPECT_LE(std::max({a % columns, b % columns, c % columns}) - left, 1u);
      covered.insert(top * columns + left);
    }
    // A grid of rows x columns vertices has (rows - 1) x (columns - 1) quads, for example 95 x 127
    // = 12065 for 96 x 128.
    EXPECT_EQ(covered.size(), (rows - 1) * (columns - 1));
  }
  // A count shorter than the spiral stops there; a longer one repeats the end.
  EXPECT_EQ(WaterGrid::SpiralIndices(4, 4, 10).size(), 10u);
  // A 4 x 4 grid's spiral has 32 indices, so positions 32 to 39 repeat the last one, index 31.
  const auto padded = WaterGrid::SpiralIndices(4, 4, 40);
  EXPECT_EQ(padded[39], padded[31]);
}

TEST(WaterSimulation, ADropDisturbsACellAndItsNeighboursWithTheDrawnPosition) {
  // Puts the generator at the start of its sequence so that the drop's cell is known.
  ResetRandomForTests();
  WaterGrid grid;
  ASSERT_TRUE(grid.Build(40, 30, 1, 1, nullptr));
  grid.dropStrength = 0.45f;
  grid.AddDrop();
  // The first draws are 41 (column) and 18467 (row).
  const uint32_t c = 41 % (128 - 2) + 1, r = 18467 % (96 - 2) + 1;
  // A drop sets velocity only: -0.25 x strength at the centre, -0.125 at the four edge neighbours
  // and -0.0625 at the diagonals. A cell two rows away stays untouched, so a drop covers 3 x 3
  // cells.
  EXPECT_FLOAT_EQ(grid.VelocityAt(r, c), -0.25f * 0.45f);
  EXPECT_FLOAT_EQ(grid.VelocityAt(r, c - 1), -0.125f * 0.45f);
  EXPECT_FLOAT_EQ(grid.VelocityAt(r + 1, c), -0.125f * 0.45f);
  EXPECT_FLOAT_EQ(grid.VelocityAt(r - 1, c + 1), -0.0625f * 0.45f);
  EXPECT_FLOAT_EQ(grid.VelocityAt(r + 2, c), 0.0f);
}

TEST(WaterSimulation, AStepPullsTowardsTheNeighboursDampsAndKeepsTheMeanAtZero) {
  ResetRandomForTests();
  WaterGrid grid;
  ASSERT_TRUE(grid.Build(40, 30, 1, 1, nullptr));
  // Damping 0.9 and gain 1 are set by hand so the first step's result can be written as the old
  // velocity times 0.9.
  grid.damping = 0.9f;
  grid.waveGain = 1.0f;
  grid.AddDrop();
  const uint32_t c = 41 % 126 + 1, r = 18467 % 94 + 1;
  const float v0 = grid.VelocityAt(r, c);
  grid.Step();
  // All heights were 0: the new velocity is the damped old one.
  EXPECT_FLOAT_EQ(grid.VelocityAt(r, c), v0 * 0.9f);
  double sum = 0;
  for (uint32_t row = 0; row < grid.rows(); ++row)
    for (uint32_t column = 0; column < grid.columns(); ++column)
      sum += grid.HeightAt(row, column);
  // The step must keep the sum of all heights, and so the mean, at zero, within 1e-4 over the
  // 12288 cells.
  EXPECT_NEAR(sum, 0.0, 1e-4);
  grid.Step();
  // Now the centre is pulled by its neighbours: diagonal weight 1/12, edge weight 1/6.
  EXPECT_LT(grid.HeightAt(r, c), 0.0f);
  EXPECT_EQ(grid.HeightAt(0, 5), grid.HeightAt(0, 6));  // borders all alike
}

TEST(WaterSimulation, RunsAlikeFromTheSameGeneratorState) {
  // Each run resets the generator and drops on frames 0, 7, 14, 21 and 28. The final heights must
  // match exactly, so no state may survive from the previous run.
  auto run = [] {
    ResetRandomForTests();
    WaterGrid grid;
    grid.Build(40, 30, 1, 1, nullptr);
    std::vector<float> heights;
    for (int frame = 0; frame < 30; ++frame) {
      if (frame % 7 == 0)
        grid.AddDrop();
      grid.Simulate(DS_WaterRingLight::kEye);
    }
    for (uint32_t r = 0; r < grid.rows(); ++r)
      for (uint32_t c = 0; c < grid.columns(); ++c)
        heights.push_back(grid.HeightAt(r, c));
    return heights;
  };
  EXPECT_EQ(run(), run());
}

TEST(WaterVertices, AFlatSurfaceShowsThePictureUnmovedAtItsCentre) {
  WaterGrid grid;
  ASSERT_TRUE(grid.Build(40, 30, 1, 1, nullptr));
  // With no drops the surface is flat. Row 48, column 64 is the middle of the 96 x 128 grid, its
  // normal points straight up, and refraction leaves its texture coordinate at the picture's
  // centre.
  const WaterVertex centre = grid.VertexAt(48, 64, DS_WaterRingLight::kEye);
  EXPECT_FLOAT_EQ(centre.y, 0.0f);
  EXPECT_FLOAT_EQ(centre.ny, 1.0f);
  EXPECT_NEAR(centre.u, 0.5f, 0.01f);
  EXPECT_NEAR(centre.v, 0.5f, 0.01f);
  // Row 0, column 0 sits at half the 40 x 30 size in both directions. Its texture coordinate falls
  // strictly inside the picture's top-left quarter, not on the picture's edge.
  const WaterVertex corner = grid.VertexAt(0, 0, DS_WaterRingLight::kEye);
  EXPECT_FLOAT_EQ(corner.x, -20.0f);
  EXPECT_FLOAT_EQ(corner.z, -15.0f);
  EXPECT_GT(corner.u, 0.0f);
  EXPECT_LT(corner.u, 0.5f);
  EXPECT_GT(corner.v, 0.0f);
  EXPECT_LT(corner.v, 0.5f);
}

TEST(WaterVertices, WidePicturesAndSteepWavesGiveFiniteCoordinatesAndTableColours) {
  ResetRandomForTests();
  WaterGrid grid;
  // 4:1 reaches past the sphere under the surface (its discriminant turns negative).
  ASSERT_TRUE(grid.Build(120, 30, 1, 1, nullptr));
  // Forty drops of strength 4000 and three simulations make the waves very steep. Even so, every
  // vertex must keep finite texture coordinates and a colour found in RefractionTable.
  grid.dropStrength = 4000;  // waves steep enough to turn normals away from the eye
  for (int i = 0; i < 40; ++i)
    grid.AddDrop();
  for (int i = 0; i < 3; ++i)
    grid.Simulate(DS_WaterRingLight::kEye);
  std::set<uint32_t> colours;
  for (const RefractionEntry& entry : RefractionTable())
    colours.insert(entry.color);
  for (uint32_t r = 0; r < grid.rows(); ++r) {
    for (uint32_t c = 0; c < grid.columns(); ++c) {
      const WaterVertex v = grid.VertexAt(r, c, DS_WaterRingLight::kEye);
      ASSERT_TRUE(std::isfinite(v.u) && std::isfinite(v.v)) << r << ", " << c;
      ASSERT_TRUE(colours.count(v.color));
    }
  }
}

TEST_F(WaterRingTest, DropsFallAtTheStoredRateAndAClockGoingBackRestartsTheInterval) {
  DS_WaterRingLight water;  // drop rate 30: one drop every 2 s
  // The last drop time starts at 0, and a drop needs strictly more than 2 s since it: 2.0 does not
  // drop, 2.05 does. The next drop then needs more than 4.05, so 4.0 does not drop and 4.1 does.
  EXPECT_FALSE(water.AdvanceDropClock(1.0));
  EXPECT_FALSE(water.AdvanceDropClock(2.0));
  EXPECT_TRUE(water.AdvanceDropClock(2.05));
  EXPECT_FALSE(water.AdvanceDropClock(4.0));
  EXPECT_TRUE(water.AdvanceDropClock(4.1));
  // A time earlier than the last drop becomes the new last drop time without dropping. The next
  // drop then needs more than 3.0: 3.01 drops, 3.0 exactly does not.
  EXPECT_FALSE(water.AdvanceDropClock(1.0));  // back: the interval restarts at 1 s
  EXPECT_EQ(water.lastDropTime(), 1.0);
  EXPECT_FALSE(water.AdvanceDropClock(3.0));
  EXPECT_TRUE(water.AdvanceDropClock(3.01));
  // A drop rate of 0 never drops, however much time passes.
  SetValue(water.dropRate, 0u, nullptr);
  EXPECT_FALSE(water.AdvanceDropClock(1000.0));
}

TEST_F(WaterRingTest, TheGridFollowsThePictureAndTheProjectionShowsAllOfIt) {
  DS_WaterRingLight water;
  StoreWithoutNotify(water.picture, {u"common_res.dll", layers3d_test::kLandscapeId});
  Ready(water);
  // The grid is 30 units high, and its width follows the picture's aspect: 30 x 64 / 48 = 40.
  EXPECT_FLOAT_EQ(water.grid().width(), 40.0f);  // 64 x 48 is 4:3
  EXPECT_FLOAT_EQ(water.grid().height(), 30.0f);
  EXPECT_EQ(water.grid().columns(), 128u);
  EXPECT_EQ(water.grid().rows(), 96u);
  // 160 x 120 is 4:3 too: the grid fills it, 40 x 30 units; depth -1..2000 towards -z.
  EXPECT_EQ(water.projection(), base::MatrixOrthoOffCenterRH(-20, 20, -15, 15, -1, 2000));
  water.SetSize(1920, 1080);  // wider: spare space beside the grid
  // On a 16:9 target the height stays ±15 and the width widens to 1920 / 1080 x 15, about 26.7.
  const float halfWidth = 1920.0f / 1080 * 15;
  EXPECT_EQ(water.projection(), base::MatrixOrthoOffCenterRH(-halfWidth, halfWidth, -15, 15, -1, 2000));
  water.SetSize(600, 800);  // taller: spare space above and below
  // A 3:4 target is narrower than the grid, so the width stays ±20 and the height grows to 20 /
  // 0.75, about 26.7.
  EXPECT_EQ(water.projection(), base::MatrixOrthoOffCenterRH(-20, 20, -20 / 0.75f, 20 / 0.75f, -1, 2000));
}

TEST_F(WaterRingTest, WithoutAPictureNothingIsBuiltOrDrawn) {
  DS_WaterRingLight water;
  // Id 999 is not in the test library, so the picture cannot load. FrameMove and rendering must
  // still run without drawing.
  StoreWithoutNotify(water.picture, {u"common_res.dll", 999});
  Ready(water);
  EXPECT_EQ(water.grid().vertexCount(), 0u);
  water.FrameMove(3.0);
  device_.BeginScene();
  // Cleared after BeginScene so that only the calls of this frame's layer and bars are recorded.
  device_.ClearCalls();
  water.RenderWithObjects({});
  water.DrawBars();
  device_.EndScene();
  EXPECT_TRUE(LayerDraws(device_).empty());
}

TEST_F(WaterRingTest, ModeZeroDrawsTheLitGridTexturedWithThePicture) {
  DS_WaterRingLight water;
  StoreWithoutNotify(water.picture, {u"common_res.dll", layers3d_test::kLandscapeId});
  Ready(water);
  water.FrameMove(0.05);
  device_.BeginScene();
  device_.ClearCalls();
  water.RenderWithObjects({});
  water.DrawBars();
  device_.EndScene();
  const auto draws = LayerDraws(device_);
  ASSERT_EQ(draws.size(), 1u);
  const gfx::DeviceState& state = *draws[0]->state;
  EXPECT_EQ(draws[0]->name, "DrawIndexedPrimitive");
  EXPECT_EQ(state.fvf, 0x152u);
  EXPECT_EQ(state.streamStride, 36u);
  // The strip has 2 x 128 x 96 = 24576 indices, and a strip of n indices makes n - 2 triangles, so
  // 24574.
  EXPECT_EQ(draws[0]->args.back(), 2 * 128u * 96 - 2);  // primitives
  EXPECT_EQ(state.RenderStateValue(gfx::RS_LIGHTING), 1u);
  EXPECT_EQ(state.RenderStateValue(gfx::RS_SPECULARENABLE), 1u);
  EXPECT_TRUE(state.lightEnabled[0]);
  EXPECT_EQ(state.lights[0].direction, (base::Vec3{0.5f, -1, 1}));
  EXPECT_FLOAT_EQ(state.material.specular.r, 0.9f);
  EXPECT_NEAR(state.material.power, 40.0f, 1e-5f);
  // The expected state has zero diffuse material and a colour stage that selects its first
  // argument.
  EXPECT_EQ(state.material.diffuse.r, 0.0f);
  EXPECT_EQ(state.Stage(0, gfx::TSS_COLOROP), gfx::TOP_SELECTARG1);
  EXPECT_EQ(state.Sampler(0, gfx::SAMP_ADDRESSU), gfx::TADDRESS_MIRROR);
  EXPECT_EQ(state.projection, water.projection());
  EXPECT_NE(state.textures[0], nullptr);
  // The layer leaves the device unlit for everything else on the slide.
  EXPECT_EQ(device_.GetRenderState(gfx::RS_LIGHTING), 0u);
  // Mode 0 draws straight from the picture and needs no render target. It reports the whole frame
  // as changed.
  EXPECT_FALSE(water.NeedsRenderTarget());
  EXPECT_TRUE(water.ChangedArea().everything);
}

TEST_F(WaterRingTest, ModeOneShowsTheRenderedSlideThroughTheWater) {
  DS_WaterRingLight water;
  StoreWithoutNotify(water.picture, {u"common_res.dll", layers3d_test::kLandscapeId});
  SetValue(water.mode, 1, nullptr);
  Ready(water);
  // Mode 1 must report its need for a render target before the first frame is moved or rendered.
  EXPECT_TRUE(water.NeedsRenderTarget());
  water.FrameMove(0.05);
  device_.BeginScene();
  device_.ClearCalls();
  water.RenderWithObjects({});
  water.DrawBars();
  device_.EndScene();
  const auto draws = LayerDraws(device_);
  ASSERT_EQ(draws.size(), 2u);
  // The picture into the pair's target, then the water from the pair's texture onto the
  // back buffer.
  EXPECT_EQ(draws[0]->state->fvf, PosTexVertex::kFvf);
  EXPECT_NE(draws[0]->state->renderTarget, device_.GetBackBuffer());
  EXPECT_EQ(draws[0]->state->RenderStateValue(gfx::RS_LIGHTING), 0u);
  EXPECT_EQ(draws[1]->state->fvf, 0x152u);
  EXPECT_EQ(draws[1]->state->renderTarget, device_.GetBackBuffer());
  // The water's texture must be the render-target pair's current texture, not the picture.
  EXPECT_EQ(draws[1]->state->textures[0], water.renderTargets().current());
}

TEST_F(WaterRingTest, TheViewFollowsTheCameraZoomAboutThePictureCentre) {
  DS_WaterRingLight water;
  StoreWithoutNotify(water.picture, {u"common_res.dll", layers3d_test::kLandscapeId});
  Ready(water);
  auto toCamera = [&](base::Vec3 p) {
    // Maps a point given in grid units into the layer's camera space, using the view as it stands
    // when called.
    return base::Vec4Transform({p.x, p.y, p.z, 1}, water.WaterView());
  };
  // At rest the grid's centre is on the axis and its corners at ±(20, 15).
  EXPECT_NEAR(toCamera({0, 0, 0}).x, 0, 1e-4);
  EXPECT_NEAR(toCamera({0, 0, 0}).y, 0, 1e-4);
  // Unzoomed, x stays as it is while grid z turns into camera y with its sign flipped, so z -15
  // comes out at y 15.
  EXPECT_NEAR(toCamera({-20, 0, -15}).x, -20, 1e-4);
  EXPECT_NEAR(toCamera({-20, 0, -15}).y, 15, 1e-4);  // the top row at the top
  EXPECT_NEAR(toCamera({0, 0, 0}).z, -120, 1e-3);    // in front of the ortho camera
  // Zoom 1.5 about the picture's centre: the centre stays, the corner moves out.
  ScreenLayout::Get().SetCameraZoom(1.5f, 0, 0);
  EXPECT_NEAR(toCamera({0, 0, 0}).x, 0, 1e-3);
  EXPECT_NEAR(toCamera({0, 0, 0}).y, 0, 1e-3);
  EXPECT_NEAR(toCamera({-20, 0, -15}).x, -30, 1e-3);
  EXPECT_NEAR(toCamera({-20, 0, -15}).y, 22.5, 1e-3);
}

// The heights and velocities of every cell.
std::vector<float> Surface(const WaterGrid& grid) {
  // Heights and velocities are interleaved per cell, rows outermost, so that two snapshots can be
  // compared with ==.
  std::vector<float> cells;
  for (uint32_t r = 0; r < grid.rows(); ++r) {
    for (uint32_t c = 0; c < grid.columns(); ++c) {
      cells.push_back(grid.HeightAt(r, c));
      cells.push_back(grid.VelocityAt(r, c));
    }
  }
  return cells;
}

// Counts cells whose velocity is not zero. A single fresh drop gives 9, its 3 x 3 block.
int DisturbedCells(const WaterGrid& grid) {
  int disturbed = 0;
  for (uint32_t r = 0; r < grid.rows(); ++r)
    for (uint32_t c = 0; c < grid.columns(); ++c)
      disturbed += grid.VelocityAt(r, c) != 0 ? 1 : 0;
  return disturbed;
}

TEST_F(WaterRingTest, DeviceLossReleasesTheBuffersAndAResetKeepsTheRipples) {
  DS_WaterRingLight water;
  StoreWithoutNotify(water.picture, {u"common_res.dll", layers3d_test::kLandscapeId});
  Ready(water);
  for (int frame = 1; frame < 20; ++frame)
    water.FrameMove(frame * 0.05);
  const std::vector<float> before = Surface(water.grid());
  // Losing the device must release both buffers and leave the simulated surface in place.
  water.OnLostDevice();
  EXPECT_EQ(water.grid().vertexBuffer(), nullptr);
  EXPECT_EQ(water.grid().indexBuffer(), nullptr);
  // A reset (a new window size) and another view's first layout belong to views: the
  // surface is the show's, and they leave it and the random sequence as they are.
  const uint64_t draws = RandomDrawCount();
  // A second reset is called on purpose. Neither reset may draw random numbers or change any
  // height or velocity; they only recreate the buffers.
  water.OnResetDevice();
  water.OnResetDevice();
  EXPECT_NE(water.grid().vertexBuffer(), nullptr);
  EXPECT_NE(water.grid().indexBuffer(), nullptr);
  EXPECT_EQ(RandomDrawCount(), draws);
  EXPECT_TRUE(Surface(water.grid()) == before);
}

TEST_F(WaterRingTest, ASlideBecomingCurrentStartsAgainFromOneDrop) {
  DS_WaterRingLight water;
  StoreWithoutNotify(water.picture, {u"common_res.dll", layers3d_test::kLandscapeId});
  Ready(water);
  for (int frame = 1; frame < 20; ++frame)
    water.FrameMove(frame * 0.05);
  // More than 9 disturbed cells makes sure the restart's effect is visible.
  ASSERT_GT(DisturbedCells(water.grid()), 9);
  const uint64_t draws = RandomDrawCount();
  water.ActivateCamera();
  // Becoming current draws exactly two numbers and leaves only the one new 3 x 3 drop: earlier
  // ripples are gone.
  EXPECT_EQ(RandomDrawCount(), draws + 2);  // the drop's column and row
  EXPECT_EQ(DisturbedCells(water.grid()), 9);
}

TEST_F(WaterRingTest, ANewPictureBuildsTheGridForItsShape) {
  DS_WaterRingLight water;
  StoreWithoutNotify(water.picture, {u"common_res.dll", layers3d_test::kLandscapeId});
  Ready(water);
  ASSERT_EQ(water.grid().rows(), 96u);  // 4:3
  // Unlike StoreWithoutNotify, SetValue notifies the layer, which rebuilds the grid at once. The
  // grid's width becomes 30 x 48 / 80 = 18, and the new surface starts from one drop.
  SetValue(water.picture, FileLinkValue{u"common_res.dll", layers3d_test::kPortraitId}, nullptr);
  EXPECT_FLOAT_EQ(water.grid().width(), 18.0f);  // 48 x 80: 30 units high, 18 wide
  EXPECT_EQ(water.grid().rows(), 212u);
  EXPECT_EQ(DisturbedCells(water.grid()), 9);
}

}  // namespace
