// Stored forms of the wave, underwater, fire, pattern and background copy brushes: each
// read from bytes laid out field by field with every value away from its default, then
// written back to the same bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "document/factory.h"
#include "effects/brushes/background_copy.h"
#include "effects/brushes/fire_fx.h"
#include "effects/brushes/pattern_brush.h"
#include "effects/brushes/waves_fx.h"

namespace {

// A fixed mask GUID that ExpectBrushSection compares with maskId.ToString(), so parsing and
// printing it again must give back exactly this text, braces and capitals included.
constexpr char16_t kGuid[] = u"{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}";

// The "DS_FX_Constructor" section (version 2) with values away from every default.
void WriteBrushSection(DS_IOF_W& out, int64_t effectId) {
  // The fields after this header must keep the reader's order exactly: speed, chained, mask GUID,
  // mask name, mask flag, effect link path and key, scale, then the nested base section. One
  // swapped field shifts every later one.
  out.BeginObject(u"DS_FX_Constructor", 2);
  out.WriteUInt(7);  // speed
  out.WriteInt(1);   // chained
  out.WriteString(kGuid);
  out.WriteString(u"mask");
  out.WriteBool(false);
  out.WriteString(u"common_res.dll");
  // The offset moves the key away from each brush's default effect key. For example, 77 is written
  // as 1077, so a reader that kept the default link fails ExpectBrushSection.
  out.WriteInt64(effectId + 1000);
  out.WriteUInt(80);  // scale
  // The nested base section, version 1, holds only the name. It is the last thing in every record
  // built here, so buffer.AtEnd() after a read shows that nothing was left over.
  out.BeginObject(u"DS_ABObj_Constructor", 1);
  out.WriteString(u"A brush");
}

// Pairs with WriteBrushSection: each value written there is checked here, given the same effectId,
// so a change to one must go into the other.
void ExpectBrushSection(const DS_FX_Constructor& brush, int64_t effectId) {
  EXPECT_EQ(brush.speed.value(), 7u);
  EXPECT_TRUE(brush.IsChained());
  EXPECT_EQ(brush.maskId.ToString(), kGuid);
  EXPECT_EQ(brush.maskName, u"mask");
  EXPECT_FALSE(brush.maskFlag);
  EXPECT_EQ(brush.effectLink.key(), effectId + 1000);
  EXPECT_EQ(brush.scale.value(), 80u);
  EXPECT_EQ(brush.name, u"A brush");
}

// Reads a whole constructor (class header included) through the factory.
std::unique_ptr<DS_ABObj_Constructor> ReadBack(const std::vector<uint8_t>& bytes) {
  // ReadConstructor reads the class header first and builds the brush type that the header names.
  // The AtEnd check then fails if the reader skipped any field and left bytes unread.
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> in(&buffer);
  auto read = ReadConstructor(in);
  EXPECT_TRUE(buffer.AtEnd());
  return read;
}

// Serialises through the item's own Write, class header included, so the result can be compared
// byte for byte with the records built by hand.
std::vector<uint8_t> Written(const DS_IOF_Item& item) {
  DS_IOF_W out;
  item.Write(out);
  return out.TakeBytes();
}

TEST(WavesSection, EveryFieldReadsAndWritesInPlace) {
  DS_IOF_W out;
  // The waves section, version 1: its own four fields come first, then the shared brush section.
  out.BeginObject(u"DS_WavesFX", 1);
  out.WriteUInt(11);  // amplitude
  out.WriteUInt(22);  // length
  out.WriteUInt(90);  // angle
  out.WriteInt(1);    // side
  WriteBrushSection(out, 77);
  const std::vector<uint8_t> bytes = out.TakeBytes();

  const auto read = ReadBack(bytes);
  // A null cast means the factory built some other type from the header name.
  const auto* waves = dynamic_cast<const DS_WavesFX*>(read.get());
  ASSERT_NE(waves, nullptr);
  EXPECT_EQ(waves->waveAmplitude.value(), 11u);
  EXPECT_EQ(waves->waveLength.value(), 22u);
  EXPECT_EQ(waves->waveAngle.value(), 90u);
  EXPECT_EQ(waves->waveSide.value(), 1);
  // Stored without notification: the read brush keeps the vectors of angle 0, side 0.
  EXPECT_NEAR(waves->waveDirection.x, 1.0f, 1e-6);
  EXPECT_NEAR(waves->waveNormal.y, 1.0f, 1e-6);
  ExpectBrushSection(*waves, 77);
  // Equal bytes need Write to give the same header, version and field order that were built by
  // hand above.
  EXPECT_EQ(Written(*waves), bytes);
}

TEST(UnderwaterSection, ReadsAsAWholeObjectForItsLayer) {
  DS_IOF_W out;
  out.BeginObject(u"DS_UnderwaterFX", 1);
  out.WriteUInt(12);  // amplitude
  out.WriteUInt(34);  // length
  WriteBrushSection(out, 88);
  const std::vector<uint8_t> bytes = out.TakeBytes();

  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> in(&buffer);
  // Read through ReadObject on an existing object, not through the factory; the next test shows
  // that the factory rejects this class.
  DS_UnderwaterFX underwater;
  underwater.ReadObject(in);
  EXPECT_TRUE(buffer.AtEnd());
  EXPECT_EQ(underwater.waveAmplitude.value(), 12u);
  EXPECT_EQ(underwater.waveLength.value(), 34u);
  // The derived length is value × 0.002 + 0.001, so 34 gives 0.069.
  EXPECT_FLOAT_EQ(underwater.waveLength.derived(), 34 * 0.002f + 0.001f);
  ExpectBrushSection(underwater, 88);
  EXPECT_EQ(Written(underwater), bytes);
}

TEST(UnderwaterSection, IsNotReadFromSlideLists) {
  DS_IOF_W out;
  // The record comes from a default object's own Write, which the test above shows matches the
  // layout that ReadObject accepts. So the throw follows from going through ReadConstructor.
  DS_UnderwaterFX().Write(out);
  const std::vector<uint8_t> bytes = out.TakeBytes();
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> in(&buffer);
  EXPECT_THROW(ReadConstructor(in), FormatError);
}

// The fire's own fields in stored order, each away from its default.
void WriteFireFields(DS_IOF_W& out) {
  // Corner c gets 10 + 3c, 11 + 3c and 12 + 3c; corner 2, for instance, reads as (16, 17, 18).
  for (int i = 0; i < 12; ++i)
    out.WriteFloat(10.0f + static_cast<float>(i));  // P0.x, P0.y, P0.z, P1.x ... P3.z
  out.WriteLong(0x112233);                          // colour 1
  out.WriteLong(0x445566);                          // colour 2
  out.WriteInt(3);                                  // flag
  // The pattern link and then the noise link, each as a library path followed by a key.
  out.WriteString(u"flames.png");
  out.WriteInt64(5);
  out.WriteString(u"noise.png");
  out.WriteInt64(6);
  out.WriteInt(4);     // value
  // The expected derived values are 0.5 for density 150, 0.8 for brightness 40 and 2.0 for tiling
  // 200.
  out.WriteUInt(150);  // density
  out.WriteUInt(40);   // brightness
  out.WriteUInt(200);  // tiling
}

TEST(FireSection, VersionTwoReadsEveryField) {
  DS_IOF_W out;
  // In version 2 the fire's own fields sit between the header and the brush section.
  out.BeginObject(u"DS_FireFX", 2);
  WriteFireFields(out);
  WriteBrushSection(out, 92);
  const std::vector<uint8_t> bytes = out.TakeBytes();

  const auto read = ReadBack(bytes);
  const auto* fire = dynamic_cast<const DS_FireFX*>(read.get());
  ASSERT_NE(fire, nullptr);
  for (int corner = 0; corner < 4; ++corner) {
    const base::Vec3& p = fire->fireArea.corners[static_cast<size_t>(corner)].value();
    EXPECT_EQ(p.x, 10.0f + 3 * corner);
    EXPECT_EQ(p.y, 11.0f + 3 * corner);
    EXPECT_EQ(p.z, 12.0f + 3 * corner);
  }
  EXPECT_EQ(fire->fireColor1.value(), 0x112233u);
  EXPECT_EQ(fire->fireColor2.value(), 0x445566u);
  EXPECT_EQ(fire->fireFlag.value(), 3);
  EXPECT_EQ(fire->patternLink.path(), u"flames.png");
  EXPECT_EQ(fire->patternLink.key(), 5);
  EXPECT_EQ(fire->noiseLink.path(), u"noise.png");
  EXPECT_EQ(fire->noiseLink.key(), 6);
  EXPECT_EQ(fire->fireValue.value(), 4);
  EXPECT_FLOAT_EQ(fire->density.derived(), 0.5f);
  EXPECT_FLOAT_EQ(fire->brightness.derived(), 0.8f);
  EXPECT_FLOAT_EQ(fire->tiling.derived(), 2.0f);
  ExpectBrushSection(*fire, 92);
  EXPECT_EQ(Written(*fire), bytes);
}

TEST(FireSection, VersionOneStoresOnlyTheBrushSectionAndKeepsTheDefaults) {
  DS_IOF_W out;
  // In version 1 the brush section follows the header directly. A reader that read fire fields
  // here would swallow the brush section and fail ExpectBrushSection.
  out.BeginObject(u"DS_FireFX", 1);
  WriteBrushSection(out, 92);
  const auto read = ReadBack(out.TakeBytes());
  const auto* fire = dynamic_cast<const DS_FireFX*>(read.get());
  ASSERT_NE(fire, nullptr);
  ExpectBrushSection(*fire, 92);
  const DS_FireFX defaults;
  for (size_t corner = 0; corner < 4; ++corner) {
    const base::Vec3& p = fire->fireArea.corners[corner].value();
    EXPECT_TRUE(p.x == 0 && p.y == 0 && p.z == 0) << corner;
  }
  // The defaults kept by a version 1 read: zero corners, colours 0xFFFF and 0xFF, and derived
  // density 0, brightness 0.3 and tiling 1.
  EXPECT_EQ(fire->fireColor1.value(), 0xFFFFu);
  EXPECT_EQ(fire->fireColor2.value(), 0xFFu);
  EXPECT_EQ(fire->patternLink.value(), defaults.patternLink.value());
  EXPECT_EQ(fire->noiseLink.value(), defaults.noiseLink.value());
  EXPECT_FLOAT_EQ(fire->density.derived(), 0.0f);
  EXPECT_FLOAT_EQ(fire->brightness.derived(), 0.3f);
  EXPECT_FLOAT_EQ(fire->tiling.derived(), 1.0f);
  // Written again, it takes the newest version with its defaults spelled out.
  DS_IOF_W again;
  fire->Write(again);
  const auto reread = ReadBack(again.TakeBytes());
  // The default tiling is stored as 100, and it reads back as the derived 1.0 checked above.
  EXPECT_EQ(dynamic_cast<const DS_FireFX&>(*reread).tiling.value(), 100u);
}

// The pattern brush's own section: header, fields, then the brush section.
void WritePatternSection(DS_IOF_W& out) {
  out.BeginObject(u"DS_PatternBrush", 1);
  out.WriteString(u"tiles.png");
  out.WriteInt64(9);
  // Flip y comes before flip x. The values 1 and 2 differ, so a swap is caught.
  out.WriteInt(1);     // flip y
  out.WriteInt(2);     // flip x
  out.WriteUInt(45);   // rotation
  out.WriteUInt(150);  // tile scale
  // ExpectPatternFields expects offset x 20 to derive -0.2 and offset y 30 to derive 0.3.
  out.WriteUInt(20);   // offset x
  out.WriteUInt(30);   // offset y
  WriteBrushSection(out, 78);
}

void ExpectPatternFields(const DS_PatternBrush& pattern) {
  EXPECT_EQ(pattern.patternLink.path(), u"tiles.png");
  EXPECT_EQ(pattern.patternLink.key(), 9);
  EXPECT_EQ(pattern.flipY.value(), 1);
  EXPECT_EQ(pattern.flipX.value(), 2);
  EXPECT_EQ(pattern.rotation.value(), 45u);
  EXPECT_FLOAT_EQ(pattern.tileScale.derived(), 1.5f);
  EXPECT_FLOAT_EQ(pattern.offsetX.derived(), -0.2f);
  EXPECT_FLOAT_EQ(pattern.offsetY.derived(), 0.3f);
  ExpectBrushSection(pattern, 78);
}

TEST(PatternSection, EveryFieldReadsAndWritesInPlace) {
  DS_IOF_W out;
  WritePatternSection(out);
  const std::vector<uint8_t> bytes = out.TakeBytes();
  const auto read = ReadBack(bytes);
  const auto* pattern = dynamic_cast<const DS_PatternBrush*>(read.get());
  ASSERT_NE(pattern, nullptr);
  // The plain section must not come out as the C form; the factory chooses the type by the
  // outermost header.
  EXPECT_EQ(dynamic_cast<const DS_PatternBrushC*>(pattern), nullptr);
  ExpectPatternFields(*pattern);
  EXPECT_EQ(Written(*pattern), bytes);
}

TEST(PatternSection, TheCFormWrapsAWholePatternSection) {
  DS_IOF_W out;
  // The C form is its own header followed by a complete pattern section, with that section's
  // header nested inside.
  out.BeginObject(u"DS_PatternBrushC", 1);
  WritePatternSection(out);
  const std::vector<uint8_t> bytes = out.TakeBytes();
  const auto read = ReadBack(bytes);
  const auto* pattern = dynamic_cast<const DS_PatternBrushC*>(read.get());
  ASSERT_NE(pattern, nullptr);
  ExpectPatternFields(*pattern);
  EXPECT_EQ(Written(*pattern), bytes);
  // Its clone stays a "C" brush, so that it writes the same framing.
  EXPECT_NE(dynamic_cast<const DS_PatternBrushC*>(pattern->Clone().get()), nullptr);
}

TEST(BackgroundCopySection, EveryFieldReadsAndWritesInPlace) {
  DS_IOF_W out;
  out.BeginObject(u"DS_BackgroundCopy", 1);
  // The negative shift of -960 checks that these fields keep their sign through the read and the
  // write.
  for (int32_t value : {1, 2, 3, 4, -960, 540})  // left, right, top, bottom, shift x, y
    out.WriteInt(value);
  // Wrap y comes before wrap x; 1 and 2 differ so that a swap shows.
  out.WriteInt(1);  // wrap y
  out.WriteInt(2);  // wrap x
  WriteBrushSection(out, 75);
  const std::vector<uint8_t> bytes = out.TakeBytes();

  const auto read = ReadBack(bytes);
  const auto* copy = dynamic_cast<const DS_BackgroundCopy*>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->sourceRect.left.value(), 1);
  EXPECT_EQ(copy->sourceRect.right.value(), 2);
  EXPECT_EQ(copy->sourceRect.top.value(), 3);
  EXPECT_EQ(copy->sourceRect.bottom.value(), 4);
  EXPECT_EQ(copy->sourceRect.x.value(), -960);
  EXPECT_EQ(copy->sourceRect.y.value(), 540);
  EXPECT_EQ(copy->wrapY.value(), 1);
  EXPECT_EQ(copy->wrapX.value(), 2);
  ExpectBrushSection(*copy, 75);
  EXPECT_EQ(Written(*copy), bytes);
}

TEST(BrushSections, TruncatedRecordsAreFormatErrors) {
  std::vector<std::unique_ptr<DS_FX_Constructor>> brushes;
  brushes.push_back(std::make_unique<DS_WavesFX>());
  brushes.push_back(std::make_unique<DS_FireFX>());
  brushes.push_back(std::make_unique<DS_PatternBrushC>());
  brushes.push_back(std::make_unique<DS_BackgroundCopy>());
  for (const auto& brush : brushes) {
    std::vector<uint8_t> bytes = Written(*brush);
    // Cutting three bytes ends each default record partway through its last fields. Every brush
    // must report this as a FormatError.
    bytes.resize(bytes.size() - 3);
    ResourceBuffer buffer(bytes);
    DS_IOF_R<ResourceBuffer> in(&buffer);
    EXPECT_THROW(ReadConstructor(in), FormatError);
  }
}

}  // namespace
