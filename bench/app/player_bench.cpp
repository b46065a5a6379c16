// Load-to-first-frame time of a two-slide 1920x1080 document and of the built-in scene,
// the CPU time of one frame move of the running show, and the time of one 1920x1080 frame
// of the built-in scene with damage bounding and without.

#include <benchmark/benchmark.h>

#include <cmath>

#include "app/embedded_resources.h"
#include "app/wallpaper_player.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/image.h"
#include "gfx/recording_device.h"
#include "render/screen_layout.h"
#include "scene/document_loader.h"

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// A smooth picture (PNG compresses it like a photograph would not, so decoding is cheap;
// the figure is a lower bound for photographs).
std::vector<uint8_t> Picture(uint32_t seed) {
  gfx::Image image;
  image.width = kWidth;
  image.height = kHeight;
  image.rgba.resize(static_cast<size_t>(kWidth) * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = &image.rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / kWidth);
      p[1] = static_cast<uint8_t>(y * 255 / kHeight);
      p[2] = static_cast<uint8_t>(128 + 100 * std::sin((x + y + seed * 300) * 0.01));
      p[3] = 255;
    }
  }
  return gfx::EncodePng(image);
}

std::vector<uint8_t> TwoSlideDocument() {
  DocumentContents contents;
  contents.show = std::make_unique<DS_SlideShow_Light>();
  contents.store = std::make_unique<DS_DocResManager>();
  for (int32_t i = 0; i < 2; ++i) {
    const ds_string name = i == 0 ? u"first.png" : u"second.png";
    auto slide = std::make_unique<DS_SlideContainer>();
    auto layer = std::make_unique<DS_2D_Light>();
    SetValue(layer->picture, FileLinkValue{name, i}, nullptr);
    slide->layer.Reset(layer.release());
    contents.show->slides.emplace_back(slide.release());
    contents.store->stored().images.push_back(
        {{name, i}, {{name, Picture(static_cast<uint32_t>(i)), 0, u""}}});
  }
  return WriteDocument(contents);
}

const std::vector<uint8_t>& Document() {
  static const std::vector<uint8_t> document = TwoSlideDocument();
  return document;
}

void BM_LoadToFirstFrame(benchmark::State& state) {
  auto context = gfx::EglHeadlessContext::Create();
  auto device = context ? gfx::GlDevice::Create(*context, kWidth, kHeight) : nullptr;
  if (!device) {
    state.SkipWithError("no headless GL");
    return;
  }
  const auto& document = Document();
  for (auto _ : state) {
    WallpaperPlayer player(false);
    player.InitRenderHost(device.get(), nullptr);
    player.StartPlayer(document);
    player.OnFrameMove(0);
    player.OnFrameRender();
    device->Finish();
    state.PauseTiming();
    player.StopPlayer();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FrameMove(benchmark::State& state) {
  gfx::RecordingDevice device(kWidth, kHeight);
  WallpaperPlayer player(false);
  player.InitRenderHost(&device, nullptr);
  player.StartPlayer(Document());
  double t = 0;
  for (auto _ : state) {
    player.OnFrameMove(t);
    t += 1.0 / 60;
  }
}
BENCHMARK(BM_FrameMove);

// The player's start as a user sees it, on a fresh device (its program cache empty):
// the built-in scene loaded, every slide prepared, the first frame rendered and finished.
void BM_BuiltInSceneLoadToFirstFrame(benchmark::State& state) {
  auto context = gfx::EglHeadlessContext::Create();
  if (!context) {
    state.SkipWithError("no headless GL");
    return;
  }
  InstallEmbeddedLibraries();
  const auto document = EmbeddedDefaultDocument();
  for (auto _ : state) {
    state.PauseTiming();
    auto device = gfx::GlDevice::Create(*context, kWidth, kHeight);
    state.ResumeTiming();
    {
      WallpaperPlayer player(false);
      player.InitRenderHost(device.get(), nullptr);
      player.StartPlayer(document);
      player.OnFrameMove(0);
      player.OnFrameRender();
      device->Finish();
      state.PauseTiming();
    }
    ScreenLayout::Get().Reset();
    device.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuiltInSceneLoadToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// One frame of the built-in scene's first slide at 1920x1080 (move, render, finish), with
// damage bounding (1) and with every pass over the whole picture (0).
void BM_BuiltInSceneFrame(benchmark::State& state) {
  auto context = gfx::EglHeadlessContext::Create();
  auto device = context ? gfx::GlDevice::Create(*context, kWidth, kHeight) : nullptr;
  if (!device) {
    state.SkipWithError("no headless GL");
    return;
  }
  InstallEmbeddedLibraries();
  WallpaperPlayer player(false);
  player.InitRenderHost(device.get(), nullptr);
  player.SetDamageBounding(state.range(0) != 0);
  player.StartPlayer(EmbeddedDefaultDocument());
  double t = 0;
  for (int warm = 0; warm < 3; ++warm, t += 1.0 / 30) {
    player.OnFrameMove(t);
    player.OnFrameRender();
  }
  for (auto _ : state) {
    player.OnFrameMove(t);
    player.OnFrameRender();
    device->Finish();
    t += 1.0 / 30;
  }
  player.StopPlayer();
}
// Real time: the frame is drawn by the rasteriser's own threads, not this one.
BENCHMARK(BM_BuiltInSceneFrame)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
