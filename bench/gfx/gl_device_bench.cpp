// Costs of the OpenGL device on this machine's software rasteriser.
//   FullScreenTexturedPass: one pre-transformed, textured, linearly filtered quad over a
//     1920x1080 back buffer per iteration, finished on the GPU (ms per pass).
//   SteadyFrame: the same pass plus a blended overlay, counting programs compiled and
//     textures uploaded per frame after warm-up (both must stay 0).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/gl_device_probe.h"

namespace {

struct RhwColorTexVertex {
  float x, y, z, rhw;
  gfx::Color color;
  float u, v;
};

struct Scene {
  std::unique_ptr<gfx::EglHeadlessContext> context;
  std::unique_ptr<gfx::GlDevice> device;
  std::shared_ptr<gfx::Texture> picture;
  std::shared_ptr<gfx::VertexBuffer> quad;

  bool Create(std::uint32_t width, std::uint32_t height) {
    context = gfx::EglHeadlessContext::Create();
    if (!context) {
      return false;
    }
    device = gfx::GlDevice::Create(*context, width, height);
    if (!device) {
      return false;
    }
    picture = device->CreateTexture(width, height, 1, 0, gfx::FMT_X8R8G8B8, gfx::POOL_MANAGED);
    gfx::LockedRect rect;
    if (!picture || !picture->LockRect(0, &rect)) {
      return false;
    }
    auto* texels = static_cast<std::uint8_t*>(rect.bits);
    for (std::size_t i = 0; i < picture->LevelBytes(0).size(); ++i) {
      texels[i] = static_cast<std::uint8_t>(i * 31 % 255);
    }
    picture->UnlockRect(0);
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    const RhwColorTexVertex vertices[4] = {{0, h, 0, 1, ~0u, 0, 1},
                                           {0, 0, 0, 1, ~0u, 0, 0},
                                           {w, h, 0, 1, ~0u, 1, 1},
                                           {w, 0, 0, 1, ~0u, 1, 0}};
    quad =
        device->CreateVertexBuffer(sizeof vertices, gfx::USAGE_WRITEONLY, 0x144, gfx::POOL_MANAGED);
    void* data = nullptr;
    if (!quad || !quad->Lock(0, 0, &data)) {
      return false;
    }
    std::memcpy(data, vertices, sizeof vertices);
    quad->Unlock();
    return true;
  }

  void Pass() {
    device->SetRenderState(gfx::RS_ZENABLE, 0);
    device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    device->SetSamplerState(0, gfx::SAMP_MINFILTER, gfx::TEXF_LINEAR);
    device->SetSamplerState(0, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
    device->SetTexture(0, picture);
    device->SetFVF(0x144);
    device->SetStreamSource(0, quad, 0, sizeof(RhwColorTexVertex));
    device->DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
  }
};

void FullScreenTexturedPass(benchmark::State& state) {
  Scene scene;
  if (!scene.Create(1920, 1080)) {
    state.SkipWithError("no headless OpenGL 3.3 context");
    return;
  }
  scene.device->BeginScene();
  scene.Pass();  // compiles and uploads
  scene.device->Finish();
  for (auto _ : state) {
    scene.Pass();
    scene.device->Finish();
  }
  scene.device->EndScene();
}
BENCHMARK(FullScreenTexturedPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void SteadyFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.Create(1920, 1080)) {
    state.SkipWithError("no headless OpenGL 3.3 context");
    return;
  }
  auto frame = [&] {
    scene.device->BeginScene();
    scene.device->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    scene.Pass();
    scene.device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    scene.device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    scene.device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    scene.device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
    scene.Pass();
    scene.device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
    scene.device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    scene.device->EndScene();
    scene.device->Present();
    scene.device->Finish();
  };
  frame();
  const gfx::GlDeviceStats before = gfx::GlDeviceProbe::Stats(*scene.device);
  std::int64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  const gfx::GlDeviceStats& after = gfx::GlDeviceProbe::Stats(*scene.device);
  state.counters["programs_compiled_per_frame"] =
      static_cast<double>(after.programsCompiled - before.programsCompiled) /
      static_cast<double>(frames);
  state.counters["texture_uploads_per_frame"] =
      static_cast<double>(after.textureUploads - before.textureUploads) /
      static_cast<double>(frames);
}
BENCHMARK(SteadyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
