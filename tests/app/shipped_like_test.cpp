// The document built like the wallpapers people own (tests/data/documents/
// make_shipped_like.py): its three effects are embedded as compiled Direct3D effects, which
// give way to the built-in library's, and every brush animates its region.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/embedded_resources.h"
#include "app/frame_clock.h"
#include "app/render_loop.h"
#include "app/wallpaper_player.h"
#include "document/resource_store.h"
#include "effects/brushes/brush.h"
#include "executable_builder.h"
#include "gfx/effect.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "golden.h"
#include "render/screen_layout.h"
#include "scene/slide_container.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWidth = 96, kHeight = 54;  // the pictures' 16:9, so fill shows all

std::vector<uint8_t> ShippedLike() {
  std::ifstream in(QUENLOW_SHIPPED_LIKE_DOCUMENT, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The brushes' mask regions in picture fractions (left, top, right, bottom), as
// make_shipped_like.py draws them, per slide.
struct Region {
  const char* brush;
  double left, top, right, bottom;
};
const std::vector<Region> kRegions[2] = {
    {{"Blinking brush", 0.10, 0.44, 0.30, 0.60},
     {"Drifting clouds", 0.00, 0.00, 1.00, 0.36},
     {"Lake", 0.00, 0.66, 1.00, 1.00}},
    {{"Valley mist", 0.00, 0.34, 1.00, 0.52},
     {"Drifting clouds", 0.00, 0.00, 1.00, 0.28},
     {"Grass in the wind", 0.00, 0.58, 0.40, 1.00},
     {"River", 0.46, 0.60, 1.00, 1.00}},
};

// Two moments of each slide: the show changes slides at 180 s.
constexpr double kTimes[2][2] = {{1.0, 3.0}, {181.0, 183.0}};

// Whether screen pixel (x, y) lies in `region` shrunk by `margin` pixels on every side
// (grown, for a negative margin).
bool Inside(const Region& region, uint32_t x, uint32_t y, double margin) {
  const double px = x + 0.5, py = y + 0.5;
  return px >= region.left * kWidth + margin && px < region.right * kWidth - margin &&
         py >= region.top * kHeight + margin && py < region.bottom * kHeight - margin;
}

// The mean difference of the colour channels over the pixels `select` picks.
template <class Select>
double MeanDifference(const gfx::Image& a, const gfx::Image& b, Select select) {
  double sum = 0;
  size_t count = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      if (!select(x, y))
        continue;
      for (int c = 0; c < 3; ++c) {
        const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4 + static_cast<size_t>(c);
        sum += std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
      }
      ++count;
    }
  }
  return count ? sum / (3.0 * static_cast<double>(count)) : 0.0;
}

class ShippedLikeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    document_ = ShippedLike();
    ASSERT_FALSE(document_.empty()) << "the build packs " << QUENLOW_SHIPPED_LIKE_DOCUMENT;
    context_ = gfx::EglHeadlessContext::Create();
    ASSERT_NE(context_, nullptr);
    device_ = gfx::GlDevice::Create(*context_, kWidth, kHeight);
    ASSERT_NE(device_, nullptr);
    ScreenLayout::Get().Reset();
    InstallEmbeddedLibraries();
    player_ = std::make_unique<WallpaperPlayer>(false);
    ASSERT_TRUE(player_->InitRenderHost(device_.get(), nullptr));
    player_->SetPicturePosition(2);
    player_->StartPlayer(document_);
    loop_ = std::make_unique<RenderLoop>(*device_, *player_, clock_);
  }
  void TearDown() override {
    loop_.reset();
    player_.reset();
    ScreenLayout::Get().Reset();
    device_.reset();
    context_.reset();
  }

  // Plays on to `seconds` and returns that frame: the last seconds in steps short enough
  // that the brushes' phases follow the time (a step counts for at most 0.2 s).
  gfx::Image FrameAt(double seconds) {
    constexpr double kStep = 0.2, kFollowed = 4.0;
    played_ = std::max(played_, seconds - kFollowed);
    for (; played_ < seconds; played_ = std::min(played_ + kStep, seconds)) {
      clock_.SetManual(played_);
      loop_->Render3DEnvironment(kWidth, kHeight);
    }
    clock_.SetManual(seconds);
    loop_->Render3DEnvironment(kWidth, kHeight);
    gfx::Image image;
    EXPECT_TRUE(device_->ReadSurface(*device_->GetBackBuffer(), &image));
    return image;
  }

  std::vector<uint8_t> document_;
  std::unique_ptr<gfx::EglHeadlessContext> context_;
  std::unique_ptr<gfx::GlDevice> device_;
  std::unique_ptr<WallpaperPlayer> player_;
  FrameClock clock_;
  std::unique_ptr<RenderLoop> loop_;
  double played_ = 0;
};

