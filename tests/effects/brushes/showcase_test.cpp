// The brush showcase (scenes/showcase/brushes.json): its shape, its round trip through
// the tools' JSON, and every brush drawing once it is prepared.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "brush_fixture.h"
#include "effects/brushes/background_copy.h"
#include "effects/brushes/fire_fx.h"
#include "effects/brushes/pattern_brush.h"
#include "effects/brushes/waves_fx.h"
#include "gfx/image.h"
#include "scene/document_loader.h"

namespace {

// Reads the packed brush showcase from the test scenes directory.
std::vector<uint8_t> ShowcaseScene() {
  return brush_test::ReadBytes(brush_test::ScenesDir() + "/showcase-brushes.scene");
}

// As for the default scene, the non-empty check keeps two empty vectors from passing the
// byte-for-byte round trip through the tools' JSON.
TEST(BrushShowcase, DumpThenPackIsByteIdentical) {
  const std::vector<uint8_t> original = ShowcaseScene();
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(brush_test::DumpedAndPacked(original), original);
}

TEST(BrushShowcase, UsesEveryRegisteredBrushClassWithItsOwnMask) {
  const DocumentContents contents = ReadDocument(ShowcaseScene());
  ASSERT_EQ(contents.show->slides.size(), 1u);
  const auto& constructors = contents.show->slides[0]->firstConstructors;
  ASSERT_EQ(constructors.size(), 5u);
  EXPECT_NE(dynamic_cast<const DS_BackgroundCopy*>(constructors[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<const DS_WavesFX*>(constructors[1].get()), nullptr);
  const auto* glints = dynamic_cast<const DS_PatternBrush*>(constructors[2].get());
  ASSERT_NE(glints, nullptr);
  // The glints at position 2 must pass the DS_PatternBrush cast but fail the DS_PatternBrushC one,
  // which keeps them apart from the stars at position 3.
  EXPECT_EQ(dynamic_cast<const DS_PatternBrushC*>(glints), nullptr);
  EXPECT_NE(dynamic_cast<const DS_PatternBrushC*>(constructors[3].get()), nullptr);
  EXPECT_NE(dynamic_cast<const DS_FireFX*>(constructors[4].get()), nullptr);

  // Here the masks are stored in list order, so mask i must carry the GUID of constructor i. Each
  // is A8 with 9 mip levels.
  const auto& masks = contents.store->stored().masks;
  ASSERT_EQ(masks.size(), 5u);
  for (size_t i = 0; i < masks.size(); ++i) {
    // A reference dynamic_cast throws std::bad_cast for a constructor that is not a brush, and
    // gtest reports that as a failure of the test.
    const auto& brush = dynamic_cast<const DS_FX_Constructor&>(*constructors[i]);
    EXPECT_EQ(masks[i].guid, brush.maskId) << i;
    const gfx::DecodedTexture decoded = gfx::DecodeDds(masks[i].blob.data);
    EXPECT_EQ(decoded.format, gfx::FMT_A8);
    EXPECT_EQ(decoded.levels.size(), 9u);  // 256 x 256 down to 1 x 1
  }
}

// Loads and prepares the showcase on a 1280 x 720 recording device. The scene globals are bound to
// that device and the packed library is installed before the show is loaded.
class BrushShowcaseOnRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    globals_.emplace(&device_);
    ASSERT_TRUE(brush_test::InstallPackedLibrary());
    show_ = LoadDocument(ShowcaseScene());
    show_->PrepareShow();
  }
  // Releases the show before the globals, the reverse of the order SetUp builds them in. device_,
  // declared first, outlives both.
  void TearDown() override {
    show_.reset();
    globals_.reset();
  }

  // Returns the live brush of the object at `index` on the first slide. The static_cast assumes
  // that object is a DS_BrushObj, and the reference dynamic_cast throws if its brush is not of
  // class Brush.
  template <class Brush>
  Brush& Live(size_t index) {
    auto& object = static_cast<DS_BrushObj&>(*show_->slides[0]->firstObjects.at(index));
    return dynamic_cast<Brush&>(object.brush());
  }

  gfx::RecordingDevice device_{1280, 720};
  std::optional<SceneGlobals> globals_;
  std::unique_ptr<DS_SlideShow_Light> show_;
};

TEST_F(BrushShowcaseOnRecording, EveryBrushFindsItsResourcesAndDraws) {
  // The stars are an image embedded with three frames and their durations, the glints a
  // sequence of four frames from the library.
  const auto& stars = Live<DS_PatternBrushC>(3);
  EXPECT_EQ(stars.frames.size(), 3u);
  EXPECT_EQ(stars.frameDurations, (std::vector<float>{0.5f, 0.4f, 0.6f}));
  EXPECT_EQ(Live<DS_PatternBrush>(2).frames.size(), 4u);
  for (size_t i = 0; i < 5; ++i) {
    const auto& brush = static_cast<DS_BrushObj&>(*show_->slides[0]->firstObjects[i]).brush();
    EXPECT_TRUE(brush.CanDraw()) << i;
    EXPECT_NE(brush.mask, nullptr) << i;
  }

  // Two moves bring the brushes to 0.1 s. ClearCalls then drops every call made while preparing
  // and moving, so Draws() holds only this render's calls.
  show_->FrameMove(0.0);
  show_->FrameMove(0.1);
  device_.ClearCalls();
  ASSERT_TRUE(device_.BeginScene());
  show_->Render();
  device_.EndScene();
  std::vector<std::string> programs;
  for (const gfx::RecordedCall* draw : device_.Draws()) {
    // Draws whose program name is empty are left out, so only effect passes are compared.
    const std::string program = gfx::RecordingDevice::ProgramAtDraw(*draw);
    if (!program.empty())
      programs.push_back(program);
  }
  // Drawn from the last in the list to the first.
  EXPECT_EQ(programs,
            (std::vector<std::string>{
                "effect common_res.dll 92: Main pass 0", "effect common_res.dll 78: Main pass 0",
                "effect common_res.dll 78: Main pass 0", "effect common_res.dll 77: MainFX pass 0",
                "effect common_res.dll 75: MainFX pass 0"}));
}

}  // namespace
