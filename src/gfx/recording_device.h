#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/base_device.h"

namespace gfx {

// One region of a recorded present, as it was given.
struct RecordedPresentRegion {
  const Surface* source = nullptr;
  Rect sourceRect, destRect;
  std::vector<Rect> damage;
};

// One device call as the recording device saw it.
struct RecordedCall {
  std::string name;                 // the method's name, e.g. "SetRenderState"
  std::vector<std::uint32_t> args;  // integer and enum arguments in call order; floats as bits
  base::Matrix matrix;              // SetTransform's matrix
  const void* resource = nullptr;   // the texture, buffer, surface or program passed
  const void* target = nullptr;     // StretchRect's destination surface
  std::shared_ptr<const DeviceState> state;  // draws carried out: everything in force
  // Draws with a program only: every constant of the program at the draw, in slot order
  // (read one with RecordingDevice::ConstantAtDraw).
  std::vector<float> constants;
  // A draw the device refused (nothing drawn, no state kept); kNone otherwise.
  DrawRefusal refused = DrawRefusal::kNone;
  // Present: the swap chain is `resource`, the regions are here, and `presentRefused` says
  // why it was refused (kNone: shown).
  std::vector<RecordedPresentRegion> presented;
  PresentRefusal presentRefused = PresentRefusal::kNone;
};

// A device that draws nothing and remembers every call, for unit tests of drawing
// routines. It holds state and validates calls exactly like GlDevice (both are a
// BaseDevice), so a test can ask what was in force at each draw, and a draw that GlDevice
// would refuse is refused here too (recorded, with its reason, but not among Draws()).
// Resources are real memory resources: locks work and written bytes can be read back.
class RecordingDevice : public BaseDevice {
 public:
  explicit RecordingDevice(std::uint32_t backBufferWidth = 640,
                           std::uint32_t backBufferHeight = 480);

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  // The calls with this name, in order (refused draws included).
  std::vector<const RecordedCall*> CallsNamed(std::string_view name) const;
  // The draws carried out (DrawPrimitive and DrawIndexedPrimitive), in order.
  std::vector<const RecordedCall*> Draws() const;
  void ClearCalls() { calls_.clear(); }
  // The values of the program constant `name` at a recorded draw; empty when the draw had
  // no program or the program has no such constant.
  static std::vector<float> ConstantAtDraw(const RecordedCall& draw, std::string_view name);
  // The label of the program in force at a recorded draw (see ProgramDesc); empty for
  // the fixed-function pipeline.
  static std::string ProgramAtDraw(const RecordedCall& draw);
  // Sources of every program created, in order (tests inspect generated code).
  const std::vector<ProgramDesc>& CreatedPrograms() const { return createdPrograms_; }
  // Makes the next creations fail, as a device out of memory would.
  void SetFailCreation(bool fail) { failCreation_ = fail; }

  bool BeginScene() override;
  void EndScene() override;
  void Clear(std::uint32_t flags, Color color, float z, std::uint32_t stencil) override;
  void SetRenderState(RenderState state, std::uint32_t value) override;
  void SetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) override;
  void SetTextureStageState(std::uint32_t stage, TextureStageState state,
                            std::uint32_t value) override;
  void SetTexture(std::uint32_t sampler, const std::shared_ptr<Texture>& texture) override;
  void SetScissorRect(const Rect& rect) override;
  void SetLight(std::uint32_t index, const Light& light) override;
  void LightEnable(std::uint32_t index, bool enable) override;
  void SetMaterial(const Material& material) override;
  void SetTransform(TransformType type, const base::Matrix& matrix) override;
  void SetFVF(std::uint32_t fvf) override;
  void SetStreamSource(std::uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer,
                       std::uint32_t offset, std::uint32_t stride) override;
  void SetIndices(const std::shared_ptr<IndexBuffer>& buffer) override;
  void SetProgram(const std::shared_ptr<Program>& program) override;
  std::shared_ptr<Program> CreateProgram(const ProgramDesc& desc) override;
  void DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                     std::uint32_t primitiveCount) override;
  void DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertexIndex,
                            std::uint32_t minVertexIndex, std::uint32_t numVertices,
                            std::uint32_t startIndex, std::uint32_t primitiveCount) override;
  std::shared_ptr<Texture> CreateTexture(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t levels, std::uint32_t usage, Format format,
                                         Pool pool) override;
  std::shared_ptr<VertexBuffer> CreateVertexBuffer(std::uint32_t length, std::uint32_t usage,
                                                   std::uint32_t fvf, Pool pool) override;
  std::shared_ptr<IndexBuffer> CreateIndexBuffer(std::uint32_t length, std::uint32_t usage,
                                                 Format format, Pool pool) override;
  void SetRenderTarget(std::uint32_t index, const std::shared_ptr<Surface>& surface) override;
  void SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) override;
  using Device::StretchRect;
  bool StretchRect(const std::shared_ptr<Surface>& source, const Rect* sourceRect,
                   const std::shared_ptr<Surface>& dest, const Rect* destRect,
                   TextureFilter filter) override;
  // Records "Reset"; refuses the sizes GlDevice refuses (BaseDevice::BeginReset) and then
  // stays lost, as it does.
  bool Reset(std::uint32_t backBufferWidth, std::uint32_t backBufferHeight) override;
  // Records "CreateSwapChain" with the native surface as `resource`.
  std::shared_ptr<SwapChain> CreateSwapChain(NativeSurface& surface) override;
  // Records "Present" (see RecordedCall::presented); refuses what GlDevice refuses but for a
  // surface that cannot be drawn into, which only a context provider can tell.
  using Device::Present;
  bool Present(SwapChain& chain, std::span<const PresentRegion> regions) override;
  // The presents recorded, in order.
  std::vector<const RecordedCall*> Presents() const { return CallsNamed("Present"); }

 protected:
  bool IsOwnSurface(const Surface&) const override { return true; }
  bool IsOwnSwapChain(const SwapChain& chain) const override;

 private:
  RecordedCall& RecordDraw(std::string name, std::vector<std::uint32_t> args);
  RecordedCall& Record(std::string name, std::vector<std::uint32_t> args,
                       const void* resource = nullptr);
  void MakeBackBuffer(std::uint32_t width, std::uint32_t height);

  std::vector<RecordedCall> calls_;
  bool failCreation_ = false;
  std::vector<ProgramDesc> createdPrograms_;
};

}  // namespace gfx
