// Pattern and background copy brushes: tiles, frames, offsets and draws, on the recording
// device.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "brush_fixture.h"
#include "effects/brushes/background_copy.h"
#include "effects/brushes/pattern_brush.h"
#include "gfx/image.h"

namespace {

using brush_test::RecordingBrushTest;
using gfx::RecordingDevice;

constexpr int64_t kGlintSequenceId = 120;  // four frames of 0.12 phase each

// A 256 x 128 pattern as LoadPatternFrames would have taken it.
DS_PatternBrush WidePattern() {
  DS_PatternBrush pattern;
  pattern.patternWidth = 256;
  pattern.patternHeight = 128;
  return pattern;
}

std::vector<float> Floats(const float* values, size_t count) {
  return {values, values + count};
}

// --- Pattern ------------------------------------------------------------------------------

TEST(PatternBrush, TilesTheWholePictureAtTheImagesOwnSize) {
  DS_PatternBrush pattern = WidePattern();
  const DS_PatternBrush::Constants k = pattern.ComputeConstants(1920, 1080);
  EXPECT_EQ(pattern.tilesX, 7.5f);
  EXPECT_EQ(pattern.tilesY, 8.4375f);
  EXPECT_EQ(Floats(k.scale, 2), (std::vector<float>{2, 1}));
  EXPECT_EQ(Floats(k.offset, 2), (std::vector<float>{0, 0}));
  EXPECT_EQ(Floats(k.coordTransf, 4), (std::vector<float>{7.5f, 0, 0, 8.4375f}));
}

TEST(PatternBrush, CoordTransfMirrorsAndTurns) {
  struct Case {
    int flipX, flipY;
    unsigned rotation;
    float expected[4];  // (sx cos r, sx sin r, -sy sin r, sy cos r)
  };
  const Case cases[] = {
      {1, 0, 0, {-7.5f, 0, 0, 8.4375f}},
      {0, 1, 0, {7.5f, 0, 0, -8.4375f}},
      {0, 0, 90, {0, 7.5f, -8.4375f, 0}},
      {1, 1, 180, {7.5f, 0, 0, 8.4375f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flipX << c.flipY << " " << c.rotation);
    DS_PatternBrush pattern = WidePattern();
    SetValue(pattern.flipX, c.flipX, nullptr);
    SetValue(pattern.flipY, c.flipY, nullptr);
    SetValue(pattern.rotation, c.rotation, nullptr);
    const DS_PatternBrush::Constants k = pattern.ComputeConstants(1920, 1080);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(k.coordTransf[i], c.expected[i], 1e-5) << i;
  }
}

TEST(PatternBrush, TileScaleAndOffsetsTakeTheirScales) {
  DS_PatternBrush pattern = WidePattern();
  SetValue(pattern.tileScale, 50u, nullptr);  // tiles half the image's size
  SetValue(pattern.offsetX, 20u, nullptr);
  SetValue(pattern.offsetY, 30u, nullptr);
  DS_PatternBrush::Constants k = pattern.ComputeConstants(1920, 1080);
  EXPECT_EQ(pattern.tilesX, 15.0f);
  EXPECT_FLOAT_EQ(k.offset[0], -0.2f);
  EXPECT_FLOAT_EQ(k.offset[1], 0.3f);

  // A tile scale of 0 would make the tile counts infinite: it counts as 1.
  SetValue(pattern.tileScale, 0u, nullptr);
  k = pattern.ComputeConstants(1920, 1080);
  EXPECT_EQ(pattern.tilesX, 7.5f);
  for (float element : k.coordTransf)
    EXPECT_TRUE(std::isfinite(element));
}

// Moves the pattern to each time in turn (steps of at most 0.2 s count fully) and returns
// the frame index after each.
std::vector<uint32_t> FrameIndices(DS_PatternBrush& pattern, const std::vector<double>& times) {
  std::vector<uint32_t> indices;
  for (double t : times) {
    pattern.FrameMove(t);
    indices.push_back(pattern.frameIndex);
  }
  return indices;
}

TEST(PatternBrush, FrameChangesOnlyOnceItsDurationIsExceeded) {
  DS_PatternBrush pattern;  // speed 1.0: the phase counts seconds
  pattern.frameDurations = {0.5f, 0.5f};
  // At 0.5 the frame has lasted exactly its duration: not yet. Then 0.6, 1.2, 1.8.
  EXPECT_EQ(FrameIndices(pattern, {0.0, 0.2, 0.4, 0.5, 0.6, 0.8, 1.0, 1.1, 1.2, 1.4, 1.6, 1.8}),
            (std::vector<uint32_t>{0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1}));
  EXPECT_FLOAT_EQ(pattern.frameStart, 1.8f);
}

TEST(PatternBrush, WithoutDurationsTheFirstFrameStays) {
  DS_PatternBrush pattern;
  pattern.frames.resize(1);
  EXPECT_EQ(FrameIndices(pattern, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0, 10.0}),
            (std::vector<uint32_t>(7, 0)));
}

TEST(PatternBrush, MoreDurationsThanFramesWrapByTheFrameCount) {
  gfx::RecordingDevice device;
  DS_PatternBrush pattern;
  for (int i = 0; i < 2; ++i)
    pattern.frames.push_back(
        device.CreateTexture(2, 2, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED));
  pattern.frameDurations = {0.1f, 0.1f, 0.1f};
  FrameIndices(pattern, {0.0, 0.15, 0.3});
  ASSERT_EQ(pattern.frameIndex, 2u);
  EXPECT_EQ(pattern.CurrentFrame(), pattern.frames[0]);
  pattern.frames.clear();
  EXPECT_EQ(pattern.CurrentFrame(), nullptr);
}

TEST_F(RecordingBrushTest, PatternFromALibrarySequenceAnimatesThroughItsFrames) {
  DS_PatternBrush pattern;
  SetValue(pattern.patternLink, {u"COMMON_RES.DLL", kGlintSequenceId}, nullptr);
  // Moved at 0, 0.2 and 0.3 s: the frame of 0.12 ends at the second move, and the next
  // one has lasted only 0.1 by the third.
  const gfx::RecordedCall* draw = RenderAt(pattern, 0.3);
  ASSERT_NE(draw, nullptr);
  DS_PatternBrush& live = LiveBrush<DS_PatternBrush>();
  ASSERT_EQ(live.frames.size(), 4u);
  EXPECT_EQ(live.frameDurations, (std::vector<float>(4, 0.12f)));
  EXPECT_EQ(live.frameIndex, 1u);
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draw), "effect common_res.dll 78: Main pass 0");
  EXPECT_EQ(draw->state->textures[2], live.frames[1]);  // PatternSampler, the third
  // 128 x 128 tiles on the 256 x 256 picture.
  EXPECT_EQ(Constant(draw, "coord_transf"), (std::vector<float>{2, 0, 0, 2}));
  EXPECT_EQ(Constant(draw, "scale"), (std::vector<float>{1, 1}));
}

