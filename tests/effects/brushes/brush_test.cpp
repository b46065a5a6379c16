// Brush constants, phases, stored sections and pass selection, on the recording device.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "brush_fixture.h"
#include "document/factory.h"
#include "document/resource_store.h"
#include "effects/brushes/background_copy.h"
#include "effects/brushes/brush.h"
#include "effects/brushes/fire_fx.h"
#include "effects/brushes/light_fx.h"
#include "effects/brushes/move_fx.h"
#include "effects/brushes/noise.h"
#include "effects/brushes/pattern_brush.h"
#include "effects/brushes/water_fx.h"
#include "effects/brushes/waves_fx.h"
#include "gfx/recording_device.h"
#include "log_capture.h"
#include "scene/image_layer.h"

namespace {

using gfx::RecordingDevice;

using BrushTest = brush_test::RecordingBrushTest;
// The fixture's picture key, used below to look up the layer's own picture in the store.
constexpr int64_t kPictureId = brush_test::RecordingBrushTest::kPictureId;

// --- Noise --------------------------------------------------------------------------------

TEST(Noise, AtIntegersIsTheLatticeValue) {
  // At a whole number the blend weight is zero, so Noise1D must give the lattice value. The cases
  // include negatives and the largest int32.
  for (int32_t n : {0, 1, 2, -1, -7, 1000, 2147483647}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Noise1D(static_cast<double>(n)), NoiseValue(n));
  }
  // 1 - ((-771171059 wrapped) & 0x7FFFFFFF) / 2^30.
  EXPECT_DOUBLE_EQ(NoiseValue(0), 1.0 - 1376312589.0 / 1073741824.0);
}

TEST(Noise, BlendsNeighboursWithTheCosineWeight) {
  // The weight uses 3.1415927, not an exact π. The expected value must round the same way to stay
  // within double equality, and at 0.5 the weight comes to about one half.
  const double half = (1.0 - std::cos(0.5 * 3.1415927)) * 0.5;
  EXPECT_DOUBLE_EQ(Noise1D(3.5), NoiseValue(3) * (1 - half) + half * NoiseValue(4));
  // For -2.5 the blend takes -2 and -1, the integer part toward zero and the next point up.
  EXPECT_DOUBLE_EQ(Noise1D(-2.5), NoiseValue(-2) * (1 - half) + half * NoiseValue(-1));
  // NaN falls back to lattice point 0, and a huge argument still gives a finite value.
  EXPECT_EQ(Noise1D(std::nan("")), NoiseValue(0));
  EXPECT_TRUE(std::isfinite(Noise1D(1e300)));
}

TEST(Noise, FractalSumsHalvedOctaves) {
  // Octave k samples at x / 75 × 2^k with weight 0.5^k. At 0 this is 1.5 × NoiseValue(0); at 150
  // the points are 2 and 4. Zero octaves sum to 0.
  EXPECT_DOUBLE_EQ(FractalNoise1D(0.0, 75, 0.5, 2), 1.5 * NoiseValue(0));
  EXPECT_DOUBLE_EQ(FractalNoise1D(150.0, 75, 0.5, 2), NoiseValue(2) + 0.5 * NoiseValue(4));
  EXPECT_EQ(FractalNoise1D(5.0, 75, 0.5, 0), 0.0);
}

// --- Light --------------------------------------------------------------------------------

