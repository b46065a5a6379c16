// A fish school and a bird flock over a test picture, rendered headless and compared
// with references (QUENLOW_UPDATE_GOLDEN=1 regenerates them after a reviewed change).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/random.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "effects/particles/fish.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/image.h"
#include "golden.h"
#include "render/render_device.h"
#include "render/screen_layout.h"
#include "scene/image_layer.h"

namespace {

constexpr uint32_t kWidth = 128, kHeight = 96;

std::vector<uint8_t> ReadSprite(const char* name) {
  std::ifstream in(std::string(QUENLOW_SOURCE_DIR) + "/scenes/library/particles/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sky blue at the top, deep blue at the bottom, with a lighter band across the middle.
std::vector<uint8_t> TestPicture() {
  gfx::Image image;
  image.width = kWidth;
  image.height = kHeight;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const auto shade = static_cast<uint8_t>(200 - y * 150 / kHeight);
      const bool band = y > 44 && y < 50;
      image.rgba.insert(image.rgba.end(),
                        {static_cast<uint8_t>(band ? 220 : 40),
                         static_cast<uint8_t>(band ? 230 : shade / 2 + 60), shade, 255});
    }
  }
  return gfx::EncodePng(image);
}

class ParticlesGoldenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    context_ = gfx::EglHeadlessContext::Create();
    if (context_)
      device_ = gfx::GlDevice::Create(*context_, kWidth, kHeight);
  }
  static void TearDownTestSuite() {
    device_.reset();
    context_.reset();
  }

  void SetUp() override {
    ASSERT_NE(device_, nullptr) << "no headless EGL context";
    SetRenderDevice(device_.get());
    ScreenLayout::Get().Reset();
    ResourceLibrary library;
    library.Add({5, ResourceLibrary::kDds, {u"picture.png", TestPicture()}});
    library.Add({200, ResourceLibrary::kDds, {u"fish_strip.png", ReadSprite("fish_strip.png")}});
    library.Add({201, ResourceLibrary::kDds, {u"bird_strip.png", ReadSprite("bird_strip.png")}});
    InstallBuiltInLibrary(std::move(library));
    InstallResourceStore(std::make_unique<DS_DocResManager>(device_.get()));
    layer_ = std::make_unique<DS_2D_Light>();
    layer_->Prepare();
    layer_->SetSize(kWidth, kHeight);
    layer_->OnResetDevice();
    PublishPictureSize(layer_->PictureWidth(), layer_->PictureHeight());
    ResetRandomForTests();
  }
  void TearDown() override {
    layer_.reset();
    InstallResourceStore(nullptr);
    PublishPictureSize(0, 0);
    ScreenLayout::Get().Reset();
    SetRenderDevice(nullptr);
  }

  // Moves the system for `frames` frames of 1/20 s and renders it over the picture.
  gfx::Image Render(const DS_FishConstructor& constructor, int frames) {
    std::vector<SharedRef<DS_ABObj>> objects;
    objects.emplace_back(constructor.CreateObject().release());
    for (int frame = 1; frame <= frames; ++frame)
      objects[0]->FrameMove(frame / 20.0);
    device_->BeginScene();
    device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    layer_->RenderWithObjects(objects);
    device_->EndScene();
    gfx::Image frame;
    EXPECT_TRUE(device_->ReadSurface(*device_->GetBackBuffer(), &frame));
    return frame;
  }

  template <class T>
  static void Configure(T& system, int64_t texture, unsigned count, unsigned size) {
    SetValue(system.texture, FileLinkValue{u"common_res.dll", texture}, nullptr);
    SetValue(system.count, count, nullptr);
    SetValue(system.spriteSize, size, nullptr);
    system.frameCount = 4;
    system.animateFrames = 1;
    system.framesPerSecond = 6.0f;
  }

  static inline std::unique_ptr<gfx::EglHeadlessContext> context_;
  static inline std::unique_ptr<gfx::GlDevice> device_;
  std::unique_ptr<DS_2D_Light> layer_;
};

TEST_F(ParticlesGoldenTest, FishSchoolSwimsInTheLowerHalf) {
  DS_FishConstructor fish;
  Configure(fish, 200, 8, 24);
  fish.areaTop = 0.5f;
  fish.maxSpeedY = 10.0f;
  const gfx::Image frame = Render(fish, 30);
  const std::string message = golden::CompareWithReference("particles/fish_school", frame);
  EXPECT_TRUE(message.empty()) << message;
}

TEST_F(ParticlesGoldenTest, BirdFlockFliesInTheUpperHalf) {
  DS_BirdConstructor birds;
  Configure(birds, 201, 6, 28);
  birds.areaBottom = 0.45f;
  birds.maxSpeedY = 8.0f;
  const gfx::Image frame = Render(birds, 30);
  const std::string message = golden::CompareWithReference("particles/bird_flock", frame);
  EXPECT_TRUE(message.empty()) << message;
}

}  // namespace