TEST_F(RecordingBrushTest, PatternLinkToALibraryMustNameASequence) {
  // "common_res.dll" 93 (the flames) is a single image, not a sequence: nothing to draw.
  // The same id under a file name that is not a library's is looked up as an embedded
  // image, and this store embeds none. (The brush showcase's stars are an embedded image
  // with frames.)
  DS_PatternBrush pattern;
  SetValue(pattern.patternLink, {u"common_res.dll", 93}, nullptr);
  EXPECT_EQ(RenderAt(pattern, 0.3), nullptr);
  SetValue(pattern.patternLink, {u"common_res.dll.png", 93}, nullptr);
  EXPECT_EQ(RenderAt(pattern, 0.3), nullptr);
}

TEST_F(RecordingBrushTest, PatternWithoutAnImageDrawsNothing) {
  DS_PatternBrush pattern;  // its link names no image at all
  EXPECT_EQ(RenderAt(pattern, 0.3), nullptr);
  EXPECT_EQ(device_.Draws().size(), 1u);

  SetValue(pattern.chained, 1, nullptr);  // chained: the picture is passed on unchanged
  const gfx::RecordedCall* draw = RenderAt(pattern, 0.3);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draw), "");
}

// --- On a 1920 x 1080 picture ------------------------------------------------------------

// A layer whose picture is 1920 x 1080 (library id 9100), with a one-frame pattern
// sequence of 256 x 128 (library id 9101) in the library.
class FullHdPictureTest : public RecordingBrushTest {
 protected:
  static constexpr int64_t kFullHdPictureId = 9100, kWidePatternId = 9101;

