// Every frame leaves the player opaque, whatever its layers leave in alpha: each frame a
// window would be handed (the back buffer and a further view's target) and each picture
// `quenlow --render` writes has alpha 255 in every pixel. Over the built-in scene, every
// showcase, the examples, and every mode of the special layers that have modes.

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/embedded_resources.h"
#include "app/frame_clock.h"
#include "app/offscreen_render.h"
#include "app/render_loop.h"
#include "app/wallpaper_player.h"
#include "authoring/scene_source.h"
#include "base/random.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/image.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWidth = 96, kHeight = 54;          // the back buffer, 16:9
constexpr uint32_t kViewWidth = 40, kViewHeight = 64;  // a portrait further view
constexpr int kFramesPerSlide = 3;
constexpr double kLongestPlay = 400;  // player seconds; the built-in scene's slides last 180

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> BuiltInScene() {
  const auto embedded = EmbeddedDefaultDocument();
  return {embedded.begin(), embedded.end()};
}

std::vector<uint8_t> Showcase(const std::string& name) {
  return ReadBytes(fs::path(QUENLOW_SCENES_DIR) / ("showcase-" + name + ".scene"));
}

const ResourceLibrary& BuiltInLibrary() {
  static const ResourceLibrary library =
      *tools::LoadBuiltInLibrary(fs::path(QUENLOW_SCENES_DIR) / "common_res.qlib");
  return library;
}

tools::SourceOptions PackOptions() {
  tools::SourceOptions options;
  options.builtIn = &BuiltInLibrary();
  return options;
}

std::vector<uint8_t> Example(const std::string& name) {
  return tools::PackSource(fs::path(QUENLOW_SOURCE_DIR) / "scenes/examples" / name / "source.json",
                           PackOptions())
      .document;
}

// One slide of the layer showcase's picture under `layer` with `fields` (JSON members).
std::vector<uint8_t> LayerSlide(const std::string& layer, const std::string& fields) {
  const std::string source = R"({"slides": [{"name": "Mode", "display": 10,
      "picture": "layers/dusk.jpg", "layer": ")" +
                             layer + "\", " + fields + "}]}";
  // Named as if it lay beside the showcase sources, whose pictures it uses.
  return tools::PackSourceText(source, fs::path(QUENLOW_SOURCE_DIR) / "scenes/showcase/modes.json",
                               PackOptions())
      .document;
}

struct DocumentCase {
  std::string name;
  std::function<std::vector<uint8_t>()> document;
  double step = 0.5;  // player seconds between frames
  // Also written by --render (whose first frames show only the first slide).
  bool rendered = false;
};

std::vector<DocumentCase> Documents() {
  std::vector<DocumentCase> cases = {{"built-in scene", BuiltInScene, 2.0, true}};
  for (const char* name : {"brushes", "particles", "objects3d", "layers", "layers3d"})
    cases.push_back({std::string("showcase ") + name, [name] { return Showcase(name); }});
  for (const char* name : {"lake", "meadow", "mountains"})
    cases.push_back({std::string("example ") + name, [name] { return Example(name); }});
  const struct {
    const char* layer;
    const char* field;
    std::vector<int> values;
  } modes[] = {
      {"falling-code", "display_mode", {0, 1, 2}}, {"falling-code", "insert_mode", {0, 1, 2}},
      {"glass-ball", "background_mode", {0, 1}},   {"glass-ball", "motion", {0, 1, 2, 3}},
      {"water-surface", "water_mode", {0, 1}},     {"heat-haze", "enabled", {0, 1}},
  };
  for (const auto& mode : modes) {
    for (const int value : mode.values) {
      const std::string fields = "\"" + std::string(mode.field) + "\": " + std::to_string(value);
      cases.push_back({std::string(mode.layer) + " " + mode.field + " " + std::to_string(value),
                       [layer = mode.layer, fields] { return LayerSlide(layer, fields); }, 0.5,
                       true});
    }
  }
  return cases;
}

// How many pixels of a frame have alpha below 255.
size_t Translucent(const std::vector<uint8_t>& rgba) {
  size_t count = 0;
  for (size_t i = 3; i < rgba.size(); i += 4)
    count += rgba[i] != 255 ? 1 : 0;
  return count;
}

