#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string_view>

#include "allocation_counter.h"
#include "gfx/effect.h"
#include "golden_fixture.h"

namespace {

// Views the text's characters as the byte span CreateEffect takes, without copying, so the text
// must outlive the call; literals and the local string in the documentation test both do.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "Main" tints the picture; "MainFX" shows it inverted, scaled by "Scale".
constexpr std::string_view kTwoTechniques = R"(
#pragma sampler PictureSampler texture=Picture filter=point address=wrap
#pragma technique Main
#pragma pass pixel=Tinted
#pragma technique MainFX
#pragma pass pixel=Inverted

uniform sampler2D PictureSampler;
uniform vec4 Tint;
uniform vec2 Scale;

vec4 Tinted(PixelInput p) { return texture(PictureSampler, p.texCoord0) * Tint; }
vec4 Inverted(PixelInput p) {
  return vec4(1.0 - texture(PictureSampler, p.texCoord0 * Scale).rgb, 1.0);
}
)";

// A half-transparent colour laid over what is drawn.
constexpr std::string_view kBlendedOverlay = R"(
#pragma technique Main
#pragma pass pixel=Overlay blend=srcalpha,invsrcalpha
uniform vec4 Color;
vec4 Overlay(PixelInput p) { return Color; }
)";

// The geometry placed by its own matrix, as the fire brush places its grid.
constexpr std::string_view kMatrixVertex = R"(
#pragma sampler PictureSampler texture=Picture
#pragma technique Main
#pragma pass pixel=Textured vertex=Placed cull=none
uniform sampler2D PictureSampler;
uniform mat4 WorldViewProj;
VertexOutput Placed(VertexInput v) {
  return VertexOutput(vec4(v.position.xyz, 1.0) * WorldViewProj, v.diffuse, v.texCoord0,
                      v.texCoord1);
}
vec4 Textured(PixelInput p) { return texture(PictureSampler, p.texCoord0); }
)";

class EffectGoldenTest : public GoldenTest {
 protected:
  // The picture quad in picture pixels (FVF 0x102), as the image layer's mesh.
  std::shared_ptr<gfx::VertexBuffer> PictureQuad(float left, float top, float right, float bottom) {
    // Strip order is bottom-left, top-left, bottom-right, top-right, with texture v 1 at the
    // bottom so texture row 0 lands at the top; z is 0 and the positions go through the device's
    // transforms.
    return MakeVertices(std::vector<PosTexVertex>{{left, bottom, 0, 0, 1},
                                                  {left, top, 0, 0, 0},
                                                  {right, bottom, 0, 1, 1},
                                                  {right, top, 0, 1, 0}},
                        0x102);
  }

  // Begin reports the current technique's pass count, each pass binds its program and states
  // around one two-triangle strip, and End undoes what the passes changed. The fvf and stride
  // defaults match PictureQuad's untransformed position-and-texture vertices; callers with other
  // vertices pass both.
  void DrawWithEffect(gfx::Effect& effect, const std::shared_ptr<gfx::VertexBuffer>& quad,
                      std::uint32_t fvf = 0x102, std::uint32_t stride = sizeof(PosTexVertex)) {
    device_->SetFVF(fvf);
    device_->SetStreamSource(0, quad, 0, stride);
    std::uint32_t passes = 0;
    // Flags 0 means the ordinary saving Begin, so End restores the device state; effect_test shows
    // the kDoNotSaveState variant leaving the pass states behind.
    effect.Begin(&passes, 0);
    for (std::uint32_t i = 0; i < passes; ++i) {
      effect.BeginPass(i);
      device_->DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
      effect.EndPass();
    }
    effect.End();
  }
};

// Both techniques share one texture and one set of uniforms; only SetTechnique changes between the
// two draws, so one reference picture shows each half drawn by its own technique.
TEST_F(EffectGoldenTest, EachTechniqueDrawsItsOwnPicture) {
  auto effect = gfx::CreateEffect(*device_, Bytes(kTwoTechniques), "two");
  ASSERT_NE(effect, nullptr);
  effect->SetTexture("Picture", picture_);
  const float tint[4] = {1.0f, 0.5f, 0.5f, 1.0f};
  effect->SetFloatArray("Tint", tint, 4);
  const float scale[2] = {2.0f, 1.0f};
  effect->SetFloatArray("Scale", scale, 2);
  effect->SetTechnique("Main");
  // The left 16 columns get Main's tint; the uniforms set above are still in the effect for the
  // MainFX draw on the right half, where Scale 2 repeats the picture twice across.
  DrawWithEffect(*effect, PictureQuad(0, 0, 16, 32));
  effect->SetTechnique("MainFX");
  DrawWithEffect(*effect, PictureQuad(16, 0, 32, 32));
  ExpectMatchesReference("effect_techniques");
}

