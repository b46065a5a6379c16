// Particle systems: frame-move cost per sprite (it must grow linearly with the count and
// allocate nothing per frame) and the draw cost of a large system on the GL device.
//
//   build/<preset>/bench/effects/particles/particles_bench

#include <benchmark/benchmark.h>

#include <memory>

#include "base/random.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "effects/particles/fish.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/image.h"
#include "gfx/recording_device.h"
#include "render/render_device.h"
#include "render/screen_layout.h"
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

void BM_FrameMove(benchmark::State& state) {
  gfx::RecordingDevice device;
  SetRenderDevice(&device);
  PublishPictureSize(1920, 1080);
  InstallSprite(device);
  ResetRandomForTests();
  auto object = Ghosts(static_cast<unsigned>(state.range(0)));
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
BENCHMARK(BM_FrameMove)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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

}  // namespace

BENCHMARK_MAIN();
