/*
 * Unit tests of the effect loader and runtime against a RecordingDevice, which records each call
 * and the device state at each draw instead of rendering. kBrushEffect declares two samplers, two
 * techniques and several uniforms. The fixture compiles it, creates a mask texture, a background
 * texture and a pre-transformed quad, and opens a scene, so each test only sets effect values and
 * runs DrawAllPasses. Checks then read the recorded draws: which program each pass used, the
 * constants it carried, render and sampler states, and what End restores. Malformed texts must
 * give a null effect and a log line starting "effect <name>: ".
 */
#include "gfx/effect.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "gfx/recording_device.h"

namespace {

// Views the text's bytes as the span CreateEffect takes, without copying, so the text must outlive
// the call.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A brush-like effect: "Main" draws over the target with blending, "MainFX" in two passes,
// the second with its own vertex function.
constexpr std::string_view kBrushEffect = R"(
#pragma sampler BackgroundSampler texture=Background filter=linear address=clamp
#pragma sampler MaskSampler texture=Mask min=linear mag=point mip=linear addressu=mirror addressv=wrap
#pragma technique Main
#pragma pass pixel=Masked blend=srcalpha,invsrcalpha cull=none
#pragma technique MainFX
#pragma pass pixel=Whole blend=off zenable=off
#pragma pass pixel=Masked vertex=Moved zwrite=off

uniform sampler2D BackgroundSampler;
uniform sampler2D MaskSampler;
uniform vec2 Scale; // aspect / s, 1 / s
uniform float Phase, Strength;
/* uniform float Commented; */
uniform mat4 WorldViewProj;
uniform vec4 Colors[3];

vec4 Whole(PixelInput p) { return texture(BackgroundSampler, p.texCoord0); }
vec4 Masked(PixelInput p) {
  return vec4(Whole(p).rgb, texture(MaskSampler, p.texCoord0 * Scale).a * Strength);
}
VertexOutput Moved(VertexInput v) {
  return VertexOutput(v.position * WorldViewProj, v.diffuse, v.texCoord0 + Phase, v.texCoord1);
}
)";

// Collects every log line while it lives, with verbose logging on. The destructor clears the sink
// and verbosity for everyone, so nesting two would leave the outer one collecting nothing after
// the inner is destroyed.
class CapturedLog {
 public:
  CapturedLog() {
    // Verbose, so that diagnostics logged only in verbose mode are caught too; the
    // undeclared-names test relies on this to show that even then nothing is logged.
    SetVerbose(true);
    SetLogSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~CapturedLog() {
    SetLogSink({});
    SetVerbose(false);
  }
  // Each line is followed by a newline, so an empty log gives an empty string.
  std::string All() const {
    std::string all;
    for (const std::string& line : lines_) {
      all += line + "\n";
    }
    return all;
  }

 private:
  std::vector<std::string> lines_;
};

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    effect_ = gfx::CreateEffect(device_, Bytes(kBrushEffect), "brush");
    // A fatal failure in SetUp keeps the test body from running with a null effect.
    ASSERT_NE(effect_, nullptr);
    // Single-level 4x4 textures whose content is never read; the tests only check which unit each
    // ends up on.
    mask_ = device_.CreateTexture(4, 4, 1, 0, gfx::FMT_A8, gfx::POOL_MANAGED);
    background_ = device_.CreateTexture(4, 4, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
    // A pre-transformed quad, drawn inside a scene as the image layer draws.
    quad_ = device_.CreateVertexBuffer(4 * 28, gfx::USAGE_WRITEONLY, 0x144, gfx::POOL_MANAGED);
    // Draws need an open scene and a bound stream; SetUp provides both, so a test can call
    // DrawAllPasses at once.
    device_.BeginScene();
    device_.SetFVF(0x144);
    // Stride 28 matches the 4 * 28 bytes given to the buffer: four vertices for the two-triangle
    // strip.
    device_.SetStreamSource(0, quad_, 0, 28);
  }