TEST_F(EffectGoldenTest, APassBlendsAndEndTurnsBlendingOffAgain) {
  auto effect = gfx::CreateEffect(*device_, Bytes(kBlendedOverlay), "overlay");
  ASSERT_NE(effect, nullptr);
  device_->SetTexture(0, picture_);
  // The picture drawn first through fixed-function stage 0 is the background the overlay blends
  // onto.
  DrawStrip(
      std::vector<PosTexVertex>{
          {0, 32, 0, 0, 1}, {0, 0, 0, 0, 0}, {32, 32, 0, 1, 1}, {32, 0, 0, 1, 0}},
      0x102);
  // Alpha 0.5 with the pass's srcalpha,invsrcalpha gives half yellow, half picture inside the
  // rectangle from (4,4) to (28,16).
  const float halfYellow[4] = {1.0f, 1.0f, 0.0f, 0.5f};
  effect->SetFloatArray("Color", halfYellow, 4);
  DrawWithEffect(*effect, PictureQuad(4, 4, 28, 16));
  // Blending is off again: the fixed-function quad below covers what it is drawn over.
  UseDiffuseOnly();
  // Colour 0x40FF00FF has alpha 0x40, so with blending still on it would only tint what is below;
  // the reference shows it opaque, which proves End switched blending off.
  DrawStrip(std::vector<RhwColorVertex>{{4, 28, 0, 1, 0x40FF00FF},
                                        {4, 20, 0, 1, 0x40FF00FF},
                                        {28, 28, 0, 1, 0x40FF00FF},
                                        {28, 20, 0, 1, 0x40FF00FF}},
            0x44);
  ExpectMatchesReference("effect_blend");
}

TEST_F(EffectGoldenTest, AVertexFunctionPlacesTheGeometryWithItsMatrix) {
  auto effect = gfx::CreateEffect(*device_, Bytes(kMatrixVertex), "placed");
  ASSERT_NE(effect, nullptr);
  effect->SetTexture("Picture", picture_);
  // A unit quad scaled to 16 pixels, turned by 30 degrees and moved to the centre.
  const base::Matrix world = base::MatrixScaling(16, 16, 1) * base::MatrixRotationZ(0.5236f) *
                             base::MatrixTranslation(16, 16, 0);
  // The vertex function multiplies the position as a row vector by this matrix, so the product
  // reads left to right: scale, then rotate, then move to (16,16), then view and projection.
  effect->SetMatrix("WorldViewProj", world * device_->GetTransform(gfx::TS_VIEW) *
                                         device_->GetTransform(gfx::TS_PROJECTION));
  // A unit quad centred on the origin, so the rotation turns it about its own centre before the
  // translation places it.
  DrawWithEffect(*effect, PictureQuad(-0.5f, -0.5f, 0.5f, 0.5f));
  ExpectMatchesReference("effect_vertex_matrix");
}

TEST_F(EffectGoldenTest, AnEffectThatDoesNotCompileIsEmptyAndTheSceneStillDraws) {
  constexpr std::string_view broken = R"(
#pragma technique Main
#pragma pass pixel=Broken
vec4 Broken(PixelInput p) { return undeclared * 2.0; }
)";
  std::vector<std::string> log;
  // The sink is replaced with an empty one straight after CreateEffect, so the lambda, which
  // refers to this test's local vector, is not called once the test has returned.
  SetLogSink([&](std::string_view line) { log.emplace_back(line); });
  auto effect = gfx::CreateEffect(*device_, Bytes(broken), "broken");
  SetLogSink({});
  // A compile failure yields a null effect, not a partly working one.
  EXPECT_EQ(effect, nullptr);
  std::string all;
  for (const std::string& line : log) {
    all += line + "\n";
  }
  EXPECT_NE(all.find("undeclared"), std::string::npos) << all;  // the compiler's message
  // The effect's own diagnostic names the effect, the technique and the pass that failed.
  EXPECT_NE(all.find("effect broken: technique Main pass 0 does not compile"), std::string::npos);
  // The brush that needed it is skipped; the picture draws as before.
  device_->SetTexture(0, picture_);
  DrawStrip(
      std::vector<PosTexVertex>{
          {0, 32, 0, 0, 1}, {0, 0, 0, 0, 0}, {32, 32, 0, 1, 1}, {32, 0, 0, 1, 0}},
      0x102);
  ExpectMatchesReference("effect_compile_failure");
}

