// Every particle family over a test picture, rendered headless and compared with
// references (QUENLOW_UPDATE_GOLDEN=1 regenerates them after a reviewed change).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "base/random.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "effects/particles/atmosphere.h"
#include "effects/particles/fish.h"
#include "effects/particles/flow.h"
#include "effects/particles/glow.h"
#include "effects/particles/static_object.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/image.h"
#include "golden.h"
#include "scene_fixture.h"
#include "scene/image_layer.h"

namespace {

// The size of both test pictures, of the layer and of the headless device, so every reference
// image is 128 x 96 pixels.
constexpr uint32_t kWidth = 128, kHeight = 96;

// The showcase's sprites under their library ids.
const std::pair<uint32_t, const char*> kSprites[] = {
    {203, "bubble.png"}, {204, "rain.png"},     {205, "lantern_strip.png"}, {206, "flower.png"},
    {207, "spark_strip.png"}, {208, "fog.png"}, {209, "god_ray.png"},       {210, "sparkle.png"},
    {211, "lightning.png"}, {212, "grass.png"}, {213, "glow.png"}, {95, "arc_thin.png"},
    {97, "glow.fx"},        {98, "arc_plasma.png"}};

// Reads a sprite from the source tree's particle library as raw bytes; a file that cannot be
// opened gives an empty vector, not an exception.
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
      // Blue falls row by row in integer arithmetic: row 0 gives 200, and row 95 gives 200 - 14250
      // / 96 = 200 - 148 = 52. Green is half of blue plus 60, so it is 160 at the top.
      const auto shade = static_cast<uint8_t>(200 - y * 150 / kHeight);
      // Rows 45 to 49, five in all, form the band. The band overrides red and green but keeps the
      // row's blue.
      const bool band = y > 44 && y < 50;
      image.rgba.insert(image.rgba.end(),
                        {static_cast<uint8_t>(band ? 220 : 40),
                         static_cast<uint8_t>(band ? 230 : shade / 2 + 60), shade, 255});
    }
  }
  return gfx::EncodePng(image);
}

// A night sky over dark roofs, for what glows.
std::vector<uint8_t> NightPicture() {
  gfx::Image image;
  image.width = kWidth;
  image.height = kHeight;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // The roof line is a saw-tooth that repeats every 40 columns. At x = 0 the roof starts below
      // row 70, and at x = 20 the distance from the period edge is 20, so it starts below row 60.
      // It then falls back toward row 70.
      const bool roof = y > 70 - (x % 40 < 20 ? x % 40 : 40 - x % 40) / 2;
      // The sky brightens downward from 20 at row 0 to 20 + 95 / 4 = 43 at row 95, and blue stays
      // 20 above the other two channels.
      const auto sky = static_cast<uint8_t>(20 + y / 4);
      image.rgba.insert(image.rgba.end(), {roof ? uint8_t{12} : sky, roof ? uint8_t{12} : sky,
                                           roof ? uint8_t{18} : static_cast<uint8_t>(sky + 20),
                                           255});
    }
  }
  return gfx::EncodePng(image);
}

class ParticlesGoldenTest : public ::testing::Test {
 protected:
  // This runs once for the whole suite, so every test shares one context and one device. When no
  // headless context can be made, the device stays null and SetUp fails each test instead.
  static void SetUpTestSuite() {
    context_ = gfx::EglHeadlessContext::Create();
    if (context_)
      device_ = gfx::GlDevice::Create(*context_, kWidth, kHeight);
  }
  // The device is released before the context it was created from.
  static void TearDownTestSuite() {
    device_.reset();
    context_.reset();
  }

  void SetUp() override {
    // An ASSERT here ends the test before its body runs, so no test body touches a null device.
    ASSERT_NE(device_, nullptr) << "no headless EGL context";
    globals_.emplace(device_.get());
    ResourceLibrary library;
    // Ids 5 and 6 hold the two generated pictures and 200 and 201 hold the fish and bird strips.
    // The loop below adds every entry of kSprites.
    library.Add({5, ResourceLibrary::kDds, {u"picture.png", TestPicture()}});
    library.Add({6, ResourceLibrary::kDds, {u"night.png", NightPicture()}});
    library.Add({200, ResourceLibrary::kDds, {u"fish_strip.png", ReadSprite("fish_strip.png")}});
    library.Add({201, ResourceLibrary::kDds, {u"bird_strip.png", ReadSprite("bird_strip.png")}});
    // Only id 97, the .fx entry, is stored as kRcData; every other entry is kDds.
    for (const auto& [id, file] : kSprites)
      library.Add({id, id == 97 ? ResourceLibrary::kRcData : ResourceLibrary::kDds,
                   {FromUtf8(file), ReadSprite(file)}});
    InstallBuiltInLibrary(std::move(library));
    InstallResourceStore(std::make_unique<DS_DocResManager>(device_.get()));
    layer_ = std::make_unique<DS_2D_Light>();
    layer_->Prepare();
    // The layer takes the device's 128 x 96 size before OnResetDevice is called, and the picture
    // size it reports afterwards is the one that gets published.
    layer_->SetSize(kWidth, kHeight);
    layer_->OnResetDevice();
    PublishPictureSize(layer_->PictureWidth(), layer_->PictureHeight());
    ResetRandomForTests();  // the sprites' draws start the sequence
  }
  void TearDown() override {
    layer_.reset();
    globals_.reset();
  }

