#pragma once

#include <cstdint>
#include <memory>

#include "gfx/device.h"
#include "gfx/device_state.h"

namespace gfx {

// Why a draw was refused. Every kind but kNothingToDraw is misuse by the caller.
enum class DrawRefusal : std::uint8_t {
  kNone,
  kNothingToDraw,          // no primitives, or an unknown primitive type
  kOutsideScene,           // not between BeginScene and EndScene (or the device is lost)
  kNoRenderTarget,         // none set, or its texture is gone
  kNoVertexFormat,         // the FVF has no position
  kNoStream,               // stream 0 is empty
  kStrideTooSmall,         // the stream's stride is smaller than a vertex of the FVF
  kVerticesOutsideStream,  // the draw reads past the end of the vertex buffer
  kNoIndices,              // an indexed draw without an index buffer
  kIndicesOutsideBuffer,   // the draw reads past the end of the index buffer
  kIndexOutsideStream,     // an index (plus the base vertex) names no vertex of the stream
  kForeignResource,        // a program or buffer made by another device
};

// A short English reason for the verbose log.
const char* Describe(DrawRefusal refusal);

// Why a present was refused. Every kind is misuse by the caller but kLost.
enum class PresentRefusal : std::uint8_t {
  kNone,
  kNoRegions,          // nothing to copy
  kLost,               // the device is lost
  kForeignChain,       // a swap chain made by another device
  kNoSource,           // a region without a source, or one the device would not take
  kSourceNotTarget,    // a source that is neither a render target nor the back buffer, or gone
  kSourceRectOutside,  // a source rectangle reaching outside its surface
};

const char* Describe(PresentRefusal refusal);

// The half of the device that both implementations share: the state a device holds
// (DeviceState, with the classic defaults), every call that only sets or reads it, and the
// checks that decide which draws are carried out. GlDevice and RecordingDevice both derive
// from it, so they accept and refuse exactly the same calls, and a test on the recording
// device means what it says about the OpenGL one.
//
// Misuse of a state call (a state, sampler, stage or light out of range, stream 1 and
// above) is an assertion in debug builds and is otherwise ignored. A draw that cannot be
// carried out (see DrawRefusal) draws nothing; the first refusal of each kind is written
// to the verbose log, once per device, so a steady frame neither floods the log nor
// allocates.
class BaseDevice : public Device {
 public:
  bool BeginScene() override;
  // Makes the texture and copies the bytes in (GlDevice takes them over).
  std::shared_ptr<Texture> CreateTextureWithBytes(
      std::uint32_t width, std::uint32_t height, Format format,
      std::vector<std::vector<std::uint8_t>> levelBytes) override;
  void EndScene() override;
  void SetRenderState(RenderState state, std::uint32_t value) override;
  std::uint32_t GetRenderState(RenderState state) const override;
  void SetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) override;
  std::uint32_t GetSamplerState(std::uint32_t sampler, SamplerState state) const override;
  std::uint32_t GetTextureStageState(std::uint32_t stage, TextureStageState state) const override;
  void SetTextureStageState(std::uint32_t stage, TextureStageState state,
                            std::uint32_t value) override;
  void SetTexture(std::uint32_t sampler, const std::shared_ptr<Texture>& texture) override;
  std::shared_ptr<Texture> GetTexture(std::uint32_t sampler) const override;
  void SetScissorRect(const Rect& rect) override;
  Rect GetScissorRect() const override;
  void SetLight(std::uint32_t index, const Light& light) override;
  Light GetLight(std::uint32_t index) const override;
  void LightEnable(std::uint32_t index, bool enable) override;
  bool GetLightEnable(std::uint32_t index) const override;
  void SetMaterial(const Material& material) override;
  Material GetMaterial() const override;
  void SetTransform(TransformType type, const base::Matrix& matrix) override;
  base::Matrix GetTransform(TransformType type) const override;
  void SetFVF(std::uint32_t fvf) override;
  void SetStreamSource(std::uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer,
                       std::uint32_t offset, std::uint32_t stride) override;
  void SetIndices(const std::shared_ptr<IndexBuffer>& buffer) override;
  void SetProgram(const std::shared_ptr<Program>& program) override;
  std::shared_ptr<Program> GetProgram() const override;
  std::shared_ptr<Surface> GetRenderTarget(std::uint32_t index) const override;
  void SetRenderTarget(std::uint32_t index, const std::shared_ptr<Surface>& surface) override;
  std::shared_ptr<Surface> GetDepthStencilSurface() const override;
  void SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) override;
  std::shared_ptr<Surface> GetBackBuffer() const override;
  Viewport GetViewport() const override;

  // Everything the device holds, as the next draw would use it.
  const DeviceState& State() const { return state_; }

 protected:
  BaseDevice() = default;

  // Whether a surface was made by this device (a render target or depth buffer from
  // another device is ignored by SetRenderTarget and SetDepthStencilSurface).
  virtual bool IsOwnSurface(const Surface& surface) const = 0;

  // The checks of DrawPrimitive and DrawIndexedPrimitive, on the state in force.
  DrawRefusal CheckDraw(PrimitiveType type, std::uint32_t startVertex,
                        std::uint32_t primitiveCount) const;
  DrawRefusal CheckIndexedDraw(PrimitiveType type, std::int32_t baseVertexIndex,
                               std::uint32_t startIndex, std::uint32_t primitiveCount) const;
  // Logs the first refusal of each kind (kNothingToDraw is not misuse and is not logged).
  void ReportRefusal(DrawRefusal refusal, const char* call);

  // Whether a swap chain was made by this device.
  virtual bool IsOwnSwapChain(const SwapChain& chain) const = 0;
  // The checks of Present, on the regions as given; the first refusal of each kind is logged.
  PresentRefusal CheckPresent(const SwapChain& chain, std::span<const PresentRegion> regions);

  // The largest side of a back buffer either device makes: what current desktop drivers
  // offer for a renderbuffer (llvmpipe exactly this), so that a size the recording device
  // takes is one the OpenGL device takes too. A driver that offers less refuses more
  // (GlDevice::CreateBackBuffer).
  static constexpr std::uint32_t kMaxBackBufferSide = 16384;
  // The common start of Reset: the device is lost (out of any scene) until the new back
  // buffer is in place. False, logged, for a size no device makes (a side of 0 or above
  // kMaxBackBufferSide); the device then stays lost.
  bool BeginReset(std::uint32_t width, std::uint32_t height);

  // Installs a new back buffer and depth buffer (creation and Reset). A render target or
  // depth buffer that was the old one follows to the new one; the scissor rectangle then
  // covers the new back buffer.
  void ReplaceBackBuffer(std::shared_ptr<Surface> color, std::shared_ptr<Surface> depth);

  DeviceState state_;
  std::shared_ptr<Surface> backBuffer_;
  std::shared_ptr<Surface> backDepth_;
  bool inScene_ = false;
  bool lost_ = false;  // BeginScene fails while set

 private:
  // How many vertices of the current stream a draw may reach.
  std::uint32_t StreamVertexCount() const;
  DrawRefusal CheckCommon(PrimitiveType type, std::uint32_t primitiveCount) const;

  std::uint32_t reportedRefusals_ = 0;         // bit i: DrawRefusal i was logged
  std::uint32_t reportedPresentRefusals_ = 0;  // bit i: PresentRefusal i was logged
};

}  // namespace gfx