TEST(LightFX, MultiplierAtPhaseZeroByMode) {
  struct Case {
    int mode;
    double expected;  // for intensity 0.4
  };
  // The unset intensity makes smooth mode 0.4 × (sin 0 + 1) / 2 = 0.2. Flicker takes the
  // two-octave fractal at 0, which is 1.5 × NoiseValue(0), and mode 7 gives that same result.
  const Case cases[] = {
      {DS_LightFX::kSmooth, 0.2},  // (sin 0 + 1) / 2
      {DS_LightFX::kOnOff, 0.0},   // one half is not above one half: off
      {-3, 0.2},                   // negative modes are smooth
      {DS_LightFX::kFlicker, 0.4 * (1.5 * NoiseValue(0) + 1) * 0.5},
      {7, 0.4 * (1.5 * NoiseValue(0) + 1) * 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DS_LightFX light;
    SetValue(light.blinkMode, c.mode, nullptr);
    // Read from a brush that was never moved, so its phase is 0.
    EXPECT_FLOAT_EQ(light.Multiplier(), static_cast<float>(c.expected));
  }
}

TEST_F(BrushTest, BrushWithoutItsEffectSaysOnceWhichAndWhy) {
  DS_LightFX light;
  light.name = u"Blinking brush";
  // Key 9999 is not in the library. Creating the live object must log exactly one line that names
  // the brush, the link and the missing effect.
  StoreWithoutNotify(light.effectLink, {u"common_res.dll", 9999});
  LogCapture log;
  const auto object = light.CreateObject();
  ASSERT_EQ(log.lines.size(), 1u);
  for (const char* part : {"Blinking brush", "common_res.dll 9999", "no effect 9999"})
    EXPECT_NE(log.lines[0].find(part), std::string::npos) << log.lines[0];
}

TEST_F(BrushTest, LightSetsMultiplierAndChoosesTechniqueByChain) {
  DS_LightFX light;  // speed 40: phase 40 t; smooth pulse (sin(8 t) + 1) / 2 × 0.4
  const gfx::RecordedCall* draw = RenderAt(light, 0.1);
  ASSERT_NE(draw, nullptr);
  // An unchained brush uses the "Main" technique of effect 76.
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draw), "effect common_res.dll 76: Main pass 0");
  // The phase is 40 × 0.1 = 4, and the multiplier takes sin(0.2 × phase) = sin 0.8.
  const float phase = 4.0f;
  EXPECT_NEAR(Constant(draw, "multiplier")[0], 0.4 * (std::sin(phase * 0.2f) + 1) / 2, 1e-5);

  SetValue(light.chained, 1, nullptr);
  draw = RenderAt(light, 0.1);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draw), "effect common_res.dll 76: MainFX pass 0");
}

// --- Drift --------------------------------------------------------------------------------

TEST(DirectionBased, DirectionFollowsTheAngleInACopy) {
  struct Case {
    unsigned angle;
    float x, y;
  };
  // The direction is (cos a, -sin a): 90 gives (0, -1), 311 gives about (0.656, 0.755), and 450
  // lands on the same direction as 90.
  const Case cases[] = {{0, 1, 0}, {90, 0, -1}, {311, 0.656059f, 0.754710f}, {450, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    DS_MoveFX read;
    StoreWithoutNotify(read.angle, c.angle);    // as the reader stores it
    EXPECT_NEAR(read.direction.x, 1.0f, 1e-6);  // still the direction of angle 0
    EXPECT_NEAR(read.direction.y, 0.0f, 1e-6);
    // Copying works the direction out again from the stored angle, unlike the store without
    // notification just above.
    const DS_MoveFX copy(read);
    EXPECT_NEAR(copy.direction.x, c.x, 1e-5);
    EXPECT_NEAR(copy.direction.y, c.y, 1e-5);
  }
}

TEST(DirectionBased, AngleChangedThroughItsParameterTurnsTheDirection) {
  DS_MoveFX brush;
  // The copy is taken before the change, so its angle stays 0.
  const DS_MoveFX copy(brush);
  SetValue(brush.angle, 90u, nullptr);
  EXPECT_NEAR(brush.direction.y, -1.0f, 1e-6);
  EXPECT_NEAR(copy.direction.y, 0.0f, 1e-6);  // the copy observes only its own angle
}

TEST_F(BrushTest, DriftSwaysAlongItsDirection) {
  // The example brush: speed 20 (0.4 per second), amplitude 50 (0.01), angle 311.
  DS_MoveFX drift;
  SetValue(drift.speed, 20u, nullptr);
  // Stored without notification, as a reader would do it. The live object's clone still works the
  // direction out from 311, as the copy test above shows.
  StoreWithoutNotify(drift.angle, 311u);
  SetValue(drift.chained, 1, nullptr);
  for (double t : {1.0, 3.0, 7.5}) {
    SCOPED_TRACE(t);
    const gfx::RecordedCall* draw = RenderAt(drift, t);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draw), "effect common_res.dll 91: MainFX pass 0");
    const std::vector<float> direction = Constant(draw, "Direction");
    ASSERT_EQ(direction.size(), 2u);
    // Sway is amplitude × sin(speed × t). At t = 1 it is 0.01 × sin 0.4 ≈ 0.00389, so x ≈ 0.00255.
    const double sway = 0.01 * std::sin(0.4 * t);
    EXPECT_NEAR(direction[0], 0.656059 * sway, 1e-6);
    EXPECT_NEAR(direction[1], 0.754710 * sway, 1e-6);
  }
}

