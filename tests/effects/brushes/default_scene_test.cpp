// The built-in scene: its shape, its masks, and its round trip through the tools' JSON.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brush_fixture.h"
#include "effects/brushes/light_fx.h"
#include "effects/brushes/move_fx.h"
#include "effects/brushes/water_fx.h"
#include "gfx/image.h"
#include "scene/document_loader.h"

namespace {

// Reads the packed built-in scene from the test scenes directory; each test reads it afresh, so no
// test depends on another having loaded it.
std::vector<uint8_t> DefaultScene() {
  return brush_test::ReadBytes(brush_test::ScenesDir() + "/default.scene");
}

// Two empty vectors would compare equal, so the file must first be read non-empty; only then does
// the dump to the tools' JSON and the pack back have to reproduce it byte for byte.
TEST(DefaultScene, DumpThenPackIsByteIdentical) {
  const std::vector<uint8_t> original = DefaultScene();
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(brush_test::DumpedAndPacked(original), original);
}

// Counts the brushes of each class in a slide's first list, and how many are chained.
struct BrushCounts {
  int light = 0, drift = 0, water = 0, chained = 0;
};
// A constructor that is not a DS_FX_Constructor adds to no count. Each cast that succeeds adds 1
// through the bool's conversion, and the classes are tested one by one, so a brush adds to every
// count whose cast succeeds.
BrushCounts CountBrushes(const DS_SlideContainer& slide) {
  BrushCounts counts;
  for (const auto& constructor : slide.firstConstructors) {
    const auto* brush = dynamic_cast<const DS_FX_Constructor*>(constructor.get());
    if (!brush)
      continue;
    counts.light += dynamic_cast<const DS_LightFX*>(brush) != nullptr;
    counts.drift += dynamic_cast<const DS_MoveFX*>(brush) != nullptr;
    counts.water += dynamic_cast<const DS_WaterFX*>(brush) != nullptr;
    counts.chained += brush->IsChained();
  }
  return counts;
}

TEST(DefaultScene, HasTwoSlidesOfMixedBrushesWithTheirMasks) {
  const DocumentContents contents = ReadDocument(DefaultScene());
  ASSERT_EQ(contents.show->slides.size(), 2u);
  EXPECT_EQ(contents.show->soundtrack.size(), 1u);
  const BrushCounts first = CountBrushes(*contents.show->slides[0]);
  EXPECT_EQ(first.light, 1);
  EXPECT_EQ(first.drift, 1);
  EXPECT_EQ(first.water, 1);
  const BrushCounts second = CountBrushes(*contents.show->slides[1]);
  EXPECT_EQ(second.drift, 3);
  EXPECT_EQ(second.water, 1);
  // Only a range is checked: the chained total over both slides must lie from 1 to 6, whatever the
  // split between them.
  EXPECT_GT(first.chained + second.chained, 0);
  EXPECT_LT(first.chained + second.chained, 7);

  // Every mask is a 512 x 512 single-channel A8 texture with a full mip chain: 512, 256 and so on
  // down to 1 make 10 levels.
  const auto& masks = contents.store->stored().masks;
  EXPECT_EQ(masks.size(), 7u);
  for (const auto& mask : masks) {
    const gfx::DecodedTexture decoded = gfx::DecodeDds(mask.blob.data);
    EXPECT_EQ(decoded.format, gfx::FMT_A8);
    EXPECT_EQ(decoded.width, 512u);
    EXPECT_EQ(decoded.height, 512u);
    EXPECT_EQ(decoded.levels.size(), 10u);
  }
  for (const auto& slide : contents.show->slides) {
    for (const auto& constructor : slide->firstConstructors) {
      // Unlike CountBrushes, which skips other constructors, this loop needs every constructor to
      // be a brush. Masks are matched by GUID, not by position, and a failure names the brush.
      const auto* brush = dynamic_cast<const DS_FX_Constructor*>(constructor.get());
      ASSERT_NE(brush, nullptr);
      EXPECT_TRUE(std::any_of(masks.begin(), masks.end(), [&](const MaskEntry& m) {
        return m.guid == brush->maskId;
      })) << ToUtf8(brush->name);
    }
  }
}

}  // namespace
