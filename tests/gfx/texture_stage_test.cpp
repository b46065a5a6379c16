// Texture coordinates from camera space, texture matrices and the bump stages, on the
// OpenGL device (pixels and golden images) and as the recording device keeps them.

#include <gtest/gtest.h>

#include <cmath>

#include "gfx/recording_device.h"
#include "golden_fixture.h"

namespace {

using gfx::Color;

constexpr Color kDarkGrey = 0xFF404040, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                kWhite = 0xFFFFFFFF;

struct PosVertex {  // 0x002
  float x, y, z;
};

// The whole target as an untransformed quad with no texture coordinates of its own.
const std::vector<PosVertex> kBareQuad = {
    {0, kSize, 0}, {0, 0, 0}, {kSize, kSize, 0}, {kSize, 0, 0}};

// Texture coordinates (x / 32, y / 32) of a camera-space position: the picture exactly
// covers the target, as its own coordinates would lay it.
base::Matrix TargetToTexture() {
  return base::MatrixScaling(1 / kSize, 1 / kSize, 1);
}

// A V8U8 bump map that moves every pixel by (du, dv) (-128..127 for -1..1).
std::vector<std::uint8_t> ConstantBump(std::int8_t du, std::int8_t dv) {
  std::vector<std::uint8_t> texels;
  for (int i = 0; i < 16; ++i) {
    texels.push_back(static_cast<std::uint8_t>(du));
    texels.push_back(static_cast<std::uint8_t>(dv));
  }
  return texels;
}

class TextureStageTest : public GoldenTest {
 protected:
  void GenerateFromCameraSpace(std::uint32_t stage, const base::Matrix& matrix) {
    device_->SetTextureStageState(stage, gfx::TSS_TEXCOORDINDEX,
                                  gfx::TSS_TCI_CAMERASPACEPOSITION | stage);
    device_->SetTextureStageState(stage, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
    device_->SetTransform(static_cast<gfx::TransformType>(gfx::TS_TEXTURE0 + stage), matrix);
  }

  // Stage 0 moves stage 1's coordinates by the bump map through the matrix (0.5, 0, 0, 0.5).
  void BumpStage0Into1(const std::shared_ptr<gfx::Texture>& bump, gfx::TextureOp op) {
    device_->SetTexture(0, bump);
    device_->SetTexture(1, picture_);
    device_->SetTextureStageState(0, gfx::TSS_BUMPENVMAT00, gfx::FloatBits(0.5f));
    device_->SetTextureStageState(0, gfx::TSS_BUMPENVMAT11, gfx::FloatBits(0.5f));
    device_->SetTextureStageState(0, gfx::TSS_COLOROP, op);
    device_->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
    device_->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    device_->SetTextureStageState(1, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    device_->SetTextureStageState(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
  }

  gfx::Image Finish() {
    device_->EndScene();
    return ReadBack();
  }
};

TEST_F(TextureStageTest, ATextureMatrixTakesAVertexSetAsUV10) {
  // (u, v, 1, 0): the third row moves the coordinates, the fourth does nothing.
  base::Matrix matrix = base::Matrix::Identity();
  matrix(2, 0) = 0.5f;
  matrix(3, 0) = 0.25f;
  device_->SetTexture(0, picture_);
  device_->SetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
  device_->SetTransform(gfx::TS_TEXTURE0, matrix);
  DrawStrip(
      std::vector<PosTexVertex>{
          {0, kSize, 0, 0, 1}, {0, 0, 0, 0, 0}, {kSize, kSize, 0, 1, 1}, {kSize, 0, 0, 1, 0}},
      0x102);
  const gfx::Image image = Finish();
  EXPECT_EQ(image.Pixel(4, 4), kGreen);  // u 0.14 + 0.5: the right half of the picture
  EXPECT_EQ(image.Pixel(20, 4), kRed);   // u 0.64 + 0.5 wraps to 0.14
  EXPECT_EQ(image.Pixel(4, 20), kWhite);
}

TEST_F(TextureStageTest, CameraSpacePositionsThroughTheMatrixGiveTheCoordinates) {
  device_->SetTexture(0, picture_);
  GenerateFromCameraSpace(0, TargetToTexture());
  DrawStrip(kBareQuad, gfx::FVF_XYZ);
  const gfx::Image image = Finish();
  EXPECT_EQ(image.Pixel(1, 1), kDarkGrey);
  EXPECT_EQ(image.Pixel(6, 1), kRed);
  EXPECT_EQ(image.Pixel(20, 4), kGreen);
  EXPECT_EQ(image.Pixel(4, 20), kBlue);
  EXPECT_EQ(image.Pixel(20, 20), kWhite);
}

TEST_F(TextureStageTest, TheBumpOffsetMovesTheNextStageAfterItsTextureMatrix) {
  // Offset 0.5 x 0.5 = a quarter of the picture in u. Added before the matrix, it would be
  // divided by 32 and change nothing visible.
  auto bump = MakeTexture(4, 4, gfx::FMT_V8U8, ConstantBump(64, 0));
  BumpStage0Into1(bump, gfx::TOP_BUMPENVMAP);
  GenerateFromCameraSpace(1, TargetToTexture());
  DrawStrip(kBareQuad, gfx::FVF_XYZ);
  const gfx::Image image = Finish();
  EXPECT_EQ(image.Pixel(4, 4), kRed);     // u 0.14 + 0.25
  EXPECT_EQ(image.Pixel(12, 4), kGreen);  // u 0.39 + 0.25
  EXPECT_EQ(image.Pixel(28, 4), kRed);    // u 0.89 + 0.25 wraps to 0.14
  EXPECT_EQ(image.Pixel(12, 20), kWhite);
}

TEST_F(TextureStageTest, BumpLuminanceScalesTheNextStagesColourAndStillMovesIt) {
  // A V8U8 texel has no luminance of its own: L = 1, so the factor is scale + offset.
  struct Case {
    float scale, offset;
    std::uint8_t level;  // of the white quadrant
  };
  const Case cases[] = {{0.5f, 0.25f, 0xBF}, {2.0f, 0.0f, 0xFF}, {-1.0f, 0.5f, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    TearDown();
    SetUp();
    auto bump = MakeTexture(4, 4, gfx::FMT_V8U8, ConstantBump(64, 0));
    BumpStage0Into1(bump, gfx::TOP_BUMPENVMAPLUMINANCE);
    device_->SetTextureStageState(0, gfx::TSS_BUMPENVLSCALE, gfx::FloatBits(c.scale));
    device_->SetTextureStageState(0, gfx::TSS_BUMPENVLOFFSET, gfx::FloatBits(c.offset));
    device_->SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 0);
    DrawStrip(
        std::vector<PosTexVertex>{
            {0, kSize, 0, 0, 1}, {0, 0, 0, 0, 0}, {kSize, kSize, 0, 1, 1}, {kSize, 0, 0, 1, 0}},
        0x102);
    const gfx::Image image = Finish();
    const Color grey = 0xFF000000u | c.level * 0x010101u;
    EXPECT_EQ(image.Pixel(12, 20), grey);  // u 0.39 + 0.25: the white quadrant
    EXPECT_EQ(image.Pixel(4, 20), c.level == 0 ? 0xFF000000u : 0xFF000000u | c.level);  // blue
  }
}

TEST_F(TextureStageTest, CameraSpaceProjectionOntoATiltedQuad) {
  // A square turned about y, seen in perspective, takes the picture from camera space: the
  // picture stays upright and undistorted by the tilt, as a slide thrown from the eye.
  device_->SetTransform(gfx::TS_WORLD, base::MatrixRotationY(0.6f));
  device_->SetTransform(gfx::TS_VIEW, base::MatrixLookAtLH({0, 0, -24}, {0, 0, 0}, {0, 1, 0}));
  device_->SetTransform(gfx::TS_PROJECTION, base::MatrixPerspectiveFovLH(0.7853982f, 1, 1, 100));
  base::Matrix matrix = base::MatrixScaling(1.0f / 16, -1.0f / 16, 1);
  matrix(3, 0) = 0.5f;
  matrix(3, 1) = 0.5f;
  device_->SetTexture(0, picture_);
  device_->SetSamplerState(0, gfx::SAMP_ADDRESSU, gfx::TADDRESS_CLAMP);
  device_->SetSamplerState(0, gfx::SAMP_ADDRESSV, gfx::TADDRESS_CLAMP);
  GenerateFromCameraSpace(0, matrix);
  DrawStrip(std::vector<PosVertex>{{-8, -8, 0}, {-8, 8, 0}, {8, -8, 0}, {8, 8, 0}}, gfx::FVF_XYZ);
  ExpectMatchesReference("camera_space_projection");
}

TEST(TextureStageRecordingTest, TextureMatricesAndCoordinateSourcesAreKeptAtEachDraw) {
  gfx::RecordingDevice device;
  auto quad =
      device.CreateVertexBuffer(4 * 12, gfx::USAGE_WRITEONLY, gfx::FVF_XYZ, gfx::POOL_MANAGED);
  device.BeginScene();
  device.SetFVF(gfx::FVF_XYZ);
  device.SetStreamSource(0, quad, 0, 12);
  device.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, gfx::TSS_TCI_CAMERASPACEPOSITION | 1);
  device.SetTextureStageState(1, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
  device.SetTextureStageState(0, gfx::TSS_BUMPENVLSCALE, gfx::FloatBits(1.0f));
  device.SetTransform(gfx::TS_TEXTURE1, base::MatrixTranslation(0.5f, 0.25f, 0));
  device.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
  EXPECT_EQ(device.GetTransform(gfx::TS_TEXTURE0), base::Matrix::Identity());
  const gfx::DeviceState& state = *device.Draws().at(0)->state;
  EXPECT_EQ(state.textureMatrices[1], base::MatrixTranslation(0.5f, 0.25f, 0));
  EXPECT_EQ(state.Stage(1, gfx::TSS_TEXCOORDINDEX), gfx::TSS_TCI_CAMERASPACEPOSITION | 1);
  EXPECT_EQ(state.Stage(1, gfx::TSS_TEXTURETRANSFORMFLAGS), gfx::TTFF_COUNT2);
  EXPECT_EQ(state.Stage(0, gfx::TSS_BUMPENVLSCALE), gfx::FloatBits(1.0f));
  EXPECT_EQ(state.Stage(0, gfx::TSS_BUMPENVLOFFSET), 0u);
}

}  // namespace