  // Moves the system for `frames` frames of 1/20 s and renders it over the picture.
  void UseNightPicture() {
    // Relinks the layer's picture to library id 6, the night picture, and loads it. Each arc case
    // calls this before it renders.
    SetValue(layer_->picture, FileLinkValue{u"common_res.dll", 6}, nullptr);
    layer_->LoadPicture();
  }

  // Each of the `frames` steps passes the absolute time frame / 20 s, so 10 frames end at 0.5 s
  // and 30 frames at 1.5 s. Drawing happens only once, after the last step.
  gfx::Image Render(const DS_ParticleSystemCtrl& constructor, int frames) {
    std::vector<SharedRef<DS_ABObj>> objects;
    // The object is owned by this local vector and is released when Render returns. It therefore
    // never outlives the constructor that callers pass in.
    objects.emplace_back(constructor.CreateObject().release());
    for (int frame = 1; frame <= frames; ++frame)
      objects[0]->FrameMove(frame / 20.0);
    device_->BeginScene();
    device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    layer_->RenderWithObjects(objects);
    device_->EndScene();
    gfx::Image frame;
    // A failed read is recorded as a test failure, but the image is still returned and compared.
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
  std::optional<SceneGlobals> globals_;
  std::unique_ptr<DS_2D_Light> layer_;
};

TEST_F(ParticlesGoldenTest, FishSchoolSwimsInTheLowerHalf) {
  DS_FishConstructor fish;
  Configure(fish, 200, 8, 24);
  // With areaTop at 0.5 the school is rendered at 1.5 s after 30 frames; an empty message from the
  // comparison means the frame matched its reference.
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

// Each family at two times, from a fresh generator.
struct FamilyCase {
  const char* name;
  // This is a plain function pointer, so each entry's lambda must capture nothing. It returns a
  // new constructor on every call.
  std::unique_ptr<DS_ParticleSystemCtrl> (*make)();
};

template <class T>
std::unique_ptr<T> Sprites(int64_t texture, unsigned count, unsigned size) {
  auto system = std::make_unique<T>();
  SetValue(system->texture, FileLinkValue{u"common_res.dll", texture}, nullptr);
  SetValue(system->count, count, nullptr);
  SetValue(system->spriteSize, size, nullptr);
  return system;
}

template <class T>
std::unique_ptr<T> Placed(int64_t texture, unsigned size, int x, int y, unsigned rotation) {
  auto system = Sprites<T>(texture, 1, size);
  SetValue(system->objectRect.x, x, nullptr);
  SetValue(system->objectRect.y, y, nullptr);
  SetValue(system->rotation, rotation, nullptr);
  return system;
}

const FamilyCase kFamilies[] = {
    {"flow_bubbles",
     []() -> std::unique_ptr<DS_ParticleSystemCtrl> {
       auto flow = Sprites<DS_FlowConstructor>(203, 14, 10);
       flow->flowSpeed = 30.0f;
       SetValue(flow->direction, 90u, nullptr);
       SetValue(flow->spread, 5u, nullptr);
       SetValue(flow->turbulence, 4u, nullptr);
       flow->scaleMin = 0.6f;
       flow->scaleMax = 1.3f;
       return flow;
     }},
    {"rain",
     []() -> std::unique_ptr<DS_ParticleSystemCtrl> {
       auto rain = Sprites<DS_RainConstructor>(204, 40, 18);
       SetValue(rain->direction, 280u, nullptr);
       rain->flowSpeed = 400.0f;
       return rain;
     }},
    {"static_lantern",
     []() -> std::unique_ptr<DS_ParticleSystemCtrl> {
       auto lantern = Placed<DS_StatObjConstructor>(205, 48, 40, 46, 10);
       lantern->frameCount = 4;
       lantern->animateFrames = 1;
       lantern->framesPerSecond = 3.0f;
       return lantern;
     }},
    {"flower",
     []() -> std::unique_ptr<DS_ParticleSystemCtrl> {
       auto flower = Placed<DS_FlowerConstructor>(206, 56, 64, 68, 0);
       flower->swayAmplitude = 14.0f;
       return flower;
     }},
    {"discharge",
     []() -> std::unique_ptr<DS_ParticleSystemCtrl> {
       auto discharge = Placed<DS_DischargeConstructor>(207, 56, 64, 48, 0);
       SetValue(discharge->additive, 1, nullptr);
       discharge->frameCount = 4;
       discharge->animateFrames = 1;
       discharge->framesPerSecond = 12.0f;
       return discharge;
     }},
    {"fog",
     []() -> std::unique_ptr<DS_ParticleSystemCtrl> {
       auto fog = Sprites<DS_FogConstructor>(208, 7, 64);
       fog->blinkSpeed = 0.4f;
       fog->areaTop = 0.4f;
       return fog;
     }},
    {"god_rays",
     []() -> std::unique_ptr<DS_ParticleSystemCtrl> {
       auto rays = Sprites<DS_GodRayConstructor>(209, 4, 24);
       SetValue(rays->additive, 1, nullptr);
       rays->blinkSpeed = 0.3f;
       return rays;
     }},
    {"sparkles",
     []() -> std::unique_ptr<DS_ParticleSystemCtrl> {
       auto sparkles = Sprites<DS_SparkleConstructor>(210, 14, 18);
       SetValue(sparkles->additive, 1, nullptr);
       sparkles->blinkSpeed = 1.2f;
       return sparkles;
     }},
    {"lightning",
     []() -> std::unique_ptr<DS_ParticleSystemCtrl> {
       auto lightning = Sprites<DS_LightingConstructor>(211, 3, 70);
       SetValue(lightning->speed, 150u, nullptr);
       return lightning;
     }},
    {"grass",
     []() -> std::unique_ptr<DS_ParticleSystemCtrl> {
       auto grass = Sprites<DS_GrassConstructor>(212, 40, 34);
       grass->bendAmplitude = 9.0f;
       grass->scaleMin = 0.7f;
       grass->scaleMax = 1.2f;
       return grass;
     }},
};

TEST_F(ParticlesGoldenTest, EveryFamilyAtTwoTimes) {
  for (const FamilyCase& family : kFamilies) {
    for (const int frames : {10, 30}) {
      SCOPED_TRACE(testing::Message() << family.name << " after " << frames << " frames");
      // The generator is reset before every render, so each reference depends only on its own case
      // and not on the order of the loop.
      ResetRandomForTests();
      // The temporary constructor lives until the end of this statement, which covers the whole of
      // Render and the object it makes.
      const gfx::Image frame = Render(*family.make(), frames);
      const std::string name =
          std::string("particles/") + family.name + "_" + std::to_string(frames);
      const std::string message = golden::CompareWithReference(name, frame);
      EXPECT_TRUE(message.empty()) << message;
    }
  }
}

TEST_F(ParticlesGoldenTest, ElectricArcsGlowAtTwoTimes) {
  // Style 1 renders first, and the loop yields arc_thin_10, arc_thin_30, arc_plasma_10 and
  // arc_plasma_30.
  for (const int style : {1, 0}) {
    for (const int frames : {10, 30}) {
      SCOPED_TRACE(testing::Message() << "style " << style << " after " << frames << " frames");
      // The night picture is relinked and loaded for each case. The generator reset comes after
      // it, just before the arc is built.
      UseNightPicture();
      ResetRandomForTests();
      DS_DischargeFXConstructor arc;
      SetValue(arc.count, 9u, nullptr);
      // Size, additive and glow depend on the style: the thin arc uses 18 and additive 1, while
      // the plasma uses 20, additive 0 and its own glow colour.
      SetValue(arc.spriteSize, style ? 18u : 20u, nullptr);
      SetValue(arc.jitter, 30u, nullptr);
      SetValue(arc.arcStyle, style, nullptr);
      SetValue(arc.additive, style, nullptr);  // the thin arc screened, the plasma mixed
      // The arc runs from (14, 58) to (114, 34), across most of the 128-pixel width and rising to
      // the right.
      SetValue(arc.arcStart, base::Vec3{14, 58, 0}, nullptr);
      SetValue(arc.arcEnd, base::Vec3{114, 34, 0}, nullptr);
      SetValue(arc.overlayTexture, FileLinkValue{u"common_res.dll", 213}, nullptr);
      if (style == 0)
        SetValue(arc.glowColor, 0xFF40C0u, nullptr);
      const gfx::Image frame = Render(arc, frames);
      const std::string name = std::string("particles/arc_") + (style ? "thin_" : "plasma_") +
                               std::to_string(frames);
      const std::string message = golden::CompareWithReference(name, frame);
      EXPECT_TRUE(message.empty()) << message;
    }
  }
}

}  // namespace
