// The sprite look: stored records of every version, opacity and strip frames.

#include <gtest/gtest.h>

#include "document/factory.h"
#include "particles_support.h"

namespace {

using particles_test::ParticleTest;
using particles_test::SpriteRecord;
using particles_test::WriteViewRecord;

class SpritePropTest : public ParticleTest {};

// Feeds `bytes` through a ResourceBuffer reader into the target's ReadSection, then requires the
// buffer to be exhausted. A record that reads too few bytes fails here as surely as one that reads
// wrong values.
void ReadSpriteRecord(DS_BaseSpriteProp& target, const std::vector<uint8_t>& bytes) {
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  target.ReadSection(stream);
  EXPECT_TRUE(buffer.AtEnd());
}

// Every version comes from the same SpriteRecord helper, so all versions expect the same count,
// size, opacity and frame count. Only the speed and the two late flags vary: flipVertical is
// expected only from version 5 and staticGeometry only from version 6, so older records leave both
// at 0.
TEST_F(SpritePropTest, SpeedComesFromWhereTheVersionKeepsIt) {
  struct Case {
    int32_t version;
    unsigned speed;
  };
  // Versions 1 and 2 store the speed after the count (version 1 of the view record has
  // none); later versions only in the view record.
  for (const Case c : {Case{1, 90}, Case{2, 90}, Case{3, 60}, Case{6, 60}, Case{9, 60}}) {
    SCOPED_TRACE(c.version);
    // A fresh constructor per case keeps a value read in one version from carrying into the next.
    DS_FishConstructor fish;
    ReadSpriteRecord(fish, SpriteRecord(c.version));
    EXPECT_EQ(fish.speed.value(), c.speed);
    EXPECT_EQ(fish.count.value(), 7u);
    EXPECT_EQ(fish.spriteSize.value(), 30u);
    EXPECT_EQ(fish.opacity(), 127);
    EXPECT_EQ(fish.frameCount, 4u);
    EXPECT_EQ(fish.flipVertical.value(), c.version >= 5 ? 1 : 0);
    EXPECT_EQ(fish.staticGeometry.value(), c.version >= 6 ? 1 : 0);
  }
}

// With a version 1 view record the speed field is absent, so the constructor keeps its default of
// 50, which is the nominal speed in the clock test.
TEST_F(SpritePropTest, ViewRecordOfVersionOneLeavesTheNominalSpeed) {
  DS_IOF_W w;
  WriteViewRecord(w, 1, 0);
  ResourceBuffer buffer(w.bytes());
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  DS_FishConstructor fish;
  // The qualified call reads only the view-record base section, so no sprite section is expected
  // after it; AtEnd then shows the version 1 record was consumed exactly.
  fish.DS_ViewObjCtrl::ReadSection(stream);
  EXPECT_EQ(fish.speed.value(), 50u);
  EXPECT_TRUE(buffer.AtEnd());
}

// A version 1 record leaves its frames, overlay and frame times pending in the constructor.
// CreateObject is expected to resolve them into the live object's copy: none stay pending, the
// geometry holds one non-null frame, and an overlay frame exists.
TEST_F(SpritePropTest, VersionOneConvertsItsLegacyTexturesThroughTheStore) {
  DS_FishConstructor fish;
  ReadSpriteRecord(fish, SpriteRecord(1));
  ASSERT_EQ(fish.legacyFrames.size(), 2u);
  ASSERT_TRUE(fish.legacyOverlay.has_value());
  EXPECT_EQ(fish.legacyFrameTimes, std::vector<float>{0.25f});

  auto object = fish.CreateObject();
  auto& live = static_cast<DS_SpriteArrayObj&>(*object);
  const DS_ParticleSystemCtrl& clone = live.properties();
  EXPECT_FALSE(clone.HasPendingLegacyTextures());
  // The first legacy frame became the texture: the 256 x 32 strip of id 201.
  EXPECT_EQ(live.geometry().textureWidth, 256u);
  ASSERT_EQ(live.geometry().frames.size(), 1u);
  EXPECT_NE(live.geometry().frames[0], nullptr);
  EXPECT_NE(live.overlayFrame(), nullptr);
  // The clone's texture value must name an image that the resource store can return, and that
  // image has the same 256-pixel width as the geometry.
  const ImageEntry& entry = GetResourceStore()->GetImage(clone.texture.value());
  EXPECT_EQ(entry.width, 256u);
}

// Here WriteSection runs without any CreateObject, while the legacy textures are still pending.
// They must come back as file links: the texture as id 201 and the overlay as id 200 in
// common_res.dll.
TEST_F(SpritePropTest, PendingLegacyTexturesAreWrittenAsLinks) {
  DS_FishConstructor fish;
  ReadSpriteRecord(fish, SpriteRecord(1));
  DS_IOF_W w;
  fish.WriteSection(w);
  DS_FishConstructor reread;
  ResourceBuffer buffer(w.bytes());
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  reread.ReadSection(stream);
  EXPECT_EQ(reread.texture.value(), (FileLinkValue{u"common_res.dll", 201}));
  EXPECT_EQ(reread.overlayTexture.value(), (FileLinkValue{u"common_res.dll", 200}));
}

// This is a full round trip. Write emits the bird, and ReadConstructor picks the class from the
// stream, which the dynamic_cast confirms. Writing the reread object again must then give
// identical bytes, which catches a field that is read back but written differently.
TEST_F(SpritePropTest, NewestRecordsReadBackAsWritten) {
  auto bird = std::make_unique<DS_BirdConstructor>();
  bird->maxSpeedX = 12.5f;
  bird->blinkMax = 0.75f;
  bird->textureSource = 1;
  bird->name = u"gulls";
  SetValue(bird->color, 0x123456u, nullptr);
  DS_IOF_W w;
  bird->Write(w);

  ResourceBuffer buffer(w.bytes());
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  const auto read = ReadConstructor(stream);
  ASSERT_TRUE(buffer.AtEnd());
  auto* reread = dynamic_cast<DS_BirdConstructor*>(read.get());
  ASSERT_NE(reread, nullptr);
  EXPECT_EQ(reread->maxSpeedX, 12.5f);
  EXPECT_EQ(reread->blinkMax, 0.75f);
  EXPECT_EQ(reread->textureSource, 1);
  EXPECT_EQ(reread->color.value(), 0x123456u);
  EXPECT_EQ(reread->name, u"gulls");
  DS_IOF_W again;
  reread->Write(again);
  EXPECT_EQ(again.bytes(), w.bytes());
}

// A version 6 record cut short by its last 2 bytes must throw FormatError rather than leave a
// half-read constructor.
TEST_F(SpritePropTest, TruncatedRecordIsAFormatError) {
  auto bytes = SpriteRecord(6);
  bytes.resize(bytes.size() - 2);
  DS_FishConstructor fish;
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  EXPECT_THROW(fish.DS_BaseSpriteProp::ReadSection(stream), FormatError);
}

// Opacity falls as transparency rises: 0 gives 255, 50 gives 127 and 100 gives 0. Values above
// 100, even 1000, are expected to stay at 0 rather than wrap around.
TEST_F(SpritePropTest, OpacityFromTransparencyIsClamped) {
  const std::pair<unsigned, int> cases[] = {{0, 255}, {50, 127}, {100, 0}, {150, 0}, {1000, 0}};
  for (const auto& [transparency, opacity] : cases) {
    DS_FishConstructor fish;
    SetValue(fish.transparency, transparency, nullptr);
    EXPECT_EQ(fish.opacity(), opacity) << transparency;
  }
  // A ghost with its transparency untouched starts at opacity 127.
  EXPECT_EQ(DS_GhostConstructor().opacity(), 127);
}

// NextFrame advances one frame and wraps at frameCount, so with 4 frames frame 3 goes to 0. A
// single frame always returns 0.
TEST_F(SpritePropTest, StripFramesWrap) {
  DS_FishConstructor fish;
  fish.frameCount = 4;
  EXPECT_EQ(fish.NextFrame(0), 1u);
  EXPECT_EQ(fish.NextFrame(3), 0u);
  fish.frameCount = 1;
  EXPECT_EQ(fish.NextFrame(0), 0u);
  fish.frameCount = 0;  // counts as one frame
  EXPECT_EQ(fish.NextFrame(0), 0u);
  // With frameCount 0, even an out-of-range frame such as 7 returns 0, with no modulo by zero.
  EXPECT_EQ(fish.NextFrame(7), 0u);
}

}  // namespace
