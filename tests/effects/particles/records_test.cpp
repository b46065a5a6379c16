// Records of the flow, static, atmosphere and arc families: every own field set away from
// its default is read back into the same field, and the bytes come out again unchanged.

#include <gtest/gtest.h>

#include <functional>

#include "document/factory.h"
#include "effects/particles/atmosphere.h"
#include "effects/particles/flow.h"
#include "effects/particles/glow.h"
#include "effects/particles/static_object.h"
#include "particles_support.h"

namespace {

using particles_test::ParticleTest;

// RecordsTest adds nothing to ParticleTest, whose SetUp provides the globals, sprite library and
// resource store that these reads run under.
class RecordsTest : public ParticleTest {};

// The sprite-level fields that every family shares, all away from their defaults.
void SetSpriteFields(DS_BaseSpriteProp& p) {
  // These are applied to each case after make, so every family writes these values. The round-trip
  // test then checks size, colour, right edge and name.
  SetValue(p.count, 3u, nullptr);
  SetValue(p.spriteSize, 21u, nullptr);
  SetValue(p.transparency, 12u, nullptr);
  SetValue(p.additive, 2, nullptr);
  SetValue(p.color, 0x102030u, nullptr);
  p.blinkSpeed = 0.5f;
  p.areaRight = 0.875f;
  p.typeFlag = 1;  // the sparkle reader sets it anyway
  p.name = u"family";
  SetValue(p.texture, FileLinkValue{u"common_res.dll", 204}, nullptr);
}

template <class T>
T& As(DS_ABObj_Constructor& c) {
  return dynamic_cast<T&>(c);
}

void SetFlowFields(DS_FlowConstructor& flow) {
  // Used by both flow and rain, since the rain constructor binds to a DS_FlowConstructor
  // reference.
  SetValue(flow.direction, 33u, nullptr);
  SetValue(flow.spread, 7u, nullptr);
  SetValue(flow.turbulence, 9u, nullptr);
  // 123.5, like every float in these cases, is exact in binary, so EXPECT_EQ can compare it
  // without tolerance.
  flow.flowSpeed = 123.5f;
  SetValue(flow.orientation, 2, nullptr);
}
void CheckFlowFields(DS_FlowConstructor& flow) {
  EXPECT_EQ(flow.direction.value(), 33u);
  EXPECT_EQ(flow.spread.value(), 7u);
  EXPECT_EQ(flow.turbulence.value(), 9u);
  EXPECT_EQ(flow.flowSpeed, 123.5f);
  EXPECT_EQ(flow.orientation.value(), 2);
}
void SetStaticFields(DS_StatObjConstructor& placed) {
  // Used by the static object, flower and discharge cases. Every value differs, so a reader that
  // swaps two of them fails a check.
  SetValue(placed.objectRect.left, 1, nullptr);
  SetValue(placed.objectRect.right, 2, nullptr);
  SetValue(placed.objectRect.top, 3, nullptr);
  SetValue(placed.objectRect.bottom, 4, nullptr);
  SetValue(placed.objectRect.x, 55, nullptr);
  SetValue(placed.objectRect.y, 66, nullptr);
  SetValue(placed.rotation, 17u, nullptr);
}
void CheckStaticFields(DS_StatObjConstructor& placed) {
  EXPECT_EQ(placed.objectRect.left.value(), 1);
  EXPECT_EQ(placed.objectRect.right.value(), 2);
  EXPECT_EQ(placed.objectRect.top.value(), 3);
  EXPECT_EQ(placed.objectRect.bottom.value(), 4);
  EXPECT_EQ(placed.objectRect.x.value(), 55);
  EXPECT_EQ(placed.objectRect.y.value(), 66);
  EXPECT_EQ(placed.rotation.value(), 17u);
}

// make builds a constructor with its family's fields set, and check looks for those same values on
// the copy that is read back.
struct RecordCase {
  const char* name;
  std::function<std::unique_ptr<DS_ABObj_Constructor>()> make;
  std::function<void(DS_ABObj_Constructor&)> check;
};

const RecordCase kCases[] = {
    {"flow",
     [] {
       auto flow = std::make_unique<DS_FlowConstructor>();
       SetFlowFields(*flow);
       return flow;
     },
     [](DS_ABObj_Constructor& c) { CheckFlowFields(As<DS_FlowConstructor>(c)); }},
    {"rain",
     [] {
       auto rain = std::make_unique<DS_RainConstructor>();
       SetFlowFields(*rain);
       return rain;
     },
     [](DS_ABObj_Constructor& c) { CheckFlowFields(As<DS_RainConstructor>(c)); }},
    {"static object",
     [] {
       auto placed = std::make_unique<DS_StatObjConstructor>();
       SetStaticFields(*placed);
       return placed;
     },
     [](DS_ABObj_Constructor& c) { CheckStaticFields(As<DS_StatObjConstructor>(c)); }},
    {"flower",
     [] {
       auto flower = std::make_unique<DS_FlowerConstructor>();
       SetStaticFields(*flower);
       flower->swayAmplitude = 6.5f;
       return flower;
     },
     [](DS_ABObj_Constructor& c) {
       CheckStaticFields(As<DS_FlowerConstructor>(c));
       EXPECT_EQ(As<DS_FlowerConstructor>(c).swayAmplitude, 6.5f);
     }},
    {"discharge",
     [] {
       auto discharge = std::make_unique<DS_DischargeConstructor>();
       SetStaticFields(*discharge);
       return discharge;
     },
     [](DS_ABObj_Constructor& c) { CheckStaticFields(As<DS_DischargeConstructor>(c)); }},
    {"fog",
     [] {
       auto fog = std::make_unique<DS_FogConstructor>();
       fog->maxSpeedX = 12.5f;
       fog->maxSpeedY = 7.25f;
       return fog;
     },
     [](DS_ABObj_Constructor& c) {
       EXPECT_EQ(As<DS_FogConstructor>(c).maxSpeedX, 12.5f);
       EXPECT_EQ(As<DS_FogConstructor>(c).maxSpeedY, 7.25f);
     }},
    {"god rays",
     [] {
       auto rays = std::make_unique<DS_GodRayConstructor>();
       SetValue(rays->rayAngle, 71u, nullptr);
       return rays;
     },
     [](DS_ABObj_Constructor& c) { EXPECT_EQ(As<DS_GodRayConstructor>(c).rayAngle.value(), 71u); }},
    {"sparkles", [] { return std::make_unique<DS_SparkleConstructor>(); },
     [](DS_ABObj_Constructor& c) { EXPECT_EQ(As<DS_SparkleConstructor>(c).typeFlag, 1); }},
    {"lightning", [] { return std::make_unique<DS_LightingConstructor>(); },
     [](DS_ABObj_Constructor& c) { EXPECT_EQ(As<DS_LightingConstructor>(c).additive.value(), 2); }},
    {"grass",
     [] {
       auto grass = std::make_unique<DS_GrassConstructor>();
       grass->bendAmplitude = 4.5f;
       return grass;
     },
     [](DS_ABObj_Constructor& c) { EXPECT_EQ(As<DS_GrassConstructor>(c).bendAmplitude, 4.5f); }},
    {"arc",
     [] {
       auto arc = std::make_unique<DS_DischargeFXConstructor>();
       SetValue(arc->arcStart, base::Vec3{21, 22, 23}, nullptr);
       SetValue(arc->arcEnd, base::Vec3{310, 120, 0.5f}, nullptr);
       SetValue(arc->jitter, 35u, nullptr);
       SetValue(arc->arcStyle, 0, nullptr);
       SetValue(arc->flickerInterval, 60u, nullptr);
       SetValue(arc->morphSpeed, 30u, nullptr);
       SetValue(arc->glowColor, 0xCC8844u, nullptr);
       SetValue(arc->glowStrength, 70u, nullptr);
       SetValue(arc->effectLink, FileLinkValue{u"arc.fx", 8}, nullptr);
       return arc;
     },
     [](DS_ABObj_Constructor& c) {
       // Only some components of the two points are compared here; the byte comparison after the
       // read covers the others.
       auto& arc = As<DS_DischargeFXConstructor>(c);
       EXPECT_EQ(arc.arcStart.value().x, 21.0f);
       EXPECT_EQ(arc.arcStart.value().z, 23.0f);
       EXPECT_EQ(arc.arcEnd.value().y, 120.0f);
       EXPECT_EQ(arc.jitter.value(), 35u);
       EXPECT_EQ(arc.arcStyle.value(), 0);
       EXPECT_EQ(arc.flickerInterval.value(), 60u);
       EXPECT_EQ(arc.morphSpeed.value(), 30u);
       EXPECT_EQ(arc.glowColor.value(), 0xCC8844u);
       EXPECT_EQ(arc.glowStrength.value(), 70u);
       EXPECT_EQ(arc.effectLink.value(), (FileLinkValue{u"arc.fx", 8}));
     }},
};

TEST_F(RecordsTest, EveryFieldReadsBackIntoItself) {
  for (const RecordCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case is written, read back and written again. The second write must equal the first
    // byte for byte, which covers fields no check looks at.
    const auto original = c.make();
    // The cast throws if a case's constructor is not a DS_BaseSpriteProp.
    SetSpriteFields(dynamic_cast<DS_BaseSpriteProp&>(*original));
    DS_IOF_W w;
    original->Write(w);
    ResourceBuffer buffer(w.bytes());
    DS_IOF_R<ResourceBuffer> stream(&buffer);
    // ReadConstructor is given only the stream, so the family must come from the record itself.
    // The As call in each check then confirms which class was built.
    const auto read = ReadConstructor(stream);
    // AtEnd proves the reader consumed the whole record, so a field that is written but never read
    // fails here even when every check would pass.
    ASSERT_TRUE(buffer.AtEnd());
    ASSERT_NE(read, nullptr);
    c.check(*read);
    const auto& sprite = dynamic_cast<DS_BaseSpriteProp&>(*read);
    EXPECT_EQ(sprite.spriteSize.value(), 21u);
    EXPECT_EQ(sprite.color.value(), 0x102030u);
    EXPECT_EQ(sprite.areaRight, 0.875f);
    EXPECT_EQ(sprite.name, u"family");
    DS_IOF_W again;
    read->Write(again);
    EXPECT_EQ(again.bytes(), w.bytes());
  }
}

// These records keep the sprite defaults because SetSpriteFields is not applied. Each must still
// reject a short read with FormatError.
TEST_F(RecordsTest, TruncatedRecordsAreFormatErrors) {
  for (const RecordCase& c : kCases) {
    SCOPED_TRACE(c.name);
    DS_IOF_W w;
    c.make()->Write(w);
    std::vector<uint8_t> bytes = w.TakeBytes();
    // There are three cuts: one byte short, half the record, and the first 40 bytes. A 300-byte
    // record becomes 299, 150 and 40 bytes.
    for (const size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t{40}}) {
      // The cast to long matches the iterator's signed difference type.
      const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
      ResourceBuffer buffer(part);
      DS_IOF_R<ResourceBuffer> stream(&buffer);
      EXPECT_THROW(ReadConstructor(stream), FormatError) << cut;
    }
  }
}

}  // namespace
