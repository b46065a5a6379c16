// The picture placed through the screen layout in fit mode, with its letterbox bars,
// rendered headless and compared with a reference.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "golden.h"
#include "render/screen_layout.h"
#include "render_fixture.h"

namespace {

// A 4 x 2 picture: red, green, blue, white along the top row, darker below, so that
// orientation and placement both show.
std::vector<uint8_t> PictureTexels() {
  const uint32_t colours[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                               0xFF800000, 0xFF008000, 0xFF000080, 0xFF808080};
  std::vector<uint8_t> bytes;
  for (uint32_t c : colours) {
    bytes.insert(bytes.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 24)});
  }
  return bytes;
}

class FitGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = gfx::EglHeadlessContext::Create();
    ASSERT_NE(context_, nullptr) << "no headless EGL context";
    device_ = gfx::GlDevice::Create(*context_, 32, 32);
    ASSERT_NE(device_, nullptr);
    globals_.emplace(device_.get());
    picture_ = device_->CreateTexture(4, 2, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
    gfx::LockedRect rect;
    ASSERT_TRUE(picture_->LockRect(0, &rect));
    const auto texels = PictureTexels();
    std::memcpy(rect.bits, texels.data(), texels.size());
    picture_->UnlockRect(0);
    device_->BeginScene();
    device_->SetRenderState(gfx::RS_LIGHTING, 0);
    device_->SetRenderState(gfx::RS_ZENABLE, 0);
    device_->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    device_->SetSamplerState(0, gfx::SAMP_MINFILTER, gfx::TEXF_POINT);
    device_->SetSamplerState(0, gfx::SAMP_MAGFILTER, gfx::TEXF_POINT);
  }
  void TearDown() override {
    globals_.reset();
    picture_.reset();
    device_.reset();
    context_.reset();
  }

  std::unique_ptr<gfx::EglHeadlessContext> context_;
  std::unique_ptr<gfx::GlDevice> device_;
  std::optional<RenderGlobals> globals_;
  std::shared_ptr<gfx::Texture> picture_;
};

TEST_F(FitGoldenTest, WidePictureGetsBarsAboveAndBelow) {
  // A 16 x 8 picture (the 4 x 2 texture stretched over it) on the 32 x 32 back buffer:
  // fit gives 32 x 16 from y 8 to 24.
  ScreenLayout& layout = ScreenLayout::Get();
  layout.CreateBars();
  ASSERT_TRUE(layout.Configure(32, 32, 16, 8, ScreenLayout::kFit, false));

  // Paint the whole target white first so the bars show.
  device_->Clear(gfx::CLEAR_TARGET, 0xFFFFFFFF, 1, 0);
  DS_SimpleMesh<PosTexVertex> picture;
  const PosTexVertex corners[4] = {
      {0, 8, 0, 0, 1}, {0, 0, 0, 0, 0}, {16, 8, 0, 1, 1}, {16, 0, 0, 1, 0}};
  picture.vertexBuffer = device_->CreateVertexBuffer(sizeof corners, gfx::USAGE_WRITEONLY,
                                                     PosTexVertex::kFvf, gfx::POOL_MANAGED);
  void* data = nullptr;
  ASSERT_TRUE(picture.vertexBuffer->Lock(0, 0, &data));
  std::memcpy(data, corners, sizeof corners);
  picture.vertexBuffer->Unlock();
  picture.vertexCount = 4;
  picture.primitiveCount = 2;
  layout.ApplyTransforms();
  layout.SetWorld(base::Matrix::Identity());
  device_->SetTexture(0, picture_);
  DrawQuadMesh(*device_, picture);
  device_->SetTexture(0, nullptr);
  layout.DrawBars();

  device_->EndScene();
  gfx::Image frame;
  ASSERT_TRUE(device_->ReadSurface(*device_->GetBackBuffer(), &frame));
  EXPECT_EQ(frame.Pixel(16, 2), 0xFF000000u);   // top bar
  EXPECT_EQ(frame.Pixel(16, 29), 0xFF000000u);  // bottom bar
  const std::string message = golden::CompareWithReference("render/fit_with_bars", frame);
  EXPECT_TRUE(message.empty()) << message;
}

}  // namespace
