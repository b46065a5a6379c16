#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/math.h"
#include "gl_fixture.h"
#include "golden.h"

// A headless device resized to a small square, cleared to black inside BeginScene, with
// the screen layout's transforms (picture pixels, y downwards) and a test picture.

inline constexpr float kSize = 32;  // pixels; the back buffer is resized to this

// The picture every test samples: four quadrants red, green (top), blue, white
// (bottom), one texel of dark grey in the top-left corner so orientation shows.
inline std::vector<std::uint8_t> QuadrantTexels() {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      gfx::Color c = y < 4 ? (x < 4 ? 0xFFFF0000 : 0xFF00FF00) : (x < 4 ? 0xFF0000FF : 0xFFFFFFFF);
      if (x == 0 && y == 0) {
        c = 0xFF404040;
      }
      bytes.insert(bytes.end(),
                   {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                    static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)});
    }
  }
  return bytes;
}

class GoldenTest : public GlDeviceTest {
 public:
  void SetUp() override {
    GlDeviceTest::SetUp();
    ASSERT_TRUE(
        device_->Reset(static_cast<std::uint32_t>(kSize), static_cast<std::uint32_t>(kSize)));
    picture_ = MakeTexture(8, 8, gfx::FMT_A8R8G8B8, QuadrantTexels());
    device_->BeginScene();
    device_->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF000000, 1, 0);
    device_->SetRenderState(gfx::RS_LIGHTING, 0);
    device_->SetRenderState(gfx::RS_ZENABLE, 0);
    device_->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    // Screen pixels with y downwards, as the screen layout sets them.
    device_->SetTransform(gfx::TS_VIEW, base::MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0}));
    device_->SetTransform(gfx::TS_PROJECTION,
                          base::MatrixOrthoOffCenterLH(0, kSize, kSize, 0, -5000, 5000));
  }

  void ExpectMatchesReference(const std::string& name, golden::Tolerance tolerance = {}) {
    device_->EndScene();
    const std::string message = golden::CompareWithReference("gfx/" + name, ReadBack(), tolerance);
    EXPECT_TRUE(message.empty()) << message;
  }

  template <typename Vertex>
  void DrawStrip(const std::vector<Vertex>& vertices, std::uint32_t fvf) {
    auto buffer = MakeVertices(vertices, fvf);
    device_->SetFVF(fvf);
    device_->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device_->DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0,
                           static_cast<std::uint32_t>(vertices.size() - 2));
  }

  // Colour and alpha from the vertex colour, as the coloured quads are drawn.
  void UseDiffuseOnly() {
    device_->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
    device_->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
    device_->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    device_->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
  }

  // The picture over the whole target, its coordinates moved by `bump` through the
  // bump-environment-map stage (matrix 0.5, 0, 0, 0.25; the bump map clamped, the
  // picture wrapped).
  void DrawBumpedPicture(const std::shared_ptr<gfx::Texture>& bump) {
    device_->SetTexture(0, bump);
    device_->SetTexture(1, picture_);
    device_->SetSamplerState(0, gfx::SAMP_ADDRESSU, gfx::TADDRESS_CLAMP);
    device_->SetSamplerState(0, gfx::SAMP_ADDRESSV, gfx::TADDRESS_CLAMP);
    device_->SetSamplerState(1, gfx::SAMP_ADDRESSU, gfx::TADDRESS_WRAP);
    device_->SetSamplerState(1, gfx::SAMP_ADDRESSV, gfx::TADDRESS_WRAP);
    device_->SetTextureStageState(0, gfx::TSS_BUMPENVMAT00, gfx::FloatBits(0.5f));
    device_->SetTextureStageState(0, gfx::TSS_BUMPENVMAT01, gfx::FloatBits(0.0f));
    device_->SetTextureStageState(0, gfx::TSS_BUMPENVMAT10, gfx::FloatBits(0.0f));
    device_->SetTextureStageState(0, gfx::TSS_BUMPENVMAT11, gfx::FloatBits(0.25f));
    device_->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_BUMPENVMAP);
    device_->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    device_->SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
    device_->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
    device_->SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 1);
    device_->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    device_->SetTextureStageState(1, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    device_->SetTextureStageState(1, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
    device_->SetTextureStageState(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
    DrawStrip(std::vector<PosTex2Vertex>{{0, kSize, 0, 0, 1, 0, 1},
                                         {0, 0, 0, 0, 0, 0, 0},
                                         {kSize, kSize, 0, 1, 1, 1, 1},
                                         {kSize, 0, 0, 1, 0, 1, 0}},
              0x202);
  }

  std::shared_ptr<gfx::Texture> picture_;
};
