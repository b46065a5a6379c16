// Fixed-function lighting on the OpenGL device (exact colours and a golden image) and as
// the recording device keeps it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "gfx/recording_device.h"
#include "golden_fixture.h"

namespace {

using gfx::Color;

// 28 bytes, six floats and a 32-bit colour, in the order the format below declares; the recording
// test's stride of 28 relies on this.
struct PosNormalColorVertex {  // 0x052
  float x, y, z, nx, ny, nz;
  Color color;
};
constexpr std::uint32_t kPosNormalColor = gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_DIFFUSE;

// sin 60°, so (kSin60, 0, -0.5) is a unit normal 60° away from the light.
constexpr float kSin60 = 0.8660254f;

// Materials with one colour set (the rest zero).
gfx::Material Ambient(gfx::ColorValue c) {
  gfx::Material m;
  m.ambient = c;
  return m;
}
gfx::Material Diffuse(gfx::ColorValue c) {
  gfx::Material m;
  m.diffuse = c;
  return m;
}
// Specular alpha stays 0; power is the exponent applied to N.H.
gfx::Material Specular(float level, float power) {
  gfx::Material m;
  m.specular = {level, level, level, 0};
  m.power = power;
  return m;
}

class LightingTest : public GoldenTest {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    // The eye far in front of the target's centre, looking along +z; world y downwards on
    // screen as in the screen layout.
    device_->SetTransform(gfx::TS_VIEW, base::MatrixTranslation(-kSize / 2, -kSize / 2, 1000));
    // With the view above putting the target's centre at the origin and z = 0 at depth 1000, the
    // quads fall between the near 0 and far 5000 planes.
    device_->SetTransform(
        gfx::TS_PROJECTION,
        base::MatrixOrthoOffCenterLH(-kSize / 2, kSize / 2, kSize / 2, -kSize / 2, 0, 5000));
    UseDiffuseOnly();
    gfx::Light light;
    light.direction = {0, 0, 1};  // straight into the screen, away from the eye
    light.specular = {1, 1, 1, 0};
    device_->SetLight(0, light);
    device_->LightEnable(0, true);
    device_->SetRenderState(gfx::RS_LIGHTING, 1);
  }

  // All four vertices share one normal and colour, so every pixel, the centre included, shows the
  // per-vertex result untouched by interpolation; the strip order covers the whole kSize square.
  void DrawQuad(base::Vec3 normal, Color color) {
    std::vector<PosNormalColorVertex> quad;
    for (const auto& [x, y] :
         {std::pair{0.0f, kSize}, {0.0f, 0.0f}, {kSize, kSize}, {kSize, 0.0f}}) {
      quad.push_back({x, y, 0, normal.x, normal.y, normal.z, color});
    }
    DrawStrip(quad, kPosNormalColor);
  }

  Color CentreAfterDrawing() {
    device_->EndScene();
    return ReadBack().Pixel(16, 16);
  }
};

// Checks each of the four 8-bit channels, shifts 0 to 24, within 1 to absorb rounding of the lit
// values.
void ExpectColorNear(Color actual, Color expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    EXPECT_NEAR(a, e, 1) << std::hex << "actual 0x" << actual << ", expected 0x" << expected;
  }
}

