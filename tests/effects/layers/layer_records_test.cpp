// Stored forms of the special layers: each read from bytes laid out field by field with
// every value away from its default and written back to the same bytes; the older
// versions; truncated records; and the layer showcase through the tools' JSON.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "brush_fixture.h"
#include "effects/layers/falling_code_layer.h"
#include "effects/layers/heat_haze_layer.h"
#include "effects/layers/lake_layer.h"
#include "effects/layers/underwater_layer.h"
#include "scene/document_loader.h"

namespace {

constexpr char16_t kGuid[] = u"{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}";

// The "DS_2D_Light" section (version 3) away from its defaults.
void WriteBaseSection(DS_IOF_W& out) {
  // The base section goes last in every record, after the layer's own fields. Its picture key 3,
  // camera enabled 1, zoom 150 and speed 20 are all away from their defaults, so a reader that
  // skipped the section would fail ExpectBaseSection.
  out.BeginObject(u"DS_2D_Light", 3);
  out.WriteString(u"picture.jpg");
  out.WriteInt64(3);
  // The camera is an object nested inside the base section, and its fields go in the order
  // enabled, zoom, speed.
  out.BeginObject(u"DSM_Camera", 1);
  out.WriteInt(1);
  out.WriteUInt(150);
  out.WriteUInt(20);
}

// Must stay in step with WriteBaseSection: each value checked here is one written there.
void ExpectBaseSection(const DS_2D_Light& layer) {
  EXPECT_EQ(layer.picture.path(), u"picture.jpg");
  EXPECT_EQ(layer.picture.key(), 3);
  EXPECT_EQ(layer.camera.enabled.value(), 1);
  EXPECT_EQ(layer.camera.zoom.value(), 150u);
  EXPECT_EQ(layer.camera.speed.value(), 20u);
}

// The "DS_FX_Constructor" section (version 2) away from its defaults.
void WriteBrushSection(DS_IOF_W& out, int64_t effectId) {
  // Field order: speed, chained, mask key, mask name, flag, effect library, effect id, scale, then
  // a nested object holding only a name. effectId is a parameter so each layer's test can tell its
  // brush's effect link apart.
  out.BeginObject(u"DS_FX_Constructor", 2);
  out.WriteUInt(7);  // speed
  out.WriteInt(1);   // chained
  out.WriteString(kGuid);
  out.WriteString(u"mask");
  out.WriteBool(false);
  out.WriteString(u"effects.dll");
  out.WriteInt64(effectId);
  out.WriteUInt(80);  // scale
  out.BeginObject(u"DS_ABObj_Constructor", 1);
  out.WriteString(u"Embedded");
}

// ReadLayer picks the class from the record's first object. AtEnd checks that the reader consumed
// every byte, so a reader that stops early fails here. A record cut short throws FormatError, as
// the truncation test shows.
std::unique_ptr<DS_2D_Light> ReadBack(const std::vector<uint8_t>& bytes) {
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> in(&buffer);
  auto layer = ReadLayer(in);
  EXPECT_TRUE(buffer.AtEnd());
  return layer;
}

// Serialises into a fresh writer. Comparing the result with the bytes a layer was read from shows
// that the writer emits the same version and the same field order.
std::vector<uint8_t> Written(const DS_IOF_Item& item) {
  DS_IOF_W out;
  item.Write(out);
  return out.TakeBytes();
}

// The dynamic_cast checks that ReadLayer built the class the test expects, not merely some
// DS_2D_Light.
template <class Layer>
const Layer& As(const std::unique_ptr<DS_2D_Light>& layer) {
  const auto* typed = dynamic_cast<const Layer*>(layer.get());
  EXPECT_NE(typed, nullptr);
  return *typed;
}

// --- Underwater ---------------------------------------------------------------------------

TEST(UnderwaterLayerRecord, VersionTwoHoldsAWholeUnderwaterBrush) {
  // Version 2 wraps a DS_UnderwaterFX object (amplitude, then length), followed by a whole brush
  // section and the base section.
  DS_IOF_W out;
  out.BeginObject(u"FakeUndervater", 2);
  out.BeginObject(u"DS_UnderwaterFX", 1);
  out.WriteUInt(12);  // amplitude
  out.WriteUInt(34);  // length
  WriteBrushSection(out, 188);
  WriteBaseSection(out);
  const std::vector<uint8_t> bytes = out.TakeBytes();

  const auto read = ReadBack(bytes);
  const auto& layer = As<FakeUndervater>(read);
  EXPECT_EQ(layer.underwater.waveAmplitude.value(), 12u);
  EXPECT_EQ(layer.underwater.waveLength.value(), 34u);
  // The speed 7 comes from the brush section, not from the underwater object.
  EXPECT_EQ(layer.underwater.speed.value(), 7u);
  EXPECT_TRUE(layer.underwater.IsChained());
  EXPECT_EQ(layer.underwater.maskId.ToString(), kGuid);
  EXPECT_EQ(layer.underwater.effectLink.key(), 188);
  EXPECT_EQ(layer.underwater.scale.value(), 80u);
  EXPECT_EQ(layer.underwater.name, u"Embedded");
  ExpectBaseSection(layer);
  // Unlike the lake and the haze with enabled 2, the underwater layer reports that it needs a
  // render target.
  EXPECT_TRUE(layer.NeedsRenderTarget());
  EXPECT_EQ(Written(layer), bytes);
}

// Version 1 stores one speed, which the reader halves with integer division: 50 gives 25, 2 gives
// 1, and both 1 and 0 give 0.
TEST(UnderwaterLayerRecord, VersionOneHalvesTheStoredSpeed) {
  const struct {
    uint32_t stored, speed;
  } cases[] = {{50, 25}, {1, 0}, {0, 0}, {2, 1}};
  for (const auto& c : cases) {
    DS_IOF_W out;
    out.BeginObject(u"FakeUndervater", 1);
    out.WriteUInt(c.stored);
    WriteBaseSection(out);
    const auto read = ReadBack(out.TakeBytes());
    const auto& layer = As<FakeUndervater>(read);
    EXPECT_EQ(layer.underwater.speed.value(), c.speed) << c.stored;
    // 50 is the amplitude default; only the speed comes from the record.
    EXPECT_EQ(layer.underwater.waveAmplitude.value(), 50u);  // the rest keeps its defaults
    ExpectBaseSection(layer);
  }
}

// --- Lake ---------------------------------------------------------------------------------

TEST(LakeLayerRecord, VersionTwoReadsEveryField) {
  DS_IOF_W out;
  // Version 2 has nine unsigned settings, a signed reflection level and a colour word, then the
  // mask key, mask name and flag, with no nested brush.
  out.BeginObject(u"FakeLake2D", 2);
  out.WriteUInt(150);      // bump tiling
  out.WriteUInt(60);       // speed
  out.WriteUInt(40);       // lake size
  out.WriteUInt(70);       // flattening
  out.WriteUInt(20);       // water strength
  out.WriteUInt(30);       // horizon reflection
  out.WriteUInt(11);       // wave height
  out.WriteUInt(9);        // shore band
  out.WriteInt(2);         // reflection level
  out.WriteLong(0x123456);  // water colour
  out.WriteString(kGuid);
  out.WriteString(u"bump");
  out.WriteBool(false);
  WriteBaseSection(out);
  const std::vector<uint8_t> bytes = out.TakeBytes();

  const auto read = ReadBack(bytes);
  const auto& lake = As<FakeLake2D>(read);
  EXPECT_EQ(lake.bumpTiling.value(), 150u);
  EXPECT_EQ(lake.speed.value(), 60u);
  EXPECT_EQ(lake.lakeSize.value(), 40u);
  // LakeFraction is 0.5 - 0.005 * size, so size 40 gives 0.3 of the picture height.
  EXPECT_FLOAT_EQ(lake.LakeFraction(), 0.5f - 0.005f * 40);
  EXPECT_EQ(lake.flattening.value(), 70u);
  EXPECT_EQ(lake.waterStrength.value(), 20u);
  EXPECT_EQ(lake.horizonReflection.value(), 30u);
  EXPECT_EQ(lake.waveHeight.value(), 11u);
  EXPECT_EQ(lake.shoreBand.value(), 9u);
  EXPECT_EQ(lake.reflectionLevel.value(), 2);
  EXPECT_EQ(lake.waterColour.value(), 0x123456u);
  EXPECT_EQ(lake.maskId.ToString(), kGuid);
  EXPECT_EQ(lake.maskName, u"bump");
  EXPECT_FALSE(lake.maskFlag);
  ExpectBaseSection(lake);
  // With no nested brush, the lake draws without a render target.
  EXPECT_FALSE(lake.NeedsRenderTarget());
  EXPECT_EQ(Written(lake), bytes);
}

// Version 1 holds only the mask key, name and flag. The size keeps its default 25 and the colour
// keeps 0x408000, which DeviceRgb swaps to 0x008040.
TEST(LakeLayerRecord, VersionOneReadsOnlyTheKeyAndTheBaseSection) {
  DS_IOF_W out;
  out.BeginObject(u"FakeLake2D", 1);
  out.WriteString(kGuid);
  out.WriteString(u"bump");
  out.WriteBool(true);
  WriteBaseSection(out);
  const auto read = ReadBack(out.TakeBytes());
  const auto& lake = As<FakeLake2D>(read);
  EXPECT_EQ(lake.maskId.ToString(), kGuid);
  EXPECT_EQ(lake.lakeSize.value(), 25u);
  EXPECT_EQ(lake.waterColour.value(), 0x408000u);
  ExpectBaseSection(lake);
}

// --- Heat haze ----------------------------------------------------------------------------

TEST(HeatHazeLayerRecord, VersionTwoHoldsAWholeFireBrush) {
  DS_IOF_W out;
  // Version 2: two options, a height offset, the bump image and effect links, three unsigned
  // settings, then a whole DS_FireFX object and a brush section.
  out.BeginObject(u"DS_FlameLight", 2);
  out.WriteInt(0);   // first option
  out.WriteInt(2);   // enabled
  out.WriteUInt(5);  // height offset
  out.WriteString(u"bump.png");
  out.WriteInt64(162);
  out.WriteString(u"haze.fx");
  out.WriteInt64(163);
  out.WriteUInt(70);  // speed
  out.WriteUInt(40);  // strength
  out.WriteUInt(30);  // bump scale
  // DS_FireFX version 2 holds twelve floats, two colours, an int, the pattern and noise links, an
  // int and three unsigned values, the last being the tiling 200.
  out.BeginObject(u"DS_FireFX", 2);
  for (int i = 0; i < 12; ++i)
    out.WriteFloat(10.0f + static_cast<float>(i));
  out.WriteLong(0x112233);
  out.WriteLong(0x445566);
  out.WriteInt(3);
  out.WriteString(u"flames.png");
  out.WriteInt64(5);
  out.WriteString(u"noise.png");
  out.WriteInt64(6);
  out.WriteInt(4);
  out.WriteUInt(150);
  out.WriteUInt(40);
  out.WriteUInt(200);
  WriteBrushSection(out, 192);
  WriteBaseSection(out);
  const std::vector<uint8_t> bytes = out.TakeBytes();

  const auto read = ReadBack(bytes);
  const auto& haze = As<DS_FlameLight>(read);
  EXPECT_EQ(haze.firstOption.value(), 0);
  EXPECT_EQ(haze.enabled.value(), 2);
  EXPECT_EQ(haze.heightOffset.value(), 5u);
  EXPECT_EQ(haze.bumpImage.path(), u"bump.png");
  EXPECT_EQ(haze.bumpImage.key(), 162);
  EXPECT_EQ(haze.effectLink.path(), u"haze.fx");
  EXPECT_EQ(haze.effectLink.key(), 163);
  EXPECT_EQ(haze.hazeSpeed.value(), 70u);
  EXPECT_EQ(haze.strength.value(), 40u);
  EXPECT_EQ(haze.bumpScale.value(), 30u);
  EXPECT_EQ(haze.fire.fireColor1.value(), 0x112233u);
  EXPECT_EQ(haze.fire.patternLink.key(), 5);
  EXPECT_EQ(haze.fire.tiling.value(), 200u);
  // The fire's speed 7 comes from the brush section written after DS_FireFX, not from the fire
  // object itself.
  EXPECT_EQ(haze.fire.speed.value(), 7u);
  EXPECT_EQ(haze.fire.effectLink.key(), 192);
  ExpectBaseSection(haze);
  EXPECT_FALSE(haze.NeedsRenderTarget());  // only enabled 1 renders through the pair
  EXPECT_EQ(Written(haze), bytes);
}

TEST(HeatHazeLayerRecord, VersionOneReadsTheFireSpeedAndDiscardsTwoLinks) {
  // Version 1 has no DS_FireFX object. The fire's speed sits fourth among the haze's own fields,
  // followed by two library links, three unsigned values and two picture links.
  DS_IOF_W out;
  out.BeginObject(u"DS_FlameLight", 1);
  out.WriteInt(1);
  out.WriteInt(1);
  out.WriteUInt(0);
  out.WriteUInt(33);  // the fire's speed
  out.WriteString(u"common_res.dll");
  out.WriteInt64(62);
  out.WriteString(u"common_res.dll");
  out.WriteInt64(63);
  out.WriteUInt(50);
  out.WriteUInt(25);
  out.WriteUInt(88);
  out.WriteString(u"old.png");
  out.WriteInt64(1);
  out.WriteString(u"older.png");
  out.WriteInt64(2);
  WriteBaseSection(out);
  const auto read = ReadBack(out.TakeBytes());
  const auto& haze = As<DS_FlameLight>(read);
  EXPECT_EQ(haze.fire.speed.value(), 33u);
  // The fire's other fields keep the layer's defaults: its pattern and noise are 7 and 8.
  EXPECT_EQ(haze.fire.patternLink.key(), DS_FlameLight::kFirePatternId);
  EXPECT_EQ(haze.fire.noiseLink.key(), DS_FlameLight::kFireNoiseId);
  EXPECT_EQ(haze.fire.density.value(), DS_FireFX().density.value());
  // enabled is 1 here, so this haze, unlike the version-2 one, renders through a render target.
  EXPECT_TRUE(haze.NeedsRenderTarget());
  ExpectBaseSection(haze);
}

// --- Falling code -------------------------------------------------------------------------

TEST(FallingCodeLayerRecord, VersionTwoReadsEveryField) {
  DS_IOF_W out;
  // Version 2 fields: cell size, density, spinners, glow, display mode, insert mode, two colour
  // words, fade, then the glyph image link.
  out.BeginObject(u"DS_MatrixCodeLight", 2);
  out.WriteUInt(24);         // cell size
  out.WriteUInt(70);         // density
  out.WriteUInt(9);          // spinners
  out.WriteInt(1);           // glow
  out.WriteInt(1);           // display mode
  out.WriteInt(0);           // insert mode
  out.WriteLong(0x00FF00);   // glyph colour
  out.WriteLong(0xFFFFFF);   // glow colour
  out.WriteUInt(30);         // fade
  out.WriteString(u"glyphs.png");
  out.WriteInt64(140);
  WriteBaseSection(out);
  const std::vector<uint8_t> bytes = out.TakeBytes();

  const auto read = ReadBack(bytes);
  const auto& code = As<DS_MatrixCodeLight>(read);
  EXPECT_EQ(code.cellSize.value(), 24u);
  EXPECT_EQ(code.density.value(), 70u);
  EXPECT_EQ(code.spinners.value(), 9u);
  EXPECT_EQ(code.glow.value(), 1);
  EXPECT_EQ(code.displayMode.value(), 1);
  EXPECT_EQ(code.insertMode.value(), 0);
  EXPECT_EQ(code.glyphColour.value(), 0x00FF00u);
  EXPECT_EQ(code.glowColour.value(), 0xFFFFFFu);
  EXPECT_EQ(code.fade.value(), 30u);
  // The alpha is 1 minus fade percent, so fade 30 gives 0.7. Fades of 100 or more clamp to 0.
  EXPECT_FLOAT_EQ(code.GlyphAlpha(), 0.7f);
  EXPECT_EQ(code.glyphImage.path(), u"glyphs.png");
  EXPECT_EQ(code.glyphImage.key(), 140);
  ExpectBaseSection(code);
  EXPECT_EQ(Written(code), bytes);
}

// Version 1 ends its own fields at the fade. The glyph image link then keeps the layer's constant
// key.
TEST(FallingCodeLayerRecord, VersionOneHasNoGlyphImage) {
  DS_IOF_W out;
  out.BeginObject(u"DS_MatrixCodeLight", 1);
  out.WriteUInt(16);
  out.WriteUInt(20);
  out.WriteUInt(50);
  out.WriteInt(0);
  out.WriteInt(0);
  out.WriteInt(2);
  out.WriteLong(0);
  out.WriteLong(0);
  out.WriteUInt(0);
  WriteBaseSection(out);
  const auto read = ReadBack(out.TakeBytes());
  const auto& code = As<DS_MatrixCodeLight>(read);
  EXPECT_EQ(code.glyphImage.key(), DS_MatrixCodeLight::kGlyphImageId);
  ExpectBaseSection(code);
}

// --- Every layer ----------------------------------------------------------------------------

TEST(SpecialLayerRecords, TruncatedRecordsAreFormatErrors) {
  // Default layers of every kind: each must write a record that reads back whole, and every
  // shortened copy must fail.
  const std::unique_ptr<DS_2D_Light> layers[] = {
      std::make_unique<FakeUndervater>(), std::make_unique<FakeLake2D>(),
      std::make_unique<DS_FlameLight>(), std::make_unique<DS_MatrixCodeLight>()};
  for (const auto& layer : layers) {
    const std::vector<uint8_t> whole = Written(*layer);
    ASSERT_NE(ReadBack(whole), nullptr);
    // Cuts at a third, at half and one byte short. Each cut must throw FormatError rather than
    // return a partly read layer.
    for (size_t size : {whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
      // The cast to long matches the iterator's signed difference type.
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
      ResourceBuffer buffer(cut);
      DS_IOF_R<ResourceBuffer> in(&buffer);
      EXPECT_THROW(ReadLayer(in), FormatError) << size;
    }
  }
}

TEST(SpecialLayerRecords, EmbeddedBrushesOfNewLayersHaveNoMaskKey) {
  // A random key would make every new layer's record differ, and the key is never used.
  EXPECT_EQ(FakeUndervater().underwater.maskId, Guid{});
  // The fire brush nested inside the haze also has the empty key.
  EXPECT_EQ(DS_FlameLight().fire.maskId, Guid{});
  // Two fresh lakes get different keys, so each lake makes its own key when it is constructed.
  EXPECT_NE(FakeLake2D().maskId, FakeLake2D().maskId);  // the lake's own key is its bump map's
}

// --- The showcase ---------------------------------------------------------------------------

std::vector<uint8_t> ShowcaseScene() {
  // The showcase holds the four special layers, one per slide, in the same order as the checks
  // below.
  return brush_test::ReadBytes(brush_test::ScenesDir() + "/showcase-layers.scene");
}

TEST(LayerShowcase, DumpThenPackIsByteIdentical) {
  const std::vector<uint8_t> original = ShowcaseScene();
  ASSERT_FALSE(original.empty());
  // DumpedAndPacked turns the scene into the tools' JSON and packs it back. Any field the JSON
  // loses or reorders breaks byte equality.
  EXPECT_EQ(brush_test::DumpedAndPacked(original), original);
}

TEST(LayerShowcase, OneSlidePerLayerAndTheLakeFindsItsBumpMap) {
  const DocumentContents contents = ReadDocument(ShowcaseScene());
  const auto& slides = contents.show->slides;
  ASSERT_EQ(slides.size(), 4u);
  EXPECT_NE(dynamic_cast<const FakeUndervater*>(slides[0]->layer.get()), nullptr);
  const auto* lake = dynamic_cast<const FakeLake2D*>(slides[1]->layer.get());
  ASSERT_NE(lake, nullptr);
  EXPECT_NE(dynamic_cast<const DS_FlameLight*>(slides[2]->layer.get()), nullptr);
  EXPECT_NE(dynamic_cast<const DS_MatrixCodeLight*>(slides[3]->layer.get()), nullptr);
  // The store must hold exactly one mask: the lake's bump map, found through the lake's maskId and
  // stored as signed two-channel V8U8 DDS data.
  const auto& masks = contents.store->stored().masks;
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_EQ(masks[0].guid, lake->maskId);
  EXPECT_EQ(gfx::DecodeDds(masks[0].blob.data).format, gfx::FMT_V8U8);
}

}  // namespace

namespace {

TEST(SpecialLayers, ChangeTheWholeViewWhereAPictureChangesNothing) {
  // A plain picture layer reports an empty rectangle and not the whole view. Each special layer
  // below reports the whole view.
  EXPECT_FALSE(DS_2D_Light().ChangedArea().everything);
  EXPECT_TRUE(DS_2D_Light().ChangedArea().rect.Empty());
  EXPECT_TRUE(FakeUndervater().ChangedArea().everything);
  EXPECT_TRUE(FakeLake2D().ChangedArea().everything);
  EXPECT_TRUE(DS_FlameLight().ChangedArea().everything);
  EXPECT_TRUE(DS_MatrixCodeLight().ChangedArea().everything);
}

}  // namespace
