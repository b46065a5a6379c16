// Costs of drawing through effects on this machine's software rasteriser.
//   EffectSteadyFrame: a brush-like frame at 1920x1080: constants set by name, the
//     technique switched between "Main" and "MainFX", every pass drawn; counts programs
//     compiled per frame after the first frame (must stay 0).
//   EffectConstantsAndTechnique: the CPU side alone (names looked up, values written, no
//     draw), per frame of three constants and one technique switch.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "gfx/effect.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/gl_device_probe.h"

namespace {

constexpr std::string_view kBrush = R"(
#pragma sampler BackgroundSampler texture=Background filter=linear address=clamp
#pragma sampler MaskSampler texture=Mask filter=linear address=clamp
#pragma technique Main
#pragma pass pixel=Lit blend=srcalpha,invsrcalpha
#pragma technique MainFX
#pragma pass pixel=Lit
uniform sampler2D BackgroundSampler;
uniform sampler2D MaskSampler;
uniform vec2 Scale;
uniform float Phase;
uniform vec4 Color;
vec4 Lit(PixelInput p) {
  vec4 picture = texture(BackgroundSampler, p.texCoord0);
  float mask = texture(MaskSampler, p.texCoord0 * Scale).a;
  return vec4(picture.rgb + Color.rgb * mask * (0.5 + 0.5 * sin(Phase)), 1.0);
}
)";

// Vertex layout of the quad: a position and one texture coordinate. Its size is the stride given
// to SetStreamSource.
struct PosTexVertex {
  float x, y, z, u, v;
};

// Create must return true before SetConstants or Frame is called. On failure, effect, picture and
// quad may be null. Members are destroyed in reverse order, so the device goes before the context
// that it was created on.
struct Scene {
  std::unique_ptr<gfx::EglHeadlessContext> context;
  std::unique_ptr<gfx::GlDevice> device;
  std::shared_ptr<gfx::Effect> effect;
  std::shared_ptr<gfx::Texture> picture;
  std::shared_ptr<gfx::VertexBuffer> quad;

  bool Create(std::uint32_t width, std::uint32_t height) {
    context = gfx::EglHeadlessContext::Create();
    device = context ? gfx::GlDevice::Create(*context, width, height) : nullptr;
    if (!device) {
      return false;
    }
    // The raw literal's size excludes the terminating NUL, so the effect gets exactly the shader
    // text.
    effect = gfx::CreateEffect(
        *device, {reinterpret_cast<const std::uint8_t*>(kBrush.data()), kBrush.size()}, "brush");
    // Its texels are never written; the texture is only sampled, as both Background and Mask.
    picture = device->CreateTexture(256, 256, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    // Strip order is bottom-left, top-left, bottom-right, top-right. v is 1 where y is h, so the
    // texture is upright under the y-down projection set below.
    const PosTexVertex vertices[4] = {
        {0, h, 0, 0, 1}, {0, 0, 0, 0, 0}, {w, h, 0, 1, 1}, {w, 0, 0, 1, 0}};
    quad =
        device->CreateVertexBuffer(sizeof vertices, gfx::USAGE_WRITEONLY, 0x102, gfx::POOL_MANAGED);
    void* data = nullptr;
    if (!effect || !picture || !quad || !quad->Lock(0, 0, &data)) {
      return false;
    }
    std::memcpy(data, vertices, sizeof vertices);
    quad->Unlock();
    // Picture pixels with y downwards, as the screen layout sets them.
    gfx::Device& d = *device;
    d.SetTransform(gfx::TS_VIEW, base::MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0}));
    // The depth range of -5000 to 5000 keeps the quad at z 0 inside the view volume.
    d.SetTransform(gfx::TS_PROJECTION, base::MatrixOrthoOffCenterLH(0, w, h, 0, -5000, 5000));
    d.SetRenderState(gfx::RS_ZENABLE, 0);
    d.SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    return true;
  }

  // Even frames select Main and odd frames select MainFX, so each frame switches technique. Phase
  // grows by 0.1 per frame; for example, frame 25 gives 2.5.
  void SetConstants(std::int64_t frame) {
    const float scale[2] = {1.7f, 1.0f};
    const float color[4] = {0.2f, 0.1f, 0.0f, 1.0f};
    effect->SetFloatArray("Scale", scale, 2);
    effect->SetFloat("Phase", static_cast<float>(frame) * 0.1f);
    effect->SetFloatArray("Color", color, 4);
    effect->SetTechnique(frame % 2 == 0 ? "Main" : "MainFX");
  }

  // Constants and technique are set before Begin, so the pass count it reports belongs to the
  // technique just chosen. Finish waits for the rasteriser, so each iteration includes the
  // drawing.
  void Frame(std::int64_t frame) {
    device->BeginScene();
    SetConstants(frame);
    effect->SetTexture("Background", picture);
    effect->SetTexture("Mask", picture);
    device->SetFVF(0x102);
    device->SetStreamSource(0, quad, 0, sizeof(PosTexVertex));
    std::uint32_t passes = 0;
    effect->Begin(&passes, 0);
    for (std::uint32_t i = 0; i < passes; ++i) {
      effect->BeginPass(i);
      device->DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
      effect->EndPass();
    }
    effect->End();
    device->EndScene();
    device->Finish();
  }
};

void EffectSteadyFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.Create(1920, 1080)) {
    state.SkipWithError("no headless OpenGL 3.3 context");
    return;
  }
  // Frame 0 uses Main and frame 1 uses MainFX, so both programs exist before the baseline count is
  // taken. Any later compile therefore shows in the counter.
  scene.Frame(0);
  scene.Frame(1);
  const std::uint64_t compiled = gfx::GlDeviceProbe::Stats(*scene.device).programsCompiled;
  std::int64_t frames = 0;
  for (auto _ : state) {
    scene.Frame(frames++);
  }
  state.counters["programs_compiled_per_frame"] =
      static_cast<double>(gfx::GlDeviceProbe::Stats(*scene.device).programsCompiled - compiled) /
      static_cast<double>(frames);
}
// Wall time includes the wait inside Finish, which the process's CPU time may not show.
BENCHMARK(EffectSteadyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void EffectConstantsAndTechnique(benchmark::State& state) {
  Scene scene;
  // Nothing is drawn here, so a small back buffer is enough.
  if (!scene.Create(64, 64)) {
    state.SkipWithError("no headless OpenGL 3.3 context");
    return;
  }
  std::int64_t frame = 0;
  for (auto _ : state) {
    scene.SetConstants(frame++);
  }
}
BENCHMARK(EffectConstantsAndTechnique);

}  // namespace