  void SetUp() override {
    RecordingBrushTest::SetUp();
    ResourceLibrary library =
        ResourceLibrary::Parse(brush_test::ReadBytes(brush_test::ScenesDir() + "/common_res.qlib"));
    library.Add({static_cast<uint32_t>(kFullHdPictureId),
                 ResourceLibrary::kDds,
                 {u"picture.png", SolidPng(1920, 1080)}});
    DS_IOF_W sequence;  // no durations, one frame carried in its record
    sequence.WriteLong(0);
    sequence.WriteLong(1);
    sequence.WriteResourceLink({u"tile.png", SolidPng(256, 128), 0, u""});
    library.Add({static_cast<uint32_t>(kWidePatternId),
                 ResourceLibrary::kDds,
                 {u"tiles.seq", sequence.TakeBytes()}});
    InstallBuiltInLibrary(std::move(library));
    InstallResourceStore(std::make_unique<DS_DocResManager>(&device_));
    StoreWithoutNotify(layer_.picture, {u"common_res.dll", kFullHdPictureId});
    layer_.Prepare();
    ASSERT_EQ(layer_.PictureWidth(), 1920u);
  }

  static std::vector<uint8_t> SolidPng(uint32_t width, uint32_t height) {
    return gfx::EncodePng({width, height, std::vector<uint8_t>(size_t(width) * height * 4, 200)});
  }
};

TEST_F(FullHdPictureTest, WidePatternTilesSevenAndAHalfAcross) {
  DS_PatternBrush pattern;
  SetValue(pattern.patternLink, {u"common_res.dll", kWidePatternId}, nullptr);
  SetValue(pattern.flipX, 1, nullptr);
  const gfx::RecordedCall* draw = RenderAt(pattern, 0.1);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(Constant(draw, "scale"), (std::vector<float>{2, 1}));
  EXPECT_EQ(Constant(draw, "coord_transf"), (std::vector<float>{-7.5f, 0, 0, 8.4375f}));
}

TEST_F(FullHdPictureTest, CopyShiftOfHalfThePictureWidth) {
  DS_BackgroundCopy copy;
  SetValue(copy.sourceRect.x, 960, nullptr);
  EXPECT_EQ(Constant(RenderAt(copy, 0.1), "offset"), (std::vector<float>{0.5f, 0}));
}

// --- Background copy ----------------------------------------------------------------------

TEST(BackgroundCopy, OffsetIsTheShiftOverThePictureSize) {
  struct Case {
    int32_t x, y;
    int wrapX, wrapY;
    uint32_t width, height;
    float expected[2];
  };
  const Case cases[] = {
      {960, 0, 0, 0, 1920, 1080, {0.5f, 0}},  {0, 0, 1, 0, 1920, 1080, {1, 0}},
      {0, 270, 0, 1, 1920, 1080, {0, 1.25f}}, {-480, -540, 0, 0, 1920, 1080, {-0.25f, -0.5f}},
      {960, 540, 0, 0, 0, 0, {0, 0}},  // no picture: no shift rather than infinity
      {960, 540, 1, 1, 0, 1080, {1, 1.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.x << ", " << c.y << " on " << c.width << " x " << c.height);
    DS_BackgroundCopy copy;
    SetValue(copy.sourceRect.x, c.x, nullptr);
    SetValue(copy.sourceRect.y, c.y, nullptr);
    SetValue(copy.wrapX, c.wrapX, nullptr);
    SetValue(copy.wrapY, c.wrapY, nullptr);
    const std::array<float, 2> offset = copy.ComputeOffset(c.width, c.height);
    EXPECT_FLOAT_EQ(offset[0], c.expected[0]);
    EXPECT_FLOAT_EQ(offset[1], c.expected[1]);
  }
}

TEST_F(RecordingBrushTest, BackgroundCopySetsItsOffset) {
  DS_BackgroundCopy copy;
  SetValue(copy.sourceRect.x, 64, nullptr);
  SetValue(copy.chained, 1, nullptr);
  const gfx::RecordedCall* draw = RenderAt(copy, 0.1);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draw), "effect common_res.dll 75: MainFX pass 0");
  EXPECT_EQ(Constant(draw, "offset"), (std::vector<float>{0.25f, 0}));
}

}  // namespace
