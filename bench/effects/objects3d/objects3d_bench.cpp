// 3D objects: frame-move cost per instance for each family (it must grow linearly with the
// count and allocate nothing per frame), and the frame time of the 3D showcase at
// 1920 x 1080.
//   FrameMove/<family>/<instances>: items per second = instances moved per second.
//   ShowcaseOnGl: frame move, submission and the GPU's work, finished on the device
//     (llvmpipe on a machine without a GPU); counter median_ms per frame.
//   ShowcaseCpuOnly: the same frames on the recording device: the CPU share outside GL.
//
//   build/<preset>/bench/effects/objects3d/objects3d_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "base/random.h"
#include "../bench_support.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "effects/objects3d/butterfly.h"
#include "effects/objects3d/clock.h"
#include "effects/objects3d/object_array.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/recording_device.h"
#include "render/picture_size.h"
#include "render/render_device.h"
#include "render/screen_layout.h"
#include "scene/document_loader.h"

namespace {

using bench::InstallLibrary;
using bench::Median;
using bench::ReadBytes;

constexpr uint32_t kWidth = 1920, kHeight = 1080;

ResourceLink LibraryRecord(uint32_t id) {
  ResourceLink record;
  record.id = id;
  record.library = u"common_res.dll";
  return record;
}

std::unique_ptr<DS_ABObj_Constructor> Family(int family, unsigned count) {
  switch (family) {
    case 0: {
      auto butterflies = std::make_unique<DS_ButterflyConstructor>();
      SetValue(butterflies->count, count, nullptr);
      return butterflies;
    }
    case 1: {
      auto clocks = std::make_unique<DS_ClockConstructor>();
      SetValue(clocks->count, count, nullptr);
      return clocks;
    }
    default: {
      auto leaves = std::make_unique<DS_3D_in_2D_array_Constructor>();
      leaves->meshLink = LibraryRecord(220);
      leaves->textureLink = LibraryRecord(221);
      StoreWithoutNotify(leaves->instanceCount, count);
      StoreWithoutNotify(leaves->driftSettings.objectSize, 30u);
      StoreWithoutNotify(leaves->driftSettings.swayAmount, 40u);
      StoreWithoutNotify(leaves->driftSettings.swayChangeRate, 10u);
      leaves->driftSettings.SetDriftAngle(270);
      return leaves;
    }
  }
}

// range(0): 0 butterflies, 1 clocks, 2 leaves; range(1): instances.
void FrameMove(benchmark::State& state) {
  gfx::RecordingDevice device;
  SetRenderDevice(&device);
  PublishPictureSize(kWidth, kHeight);
  if (!InstallLibrary()) {
    state.SkipWithError("packed library missing");
    return;
  }
  InstallResourceStore(std::make_unique<DS_DocResManager>(&device));
  ResetRandomForTests();
  const auto count = static_cast<unsigned>(state.range(1));
  auto object = Family(static_cast<int>(state.range(0)), count)->CreateObject();
  double seconds = 0.0;
  for (auto _ : state) {
    seconds += 1.0 / 60.0;
    object->FrameMove(seconds);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetLabel(state.range(0) == 0 ? "butterflies" : state.range(0) == 1 ? "clocks" : "leaves");
  object.reset();
  InstallResourceStore(nullptr);
  SetRenderDevice(nullptr);
  PublishPictureSize(0, 0);
}
BENCHMARK(FrameMove)
    ->ArgsProduct({{0, 1, 2}, {1, 100, 4096}})
    ->ArgNames({"family", "instances"})
    ->Unit(benchmark::kMicrosecond);

bool LoadShowcase(std::unique_ptr<DS_SlideShow_Light>& show) {
  const auto scene = ReadBytes(QUENLOW_SCENES_DIR "/showcase-objects3d.scene");
  if (scene.empty() || !InstallLibrary())
    return false;
  show = LoadDocument(scene);
  show->PrepareShow();
  return true;
}

// 200 frames at 30 frames per second of player time; `frame` draws one.
template <class Frame>
void TimeShowcase(benchmark::State& state, DS_SlideShow_Light& show, Frame frame) {
  constexpr int kFrames = 200;
  std::vector<double> milliseconds;
  milliseconds.reserve(kFrames);
  for (auto _ : state) {
    milliseconds.clear();
    show.FrameMove(0.0);
    frame();  // warm-up: first use of programs and targets
    for (int i = 1; i <= kFrames; ++i) {
      const auto begin = std::chrono::steady_clock::now();
      show.FrameMove(i / 30.0);
      frame();
      milliseconds.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
              .count());
    }
  }
  state.counters["median_ms"] = Median(milliseconds);
}

void ShowcaseOnGl(benchmark::State& state) {
  auto context = gfx::EglHeadlessContext::Create();
  auto device = context ? gfx::GlDevice::Create(*context, kWidth, kHeight) : nullptr;
  if (!device) {
    state.SkipWithError("no headless GL");
    return;
  }
  SetRenderDevice(device.get());
  ScreenLayout::Get().Reset();
  std::unique_ptr<DS_SlideShow_Light> show;
  if (!LoadShowcase(show)) {
    state.SkipWithError("packed showcase missing");
    return;
  }
  TimeShowcase(state, *show, [&] {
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
BENCHMARK(ShowcaseOnGl)->Iterations(1)->Unit(benchmark::kMillisecond);

void ShowcaseCpuOnly(benchmark::State& state) {
  gfx::RecordingDevice device(kWidth, kHeight);
  SetRenderDevice(&device);
  ScreenLayout::Get().Reset();
  std::unique_ptr<DS_SlideShow_Light> show;
  if (!LoadShowcase(show)) {
    state.SkipWithError("packed showcase missing");
    return;
  }
  TimeShowcase(state, *show, [&] {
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
BENCHMARK(ShowcaseCpuOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
