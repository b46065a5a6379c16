/*
 * Renders fixed-function scenes on the headless device that GoldenTest prepares and compares each
 * back buffer with a stored reference under the gfx folder of the golden data. Every test draws
 * inside the scene that SetUp opens, in picture pixels with y downwards, and ends with
 * ExpectMatchesReference, which ends the scene, reads the target back and reports any mismatch.
 * The tests cover vertex formats, source-alpha and additive blending, mirror addressing, bump
 * environment mapping and a chain of render targets. The vertex-format test restarts the fixture
 * for each case so that states set for one reference cannot carry into the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/math.h"
#include "golden_fixture.h"

namespace {

// Corner colours of the coloured formats: each corner differs so interpolation shows.
constexpr gfx::Color kBottomLeft = 0xFFFF8080, kTopLeft = 0xFFFFFFFF, kBottomRight = 0xFF80FF80,
                     kTopRight = 0x808080FF;

// Every case draws the same quad from (4, 4) to (28, 28), a 24-pixel square inside a 4-pixel black
// border. Each case name is also its reference name, so gfx/fvf_44 holds the expected picture of
// the 0x44 case.
TEST_F(GoldenTest, EachVertexFormatDrawsAQuad) {
  struct Case {
    const char* name;
    std::function<void(GoldenTest&)> draw;
  };
  const float l = 4, t = 4, r = 28, b = 28;
  const std::vector<Case> cases = {
      {"fvf_102",
       [&](GoldenTest& g) {
         g.DrawStrip(
             std::vector<PosTexVertex>{
                 {l, b, 0, 0, 1}, {l, t, 0, 0, 0}, {r, b, 0, 1, 1}, {r, t, 0, 1, 0}},
             0x102);
       }},
      {"fvf_44",
       [&](GoldenTest& g) {
         // The colour-only formats carry no texture coordinates, so stage 0 takes colour and alpha
         // from the vertex, overriding the texture-times-diffuse alpha the loop sets. The
         // top-right corner's alpha of 0x80 then blends that corner about half into the black
         // background.
         g.UseDiffuseOnly();
         // RHW positions bypass the view and projection transforms, yet the same numbers land on
         // the same pixels because the projection maps 0..32 onto the 32-pixel target.
         g.DrawStrip(std::vector<RhwColorVertex>{{l, b, 0, 1, kBottomLeft},
                                                 {l, t, 0, 1, kTopLeft},
                                                 {r, b, 0, 1, kBottomRight},
                                                 {r, t, 0, 1, kTopRight}},
                     0x44);
       }},
      {"fvf_42",
       [&](GoldenTest& g) {
         g.UseDiffuseOnly();
         g.DrawStrip(std::vector<PosColorVertex>{{l, b, 0, kBottomLeft},
                                                 {l, t, 0, kTopLeft},
                                                 {r, b, 0, kBottomRight},
                                                 {r, t, 0, kTopRight}},
                     0x42);
       }},
      {"fvf_144",
       [&](GoldenTest& g) {
         g.DrawStrip(std::vector<RhwColorTexVertex>{{l, b, 0, 1, kBottomLeft, 0, 1},
                                                    {l, t, 0, 1, kTopLeft, 0, 0},
                                                    {r, b, 0, 1, kBottomRight, 1, 1},
                                                    {r, t, 0, 1, kTopRight, 1, 0}},
                     0x144);
       }},
      {"fvf_142",
       [&](GoldenTest& g) {
         g.DrawStrip(std::vector<PosColorTexVertex>{{l, b, 0, kBottomLeft, 0, 1},
                                                    {l, t, 0, kTopLeft, 0, 0},
                                                    {r, b, 0, kBottomRight, 1, 1},
                                                    {r, t, 0, kTopRight, 1, 0}},
                     0x142);
       }},
      {"fvf_112",
       [&](GoldenTest& g) {
         // The normals face the camera at z = -1, but SetUp turns lighting off, so they cannot
         // change the colour.
         g.DrawStrip(std::vector<PosNormalTexVertex>{{l, b, 0, 0, 0, -1, 0, 1},
                                                     {l, t, 0, 0, 0, -1, 0, 0},
                                                     {r, b, 0, 0, 0, -1, 1, 1},
                                                     {r, t, 0, 0, 0, -1, 1, 0}},
                     0x112);
       }},
      {"fvf_202",
       [&](GoldenTest& g) {
         // Stage 0 reads set 1, which holds the picture's coordinates mirrored left-right.
         g.device_->SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 1);
         g.DrawStrip(std::vector<PosTex2Vertex>{{l, b, 0, 0, 1, 1, 1},
                                                {l, t, 0, 0, 0, 1, 0},
                                                {r, b, 0, 1, 1, 0, 1},
                                                {r, t, 0, 1, 0, 0, 0}},
                     0x202);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown followed by SetUp gives each case a new device, a black target and an open scene.
    // The first pass also discards the device made by the framework's own SetUp, and the
    // framework's TearDown still runs after the last case.
    TearDown();
    SetUp();
    device_->SetTexture(0, picture_);
    // Source-alpha blending lets any vertex alpha below 0xFF reach the image; without it the
    // top-right corner's 0x80 would have no visible effect.
    device_->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    device_->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    device_->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
    device_->SetTextureStageState(0, gfx::TSS_ALPHAARG2, gfx::TA_DIFFUSE);
    c.draw(*this);
    ExpectMatchesReference(c.name);
  }
}

TEST_F(GoldenTest, BlendingMixesSourceAlphaAndAddsWithOne) {
  device_->SetTexture(0, picture_);
  DrawStrip(std::vector<RhwColorTexVertex>{{0, kSize, 0, 1, ~0u, 0, 1},
                                           {0, 0, 0, 1, ~0u, 0, 0},
                                           {kSize, kSize, 0, 1, ~0u, 1, 1},
                                           {kSize, 0, 0, 1, ~0u, 1, 0}},
            0x144);
  device_->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
  device_->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device_->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
  device_->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device_->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
  device_->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
  const gfx::Color halfBlack = 0x80000000, quarterYellow = 0x40FFFF00;
  // With SRCALPHA and INVSRCALPHA each covered pixel becomes 0.5 × black + 0.5 × picture, so a red
  // of 255 drops to about 127.
  DrawStrip(std::vector<RhwColorVertex>{{2, 30, 0, 1, halfBlack},
                                        {2, 2, 0, 1, halfBlack},
                                        {14, 30, 0, 1, halfBlack},
                                        {14, 2, 0, 1, halfBlack}},
            0x44);
  // This is set between the two draws, so it applies only to the right overlay: destination × 1
  // plus 0.25 × yellow. Over red that keeps red at 255 and raises green to about 64; over white it
  // saturates at white.
  device_->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
  DrawStrip(std::vector<RhwColorVertex>{{18, 30, 0, 1, quarterYellow},
                                        {18, 2, 0, 1, quarterYellow},
                                        {30, 30, 0, 1, quarterYellow},
                                        {30, 2, 0, 1, quarterYellow}},
            0x44);
  ExpectMatchesReference("blend");
}

// Coordinates run from 0 to 2 on each axis, so the 8 × 8 picture repeats twice each way. Mirror
// addressing reverses the second repeat, so u = 2 samples the same texel as u = 0. The dark-grey
// texel therefore shows in all four corners, and the copies meet back to back along the centre
// lines.
TEST_F(GoldenTest, MirrorAddressingReflectsEveryOtherRepeat) {
  device_->SetTexture(0, picture_);
  device_->SetSamplerState(0, gfx::SAMP_ADDRESSU, gfx::TADDRESS_MIRROR);
  device_->SetSamplerState(0, gfx::SAMP_ADDRESSV, gfx::TADDRESS_MIRROR);
  DrawStrip(std::vector<RhwColorTexVertex>{{0, kSize, 0, 1, ~0u, 0, 2},
                                           {0, 0, 0, 1, ~0u, 0, 0},
                                           {kSize, kSize, 0, 1, ~0u, 2, 2},
                                           {kSize, 0, 0, 1, ~0u, 2, 0}},
            0x144);
  ExpectMatchesReference("mirror");
}

TEST_F(GoldenTest, BumpEnvironmentMapMovesTheNextStagesCoordinates) {
  // Left half of the bump map pushes u by +0.5 (x 0.5 = +0.25 of the picture), right
  // half pushes v by -0.5 (x 0.5 = -0.125 after the matrix's 0.25).
  std::vector<std::uint8_t> duDv;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      duDv.push_back(x < 4 ? 64 : 0);
      // -64 wraps to 192, the two's-complement byte that the signed format reads back as -64.
      duDv.push_back(x < 4 ? 0 : static_cast<std::uint8_t>(-64));
    }
  }
  auto bump = MakeTexture(8, 8, gfx::FMT_V8U8, duDv);
  ASSERT_NE(bump, nullptr);
  DrawBumpedPicture(bump);
  ExpectMatchesReference("bump_env_map");
}

// Three passes take the picture through two offscreen targets to the back buffer. If any pass
// turned the picture upside down, the dark-grey texel would leave the top-left corner of the 24 ×
// 24 square the reference expects.
TEST_F(GoldenTest, RenderTargetPingPongKeepsTheTopLeftOrigin) {
  const auto size = static_cast<std::uint32_t>(kSize);
  auto first = device_->CreateTexture(size, size, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                      gfx::POOL_DEFAULT);
  auto second = device_->CreateTexture(size, size, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                       gfx::POOL_DEFAULT);
  const auto backBuffer = device_->GetRenderTarget(0);
  const std::vector<RhwColorTexVertex> whole = {{0, kSize, 0, 1, ~0u, 0, 1},
                                                {0, 0, 0, 1, ~0u, 0, 0},
                                                {kSize, kSize, 0, 1, ~0u, 1, 1},
                                                {kSize, 0, 0, 1, ~0u, 1, 0}};
  // Pass 1: the picture into the first target, whole.
  device_->SetRenderTarget(0, first->GetSurfaceLevel(0));
  device_->SetDepthStencilSurface(nullptr);
  device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
  device_->SetTexture(0, picture_);
  DrawStrip(whole, 0x144);
  // Pass 2: the first target into the top-left three quarters of the second.
  device_->SetRenderTarget(0, second->GetSurfaceLevel(0));
  device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
  device_->SetTexture(0, first);
  // 24 of 32 pixels per side: the rest of the second target keeps its black clear, which pass 3
  // copies to the back buffer as a black band on the right and bottom.
  DrawStrip(std::vector<RhwColorTexVertex>{{0, 24, 0, 1, ~0u, 0, 1},
                                           {0, 0, 0, 1, ~0u, 0, 0},
                                           {24, 24, 0, 1, ~0u, 1, 1},
                                           {24, 0, 0, 1, ~0u, 1, 0}},
            0x144);
  // Pass 3: the second target onto the back buffer, whole.
  device_->SetRenderTarget(0, backBuffer);
  device_->SetTexture(0, second);
  DrawStrip(whole, 0x144);
  ExpectMatchesReference("render_target_ping_pong");
}

}  // namespace