TEST_F(BrushTest, DriftWithoutAmplitudeStaysStill) {
  DS_MoveFX drift;
  SetValue(drift.amplitude, 0u, nullptr);
  SetValue(drift.driftMode, DS_MoveFX::kIrregular, nullptr);
  // With zero amplitude both components are 0, even in irregular mode.
  EXPECT_EQ(Constant(RenderAt(drift, 2.0), "Direction"), (std::vector<float>{0, 0}));
}

TEST(MoveFX, IrregularDriftAtPhaseZeroIsTheNoiseLattice) {
  DS_MoveFX drift;
  SetValue(drift.driftMode, DS_MoveFX::kIrregular, nullptr);
  const auto live = drift.CreateObject();
  live->FrameMove(0.0);
  // This is the clone held by the live object, not `drift` itself, that has moved to phase 0.
  const auto& moved = static_cast<DS_MoveFX&>(static_cast<DS_BrushObj&>(*live).brush());
  // At phase 0 the first drift component is the lattice value at 0 scaled by the default amplitude
  // of 0.01.
  EXPECT_FLOAT_EQ(moved.drift[0], static_cast<float>(NoiseValue(0) * 0.01f));
}

// --- Water --------------------------------------------------------------------------------

TEST(WaterFX, ConstantsAtPhaseZero) {
  DS_WaterFX water;
  StoreWithoutNotify(water.flowAngle, 0u);
  SetValue(water.tint, 0x000000FFu, nullptr);
  // The copy works the flow direction out from the stored angle 0, and the tint 0xFF sets only the
  // red channel.
  DS_WaterFX live(water);
  live.FrameMove(0.0);
  const DS_WaterFX::Constants k = live.ComputeConstants();
  // BampTrans is a rotation scaled by b: (b cos, -b sin, b sin, b cos). At phase 0 its second
  // element is a negative zero.
  const float b = 0.02f;
  EXPECT_FLOAT_EQ(k.bampTrans[0], b);
  EXPECT_EQ(k.bampTrans[1], 0.0f);
  EXPECT_TRUE(std::signbit(k.bampTrans[1]));  // -b sin 0
  EXPECT_EQ(k.bampTrans[2], 0.0f);
  EXPECT_FLOAT_EQ(k.bampTrans[3], b);
  // P1 is (0.002 - 1, -1). With q = 2 / 0.002 - 1 = 999, P2[1] = (√999 + 999) / 998 ≈ 1.0327.
  EXPECT_FLOAT_EQ(k.p1[0], 0.002f - 1);
  EXPECT_FLOAT_EQ(k.p1[1], -1);
  const float q = 2.0f / 0.002f - 1.0f;
  EXPECT_FLOAT_EQ(k.p2[1], (std::sqrt(q) + q) / (q - 1));
  // The divisor is 20 × 0.0005 + 0.001 = 0.011, so direction1 x ≈ -45.45, while direction2 x =
  // -0.5 × 20 × 0.00025 = -0.0025.
  const float divisor = 20 * 0.0005f + 0.001f;
  EXPECT_FLOAT_EQ(k.direction1[0], -0.5f / divisor);
  EXPECT_NEAR(k.direction1[1], 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(k.direction2[0], -0.5f * 20 * 0.00025f);
  // Vhalf is (1, 2, 0) normalised, that is, divided by √5.
  EXPECT_FLOAT_EQ(k.vhalf[0], 1 / std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(k.vhalf[1], 2 / std::sqrt(5.0f));
  EXPECT_EQ(k.vhalf[2], 0.0f);
  EXPECT_EQ(k.color[0], 1.0f);  // byte 0 is red
  EXPECT_EQ(k.color[2], 0.0f);
  EXPECT_EQ(k.time, 0.0f);
}

TEST(WaterFX, P2IsAlwaysFinite) {
  // The values run from 0 up to near the top of the unsigned range, and every P2 element must stay
  // finite.
  for (unsigned value : {0u, 10000u, 20000u, 30000u, 4000000000u}) {
    SCOPED_TRACE(value);
    DS_WaterFX water;
    SetValue(water.pCoefficient, value, nullptr);
    const DS_WaterFX::Constants k = water.ComputeConstants();
    for (float element : k.p2)
      EXPECT_TRUE(std::isfinite(element));
  }
  DS_WaterFX water;
  SetValue(water.pCoefficient, 0u, nullptr);
  // A zero coefficient gives P2[1] exactly 1.
  EXPECT_EQ(water.ComputeConstants().p2[1], 1.0f);
}

TEST(WaterFX, BumpMapTurnsWithThePhase) {
  DS_WaterFX water;  // speed 1.0: phase = seconds
  water.FrameMove(0.0);
  water.FrameMove(0.1);
  // With speed 1 the phase equals the seconds, so the turn angle is 0.1 × 0.5 × 9 = 0.45.
  const float u = (0.1f * 0.5f) * 9.0f;
  EXPECT_FLOAT_EQ(water.bumpTransform[0], 0.02f * std::cos(u));
  EXPECT_FLOAT_EQ(water.bumpTransform[2], 0.02f * std::sin(u));
}

TEST_F(BrushTest, WaterSetsEveryConstantAndItsBumpMap) {
  DS_WaterFX water;
  const gfx::RecordedCall* draw = RenderAt(water, 0.5);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draw), "effect common_res.dll 90: Main pass 0");
  for (const char* name : {"BampTrans", "P1", "P2", "Direction1", "Direction2", "Vhalf", "Color"})
    EXPECT_FALSE(Constant(draw, name).empty()) << name;
  // The phase is 0.5 at 0.5 s, and Time is twice the phase.
  EXPECT_FLOAT_EQ(Constant(draw, "Time")[0], 1.0f);  // 2 × phase 0.5
  // "Scale" = (aspect / s, 1 / s): a square picture and scale 30 × 0.02.
  EXPECT_FLOAT_EQ(Constant(draw, "Scale")[0], 1 / 0.6f);
  EXPECT_FLOAT_EQ(Constant(draw, "Scale")[1], 1 / 0.6f);
  EXPECT_NE(draw->state->textures[2], nullptr);  // BumpMapSampler, the third sampler
}

