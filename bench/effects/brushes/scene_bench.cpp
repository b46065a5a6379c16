// Frame costs at 1920 x 1080 of the built-in scene (both slides) and of the brush showcase
// (its one slide), 100 frames per slide at 30 frames per second of player time:
//   DefaultSceneOnGl, BrushShowcaseOnGl: frame move, command submission and the GPU's
//     work, finished on the device (llvmpipe on a machine without a GPU); counter
//     median_ms per frame.
//   DefaultSceneCpuOnly, BrushShowcaseCpuOnly: the same frames on the recording device,
//     which draws nothing: the CPU share outside GL (frame move and submission); counter
//     median_ms.
//   LayerOnGl/<slide>, LayerCpuOnly/<slide>: the same for each slide of the special-layer
//     showcase alone (0 underwater, 1 lake reflection, 2 heat haze, 3 falling code).
//   Run: build/<preset>/bench/effects/brushes/effects_brushes_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "../bench_support.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/recording_device.h"
#include "render/render_device.h"
#include "render/screen_layout.h"
#include "scene/document_loader.h"

namespace {

using bench::InstallLibrary;
using bench::Median;
using bench::ReadBytes;

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr int kFramesPerSlide = 100;
constexpr double kFrameSeconds = 1.0 / 30;

// A packed document and the player times at which its slides are timed.
struct Scene {
  const char* file;
  std::vector<double> slideStarts;
};
const Scene kDefaultScene{QUENLOW_SCENES_DIR "/default.scene",
                          {0.0, 181.0}};  // past the first slide's 180 seconds
const Scene kBrushShowcase{QUENLOW_SCENES_DIR "/showcase-brushes.scene", {2.0}};

// The special-layer showcase shows each layer for 10 seconds; 100 frames from 2 seconds in
// stay on that layer's slide.
Scene LayerSlide(int64_t slide) {
  return {QUENLOW_SCENES_DIR "/showcase-layers.scene", {10.0 * static_cast<double>(slide) + 2.0}};
}

bool LoadScene(const Scene& source, std::unique_ptr<DS_SlideShow_Light>& show) {
  const auto scene = ReadBytes(source.file);
  if (scene.empty() || !InstallLibrary())
    return false;
  show = LoadDocument(scene);
  show->PrepareShow();
  return true;
}

// Runs the frames of each slide from its start; `frame` draws one.
template <class Frame>
void TimeFrames(benchmark::State& state, const Scene& scene, DS_SlideShow_Light& show,
                Frame frame) {
  std::vector<double> milliseconds;
  milliseconds.reserve(scene.slideStarts.size() * kFramesPerSlide);
  for (auto _ : state) {
    milliseconds.clear();
    for (double start : scene.slideStarts) {
      show.FrameMove(start);
      frame();  // warm-up: first use of programs and targets
      for (int i = 1; i <= kFramesPerSlide; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        show.FrameMove(start + i * kFrameSeconds);
        frame();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count());
      }
    }
  }
  state.counters["median_ms"] = Median(milliseconds);
}

void SceneOnGl(benchmark::State& state, const Scene& scene) {
  auto context = gfx::EglHeadlessContext::Create();
  auto device = context ? gfx::GlDevice::Create(*context, kWidth, kHeight) : nullptr;
  if (!device) {
    state.SkipWithError("no headless GL");
    return;
  }
  SetRenderDevice(device.get());
  ScreenLayout::Get().Reset();
  std::unique_ptr<DS_SlideShow_Light> show;
  if (!LoadScene(scene, show)) {
    state.SkipWithError("packed scene missing");
    return;
  }
  TimeFrames(state, scene, *show, [&] {
    device->BeginScene();
    device->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    show->Render();
    device->EndScene();
    device->Finish();
  });
  show.reset();
  InstallResourceStore(nullptr);
  SetRenderDevice(nullptr);
}

void SceneCpuOnly(benchmark::State& state, const Scene& scene) {
  gfx::RecordingDevice device(kWidth, kHeight);
  SetRenderDevice(&device);
  ScreenLayout::Get().Reset();
  std::unique_ptr<DS_SlideShow_Light> show;
  if (!LoadScene(scene, show)) {
    state.SkipWithError("packed scene missing");
    return;
  }
  TimeFrames(state, scene, *show, [&] {
    device.ClearCalls();  // the recording itself is not part of a frame's cost
    device.BeginScene();
    device.Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    show->Render();
    device.EndScene();
  });
  show.reset();
  InstallResourceStore(nullptr);
  SetRenderDevice(nullptr);
}

void DefaultSceneOnGl(benchmark::State& state) {
  SceneOnGl(state, kDefaultScene);
}
BENCHMARK(DefaultSceneOnGl)->Iterations(1)->Unit(benchmark::kMillisecond);

void DefaultSceneCpuOnly(benchmark::State& state) {
  SceneCpuOnly(state, kDefaultScene);
}
BENCHMARK(DefaultSceneCpuOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

void BrushShowcaseOnGl(benchmark::State& state) {
  SceneOnGl(state, kBrushShowcase);
}
BENCHMARK(BrushShowcaseOnGl)->Iterations(1)->Unit(benchmark::kMillisecond);

void BrushShowcaseCpuOnly(benchmark::State& state) {
  SceneCpuOnly(state, kBrushShowcase);
}
BENCHMARK(BrushShowcaseCpuOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

void LayerOnGl(benchmark::State& state) {
  SceneOnGl(state, LayerSlide(state.range(0)));
}
BENCHMARK(LayerOnGl)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

void LayerCpuOnly(benchmark::State& state) {
  SceneCpuOnly(state, LayerSlide(state.range(0)));
}
BENCHMARK(LayerCpuOnly)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
