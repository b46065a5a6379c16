#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/math.h"
#include "gfx/context.h"
#include "gfx/resources.h"
#include "gfx/types.h"

namespace gfx {

// A window-system surface the device shows frames on, as Direct3D's additional swap chains
// and Filament's SwapChain: one per window or output, made by Device::CreateSwapChain and
// shown to by Device::Present. It remembers what it showed last, so that a present whose
// layout or surface size changed reports all of the surface as changed.
class SwapChain {
 public:
  virtual ~SwapChain() = default;
  NativeSurface& Native() const { return native_; }

 protected:
  explicit SwapChain(NativeSurface& native) : native_(native) {}

 private:
  NativeSurface& native_;
};

// One copy of a present: `sourceRect` of `source` stretched over `destRect` of the swap
// chain's surface. A rectangle of no area means all of its surface. Pixels top row first.
struct PresentRegion {
  // The back buffer or a render-target surface of the presenting device: a view's target.
  std::shared_ptr<Surface> source;
  Rect sourceRect;
  Rect destRect;
  // What changed in `sourceRect` since the swap chain last showed this region, in pixels of
  // `source`; empty: everything. A rectangle of no area says nothing changed.
  std::span<const Rect> damage;
};

// The list of device operations that the scene code uses, with the semantics of the
// classic fixed-function device: states persist until changed, matrices are row-vector
// (A × B applies A first), projections map depth to 0..1, texture coordinate (0, 0) is
// the top-left texel of every texture, loaded or rendered. Pre-transformed vertices
// (FVF_XYZRHW) are in pixels of the current render target, origin top-left.
//
// Implementations: GlDevice draws with OpenGL 3.3; RecordingDevice records for tests.
// Every call runs on the render thread. No call throws; drawing with an empty texture,
// buffer or program draws with nothing bound there (an unbound texture samples opaque
// black), and a creation that fails returns an empty pointer.
class Device {
 public:
  virtual ~Device() = default;

  // Frame bracket; Clear and draws are valid inside it. BeginScene fails (false) while
  // the device is lost.
  virtual bool BeginScene() = 0;
  virtual void EndScene() = 0;

  // Clears the whole current render target (flags from ClearFlags), or only the scissor
  // rectangle while RS_SCISSORTESTENABLE is on. A clear writes every channel, whatever
  // RS_COLORWRITEENABLE says.
  virtual void Clear(std::uint32_t flags, Color color, float z, std::uint32_t stencil) = 0;

  virtual void SetRenderState(RenderState state, std::uint32_t value) = 0;
  virtual std::uint32_t GetRenderState(RenderState state) const = 0;
  virtual void SetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) = 0;
  virtual void SetTextureStageState(std::uint32_t stage, TextureStageState state,
                                    std::uint32_t value) = 0;
  // 0 for a stage or state out of range.
  virtual std::uint32_t GetTextureStageState(std::uint32_t stage,
                                             TextureStageState state) const = 0;
  // Sampler/stage index 0..kMaxSamplers-1; stages beyond kMaxTextureStages are only
  // reachable from programs.
  virtual void SetTexture(std::uint32_t sampler, const std::shared_ptr<Texture>& texture) = 0;
  // Empty for a sampler out of range.
  virtual std::shared_ptr<Texture> GetTexture(std::uint32_t sampler) const = 0;
  // 0 for a sampler or state out of range.
  virtual std::uint32_t GetSamplerState(std::uint32_t sampler, SamplerState state) const = 0;
  // The scissor rectangle in pixels of the current render target (origin top-left, right
  // and bottom exclusive). While RS_SCISSORTESTENABLE is on (it starts off), draws and
  // clears change only the pixels inside it; a rectangle reaching past the target is cut
  // to it, an empty one lets nothing through. SetRenderTarget and Reset set it to the
  // whole new target, so a caller that scissors sets the rectangle after choosing the
  // target. StretchRect ignores it.
  virtual void SetScissorRect(const Rect& rect) = 0;
  virtual Rect GetScissorRect() const = 0;
  // Fixed-function lighting, applied to untransformed vertices while RS_LIGHTING is on
  // (its classic default): each vertex's colour becomes emissive + ambient × (RS_AMBIENT +
  // the lights' ambient) + diffuse × the lights' diffuse × max(N·L, 0), its alpha the
  // diffuse alpha, with N the vertex normal (zero for a format without normals, which
  // leaves only the emissive and ambient terms) and L towards the light, in camera space.
  // With RS_SPECULARENABLE on, specular × the lights' specular × (N·H)^power (H halfway
  // between L and the direction to the eye, zero where N·L <= 0) is added to the pixel
  // after the texture stages. Material colours come from the material, or from the
  // vertex colour as RS_COLORVERTEX and the RS_*MATERIALSOURCE states say. Lights are
  // numbered below kMaxLights, start disabled, and only directional ones shine. Effect
  // passes are never lit.
  virtual void SetLight(std::uint32_t index, const Light& light) = 0;
  virtual Light GetLight(std::uint32_t index) const = 0;
  virtual void LightEnable(std::uint32_t index, bool enable) = 0;
  virtual bool GetLightEnable(std::uint32_t index) const = 0;
  virtual void SetMaterial(const Material& material) = 0;
  virtual Material GetMaterial() const = 0;
  virtual void SetTransform(TransformType type, const base::Matrix& matrix) = 0;
  virtual base::Matrix GetTransform(TransformType type) const = 0;

