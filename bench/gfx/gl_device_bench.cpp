// Costs of the OpenGL device on this machine's software rasteriser.
//   FullScreenTexturedPass: one pre-transformed, textured, linearly filtered quad over a
//     1920x1080 back buffer per iteration, finished on the GPU (ms per pass).
//   SteadyFrame: the same pass plus a blended overlay, counting programs compiled and
//     textures uploaded per frame after warm-up (both must stay 0).
//   LitAndBumpedFrame: a lit, specular, textured 64x36-cell grid over the whole back
//     buffer (as the water surface is drawn), then the picture seen through a bump map with
//     coordinates from the camera-space position (as the glass ball), with the light
//     moving every frame; counts programs compiled per frame (must stay 0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/math.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/gl_device_probe.h"

namespace {

// A pre-transformed vertex (rhw 1) with a colour and one texture coordinate. The field order is
// the layout the device reads for the format value used with this buffer in CreateVertexBuffer and
// SetFVF.
struct RhwColorTexVertex {
  float x, y, z, rhw;
  gfx::Color color;
  float u, v;
};

// The picture is as large as the back buffer, so the full-screen quad maps one texel to each
// pixel. Members are destroyed in reverse order, so the device goes before its context.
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
    // Every byte of level 0 gets i * 31 mod 255; for example, byte 10 gets 310 mod 255 = 55. This
    // gives the texture varying content rather than a flat colour.
    for (std::size_t i = 0; i < picture->LevelBytes(0).size(); ++i) {
      texels[i] = static_cast<std::uint8_t>(i * 31 % 255);
    }
    picture->UnlockRect(0);
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    // The colour ~0u has every bit set, so each channel is at its maximum.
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

  // Pass sets all the state the quad draw needs except blending and stage alpha, which the caller
  // owns. Repeated calls therefore draw the same way.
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
  // The scene stays open across all iterations and is closed after the loop. The first Pass,
  // outside the timing, pays for the compile and the upload.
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
  // The second Pass draws the same quad blended by source alpha, with stage 0 alpha modulated.
  // Alpha op and blending are then put back, so every frame starts from the same state. That lets
  // the device reuse its programs.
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
  // The warm-up frame builds the programs for both passes before the baseline is read.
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

// Grid vertex layout: position, normal and one texture coordinate, in the order kPosNormalTex
// describes.
struct PosNormalTexVertex {
  float x, y, z, nx, ny, nz, u, v;
};
// kPosTex describes five floats per vertex, matching the corners written to the square.
constexpr std::uint32_t kPosNormalTex = gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_TEX1;
constexpr std::uint32_t kPosTex = gfx::FVF_XYZ | gfx::FVF_TEX1;

// A grid of columns x rows cells over (0, 0)-(width, height) in world units (pixels), with
// gently tilted normals, and its triangle-list indices.
struct LitGrid {
  std::shared_ptr<gfx::VertexBuffer> vertices;
  std::shared_ptr<gfx::IndexBuffer> indices;
  std::uint32_t vertexCount = 0, triangleCount = 0;

  // Builds (columns + 1) * (rows + 1) vertices and 2 * columns * rows triangles. For 64 by 36
  // cells that is 65 * 37 = 2405 vertices and 4608 triangles. Because indices are 16-bit, the
  // vertex count must stay at most 65536. The normal tilts by 0.3 sin(20u) cos(15t) in x and a
  // fifth of that in y, around z = -1.
  bool Create(gfx::Device& device, float width, float height, int columns, int rows) {
    std::vector<PosNormalTexVertex> v;
    for (int row = 0; row <= rows; ++row) {
      for (int column = 0; column <= columns; ++column) {
        const float u = static_cast<float>(column) / columns, t = static_cast<float>(row) / rows;
        const float tilt = 0.3f * std::sin(u * 20) * std::cos(t * 15);
        v.push_back({u * width, t * height, 0, tilt, 0.2f * tilt, -1, u, t});
      }
    }
    std::vector<std::uint16_t> i;
    // Row-major vertex index; for example, row 1, column 0 with 64 columns gives 65.
    const auto at = [&](int r, int c) { return static_cast<std::uint16_t>(r * (columns + 1) + c); };
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        // Each cell is two triangles that share the diagonal from (row, column + 1) to (row + 1,
        // column).
        i.insert(i.end(), {at(row, column), at(row, column + 1), at(row + 1, column),
                           at(row + 1, column), at(row, column + 1), at(row + 1, column + 1)});
      }
    }
    vertexCount = static_cast<std::uint32_t>(v.size());
    triangleCount = static_cast<std::uint32_t>(i.size() / 3);
    vertices = device.CreateVertexBuffer(static_cast<std::uint32_t>(v.size() * sizeof v[0]),
                                         gfx::USAGE_WRITEONLY, kPosNormalTex, gfx::POOL_MANAGED);
    // Two bytes per 16-bit index.
    indices = device.CreateIndexBuffer(static_cast<std::uint32_t>(i.size() * 2),
                                       gfx::USAGE_WRITEONLY, gfx::FMT_INDEX16, gfx::POOL_MANAGED);
    void* data = nullptr;
    // On any failure it returns false, and the buffers already created stay in the members.
    if (!vertices || !indices || !vertices->Lock(0, 0, &data)) {
      return false;
    }
    std::memcpy(data, v.data(), v.size() * sizeof v[0]);
    vertices->Unlock();
    if (!indices->Lock(0, 0, &data)) {
      return false;
    }
    std::memcpy(data, i.data(), i.size() * 2);
    indices->Unlock();
    return true;
  }
};

void LitAndBumpedFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.Create(1920, 1080)) {
    state.SkipWithError("no headless OpenGL 3.3 context");
    return;
  }
  gfx::GlDevice& device = *scene.device;
  LitGrid grid;
  auto bump = device.CreateTexture(256, 256, 1, 0, gfx::FMT_V8U8, gfx::POOL_MANAGED);
  auto square = device.CreateVertexBuffer(4 * 5 * sizeof(float), gfx::USAGE_WRITEONLY, kPosTex,
                                          gfx::POOL_MANAGED);
  gfx::LockedRect rect;
  void* data = nullptr;
  if (!grid.Create(device, 1920, 1080, 64, 36) || !bump || !bump->LockRect(0, &rect) || !square ||
      !square->Lock(0, 0, &data)) {
    state.SkipWithError("resources not created");
    return;
  }
  auto* duDv = static_cast<std::uint8_t*>(rect.bits);
  // Every byte of the bump map gets i * 7 mod 251, giving varying offsets across the texture.
  for (std::size_t i = 0; i < bump->LevelBytes(0).size(); ++i) {
    duDv[i] = static_cast<std::uint8_t>(i * 7 % 251);
  }
  bump->UnlockRect(0);
  // A 600 by 600 square from x 660 to 1260 and y 240 to 840, centred on the screen centre (960,
  // 540).
  const float corners[4][5] = {
      {660, 840, 0, 0, 1}, {660, 240, 0, 0, 0}, {1260, 840, 0, 1, 1}, {1260, 240, 0, 1, 0}};
  std::memcpy(data, corners, sizeof corners);
  square->Unlock();

  // The view moves world (960, 540) to the origin and puts z 0 at depth 1000, inside the 0 to 5000
  // range. The projection has bottom 540 and top -540, so y grows downward as pixels do.
  device.SetTransform(gfx::TS_VIEW, base::MatrixTranslation(-960, -540, 1000));
  device.SetTransform(gfx::TS_PROJECTION,
                      base::MatrixOrthoOffCenterLH(-960, 960, 540, -540, 0, 5000));
  gfx::Material material;
  material.diffuse = {0.8f, 0.8f, 0.9f, 1};
  material.ambient = {1, 1, 1, 1};
  material.specular = {0.9f, 0.9f, 0.9f, 0};
  material.power = 40;
  device.SetMaterial(material);
  device.LightEnable(0, true);
  double angle = 0;
  // The frame draws the lit grid, then the bumped square. The light direction turns by 0.01
  // radians per frame with z fixed at 1: frame 0 has (1, 0, 1) and frame 1 has (cos 0.01, sin
  // 0.01, 1).
  auto frame = [&] {
    device.BeginScene();
    device.Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
    gfx::Light light;
    light.direction = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 1};
    light.specular = {1, 1, 1, 0};
    angle += 0.01;
    device.SetLight(0, light);
    device.SetRenderState(gfx::RS_LIGHTING, 1);
    device.SetRenderState(gfx::RS_SPECULARENABLE, 1);
    device.SetRenderState(gfx::RS_AMBIENT, 0xFF202020);
    device.SetTexture(0, scene.picture);
    device.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    device.SetFVF(kPosNormalTex);
    device.SetStreamSource(0, grid.vertices, 0, sizeof(PosNormalTexVertex));
    device.SetIndices(grid.indices);
    device.DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, 0, grid.vertexCount, 0,
                                grid.triangleCount);
    // Lighting and specular apply only to the grid; they are off before the square is drawn.
    device.SetRenderState(gfx::RS_SPECULARENABLE, 0);
    device.SetRenderState(gfx::RS_LIGHTING, 0);

    device.SetTexture(0, bump);
    device.SetTexture(1, scene.picture);
    // FloatBits passes the float's bit pattern as the state value. The bump matrix diagonal of
    // 0.05 scales the map's offsets before they shift stage 1's coordinates.
    device.SetTextureStageState(0, gfx::TSS_BUMPENVMAT00, gfx::FloatBits(0.05f));
    device.SetTextureStageState(0, gfx::TSS_BUMPENVMAT11, gfx::FloatBits(0.05f));
    device.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_BUMPENVMAP);
    device.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    // Stage 1 takes camera-space positions and scales them by 1/1920 and 1/1080. The square spans
    // camera x from -300 to 300, which becomes coordinates from about -0.156 to 0.156.
    device.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, gfx::TSS_TCI_CAMERASPACEPOSITION | 1);
    device.SetTextureStageState(1, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
    device.SetTransform(gfx::TS_TEXTURE1, base::MatrixScaling(1.0f / 1920, 1.0f / 1080, 1));
    device.SetFVF(kPosTex);
    device.SetStreamSource(0, square, 0, 5 * sizeof(float));
    device.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
    // Stage 1 is put back to plain coordinates and disabled, and its texture is unbound. The next
    // frame's grid draw then starts from the same state, so no new program is needed.
    device.SetTextureStageState(1, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
    device.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 1);
    device.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    device.SetTexture(1, nullptr);
    device.EndScene();
    device.Present();
    device.Finish();
  };
  // Warm-up frame: the programs for both draws are built before the baseline is read.
  frame();
  const gfx::GlDeviceStats before = gfx::GlDeviceProbe::Stats(device);
  std::int64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  const gfx::GlDeviceStats& after = gfx::GlDeviceProbe::Stats(device);
  state.counters["programs_compiled_per_frame"] =
      static_cast<double>(after.programsCompiled - before.programsCompiled) /
      static_cast<double>(frames);
  // Each frame issues two draw calls, the grid and the square.
  state.counters["draws_per_frame"] =
      static_cast<double>(after.draws - before.draws) / static_cast<double>(frames);
}
BENCHMARK(LitAndBumpedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