TEST_F(BrushTest, WaterWithoutBumpMapIsSkipped) {
  DS_WaterFX water;
  // Key 12345 is missing, so the brush draws nothing and only the picture's draw remains.
  SetValue(water.bumpMapLink, {u"common_res.dll", 12345}, nullptr);
  EXPECT_EQ(RenderAt(water, 0.5), nullptr);
  EXPECT_EQ(device_.Draws().size(), 1u);  // the picture only
}

// --- Framework ----------------------------------------------------------------------------

TEST_F(BrushTest, ChainedBrushWithoutEffectPassesThePictureOn) {
  DS_LightFX light;
  // The effect is missing. When chained, the brush still draws a plain copy, with no program, from
  // the chain's current render target; unchained, it draws nothing.
  SetValue(light.effectLink, {u"common_res.dll", 12345}, nullptr);
  SetValue(light.chained, 1, nullptr);
  const gfx::RecordedCall* draw = RenderAt(light, 0.1);
  ASSERT_NE(draw, nullptr);  // a plain copy keeps the chain's picture
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(*draw), "");
  EXPECT_EQ(draw->state->textures[0], layer_.renderTargets().current());

  SetValue(light.chained, 0, nullptr);
  EXPECT_EQ(RenderAt(light, 0.1), nullptr);
}