  virtual void SetFVF(std::uint32_t fvf) = 0;
  // Stream 0 only: offset in bytes, stride in bytes per vertex.
  virtual void SetStreamSource(std::uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer,
                               std::uint32_t offset, std::uint32_t stride) = 0;
  virtual void SetIndices(const std::shared_ptr<IndexBuffer>& buffer) = 0;
  // An empty program restores the fixed-function emulation.
  virtual void SetProgram(const std::shared_ptr<Program>& program) = 0;
  virtual std::shared_ptr<Program> GetProgram() const = 0;
  // Builds a program for effect passes. Empty (logged with the compiler's message) when
  // the sources do not compile; RecordingDevice accepts any source.
  virtual std::shared_ptr<Program> CreateProgram(const ProgramDesc& desc) = 0;

  virtual void DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                             std::uint32_t primitiveCount) = 0;
  // Index i of the index buffer names vertex baseVertexIndex + i; minVertexIndex and
  // numVertices bound the vertices the indices reach.
  virtual void DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertexIndex,
                                    std::uint32_t minVertexIndex, std::uint32_t numVertices,
                                    std::uint32_t startIndex, std::uint32_t primitiveCount) = 0;

  // levels 0 means a full mip chain. Render targets have one level and no memory copy.
  virtual std::shared_ptr<Texture> CreateTexture(std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t levels, std::uint32_t usage,
                                                 Format format, Pool pool) = 0;
  // A managed texture whose memory copy takes over `levelBytes` (level 0 first, each as
  // long as the level's bytes) instead of starting zero-filled and being copied into:
  // a decoded picture is written once, and goes to the GPU once.
  virtual std::shared_ptr<Texture> CreateTextureWithBytes(
      std::uint32_t width, std::uint32_t height, Format format,
      std::vector<std::vector<std::uint8_t>> levelBytes) = 0;
  // length in bytes.
  virtual std::shared_ptr<VertexBuffer> CreateVertexBuffer(std::uint32_t length,
                                                           std::uint32_t usage, std::uint32_t fvf,
                                                           Pool pool) = 0;
  // format must be FMT_INDEX16.
  virtual std::shared_ptr<IndexBuffer> CreateIndexBuffer(std::uint32_t length, std::uint32_t usage,
                                                         Format format, Pool pool) = 0;

  // Render target 0 only. Setting a surface resets the scissor rectangle to the whole
  // surface and nothing else; setting an empty surface or one that is not a render target
  // is ignored.
  virtual std::shared_ptr<Surface> GetRenderTarget(std::uint32_t index) const = 0;
  virtual void SetRenderTarget(std::uint32_t index, const std::shared_ptr<Surface>& surface) = 0;
  // An empty depth-stencil surface draws without a depth buffer.
  virtual std::shared_ptr<Surface> GetDepthStencilSurface() const = 0;
  virtual void SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) = 0;
  virtual std::shared_ptr<Surface> GetBackBuffer() const = 0;
  // The viewport always covers the whole current render target.
  virtual Viewport GetViewport() const = 0;

  // Copies a rectangle of `source` into a rectangle of `dest`, scaled with point or
  // linear filtering (TEXF_POINT or TEXF_LINEAR; anything else is point). An empty rect
  // pointer means the whole surface. `source` is any level of a texture of a drawable
  // format, or a render target; `dest` must be a render target (a render-target texture's
  // surface or the back buffer) and not the source itself. Alpha is copied as the source
  // is sampled (opaque for X8R8G8B8). Render states, textures and the current target
  // are left as they were. False (nothing drawn) when a surface is empty or unfit, or a
  // rectangle is empty or reaches outside its surface. Valid outside BeginScene/EndScene.
  virtual bool StretchRect(const std::shared_ptr<Surface>& source, const Rect* sourceRect,
                           const std::shared_ptr<Surface>& dest, const Rect* destRect,
                           TextureFilter filter) = 0;
  // The whole of `source` into the whole of `dest`.
  bool StretchRect(const std::shared_ptr<Surface>& source, const std::shared_ptr<Surface>& dest,
                   TextureFilter filter) {
    return StretchRect(source, nullptr, dest, nullptr, filter);
  }

  // A swap chain showing frames on `surface`, which the device's context provider
  // understands and which outlives the chain. Empty when the device cannot make one.
  virtual std::shared_ptr<SwapChain> CreateSwapChain(NativeSurface& surface) = 0;
  // Shows one frame on `chain`: every region is copied into the surface (a texel copy where
  // the sizes agree, linear filtering where they differ), black fills what no region covers,
  // and the surface is swapped with the regions' damage carried to where they land. The
  // frame shown is opaque, whatever the sources' alpha. False (nothing shown) for no regions,
  // while the device is lost, for a chain of another device, a source the device would not
  // take as a render target, a source rectangle reaching outside its surface, or when the
  // surface cannot be drawn into now. Render states, textures and the current target are
  // left as they were. Valid outside BeginScene/EndScene.
  virtual bool Present(SwapChain& chain, std::span<const PresentRegion> regions) = 0;
  bool Present(SwapChain& chain, const PresentRegion& region) {
    return Present(chain, std::span<const PresentRegion>(&region, 1));
  }

  // Carries out a change of the back-buffer size as loss then reset: the old back
  // buffer and depth buffer are replaced. Returns false when the new size cannot be made
  // (the device then stays lost and BeginScene fails).
  virtual bool Reset(std::uint32_t backBufferWidth, std::uint32_t backBufferHeight) = 0;
};

}  // namespace gfx
