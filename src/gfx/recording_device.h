#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/device.h"
#include "gfx/device_state.h"

namespace gfx {

// One device call as the recording device saw it.
struct RecordedCall {
  std::string name;                 // the method's name, e.g. "SetRenderState"
  std::vector<std::uint32_t> args;  // integer and enum arguments in call order; floats as bits
  base::Matrix matrix;              // SetTransform's matrix
  const void* resource = nullptr;   // the texture, buffer, surface or program passed
  const void* target = nullptr;     // StretchRect's destination surface
  std::shared_ptr<const DeviceState> state;  // draws only: everything in force at the draw
  // Draws with a program only: every constant of the program at the draw, in slot order
  // (read one with RecordingDevice::ConstantAtDraw).
  std::vector<float> constants;
};

// A device that draws nothing and remembers every call, for unit tests of drawing
// routines. It holds state exactly like GlDevice (same defaults, same validation), so a
// test can ask what was in force at each draw. Resources are real memory resources:
// locks work and written bytes can be read back.
class RecordingDevice : public Device {
 public:
  explicit RecordingDevice(std::uint32_t backBufferWidth = 640,
                           std::uint32_t backBufferHeight = 480);

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  // The calls with this name, in order.
  std::vector<const RecordedCall*> CallsNamed(std::string_view name) const;
  // The draws (DrawPrimitive and DrawIndexedPrimitive), in order.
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
  const DeviceState& State() const { return state_; }
  // Makes the next creations fail, as a device out of memory would.
  void SetFailCreation(bool fail) { failCreation_ = fail; }

  bool BeginScene() override;
  void EndScene() override;
  void Clear(std::uint32_t flags, Color color, float z, std::uint32_t stencil) override;
  void SetRenderState(RenderState state, std::uint32_t value) override;
  std::uint32_t GetRenderState(RenderState state) const override;
  void SetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) override;
  void SetTextureStageState(std::uint32_t stage, TextureStageState state,
                            std::uint32_t value) override;
  void SetTexture(std::uint32_t sampler, const std::shared_ptr<Texture>& texture) override;
  std::shared_ptr<Texture> GetTexture(std::uint32_t sampler) const override;
  std::uint32_t GetSamplerState(std::uint32_t sampler, SamplerState state) const override;
  void SetScissorRect(const Rect& rect) override;
  Rect GetScissorRect() const override;
  void SetTransform(TransformType type, const base::Matrix& matrix) override;
  base::Matrix GetTransform(TransformType type) const override;
  void SetFVF(std::uint32_t fvf) override;
  void SetStreamSource(std::uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer,
                       std::uint32_t offset, std::uint32_t stride) override;
  void SetIndices(const std::shared_ptr<IndexBuffer>& buffer) override;
  void SetProgram(const std::shared_ptr<Program>& program) override;
  std::shared_ptr<Program> GetProgram() const override;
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
  std::shared_ptr<Surface> GetRenderTarget(std::uint32_t index) const override;
  void SetRenderTarget(std::uint32_t index, const std::shared_ptr<Surface>& surface) override;
  std::shared_ptr<Surface> GetDepthStencilSurface() const override;
  void SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) override;
  std::shared_ptr<Surface> GetBackBuffer() const override;
  Viewport GetViewport() const override;
  using Device::StretchRect;
  bool StretchRect(const std::shared_ptr<Surface>& source, const Rect* sourceRect,
                   const std::shared_ptr<Surface>& dest, const Rect* destRect,
                   TextureFilter filter) override;
  bool Reset(std::uint32_t backBufferWidth, std::uint32_t backBufferHeight) override;

 private:
  RecordedCall& RecordDraw(std::string name, std::vector<std::uint32_t> args);
  RecordedCall& Record(std::string name, std::vector<std::uint32_t> args,
                       const void* resource = nullptr);
  void MakeBackBuffer(std::uint32_t width, std::uint32_t height);

  DeviceState state_;
  std::vector<RecordedCall> calls_;
  std::shared_ptr<Surface> backBuffer_;
  std::shared_ptr<Surface> backDepth_;
  bool inScene_ = false;
  bool failCreation_ = false;
  std::vector<ProgramDesc> createdPrograms_;
};

}  // namespace gfx