TEST_F(BrushTest, PlainBrushReadsThePictureBehindAChainedOne) {
  DS_LightFX plain;
  DS_LightFX chained;
  SetValue(chained.chained, 1, nullptr);
  objects_.clear();
  // The plain brush is added first, yet the chained one draws first. The plain one then samples
  // the store's picture frame, not the chain's output.
  objects_.emplace_back(plain.CreateObject().release());
  objects_.emplace_back(chained.CreateObject().release());
  device_.ClearCalls();
  layer_.RenderWithObjects(objects_);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 3u);  // picture, chained brush, plain brush
  const gfx::RecordedCall& plainDraw = *draws[2];
  EXPECT_EQ(RecordingDevice::ProgramAtDraw(plainDraw), "effect common_res.dll 76: Main pass 0");
  EXPECT_EQ(plainDraw.state->textures[0],
            GetResourceStore()->GetImage({u"common_res.dll", kPictureId}).frames[0].texture);
}

TEST_F(BrushTest, MaskComesFromTheStoreUntilRenewed) {
  DS_LightFX light;
  const auto mask = device_.CreateTexture(4, 4, 1, 0, gfx::FMT_A8, gfx::POOL_MANAGED);
  // The mask is kept in the store under the brush's maskId and goes to sampler slot 1.
  GetResourceStore()->GetMaskTexture(light.maskId) = mask;
  const gfx::RecordedCall* draw = RenderAt(light, 0.1);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->state->textures[1], mask);  // MaskSampler

  // After Renew the same store entry no longer reaches the draw, so slot 1 is empty.
  light.Renew();
  draw = RenderAt(light, 0.1);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->state->textures[1], nullptr);
}

// --- Stored sections ----------------------------------------------------------------------

// The stored form of a light brush whose "DS_FX_Constructor" section has `version`.
std::vector<uint8_t> LightBytes(int32_t version) {
  // The light's own two fields come before the shared section, with no class header; the Read
  // calls below start at these bytes directly.
  DS_IOF_W out;
  out.WriteUInt(10);  // intensity
  out.WriteInt(0);    // blink mode
  out.BeginObject(u"DS_FX_Constructor", version);
  out.WriteUInt(5);  // speed
  out.WriteInt(1);   // chained
  out.WriteString(u"{B5CA2CA6-36C6-4DA9-9302-FC1738AD5066}");
  // An empty mask name and a true mask flag.
  out.WriteString(u"");
  out.WriteBool(true);
  out.WriteString(u"common_res.dll");
  out.WriteInt64(76);
  // Scale is stored only from version 2 on. The version 1 case below keeps 50.
  if (version > 1)
    out.WriteUInt(80);  // scale
  out.BeginObject(u"DS_ABObj_Constructor", 1);
  out.WriteString(u"Blinking brush");
  return out.TakeBytes();
}

TEST(BrushSection, VersionOneKeepsScaleFifty) {
  struct Case {
    int32_t version;
    unsigned scale;
  };
  for (const Case c : {Case{1, 50u}, Case{2, 80u}}) {
    SCOPED_TRACE(c.version);
    const std::vector<uint8_t> bytes = LightBytes(c.version);
    ResourceBuffer buffer(bytes);
    DS_IOF_R<ResourceBuffer> in(&buffer);
    DS_LightFX light;
    light.Read(in, 1);
    EXPECT_TRUE(buffer.AtEnd());
    EXPECT_EQ(light.scale.value(), c.scale);
    // The stored intensity 10 derives to 0.1.
    EXPECT_FLOAT_EQ(light.intensity.derived(), 0.1f);
    EXPECT_EQ(light.speed.value(), 5u);
    EXPECT_TRUE(light.IsChained());
    EXPECT_EQ(light.maskId.ToString(), u"{B5CA2CA6-36C6-4DA9-9302-FC1738AD5066}");
    EXPECT_EQ(light.name, u"Blinking brush");
  }
}