TEST_F(LightingTest, VertexColoursAreLitByTheDirectionalLight) {
  const base::Vec3 facing{0, 0, -1}, sixtyDegrees{kSin60, 0, -0.5f}, away{0, 0, 1};
  struct Case {
    const char* what;
    std::function<void(gfx::Device&)> setUp;
    base::Vec3 normal;
    Color vertexColor, expected;
  };
  // Expected colours follow from N.L with the light vector (0, 0, -1): facing gives 1 and keeps
  // 0x80; sixty degrees gives 0.5, so 0x80 x 0.5 = 0x40; turned away gives -1, clamped to 0, and
  // with no ambient the quad is black.
  const Case cases[] = {
      {"lighting off keeps the vertex colour",
       [](gfx::Device& d) { d.SetRenderState(gfx::RS_LIGHTING, 0); }, away, 0xFF808080, 0xFF808080},
      {"facing the light", [](gfx::Device&) {}, facing, 0xFF808080, 0xFF808080},
      {"sixty degrees off the light halves it", [](gfx::Device&) {}, sixtyDegrees, 0xFF808080,
       0xFF404040},
      {"turned away is dark", [](gfx::Device&) {}, away, 0xFF808080, 0xFF000000},
      {"without the light only ambient remains",
       [](gfx::Device& d) {
         d.LightEnable(0, false);
         // Ambient 0x40 times material ambient 1 gives 0x40.
         d.SetRenderState(gfx::RS_AMBIENT, 0xFF404040);
         d.SetMaterial(Ambient({1, 1, 1, 1}));
       },
       facing, 0xFF808080, 0xFF404040},
      {"normals go through the inverse transpose of world x view",  // z halved: n.z doubled
       [](gfx::Device& d) { d.SetTransform(gfx::TS_WORLD, base::MatrixScaling(1, 1, 0.5f)); },
       sixtyDegrees, 0xFF808080, 0xFF808080},
      {"RS_NORMALIZENORMALS makes them unit length again",  // 0.5 / |(sin 60, 0, -1)|
       [](gfx::Device& d) {
         // Scaling z by 0.5 doubles the normal's z through the inverse transpose: (sin 60, 0, -1)
         // has length √1.75 ≈ 1.323, so unnormalised N.L = 1 keeps 0x80, while normalised it is 1
         // / 1.323 ≈ 0.756 and 128 x 0.756 ≈ 97 = 0x61.
         d.SetTransform(gfx::TS_WORLD, base::MatrixScaling(1, 1, 0.5f));
         d.SetRenderState(gfx::RS_NORMALIZENORMALS, 1);
       },
       sixtyDegrees, 0xFF808080, 0xFF616161},
      {"alpha is the diffuse alpha", [](gfx::Device&) {}, facing, 0x40FFFFFF, 0x40FFFFFF},
      {"without colour vertex the material is the diffuse colour",
       [](gfx::Device& d) {
         d.SetRenderState(gfx::RS_COLORVERTEX, 0);
         // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, that is 0x33, 0x66 and 0x99; the vertex
         // colour plays no part.
         d.SetMaterial(Diffuse({0.2f, 0.4f, 0.6f, 1}));
       },
       facing, 0xFF808080, 0xFF336699},
      {"emissive from the vertex colour",
       [](gfx::Device& d) {
         d.LightEnable(0, false);
         // The light is off and the vertex colour becomes the emissive term, so it shows unchanged
         // even facing away.
         d.SetRenderState(gfx::RS_EMISSIVEMATERIALSOURCE, gfx::MCS_COLOR1);
       },
       away, 0xFF204060, 0xFF204060},
      {"specular adds the highlight",
       [](gfx::Device& d) {
         d.SetRenderState(gfx::RS_SPECULARENABLE, 1);
         // Eye and light both along -z make H = (0, 0, -1); facing, N.H = 1, 1^8 = 1 and 0.6 x 255
         // = 153 = 0x99, while the black vertex colour leaves only the highlight.
         d.SetMaterial(Specular(0.6f, 8));
       },
       facing, 0xFF000000, 0xFF999999},
      {"specular off adds nothing", [](gfx::Device& d) { d.SetMaterial(Specular(0.6f, 8)); },
       facing, 0xFF000000, 0xFF000000},
      {"the highlight falls with the power of N.H",
       [](gfx::Device& d) {
         d.SetRenderState(gfx::RS_SPECULARENABLE, 1);
         // 0.15 of 255 is about 38, 0x26.
         d.SetMaterial(Specular(0.6f, 2));  // 0.6 x 0.5 x 0.5
       },
       sixtyDegrees, 0xFF000000, 0xFF262626},
      {"a point light is not emulated",
       [](gfx::Device& d) {
         gfx::Light point;
         point.type = gfx::LIGHT_POINT;
         // The point light is not emulated and ambient adds nothing, so the quad comes out black.
         d.SetLight(0, point);
       },
       facing, 0xFF808080, 0xFF000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs on a freshly set-up fixture so no state from the previous case carries over;
    // the case's own setUp runs after the defaults.
    TearDown();
    SetUp();
    c.setUp(*device_);
    DrawQuad(c.normal, c.vertexColor);
    ExpectColorNear(CentreAfterDrawing(), c.expected);
  }
}

TEST_F(LightingTest, AFormatWithoutNormalsKeepsOnlyEmissiveAndAmbient) {
  // The format 0x042 has position and diffuse but no normal: the white vertex colour is dropped
  // and 0x30 x (1, 0.5, 0) gives 0x30, 0x18, 0x00.
  device_->SetRenderState(gfx::RS_AMBIENT, 0xFF303030);
  device_->SetMaterial(Ambient({1, 0.5f, 0, 1}));
  DrawStrip(std::vector<PosColorVertex>{{0, kSize, 0, 0xFFFFFFFF},
                                        {0, 0, 0, 0xFFFFFFFF},
                                        {kSize, kSize, 0, 0xFFFFFFFF},
                                        {kSize, 0, 0, 0xFFFFFFFF}},
            0x042);
  ExpectColorNear(CentreAfterDrawing(), 0xFF301800);
}

TEST_F(LightingTest, ALitDomeWithSpecularHighlight) {
  // A hemisphere of radius 15 in front of the picture, lit from the upper left as the
  // water surface is, textured by the picture modulated with the lit colour.
  constexpr int kSide = 17;
  std::vector<PosNormalColorTexVertex> vertices;
  // A 17 x 17 grid over the kSize square; points within 15 of the centre get depth -15√(1 - dx² -
  // dy²), towards the eye, and the outward normal (dx, dy, -√inside), unit length since dx² + dy²
  // + inside = 1. Outside the circle the grid is flat at z = 0 facing the eye, and texture
  // coordinates run from 0 to 1 across it.
  for (int row = 0; row < kSide; ++row) {
    for (int column = 0; column < kSide; ++column) {
      const float x = kSize * static_cast<float>(column) / (kSide - 1);
      const float y = kSize * static_cast<float>(row) / (kSide - 1);
      const float dx = (x - kSize / 2) / 15, dy = (y - kSize / 2) / 15;
      const float inside = 1 - dx * dx - dy * dy;
      const base::Vec3 n =
          inside > 0 ? base::Vec3{dx, dy, -std::sqrt(inside)} : base::Vec3{0, 0, -1};
      vertices.push_back({x, y, inside > 0 ? -15 * std::sqrt(inside) : 0, n.x, n.y, n.z, 0xFFE0E0E0,
                          x / kSize, y / kSize});
    }
  }
  std::vector<std::uint16_t> indices;
  // Two triangles per cell, 16 x 16 x 2 = 512 triangles and 1536 indices; the largest index, 288,
  // fits 16 bits.
  for (int row = 0; row + 1 < kSide; ++row) {
    for (int column = 0; column + 1 < kSide; ++column) {
      const auto at = [&](int r, int c) { return static_cast<std::uint16_t>(r * kSide + c); };
      indices.insert(indices.end(),
                     {at(row, column), at(row, column + 1), at(row + 1, column),
                      at(row + 1, column), at(row, column + 1), at(row + 1, column + 1)});
    }
  }
  auto vertexBuffer = MakeVertices(vertices, 0x152);
  // The size is in bytes, two per 16-bit index.
  auto indexBuffer =
      device_->CreateIndexBuffer(static_cast<std::uint32_t>(indices.size() * 2),
                                 gfx::USAGE_WRITEONLY, gfx::FMT_INDEX16, gfx::POOL_MANAGED);
  void* data = nullptr;
  ASSERT_TRUE(indexBuffer->Lock(0, 0, &data));
  std::memcpy(data, indices.data(), indices.size() * 2);
  indexBuffer->Unlock();

  gfx::Light light;
  // From the upper left, with x to the right and y down, into the screen; light 0 stays enabled
  // from SetUp.
  light.direction = {0.5f, 0.5f, 1};
  light.specular = {1, 1, 1, 0};
  device_->SetLight(0, light);
  device_->SetRenderState(gfx::RS_SPECULARENABLE, 1);
  // Ambient 0x20 against material ambient 1 keeps the shaded side from going black.
  device_->SetRenderState(gfx::RS_AMBIENT, 0xFF202020);
  gfx::Material material = Specular(0.9f, 20);
  material.ambient = {1, 1, 1, 1};
  device_->SetMaterial(material);
  device_->SetTexture(0, picture_);
  device_->SetSamplerState(0, gfx::SAMP_MINFILTER, gfx::TEXF_LINEAR);
  device_->SetSamplerState(0, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
  // Stage 0 multiplies the picture by the lit vertex colour.
  device_->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device_->SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_DIFFUSE);
  device_->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
  device_->SetFVF(0x152);
  device_->SetStreamSource(0, vertexBuffer, 0, sizeof(PosNormalColorTexVertex));
  device_->SetIndices(indexBuffer);
  // kSide² = 289 vertices are reachable; the triangle count is indices / 3 = 512.
  device_->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, 0, kSide * kSide, 0,
                                static_cast<std::uint32_t>(indices.size() / 3));
  ExpectMatchesReference("lit_dome");
}

