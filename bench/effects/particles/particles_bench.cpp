// Particle systems: frame-move cost per sprite of every family (it must grow linearly
// with the count; tests/effects/particles/steady_frame_test proves that it allocates
// nothing), the draw cost of a large system on the GL device, and the frame time of the
// particle showcase at 1920 x 1080 (llvmpipe on a machine without a GPU).
//
//   build/<preset>/bench/effects/particles/particles_bench
//   build/<preset>/bench/effects/particles/particles_bench --benchmark_filter=Showcase

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "../bench_support.h"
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
#include "gfx/recording_device.h"
#include "render/render_device.h"
#include "render/screen_layout.h"
#include "scene/document_loader.h"
#include "scene/image_layer.h"

namespace {

std::vector<uint8_t> SpritePng() {
  gfx::Image image;
  image.width = 64;
  image.height = 32;
  image.rgba.assign(64 * 32 * 4, 0xC0);
  return gfx::EncodePng(image);
}

void InstallSprite(gfx::Device& device) {
  ResourceLibrary library;
  library.Add({200, ResourceLibrary::kDds, {u"sprite.png", SpritePng()}});
  InstallBuiltInLibrary(std::move(library));
  InstallResourceStore(std::make_unique<DS_DocResManager>(&device));
}

std::unique_ptr<DS_ABObj> Ghosts(unsigned count) {
  // Ghosts do the most per sprite: the fish step, the fade and the colour.
  DS_GhostConstructor ghosts;
  SetValue(ghosts.texture, FileLinkValue{u"common_res.dll", 200}, nullptr);
  SetValue(ghosts.spriteSize, 24u, nullptr);
  SetValue(ghosts.count, count, nullptr);
  return ghosts.CreateObject();
}

// The family's own settings that make it do its full work per sprite.
template <class T>
void Configure(T&) {}
template <>
void Configure(DS_FlowConstructor& flow) {
  flow.flowSpeed = 200.0f;
  SetValue(flow.spread, 10u, nullptr);
  SetValue(flow.turbulence, 8u, nullptr);
  flow.areaTop = 0.2f;  // bounces at the top and bottom, wraps sideways
}
template <>
void Configure(DS_DischargeFXConstructor& arc) {
  SetValue(arc.arcStart, base::Vec3{100, 100, 0}, nullptr);
  SetValue(arc.arcEnd, base::Vec3{1800, 900, 0}, nullptr);
}

// Frame move of `state.range(0)` sprites of family T at 60 frames per second.
template <class T>
void BM_FrameMove(benchmark::State& state) {
  gfx::RecordingDevice device;
  SetRenderDevice(&device);
  PublishPictureSize(1920, 1080);
  InstallSprite(device);
  ResetRandomForTests();
  std::unique_ptr<DS_ABObj> object;
  {
    T system;
    SetValue(system.texture, FileLinkValue{u"common_res.dll", 200}, nullptr);
    SetValue(system.spriteSize, 24u, nullptr);
    system.blinkSpeed = 0.5f;
    Configure(system);
    SetValue(system.count, static_cast<unsigned>(state.range(0)), nullptr);
    object = system.CreateObject();
  }
  double seconds = 0.0;
  for (auto _ : state) {
    seconds += 1.0 / 60.0;
    object->FrameMove(seconds);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  object.reset();
  InstallResourceStore(nullptr);
  SetRenderDevice(nullptr);
}
#define FAMILY_BENCHMARK(T) \
  BENCHMARK_TEMPLATE(BM_FrameMove, T)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)
FAMILY_BENCHMARK(DS_GhostConstructor);
FAMILY_BENCHMARK(DS_FlowConstructor);
FAMILY_BENCHMARK(DS_RainConstructor);
FAMILY_BENCHMARK(DS_StatObjConstructor);
FAMILY_BENCHMARK(DS_FlowerConstructor);
FAMILY_BENCHMARK(DS_DischargeConstructor);
FAMILY_BENCHMARK(DS_FogConstructor);
FAMILY_BENCHMARK(DS_GodRayConstructor);
FAMILY_BENCHMARK(DS_SparkleConstructor);
FAMILY_BENCHMARK(DS_LightingConstructor);
FAMILY_BENCHMARK(DS_GrassConstructor);
FAMILY_BENCHMARK(DS_DischargeFXConstructor);

void BM_Draw10000OnGl(benchmark::State& state) {
  auto context = gfx::EglHeadlessContext::Create();
  if (!context) {
    state.SkipWithError("no headless EGL context");
    return;
  }
  auto device = gfx::GlDevice::Create(*context, 1280, 720);
  SetRenderDevice(device.get());
  ScreenLayout::Get().Reset();
  InstallSprite(*device);
  DS_2D_Light layer;
  layer.Prepare();
  layer.SetSize(1280, 720);
  layer.OnResetDevice();
  ScreenLayout::Get().Configure(1280, 720, 1280, 720, ScreenLayout::kStretch, false);
  PublishPictureSize(1280, 720);
  ResetRandomForTests();
  auto object = Ghosts(10000);
  object->FrameMove(0.1);
  gfx::Image pixel;
  for (auto _ : state) {
    device->BeginScene();
    object->Render(layer);
    device->EndScene();
    // Reading the back buffer waits for the GPU, so the draw is timed, not queued.
    device->ReadSurface(*device->GetBackBuffer(), &pixel);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  object.reset();
  InstallResourceStore(nullptr);
  SetRenderDevice(nullptr);
}
BENCHMARK(BM_Draw10000OnGl)->Unit(benchmark::kMillisecond);

// The read-back alone, to subtract from the draw figure.
void BM_ReadBackOnGl(benchmark::State& state) {
  auto context = gfx::EglHeadlessContext::Create();
  if (!context) {
    state.SkipWithError("no headless EGL context");
    return;
  }
  auto device = gfx::GlDevice::Create(*context, 1280, 720);
  gfx::Image pixel;
  for (auto _ : state) {
    device->BeginScene();
    device->EndScene();
    device->ReadSurface(*device->GetBackBuffer(), &pixel);
  }
}
BENCHMARK(BM_ReadBackOnGl)->Unit(benchmark::kMillisecond);

// The particle showcase at 1920 x 1080: 100 frames at 30 frames per second of player
// time in each of its three slides, each frame finished on the device. Counters: the
// median wall milliseconds per frame of each slide (<slide>_ms), and the median processor
// milliseconds the whole process spent on a frame, the GL driver's threads included
// (<slide>_cpu_ms): on a busy machine the second says more.
void ShowcaseOnGl(benchmark::State& state) {
  constexpr uint32_t kWidth = 1920, kHeight = 1080;
  auto context = gfx::EglHeadlessContext::Create();
  auto device = context ? gfx::GlDevice::Create(*context, kWidth, kHeight) : nullptr;
  if (!device) {
    state.SkipWithError("no headless GL");
    return;
  }
  const auto scene = bench::ReadBytes(QUENLOW_SCENES_DIR "/showcase-particles.scene");
  if (scene.empty() || !bench::InstallLibrary()) {
    state.SkipWithError("packed showcase missing");
    return;
  }
  SetRenderDevice(device.get());
  ScreenLayout::Get().Reset();
  std::unique_ptr<DS_SlideShow_Light> show = LoadDocument(scene);
  show->PrepareShow();
  const auto frame = [&] {
    device->BeginScene();
    device->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    show->Render();
    device->EndScene();
    device->Finish();
  };
  constexpr double kSlideStarts[] = {2.0, 24.0, 46.0};  // each slide 1 + 20 + 1 s
  constexpr const char* kNames[] = {"seaside", "storm", "glade"};
  for (auto _ : state) {
    for (size_t slide = 0; slide < 3; ++slide) {
      std::vector<double> wall, processor;
      show->FrameMove(kSlideStarts[slide]);
      frame();  // warm-up: first use of programs and targets
      for (int i = 1; i <= 100; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        const std::clock_t cpuBegin = std::clock();
        show->FrameMove(kSlideStarts[slide] + i / 30.0);
        frame();
        processor.push_back(1000.0 * static_cast<double>(std::clock() - cpuBegin) / CLOCKS_PER_SEC);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count());
      }
      state.counters[std::string(kNames[slide]) + "_ms"] = bench::Median(wall);
      state.counters[std::string(kNames[slide]) + "_cpu_ms"] = bench::Median(processor);
    }
  }
  show.reset();
  InstallResourceStore(nullptr);
  SetRenderDevice(nullptr);
}
BENCHMARK(ShowcaseOnGl)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
