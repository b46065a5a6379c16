// The water surface and the glass ball: the CPU time of the water simulation per frame
// (four steps and the vertex write), and the frame time of each layer at 1920 x 1080.
//   WaterSimulate/<columns density>: one frame's Simulate on the default 4:3 grid
//     (128 x 96) and on the largest (256 x 256); items per second = vertices written.
//   LayerOnGl/<layer>: frame move, submission and the GPU's work, finished on the device
//     (llvmpipe on a machine without a GPU), over the built-in lake picture; counter
//     median_ms per frame. 0 water (picture), 1 water (rendered slide), 2 glass ball.
//
//   build/<preset>/bench/effects/layers/layers3d_bench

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
#include "effects/layers/glass_ball.h"
#include "effects/layers/water_ring.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/recording_device.h"
#include "render/picture_size.h"
#include "render/render_device.h"
#include "render/screen_layout.h"

namespace {

using bench::InstallLibrary;
using bench::Median;
using bench::ReadBytes;

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// range(0): the column factor in hundredths (100: 128 x 96 on 40 x 30 units; 200 on a
// square: 256 x 256).
void WaterSimulate(benchmark::State& state) {
  gfx::RecordingDevice device;
  SetRenderDevice(&device);
  ResetRandomForTests();
  WaterGrid grid;
  const float factor = static_cast<float>(state.range(0)) / 100;
  grid.Build(factor > 1 ? 30.0f : 40.0f, 30, 1, factor, &device);
  grid.AddDrop();
  for (auto _ : state)
    grid.Simulate(DS_WaterRingLight::kEye);
  state.SetItemsProcessed(state.iterations() * grid.vertexCount());
  state.SetLabel(std::to_string(grid.columns()) + " x " + std::to_string(grid.rows()));
  SetRenderDevice(nullptr);
}
BENCHMARK(WaterSimulate)->Arg(100)->Arg(200)->ArgName("column_factor")->Unit(benchmark::kMicrosecond);

std::unique_ptr<DS_2D_Light> MakeLayer(int64_t which) {
  if (which == 2) {
    auto ball = std::make_unique<DS_GlassBallLight>();
    SetValue(ball->gradientTop, 0x503010u, nullptr);
    SetValue(ball->frontDecorationOn, 1, nullptr);
    return ball;
  }
  auto water = std::make_unique<DS_WaterRingLight>();
  SetValue(water->mode, static_cast<int>(which), nullptr);
  SetValue(water->dropRate, 240u, nullptr);
  return water;
}

void LayerOnGl(benchmark::State& state) {
  auto context = gfx::EglHeadlessContext::Create();
  auto device = context ? gfx::GlDevice::Create(*context, kWidth, kHeight) : nullptr;
  if (!device || !InstallLibrary()) {
    state.SkipWithError("no headless GL or no packed library");
    return;
  }
  SetRenderDevice(device.get());
  ScreenLayout::Get().Reset();
  InstallResourceStore(std::make_unique<DS_DocResManager>(device.get()));
  ResetRandomForTests();
  DS_GlassBallLight::ResetSharedPhaseForTests();
  std::unique_ptr<DS_2D_Light> layer = MakeLayer(state.range(0));
  layer->Prepare();
  layer->SetSize(1, 1);
  layer->SetSize(kWidth, kHeight);
  layer->ActivateCamera();
  layer->OnResetDevice();
  PublishPictureSize(layer->PictureWidth(), layer->PictureHeight());
  auto frame = [&](double seconds) {
    layer->FrameMove(seconds);
    device->BeginScene();
    device->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    layer->RenderWithObjects({});
    layer->DrawBars();
    device->EndScene();
    device->Finish();
  };
  constexpr int kFrames = 60;
  std::vector<double> milliseconds;
  milliseconds.reserve(kFrames);
  for (auto _ : state) {
    milliseconds.clear();
    frame(0.0);  // warm-up: first use of programs and targets
    for (int i = 1; i <= kFrames; ++i) {
      const auto begin = std::chrono::steady_clock::now();
      frame(i / 30.0);
      milliseconds.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
              .count());
    }
  }
  state.counters["median_ms"] = Median(milliseconds);
  state.SetLabel(state.range(0) == 0 ? "water, picture" : state.range(0) == 1 ? "water, slide" : "glass ball");
  layer.reset();
  InstallResourceStore(nullptr);
  PublishPictureSize(0, 0);
  SetRenderDevice(nullptr);
}
BENCHMARK(LayerOnGl)->DenseRange(0, 2)->ArgName("layer")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