// The headless context standing in for a window: each frame it is handed is read whole,
// as a window's copy would take it, and its translucent pixels are counted.
class WindowStandIn : public gfx::ContextProvider {
 public:
  explicit WindowStandIn(gfx::ContextProvider& context) : context_(context) {}
  bool MakeCurrent() override { return context_.MakeCurrent(); }
  void Present(uint32_t framebuffer, uint32_t width, uint32_t height) override {
    pixels_.resize(size_t{width} * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels_.data());
    ++presents;
    translucent += Translucent(pixels_);
  }

  int presents = 0;
  size_t translucent = 0;  // pixels, summed over the frames handed since last reset

 private:
  gfx::ContextProvider& context_;
  std::vector<uint8_t> pixels_;
};

TEST(OpaqueFramesTest, EveryPresentedFrameIsOpaque) {
  for (const DocumentCase& test : Documents()) {
    SCOPED_TRACE(test.name);
    const std::vector<uint8_t> document = test.document();
    ASSERT_FALSE(document.empty()) << "the document was not packed";
    auto context = gfx::EglHeadlessContext::Create();
    ASSERT_NE(context, nullptr) << "no headless EGL context";
    WindowStandIn window(*context);
    auto device = gfx::GlDevice::Create(window, kWidth, kHeight);
    ASSERT_NE(device, nullptr);
    {
      WallpaperPlayer player(false);
      player.InitRenderHost(device.get(), nullptr);
      const size_t view = player.AddView(kViewWidth, kViewHeight);
      InstallEmbeddedLibraries();
      ResetRandomForTests();
      player.StartPlayer(document);
      FrameClock clock;
      RenderLoop loop(*device, player, clock);
      // As the shell presents: the back buffer, then each further view's target.
      loop.SetPresent([&] {
        device->Present();
        EXPECT_TRUE(device->Present(*player.ViewSurface(view)));
      });
      const size_t slides = player.show()->slides.size();
      std::vector<int> framesOfSlide(slides, 0);
      size_t slidesDone = 0;
      for (double seconds = 0; slidesDone < slides && seconds < kLongestPlay;
           seconds += test.step) {
        clock.SetManual(seconds);
        window.translucent = 0;
        const int presentsBefore = window.presents;
        loop.Render3DEnvironment(kWidth, kHeight);
        ASSERT_EQ(window.presents, presentsBefore + 2) << "at " << seconds << " s";
        EXPECT_EQ(window.translucent, 0u) << "pixels with alpha below 255 at " << seconds
                                          << " s, slide " << player.show()->currentIndex() + 1;
        if (++framesOfSlide[player.show()->currentIndex()] == kFramesPerSlide)
          ++slidesDone;
      }
      EXPECT_EQ(slidesDone, slides) << "not every slide was shown";
    }
  }
}

class OpaqueRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quenlow-opaque-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(OpaqueRenderTest, EveryWrittenPictureIsOpaque) {
  for (const DocumentCase& test : Documents()) {
    if (!test.rendered)
      continue;
    SCOPED_TRACE(test.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path document = dir_ / "document.scene";
    const std::vector<uint8_t> bytes = test.document();
    std::ofstream(document, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    OffscreenOptions options;
    options.outputDir = dir_ / "frames";
    options.document = document;
    options.seconds = 0.3;
    options.fps = 10;
    options.width = kWidth;
    options.height = kHeight;
    ASSERT_EQ(RenderOffscreen(options), 0);
    for (const char* name : {"frame-00001.png", "frame-00003.png", "contact-sheet.png"}) {
      const gfx::DecodedTexture picture = gfx::DecodePng(ReadBytes(options.outputDir / name));
      ASSERT_FALSE(picture.Empty()) << name;
      // A PNG without alpha decodes as X8R8G8B8 and is opaque as it is.
      if (picture.format == gfx::FMT_A8R8G8B8) {
        EXPECT_EQ(Translucent(picture.levels[0]), 0u) << name << " has pixels with alpha below 255";
      }
    }
  }
}

}  // namespace