  // One draw per pass of the current technique, as the image layer draws a mesh.
  std::uint32_t DrawAllPasses() {
    // Returns the pass count for tests that check it; the recorded draws hold one entry per pass.
    std::uint32_t passes = 0;
    effect_->Begin(&passes, 0);
    for (std::uint32_t i = 0; i < passes; ++i) {
      effect_->BeginPass(i);
      device_.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
      effect_->EndPass();
    }
    effect_->End();
    return passes;
  }

  // Declared first, so it exists before SetUp uses it and is destroyed after the effect and
  // resources made from it.
  gfx::RecordingDevice device_;
  std::shared_ptr<gfx::Effect> effect_;
  std::shared_ptr<gfx::Texture> mask_, background_;
  std::shared_ptr<gfx::VertexBuffer> quad_;
};

TEST_F(EffectTest, TheChosenTechniqueDrawsEachPassWithItsProgramStatesAndConstants) {
  const float scale[2] = {1.5f, 2.0f};
  effect_->SetFloatArray("Scale", scale, 2);
  effect_->SetFloat("Strength", 0.25f);
  effect_->SetTexture("Mask", mask_);
  effect_->SetTexture("Background", background_);
  // MainFX has two passes: Whole with blending and depth test off, then Masked through the Moved
  // vertex function with depth writes off.
  ASSERT_TRUE(effect_->SetTechnique("MainFX"));
  EXPECT_EQ(effect_->GetTechnique(), "MainFX");
  EXPECT_EQ(DrawAllPasses(), 2u);

  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 2u);
  // Program names read "<effect name>: <technique> pass <n>".
  EXPECT_EQ(gfx::RecordingDevice::ProgramAtDraw(*draws[0]), "brush: MainFX pass 0");
  EXPECT_EQ(gfx::RecordingDevice::ProgramAtDraw(*draws[1]), "brush: MainFX pass 1");
  // Constants set before SetTechnique reach the second pass, so values belong to the effect, not
  // to a technique or pass.
  EXPECT_EQ(gfx::RecordingDevice::ConstantAtDraw(*draws[1], "Scale"),
            (std::vector<float>{1.5f, 2.0f}));
  EXPECT_EQ(gfx::RecordingDevice::ConstantAtDraw(*draws[1], "Strength"),
            (std::vector<float>{0.25f}));
  const gfx::DeviceState& first = *draws[0]->state;
  // blend=off and zenable=off on pass 0 show as 0 in that draw's state.
  EXPECT_EQ(first.RenderStateValue(gfx::RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(first.RenderStateValue(gfx::RS_ZENABLE), 0u);
  // Samplers are units in declaration order, with their declared states.
  EXPECT_EQ(first.textures[0], background_);
  EXPECT_EQ(first.textures[1], mask_);
  // A single filter= or address= key fills in the per-direction states; the min filter and V
  // address of unit 0 stand for the rest.
  EXPECT_EQ(first.Sampler(0, gfx::SAMP_MINFILTER), gfx::TEXF_LINEAR);
  EXPECT_EQ(first.Sampler(0, gfx::SAMP_ADDRESSV), gfx::TADDRESS_CLAMP);
  // Unit 1 uses separate min, mag, mip, addressu and addressv keys, each landing in its own
  // sampler state.
  EXPECT_EQ(first.Sampler(1, gfx::SAMP_MAGFILTER), gfx::TEXF_POINT);
  EXPECT_EQ(first.Sampler(1, gfx::SAMP_MIPFILTER), gfx::TEXF_LINEAR);
  EXPECT_EQ(first.Sampler(1, gfx::SAMP_ADDRESSU), gfx::TADDRESS_MIRROR);
  EXPECT_EQ(first.Sampler(1, gfx::SAMP_ADDRESSV), gfx::TADDRESS_WRAP);
  // zwrite=off belongs to pass 1 only, so it shows in the second draw.
  EXPECT_EQ(draws[1]->state->RenderStateValue(gfx::RS_ZWRITEENABLE), 0u);
}

TEST_F(EffectTest, EndRestoresWhatThePassesChanged) {
  // Cull mode, texture 0 and sampler 1's U address are set beforehand so each can be seen back at
  // its old value after End.
  device_.SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CW);
  device_.SetTexture(0, mask_);
  device_.SetSamplerState(1, gfx::SAMP_ADDRESSU, gfx::TADDRESS_CLAMP);
  effect_->SetTexture("Background", background_);
  DrawAllPasses();  // "Main": blending on, cull none
  // During the draw the Main pass's blend states are in force.
  EXPECT_EQ(device_.Draws().back()->state->RenderStateValue(gfx::RS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(device_.Draws().back()->state->RenderStateValue(gfx::RS_SRCBLEND), gfx::BLEND_SRCALPHA);
  // State() is the device's current state, read after End: every value the pass or its samplers
  // changed is back, and no program is bound, so fixed-function drawing can follow.
  const gfx::DeviceState& after = device_.State();
  EXPECT_EQ(after.RenderStateValue(gfx::RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(after.RenderStateValue(gfx::RS_CULLMODE), gfx::CULL_CW);
  EXPECT_EQ(after.textures[0], mask_);
  EXPECT_EQ(after.Sampler(1, gfx::SAMP_ADDRESSU), gfx::TADDRESS_CLAMP);
  EXPECT_EQ(after.program, nullptr);
}

TEST(EffectBlendTest, APassSetsTheBlendOperationAndEndRestoresIt) {
  // The glow's "Blend_Max": the brightest of what is drawn and what is there.
  constexpr std::string_view kGlow = R"(
#pragma technique Blend_Max
#pragma pass pixel=Glow blend=one,one blendop=max
vec4 Glow(PixelInput p) { return p.diffuse; }
)";
  gfx::RecordingDevice device;
  auto effect = gfx::CreateEffect(device, Bytes(kGlow), "glow");
  ASSERT_NE(effect, nullptr);
  // Same pre-transformed quad and stride as the fixture's.
  auto quad = device.CreateVertexBuffer(4 * 28, gfx::USAGE_WRITEONLY, 0x144, gfx::POOL_MANAGED);
  device.BeginScene();
  device.SetFVF(0x144);
  device.SetStreamSource(0, quad, 0, 28);
  std::uint32_t passes = 0;
  // Begin is called without the pass loop because the text declares exactly one pass.
  effect->Begin(&passes, 0);
  effect->BeginPass(0);
  device.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
  effect->EndPass();
  effect->End();
  device.EndScene();
  ASSERT_EQ(device.Draws().size(), 1u);
  // blend=one,one sets both factors; blendop=max sets the operation.
  EXPECT_EQ(device.Draws()[0]->state->RenderStateValue(gfx::RS_BLENDOP), gfx::BLENDOP_MAX);
  EXPECT_EQ(device.Draws()[0]->state->RenderStateValue(gfx::RS_DESTBLEND), gfx::BLEND_ONE);
  // After End the blend operation is back to add, the fresh device's value.
  EXPECT_EQ(device.State().RenderStateValue(gfx::RS_BLENDOP), gfx::BLENDOP_ADD);
}

TEST_F(EffectTest, WithoutSavingStateEndLeavesThePassStates) {
  std::uint32_t passes = 0;
  // The only difference from the restoring test is Begin's flag; Main's blend enable stays at 1
  // after End.
  effect_->Begin(&passes, gfx::Effect::kDoNotSaveState);
  effect_->BeginPass(0);
  effect_->EndPass();
  effect_->End();
  EXPECT_EQ(device_.State().RenderStateValue(gfx::RS_ALPHABLENDENABLE), 1u);
}

TEST_F(EffectTest, UndeclaredNamesAndMismatchedCallsChangeNothing) {
  // Captures the log to show that none of the calls below writes a diagnostic, even in verbose
  // mode.
  CapturedLog log;
  effect_->SetFloat("Strength", 0.5f);
  effect_->SetFloat("NotInTheEffect", 1.0f);
  // A call whose type does not match the uniform leaves the stored value, so Strength keeps the
  // 0.5 from the line above.
  effect_->SetMatrix("Strength", base::MatrixScaling(2, 2, 2));  // a float, not a matrix
  effect_->SetFloat("MaskSampler", 3.0f);                        // a sampler
  effect_->SetFloat("Commented", 3.0f);                          // commented out
  effect_->SetTexture("NoSuchTexture", mask_);
  // A null array with a count is ignored, not read.
  effect_->SetFloatArray("Strength", nullptr, 4);
  // A failed SetTechnique returns false and keeps the current technique, Main, the first one
  // declared.
  EXPECT_FALSE(effect_->SetTechnique("Missing"));
  EXPECT_EQ(effect_->GetTechnique(), "Main");
  DrawAllPasses();
  const auto& draw = *device_.Draws().back();
  EXPECT_EQ(gfx::RecordingDevice::ConstantAtDraw(draw, "Strength"), (std::vector<float>{0.5f}));
  // Commented's declaration sits inside a block comment, so the uniform scan must skip comments.
  EXPECT_TRUE(gfx::RecordingDevice::ConstantAtDraw(draw, "Commented").empty());
  // No sampler names NoSuchTexture, and nothing set Mask, so unit 1 stays empty.
  EXPECT_EQ(draw.state->textures[1], nullptr);
  EXPECT_EQ(log.All(), "");
}

TEST_F(EffectTest, ArraysAndMatricesTakeTheirWholeSize) {
  const float colors[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  // Colors is vec4[3], 12 floats; the 13th is dropped rather than written past the array.
  effect_->SetFloatArray("Colors", colors, 13);  // one float too many
  const base::Matrix m = base::MatrixTranslation(1, 2, 3);
  effect_->SetMatrix("WorldViewProj", m);
  DrawAllPasses();
  const auto& draw = *device_.Draws().back();
  EXPECT_EQ(gfx::RecordingDevice::ConstantAtDraw(draw, "Colors"),
            std::vector<float>(colors, colors + 12));
  const std::vector<float> matrix = gfx::RecordingDevice::ConstantAtDraw(draw, "WorldViewProj");
  ASSERT_EQ(matrix.size(), 16u);
  // MatrixTranslation puts (1,2,3) at indices 12 to 14 of the 16 floats, and the constant keeps
  // that order.
  EXPECT_EQ(matrix[12], 1.0f);  // row-major: translation in the last row
  EXPECT_EQ(matrix[14], 3.0f);
}

TEST_F(EffectTest, PassesWithTheSameFunctionsShareOneProgram) {
  // Main pass 0 and MainFX pass 1 differ in their vertex stage; MainFX pass 0 differs in
  // its pixel function: three programs.
  EXPECT_EQ(device_.CallsNamed("CreateProgram").size(), 3u);
  // Index 2 is MainFX pass 1: programs are created in pass order and only this one has Moved.
  const gfx::ProgramDesc& moved = device_.CreatedPrograms()[2];
  // The generated vertex source calls Moved with a VertexInput built from the attributes; the
  // fragment source writes Masked's result to o_color.
  EXPECT_NE(moved.vertexSource.find("Moved(VertexInput("), std::string::npos);
  EXPECT_NE(moved.fragmentSource.find("o_color = Masked("), std::string::npos);
  // The samplers come in declaration order, matching units 0 and 1 in the recorded draws.
  EXPECT_EQ(moved.samplers, (std::vector<std::string>{"BackgroundSampler", "MaskSampler"}));
  std::vector<std::string> names;
  // Constants come in declaration order with array sizes; Phase and Strength come from one
  // declaration line, and the commented-out uniform is absent.
  for (const gfx::ProgramConstant& constant : moved.constants) {
    names.push_back(constant.name +
                    (constant.arraySize > 1 ? "[" + std::to_string(constant.arraySize) + "]" : ""));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"Scale", "Phase", "Strength", "WorldViewProj", "Colors[3]"}));
}

TEST(EffectLoadTest, MalformedEffectsAreEmptyWithADiagnostic) {
  struct Case {
    const char* what;
    std::string text;
    const char* diagnostic;
  };
  const std::string pass = "#pragma technique Main\n#pragma pass pixel=P\n";
  const std::string pixel = "vec4 P(PixelInput p) { return vec4(1.0); }\n";
  const std::vector<Case> cases = {
      {"compiled effect", std::string("\x01\x09\xFF\xFE\x00\x00", 6), "compiled Direct3D effect"},
      {"binary", std::string("#pragma technique A\0", 20), "zero byte"},
      {"empty", "", "no technique"},
      {"no technique", pixel, "no technique"},
      {"technique without pass", "#pragma technique Main\n" + pixel, "technique Main has no pass"},
      {"pass first", "#pragma pass pixel=P\n" + pixel, "line 1: #pragma pass before"},
      {"no pixel function", "#pragma technique Main\n#pragma pass blend=off\n",
       "line 2: a pass "
       "needs pixel="},
      {"blend factor", "#pragma technique Main\n#pragma pass pixel=P blend=srcalpa,one\n",
       "line 2: blend needs"},
      {"unknown pass key", "#pragma technique Main\n#pragma pass pixel=P stencil=on\n",
       "unknown pass setting 'stencil'"},
      {"cull value", "#pragma technique A\n#pragma pass pixel=P cull=front\n",
       "unknown value 'front' for cull"},
      {"blend operation", "#pragma technique A\n#pragma pass pixel=P blendop=screen\n",
       "unknown value 'screen' for blendop"},
      {"twice", pass + pass, "line 3: technique Main is declared twice"},
      {"version", "#version 330 core\n" + pass, "line 1: the effect must not have a #version"},
      {"sampler without uniform", "#pragma sampler S\n" + pass + pixel,
       "#pragma sampler S names no 'uniform sampler2D'"},
      {"uniform without sampler", pass + "uniform sampler2D T;\n" + pixel,
       "sampler2D T has no #pragma sampler"},
      {"too many samplers",
       "#pragma sampler A\n#pragma sampler B\n#pragma sampler C\n#pragma sampler D\n"
       "#pragma sampler E\n" +
           pass,
       "line 5: more than 4 samplers"},
      {"sampler filter", "#pragma sampler S filter=bilinear\n" + pass,
       "unknown value 'bilinear' for filter"},
      {"array size", pass + "uniform float F[N];\n" + pixel, "uniform F: the array size"},
  };
  // A fresh device and log for each case, so one case's programs or lines cannot reach another's
  // check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gfx::RecordingDevice device;
    CapturedLog log;
    EXPECT_EQ(gfx::CreateEffect(device, Bytes(c.text), "bad.fx"), nullptr);
    // Each diagnostic starts with "effect " and the name passed to CreateEffect.
    EXPECT_NE(log.All().find(std::string("effect bad.fx: ")), std::string::npos) << log.All();
    EXPECT_NE(log.All().find(c.diagnostic), std::string::npos) << log.All();
  }
}

TEST(EffectLoadTest, AProgramThatCannotBeBuiltGivesAnEmptyEffect) {
  gfx::RecordingDevice device;
  // Program creation fails on this device, so the loader reports Main pass 0, the first program it
  // builds, and returns null.
  device.SetFailCreation(true);
  CapturedLog log;
  EXPECT_EQ(gfx::CreateEffect(device, Bytes(kBrushEffect), "brush"), nullptr);
  EXPECT_NE(log.All().find("effect brush: technique Main pass 0 does not compile"),
            std::string::npos);
}

TEST(EffectLoadTest, WindowsLineEndsAndOtherPragmasAreAccepted) {
  gfx::RecordingDevice device;
  const std::string text =
      "#pragma optimize(off)\r\n#  pragma technique Main\r\n#pragma pass pixel=P\r\n"
      "vec4 P(PixelInput p) { return p.diffuse; }\r\n";
  // The name argument is left out; CreateEffect works without it.
  auto effect = gfx::CreateEffect(device, Bytes(text));
  ASSERT_NE(effect, nullptr);
  // The effect's own pragmas are blanked, GLSL's are kept, lines keep their numbers.
  const std::string& fragment = device.CreatedPrograms()[0].fragmentSource;
  EXPECT_NE(fragment.find("#line 1\n#pragma optimize(off)\n\n\nvec4 P("), std::string::npos)
      << fragment;
}

}  // namespace