TEST(BrushSection, MaskGuidThatDoesNotParseReadsAsTheNullGuid) {
  std::vector<uint8_t> bytes = LightBytes(2);
  // Corrupt the GUID's closing brace.
  for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
    if (bytes[i] == '}' && bytes[i + 1] == 0) {
      bytes[i] = '!';
      break;
    }
  }
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> in(&buffer);
  DS_LightFX light;
  light.Read(in, 1);
  EXPECT_TRUE(buffer.AtEnd());
  // The string keeps its length, so the fields after it stay aligned, and the GUID that does not
  // parse becomes Guid{}.
  EXPECT_EQ(light.maskId, Guid{});
  EXPECT_EQ(light.name, u"Blinking brush");  // the fields after the GUID still read
}

TEST(BrushSection, EveryBrushWritesWhatItReads) {
  std::vector<std::unique_ptr<DS_FX_Constructor>> brushes;
  brushes.push_back(std::make_unique<DS_LightFX>());
  brushes.push_back(std::make_unique<DS_MoveFX>());
  brushes.push_back(std::make_unique<DS_WaterFX>());
  brushes.push_back(std::make_unique<DS_WavesFX>());
  brushes.push_back(std::make_unique<DS_FireFX>());
  brushes.push_back(std::make_unique<DS_PatternBrush>());
  brushes.push_back(std::make_unique<DS_PatternBrushC>());
  brushes.push_back(std::make_unique<DS_BackgroundCopy>());
  for (const auto& brush : brushes) {
    // Each default brush is named so that the nested base section carries a string. Write, read
    // and write again must give identical bytes.
    brush->name = u"A brush";
    DS_IOF_W out;
    brush->Write(out);
    const std::vector<uint8_t> bytes = out.TakeBytes();
    ResourceBuffer buffer(bytes);
    DS_IOF_R<ResourceBuffer> in(&buffer);
    const auto read = ReadConstructor(in);
    ASSERT_NE(read, nullptr);
    DS_IOF_W again;
    read->Write(again);
    EXPECT_EQ(again.bytes(), bytes);
  }
}

TEST(BrushDefaults, EachBrushLinksItsEffect) {
  // The default effect keys in the built-in library, which the ProgramAtDraw strings above also
  // name.
  EXPECT_EQ(DS_LightFX().effectLink.key(), 76);
  EXPECT_EQ(DS_MoveFX().effectLink.key(), 91);
  EXPECT_EQ(DS_WaterFX().effectLink.key(), 90);
  EXPECT_EQ(DS_WaterFX().bumpMapLink.key(), 89);
  EXPECT_EQ(DS_WavesFX().effectLink.key(), 77);
  EXPECT_EQ(DS_UnderwaterFX().effectLink.key(), 88);
  EXPECT_EQ(DS_FireFX().effectLink.key(), 92);
  EXPECT_EQ(DS_FireFX().patternLink.key(), 93);
  EXPECT_EQ(DS_FireFX().noiseLink.key(), 8);
  EXPECT_EQ(DS_PatternBrush().effectLink.key(), 78);
  EXPECT_EQ(DS_BackgroundCopy().effectLink.key(), 75);
  EXPECT_FLOAT_EQ(DS_WavesFX().speed.derived(), 25.0f);
  EXPECT_FLOAT_EQ(DS_FireFX().speed.derived(), 1.0f);
  EXPECT_FLOAT_EQ(DS_PatternBrush().speed.derived(), 1.0f);
  EXPECT_EQ(DS_BackgroundCopy().speed.value(), 0u);
  EXPECT_FLOAT_EQ(DS_MoveFX().amplitude.derived(), 0.01f);
  EXPECT_FLOAT_EQ(DS_WaterFX().scale.derived(), 0.6f);
  // Each new brush gets its own mask GUID.
  EXPECT_NE(DS_LightFX().maskId, DS_LightFX().maskId);
}

}  // namespace