TEST(LightingRecordingTest, LightsAndTheMaterialAreRecordedAndKeptAtEachDraw) {
  gfx::RecordingDevice device;
  // Room for four 28-byte vertices.
  auto quad =
      device.CreateVertexBuffer(4 * 28, gfx::USAGE_WRITEONLY, kPosNormalColor, gfx::POOL_MANAGED);
  EXPECT_EQ(device.GetRenderState(gfx::RS_LIGHTING), 1u);  // the classic default
  EXPECT_EQ(device.GetRenderState(gfx::RS_COLORVERTEX), 1u);
  EXPECT_EQ(device.GetRenderState(gfx::RS_DIFFUSEMATERIALSOURCE), gfx::MCS_COLOR1);
  EXPECT_EQ(device.GetRenderState(gfx::RS_SPECULARMATERIALSOURCE), gfx::MCS_COLOR2);
  EXPECT_FALSE(device.GetLightEnable(0));
  EXPECT_EQ(device.GetMaterial(), gfx::Material{});
  gfx::Light light;
  light.diffuse = {1, 0.5f, 0.25f, 1};
  light.direction = {0.5f, -1, 1};
  gfx::Material material = Specular(0.9f, 40);
  material.diffuse = {0, 0, 0, 1};
  device.BeginScene();
  device.SetLight(0, light);
  device.LightEnable(0, true);
  device.SetMaterial(material);
  device.SetFVF(kPosNormalColor);
  device.SetStreamSource(0, quad, 0, 28);
  // The draw records a snapshot of the device state, so the light, its enable flag and the
  // material set before it are checked there, not only as calls.
  device.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
  ASSERT_EQ(device.CallsNamed("SetLight").size(), 1u);
  // LightEnable is recorded as its index followed by the flag as 0 or 1.
  EXPECT_EQ(device.CallsNamed("LightEnable")[0]->args, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(device.CallsNamed("SetMaterial").size(), 1u);
  const gfx::DeviceState& state = *device.Draws().at(0)->state;
  EXPECT_EQ(state.lights[0], light);
  EXPECT_TRUE(state.lightEnabled[0]);
  EXPECT_EQ(state.material, material);
  EXPECT_EQ(device.GetLight(0), light);
}

}  // namespace