// The pass has no vertex= function, so the effect takes the vertices as given and pre-transformed
// pixel positions reach the screen unchanged.
TEST_F(EffectGoldenTest, APassWithoutVertexFunctionTakesPretransformedVertices) {
  auto effect = gfx::CreateEffect(*device_, Bytes(kTwoTechniques), "two");
  ASSERT_NE(effect, nullptr);
  effect->SetTexture("Picture", picture_);
  // A white Tint leaves the texels as they are, so the read-back pixels are the picture's own
  // colours.
  const float white[4] = {1, 1, 1, 1};
  effect->SetFloatArray("Tint", white, 4);
  auto quad = MakeVertices(std::vector<RhwColorTexVertex>{{0, 32, 0, 1, ~0u, 0, 1},
                                                          {0, 0, 0, 1, ~0u, 0, 0},
                                                          {32, 32, 0, 1, ~0u, 1, 1},
                                                          {32, 0, 0, 1, ~0u, 1, 0}},
                           0x144);
  DrawWithEffect(*effect, quad, 0x144, sizeof(RhwColorTexVertex));
  device_->EndScene();
  const gfx::Image image = ReadBack();
  EXPECT_EQ(image.Pixel(2, 2), 0xFF404040u);  // the top-left texel, in the top-left corner
  EXPECT_EQ(image.Pixel(8, 2), 0xFFFF0000u);
  EXPECT_EQ(image.Pixel(28, 28), 0xFFFFFFFFu);
}

TEST_F(EffectGoldenTest, SteadyFramesWithAnEffectCompileAndAllocateNothing) {
  auto effect = gfx::CreateEffect(*device_, Bytes(kTwoTechniques), "two");
  ASSERT_NE(effect, nullptr);
  auto quad = PictureQuad(0, 0, 32, 32);
  auto frame = [&](int i) {
    effect->SetTexture("Picture", picture_);
    // i % 100 steps the green component by 0.01, so each frame passes a new constant value rather
    // than a repeat.
    const float tint[4] = {1.0f, 0.01f * static_cast<float>(i % 100), 0.5f, 1.0f};
    effect->SetFloatArray("Tint", tint, 4);
    // Setting a name the effect does not declare must be ignored without allocating either.
    effect->SetFloat("NotDeclared", 1.0f);
    // Alternating techniques switches program on every frame.
    effect->SetTechnique(i % 2 == 0 ? "Main" : "MainFX");
    DrawWithEffect(*effect, quad);
  };
  // Two warm-up frames, one per technique, let both programs and first uploads happen before
  // counting starts.
  frame(0);
  frame(1);
  const std::uint64_t compiled = Stats().programsCompiled;
  const std::uint64_t allocations = AllocationCount();
  // Any allocation or program build in these 100 frames fails the test.
  for (int i = 2; i < 102; ++i) {
    frame(i);
  }
  EXPECT_EQ(AllocationCount() - allocations, 0u);
  EXPECT_EQ(Stats().programsCompiled, compiled);
}

TEST_F(EffectGoldenTest, TheDocumentedExampleCompilesAndDraws) {
  std::ifstream file(std::string(QUENLOW_SOURCE_DIR) + "/docs/effect-format.md");
  std::stringstream doc;
  doc << file.rdbuf();
  const std::string text = doc.str();
  // Finds the first glsl fence after the heading; start + 8 skips the eight characters of the
  // fence and its newline. A missing heading makes both finds return npos, caught by the
  // assertion.
  const std::size_t start = text.find("```glsl\n", text.find("## A complete example"));
  ASSERT_NE(start, std::string::npos);
  // The closing fence; the example is the text between the fences, with neither fence included.
  const std::size_t end = text.find("```", start + 8);
  const std::string example = text.substr(start + 8, end - start - 8);
  auto effect = gfx::CreateEffect(*device_, Bytes(example), "example");
  ASSERT_NE(effect, nullptr);
  for (const char* technique : {"Main", "MainFX", "Moved"}) {
    EXPECT_TRUE(effect->SetTechnique(technique));
    DrawWithEffect(*effect, PictureQuad(0, 0, 32, 32));
  }
  // Three draws over three techniques means each technique has exactly one pass.
  EXPECT_EQ(Stats().draws, 3u);
  device_->EndScene();
}

}  // namespace
