// The device's share of presenting a 1920x1080 frame (what it does before handing the back
// buffer to the context provider; the headless provider then does nothing), finished on
// the GPU, timed apart from drawing the frame:
//   PresentOpaqueFrame: a frame cleared opaque, as the player clears each frame before
//     drawing colour only: nothing to mend, alpha_fills_per_frame must stay 0.
//   PresentTranslucentFrame: a frame cleared to transparent black first (as the falling
//     code's display mode 1 does): its alpha is set to 1 at every present.
// And the whole present through a swap chain, into an offscreen surface of the window's
// pixel layout (XRGB8888): the mirrored copy a window gets, then a swap that shows nothing.
//   PresentToSurface: the opaque frame, copied at its size (a memory copy on llvmpipe).
//   PresentToSurfaceScaled: the same frame stretched over a 2560x1440 surface.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/gl_device_probe.h"

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;

void PresentFrame(benchmark::State& state, gfx::Color clearColour, std::uint32_t surfaceWidth = 0,
                  std::uint32_t surfaceHeight = 0) {
  auto context = gfx::EglHeadlessContext::Create();
  auto device = context ? gfx::GlDevice::Create(*context, kWidth, kHeight) : nullptr;
  if (!device) {
    state.SkipWithError("no headless OpenGL 3.3 context");
    return;
  }
  auto frame = [&] {
    device->BeginScene();
    device->Clear(gfx::CLEAR_TARGET, clearColour, 1, 0);
    device->EndScene();
    device->Finish();
  };
  // Through a swap chain when a surface size is given, else to the provider's own frame.
  std::unique_ptr<gfx::EglOffscreenSurface> surface;
  std::shared_ptr<gfx::SwapChain> chain;
  if (surfaceWidth != 0) {
    surface = context->CreateSurface(surfaceWidth, surfaceHeight);
    if (!surface) {
      state.SkipWithError("no offscreen surface");
      return;
    }
    chain = device->CreateSwapChain(*surface);
  }
  const gfx::PresentRegion whole{device->GetBackBuffer(), {}, {}, {}};
  auto present = [&] {
    if (chain)
      device->Present(*chain, whole);
    else
      device->Present();
  };
  frame();
  present();
  const std::uint64_t fillsBefore = gfx::GlDeviceProbe::Stats(*device).alphaFills;
  std::int64_t frames = 0;
  for (auto _ : state) {
    frame();
    const auto start = std::chrono::steady_clock::now();
    present();
    device->Finish();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ++frames;
  }
  state.counters["alpha_fills_per_frame"] =
      static_cast<double>(gfx::GlDeviceProbe::Stats(*device).alphaFills - fillsBefore) /
      static_cast<double>(frames);
}

void PresentOpaqueFrame(benchmark::State& state) {
  PresentFrame(state, 0xFF203040);
}
// A fixed count: only the present is timed, and a present that does nothing would take
// the frames drawn around it to hundreds of thousands.
BENCHMARK(PresentOpaqueFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

void PresentTranslucentFrame(benchmark::State& state) {
  PresentFrame(state, 0x00203040);
}
BENCHMARK(PresentTranslucentFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

void PresentToSurface(benchmark::State& state) {
  PresentFrame(state, 0xFF203040, kWidth, kHeight);
}
BENCHMARK(PresentToSurface)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

void PresentToSurfaceScaled(benchmark::State& state) {
  PresentFrame(state, 0xFF203040, 2560, 1440);
}
BENCHMARK(PresentToSurfaceScaled)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

}  // namespace
