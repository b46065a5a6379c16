#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/base_device.h"
#include "gfx/context.h"
#include "gfx/image.h"
#include "gfx/present.h"

namespace gfx {

namespace detail {
struct GlLife;
class GlSurface;
class GlTexture;
class GlProgram;
}  // namespace detail

struct GlDeviceStats;

// The device on OpenGL 3.3 core. The fixed-function pipeline is emulated by generated
// programs cached by their state key (a steady frame compiles nothing); OpenGL state is
// mirrored and touched only where it differs from what a draw needs. Tests and benchmarks
// reach its counters and switches through GlDeviceProbe (gl_device_probe.h).
//
// Every target, the back buffer included, is an offscreen framebuffer stored top row
// first, so loaded and rendered textures are sampled with the same coordinates; a present
// mirrors what it shows once, into the surface the context provider made current.
class GlDevice : public BaseDevice {
 public:
  // Needs the provider's context current. Empty (logged) when the context is not
  // OpenGL 3.3 or the back buffer cannot be made. The provider must outlive the device.
  static std::unique_ptr<GlDevice> Create(ContextProvider& provider, std::uint32_t backBufferWidth,
                                          std::uint32_t backBufferHeight);
  ~GlDevice() override;

  void Clear(std::uint32_t flags, Color color, float z, std::uint32_t stencil) override;
  // Builds an effect-pass program. Attribute locations are fixed: position 0, normal 1,
  // diffuse 2 (BGRA bytes normalised; opaque white when the format has none), texture
  // sets 0 and 1 at 3 and 4. The device sets the uniforms u_transform (world × view ×
  // projection as stored, for `u_transform * vec4(p, 1)`), u_targetSize (pixels),
  // u_pointSize and u_pretransformed (1 while the FVF is XYZRHW, else 0) where they exist;
  // sampler uniforms name texture units (stage i is unit i). Clip space follows the
  // fixed-function programs: the vertex stage ends with `gl_Position.y = -gl_Position.y`
  // and maps depth 0..1 to -1..1. Constants are uploaded at draws, only those that changed;
  // a matrix constant is uploaded transposed so that GLSL's `v * M` is the row-vector
  // product v × M. Empty (logged with the compiler's message) on failure.
  std::shared_ptr<Program> CreateProgram(const ProgramDesc& desc) override;
  void DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                     std::uint32_t primitiveCount) override;
  void DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertexIndex,
                            std::uint32_t minVertexIndex, std::uint32_t numVertices,
                            std::uint32_t startIndex, std::uint32_t primitiveCount) override;
  std::shared_ptr<Texture> CreateTexture(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t levels, std::uint32_t usage, Format format,
                                         Pool pool) override;
  // Takes the bytes over; they go up once, with the texture's OpenGL storage, at its first
  // draw or copy (a texture not drawn yet holds no driver memory).
  std::shared_ptr<Texture> CreateTextureWithBytes(
      std::uint32_t width, std::uint32_t height, Format format,
      std::vector<std::vector<std::uint8_t>> levelBytes) override;
  std::shared_ptr<VertexBuffer> CreateVertexBuffer(std::uint32_t length, std::uint32_t usage,
                                                   std::uint32_t fvf, Pool pool) override;
  std::shared_ptr<IndexBuffer> CreateIndexBuffer(std::uint32_t length, std::uint32_t usage,
                                                 Format format, Pool pool) override;
  // Draws a textured quad with a small internal program (compiled at first use); the
  // OpenGL state mirror is forgotten afterwards, so it is meant for loads and size
  // changes, not for every frame.
  using Device::StretchRect;
  bool StretchRect(const std::shared_ptr<Surface>& source, const Rect* sourceRect,
                   const std::shared_ptr<Surface>& dest, const Rect* destRect,
                   TextureFilter filter) override;
  bool Reset(std::uint32_t backBufferWidth, std::uint32_t backBufferHeight) override;

  // Swap chains hold no OpenGL objects: a chain may outlive its device (it is then refused).
  std::shared_ptr<SwapChain> CreateSwapChain(NativeSurface& surface) override;
  // Every source is made opaque first: wherever a frame left alpha below 1 it is set to 1
  // (colours untouched), so a window surface with an alpha channel never shows through.
  // The copy mirrors the sources (stored top row first) into the surface's framebuffer
  // (bottom row first); on the software rasteriser a same-size copy into a window is then a
  // memory copy. The damage reaches the provider only when the chain showed the same layout
  // at the same surface size last time and that present succeeded; otherwise the whole
  // surface changed.
  using Device::Present;
  bool Present(SwapChain& chain, std::span<const PresentRegion> regions) override;

  // Hands the back buffer, made opaque as above, to the context provider's own frame
  // (ContextProvider::Present): what headless rendering reads back. Windows are shown
  // through swap chains.
  void Present();
  // Hands `source`, a render-target surface of this device (a further view's target), over
  // as Present() does the back buffer, opaque as well. False for a surface of another
  // device.
  bool Present(const Surface& source);

  // Reads a render-target surface (or the back buffer) into `image`, top row first, alpha
  // as stored (a presented frame is opaque). False for a surface this device cannot read.
  bool ReadSurface(const Surface& surface, Image* image);
  // Waits until the GPU has finished everything issued (benchmarks).
  void Finish();

 private:
  friend class GlDeviceProbe;
  struct CachedProgram;
  struct GlCache;

  GlDevice(ContextProvider& provider);
  bool IsOwnSurface(const Surface& surface) const override;
  bool IsOwnSwapChain(const SwapChain& chain) const override;
  bool CreateDefaultObjects();
  bool CreateBackBuffer(std::uint32_t width, std::uint32_t height);
  // False (logged) when OpenGL cannot hold a texture of this size and format.
  bool CanCreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t usage,
                        Format format) const;
  // Makes sure no texture unit believes it holds a new texture's name (OpenGL hands out
  // names of deleted textures again).
  void ForgetBindingsOf(const detail::GlTexture& texture);
  // Gives the texture bound on the active unit its OpenGL storage: a render target's
  // empty, a managed texture's from its memory copy. False (logged) when OpenGL fails.
  bool DefineStorage(detail::GlTexture& texture);
  void ForgetGlState();
  // Binds and applies everything a draw needs; false (refused) for a program or buffer
  // of another device.
  bool PrepareDraw(PrimitiveType type);
  const CachedProgram* FixedFunctionProgram(bool pointList);
  void ApplyRenderStates();
  void ApplyScissor();
  void ApplyTextures(std::uint32_t units);
  void ApplyVertexLayout();
  // Copies the changed rectangle of each level of a bound texture.
  void UploadChanges(detail::GlTexture& texture);
  void ApplyUniforms(const CachedProgram& program);
  void UploadConstants(detail::GlProgram& program);
  bool BlitProgramReady();
  void BindFramebuffer(detail::GlSurface& surface);
  // Sets the alpha of every texel of `surface`, whose framebuffer is bound, to 1 unless it
  // is known to be 1 already.
  void MakeOpaque(detail::GlSurface& surface);
  // Binds a surface about to be shown, without a depth buffer (one of another size, such as
  // the back buffer's on a further view's target, would cut what can be read to the
  // smaller of the two), and makes it opaque.
  void PrepareToShow(detail::GlSurface& surface);
  // Copies the placed regions into the current surface's framebuffer, mirrored.
  void CopyRegions(std::span<const PresentRegion> regions, const SurfaceTarget& target);
  // Whether a clear of the current target now reaches all of it (the scissor test is off
  // or its rectangle holds the whole target).
  bool ClearReachesWholeTarget() const;
  void BindProgram(std::uint32_t name);
  detail::GlSurface* CurrentTarget() const;

  ContextProvider& provider_;
  std::shared_ptr<detail::GlLife> life_;
  std::unique_ptr<GlDeviceStats> stats_;
  bool reapplyAll_ = false;

  std::uint32_t vertexArray_ = 0;
  std::uint32_t blackTexture_ = 0;
  std::array<std::uint32_t, kMaxSamplers> samplers_{};
  std::vector<CachedProgram> programs_;
  std::uint32_t blitProgram_ = 0;            // StretchRect's, made at first use
  std::vector<std::uint8_t> uploadScratch_;  // compressed levels expanded for upload
  std::vector<PlacedRegion> placed_;         // a present's regions, kept between presents
  std::vector<Rect> damage_;                 // a present's damage on the surface, likewise
  std::unique_ptr<GlCache> cache_;
};

}  // namespace gfx