TEST_F(ShippedLikeTest, TheCompiledEffectsGiveWayToTheLibrarys) {
  DS_DocResManager* store = GetResourceStore();
  ASSERT_NE(store, nullptr);
  for (int64_t id : {76, 90, 91}) {
    const FileLinkValue link{u"common_res.dll", id};
    // The document keeps what it embeds; the effect drawn is the library's.
    const auto& records = store->GetResourceLinks(link);
    ASSERT_FALSE(records.empty()) << id;
    EXPECT_TRUE(gfx::IsCompiledDirect3DEffect(records.back().data)) << id;
    EXPECT_NE(store->GetEffect(link), nullptr) << id;
    EXPECT_EQ(store->EffectOrigin(link), ResourceOrigin::kLibrary) << id;
  }
  // The bump map is an embedded PNG, which decodes.
  EXPECT_NE(store->GetImage({u"common_res.dll", 89}).frames.at(0).texture, nullptr);
}

TEST_F(ShippedLikeTest, EveryBrushCanDraw) {
  const DS_SlideShow_Light* show = player_->show();
  ASSERT_NE(show, nullptr);
  ASSERT_EQ(show->slides.size(), 2u);
  size_t brushes = 0;
  for (const auto& slide : show->slides) {
    for (const auto& object : slide->firstObjects) {
      const auto* brush = dynamic_cast<const DS_BrushObj*>(object.get());
      if (!brush)
        continue;
      ++brushes;
      EXPECT_TRUE(brush->brush().CanDraw()) << ToUtf8(brush->brush().name);
    }
  }
  EXPECT_EQ(brushes, 7u);
}

TEST_F(ShippedLikeTest, EveryBrushAnimatesItsRegion) {
  for (int slide = 0; slide < 2; ++slide) {
    const gfx::Image first = FrameAt(kTimes[slide][0]);
    const gfx::Image second = FrameAt(kTimes[slide][1]);
    for (int moment = 0; moment < 2; ++moment) {
      const std::string name =
          "app/shipped_like_slide" + std::to_string(slide + 1) + "_" + std::to_string(moment + 1);
      const std::string message =
          golden::CompareWithReference(name, moment == 0 ? first : second, {6, 0.02});
      EXPECT_TRUE(message.empty()) << message;
    }
    for (const Region& region : kRegions[slide]) {
      const double moved = MeanDifference(
          first, second, [&](uint32_t x, uint32_t y) { return Inside(region, x, y, 2); });
      EXPECT_GT(moved, 1.5) << region.brush;
    }
    // Nothing else moves: the camera is off, and the picture itself is still.
    const double still = MeanDifference(first, second, [&](uint32_t x, uint32_t y) {
      for (const Region& region : kRegions[slide]) {
        if (Inside(region, x, y, -2))
          return false;
      }
      return true;
    });
    EXPECT_LT(still, 0.5) << "slide " << slide + 1;
  }
}

std::string RunPlayer(const std::string& arguments, int* status) {
  std::string output;
  FILE* pipe = popen((std::string(QUENLOW_PLAYER_PATH) + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe)
    return output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe))
    output += buffer;
  *status = pclose(pipe);
  return output;
}

TEST(ShippedLikeExecutable, RendersTheSameFromInsideAWallpaperExecutable) {
  const fs::path dir = fs::temp_directory_path() / ("quenlow-shipped-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string error;
  const auto exe = executable_builder::Build(ShippedLike(), "x86_64", &error);
  ASSERT_FALSE(exe.empty()) << error;
  {
    std::ofstream out(dir / "wallpaper.exe", std::ios::binary);
    out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
  }
  const std::string common =
      " --start 1 --seconds 0.1 --fps 10 --size 96x54 "
      "--picture-position fill --document ";
  int status = -1;
  std::string output = RunPlayer(
      "--render " + (dir / "exe").string() + common + (dir / "wallpaper.exe").string(), &status);
  ASSERT_EQ(status, 0) << output;
  output = RunPlayer(
      "--render " + (dir / "scene").string() + common + QUENLOW_SHIPPED_LIKE_DOCUMENT, &status);
  ASSERT_EQ(status, 0) << output;
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  const auto fromExe = read(dir / "exe" / "frame-00001.png");
  EXPECT_FALSE(fromExe.empty());
  EXPECT_EQ(fromExe, read(dir / "scene" / "frame-00001.png"));
  fs::remove_all(dir);
}

}  // namespace
