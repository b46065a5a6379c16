// Butterflies, a clock and falling leaves over a test picture, each at two times, rendered
// headless with the library's own models and textures and compared with references
// (QUENLOW_UPDATE_GOLDEN=1 regenerates them after a reviewed change).

#include <gtest/gtest.h>

#include "base/random.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/image.h"
#include "golden.h"
#include "objects3d_support.h"
#include "render/screen_layout.h"
#include "scene/image_layer.h"

namespace {

constexpr uint32_t kWidth = 192, kHeight = 128;

// A pale sky over a green field, so that every model stands out.
std::vector<uint8_t> TestPicture() {
  gfx::Image image;
  image.width = kWidth;
  image.height = kHeight;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // Rows below two thirds of the height (y > 85) are field; above them the shade falls from
      // 230 at y = 0 to 191 at y = 85, and since it never drops below 171, subtracting 40 cannot
      // wrap.
      const bool field = y > kHeight * 2 / 3;
      const auto shade = static_cast<uint8_t>(230 - y * 60 / kHeight);
      image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(field ? 90 : shade - 40),
                                           static_cast<uint8_t>(field ? 150 : shade - 10),
                                           static_cast<uint8_t>(field ? 70 : shade), 255});
    }
  }
  return gfx::EncodePng(image);
}

ClockTime gNow;
// Always succeeds with whatever gNow holds, so a test sets gNow before moving an object that reads
// the local time.
bool FixedTime(ClockTime& out) {
  out = gNow;
  return true;
}

class Objects3dGoldenTest : public ::testing::Test {
 protected:
  // One context and device serve the whole suite; if the headless context cannot be made, device_
  // stays null and every SetUp fails its assertion.
  static void SetUpTestSuite() {
    context_ = gfx::EglHeadlessContext::Create();
    if (context_)
      device_ = gfx::GlDevice::Create(*context_, kWidth, kHeight);
  }
  static void TearDownTestSuite() {
    device_.reset();
    context_.reset();
  }

  // The globals are built around the device before the library and store are installed, and the
  // picture size is published from the layer once it is sized. The generator is reset and stream
  // time zeroed, so each test starts from the same state.
  void SetUp() override {
    ASSERT_NE(device_, nullptr) << "no headless EGL context";
    globals_.emplace(device_.get());
    ResourceLibrary library = objects3d_test::ObjectsLibrary();
    library.Add({5, ResourceLibrary::kDds, {u"picture.png", TestPicture()}});
    InstallBuiltInLibrary(std::move(library));
    InstallResourceStore(std::make_unique<DS_DocResManager>(device_.get()));
    layer_ = std::make_unique<DS_2D_Light>();
    layer_->Prepare();
    layer_->SetSize(kWidth, kHeight);
    layer_->OnResetDevice();
    PublishPictureSize(layer_->PictureWidth(), layer_->PictureHeight());
    ResetRandomForTests();
    SetStreamTime(0.0);
    SetLocalTimeSource(&FixedTime);
  }
  // The time source is cleared before the layer and globals go, so no later test reads this
  // suite's fixed clock.
  void TearDown() override {
    SetLocalTimeSource(nullptr);
    layer_.reset();
    globals_.reset();
  }

  // Moves the object to each of `times` (frames of 1/20 s) and compares the picture there
  // with "objects3d/<name>_<time>".
  void CompareAtTimes(const DS_ABObj_Constructor& constructor, const std::string& name,
                      std::initializer_list<int> frameCounts) {
    std::vector<SharedRef<DS_ABObj>> objects;
    objects.emplace_back(constructor.CreateObject().release());
    // Frame is kept across counts, so frameCounts must ascend: {10, 23} moves through frames 1..10
    // (0.05..0.5 s), compares, then 11..23 up to 1.15 s.
    int frame = 0;
    for (const int frames : frameCounts) {
      while (frame < frames)
        objects[0]->FrameMove(++frame / 20.0);
      Compare(objects, name + "_" + std::to_string(frames));
    }
  }

  void Compare(const std::vector<SharedRef<DS_ABObj>>& objects, const std::string& name) {
    device_->BeginScene();
    // Clears to opaque black so the layer draws onto a known target.
    device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    layer_->RenderWithObjects(objects);
    device_->EndScene();
    gfx::Image image;
    // A failed read stops this Compare with a fatal failure.
    ASSERT_TRUE(device_->ReadSurface(*device_->GetBackBuffer(), &image));
    // An empty message means the image matched its reference.
    const std::string message = golden::CompareWithReference("objects3d/" + name, image);
    EXPECT_TRUE(message.empty()) << message;
  }

  // Static so every test in the suite reuses one context and device.
  static inline std::unique_ptr<gfx::EglHeadlessContext> context_;
  static inline std::unique_ptr<gfx::GlDevice> device_;
  // Optional so each test builds fresh globals around the device and destroys them in TearDown.
  std::optional<SceneGlobals> globals_;
  std::unique_ptr<DS_2D_Light> layer_;
};

TEST_F(Objects3dGoldenTest, ButterfliesFlapAndFly) {
  DS_ButterflyConstructor butterflies;
  StoreWithoutNotify(butterflies.texture, FileLinkValue{u"common_res.dll", 67});
  SetValue(butterflies.count, 4u, nullptr);
  SetValue(butterflies.modelSize, 70u, nullptr);
  butterflies.areaLeft = 0.15f;
  butterflies.areaRight = 0.85f;
  butterflies.areaTop = 0.2f;
  butterflies.areaBottom = 0.8f;
  CompareAtTimes(butterflies, "butterflies", {10, 23});
}

TEST_F(Objects3dGoldenTest, ClockShowsTheLocalTime) {
  DS_ClockConstructor clock;
  SetValue(clock.modelSize, 110u, nullptr);
  gNow = {10, 10, 30};
  // Each CompareAtTimes makes a new clock, so the two pictures differ by their set time and by one
  // extra frame, and carry different names.
  CompareAtTimes(clock, "clock", {1});
  gNow = {15, 42, 0};
  CompareAtTimes(clock, "clock", {2});
}

TEST_F(Objects3dGoldenTest, LeavesFallAndTumble) {
  auto leaves = std::make_unique<DS_3D_in_2D_array_Constructor>();
  leaves->meshLink = objects3d_test::LibraryRecord(220);
  leaves->textureLink = objects3d_test::LibraryRecord(221);
  StoreWithoutNotify(leaves->instanceCount, 9u);
  StoreWithoutNotify(leaves->driftSettings.objectSize, 26u);
  StoreWithoutNotify(leaves->driftSettings.swayAmount, 40u);
  StoreWithoutNotify(leaves->driftSettings.swayChangeRate, 20u);
  leaves->driftSettings.SetDriftAngle(270);
  CompareAtTimes(*leaves, "leaves", {10, 20});
}

}  // namespace
