#include "gfx/recording_device.h"

#include <cassert>

namespace gfx {

RecordingDevice::RecordingDevice(std::uint32_t backBufferWidth, std::uint32_t backBufferHeight) {
  MakeBackBuffer(backBufferWidth, backBufferHeight);
}

void RecordingDevice::MakeBackBuffer(std::uint32_t width, std::uint32_t height) {
  const bool targetWasBack = !state_.renderTarget || state_.renderTarget == backBuffer_;
  const bool depthWasBack = !backDepth_ || state_.depthStencil == backDepth_;
  backBuffer_ = std::make_shared<Surface>(
      SurfaceDesc{FMT_A8R8G8B8, USAGE_RENDERTARGET, POOL_DEFAULT, width, height});
  backDepth_ = std::make_shared<Surface>(
      SurfaceDesc{FMT_UNKNOWN, USAGE_DEPTHSTENCIL, POOL_DEFAULT, width, height});
  if (targetWasBack) {
    state_.renderTarget = backBuffer_;
  }
  if (depthWasBack) {
    state_.depthStencil = backDepth_;
  }
}

RecordedCall& RecordingDevice::Record(std::string name, std::vector<std::uint32_t> args,
                                      const void* resource) {
  RecordedCall& call = calls_.emplace_back();
  call.name = std::move(name);
  call.args = std::move(args);
  call.resource = resource;
  return call;
}

std::vector<const RecordedCall*> RecordingDevice::CallsNamed(std::string_view name) const {
  std::vector<const RecordedCall*> result;
  for (const RecordedCall& call : calls_) {
    if (call.name == name) {
      result.push_back(&call);
    }
  }
  return result;
}

std::vector<const RecordedCall*> RecordingDevice::Draws() const {
  std::vector<const RecordedCall*> result;
  for (const RecordedCall& call : calls_) {
    if (call.state) {
      result.push_back(&call);
    }
  }
  return result;
}

bool RecordingDevice::BeginScene() {
  Record("BeginScene", {});
  if (inScene_) {
    return false;
  }
  inScene_ = true;
  return true;
}

void RecordingDevice::EndScene() {
  Record("EndScene", {});
  inScene_ = false;
}

void RecordingDevice::Clear(std::uint32_t flags, Color color, float z, std::uint32_t stencil) {
  Record("Clear", {flags, color, FloatBits(z), stencil});
}

void RecordingDevice::SetRenderState(RenderState state, std::uint32_t value) {
  assert(IsKnownRenderState(state));
  Record("SetRenderState", {state, value});
  if (IsKnownRenderState(state)) {
    state_.renderStates[state] = value;
  }
}

std::uint32_t RecordingDevice::GetRenderState(RenderState state) const {
  return IsKnownRenderState(state) ? state_.renderStates[state] : 0;
}

void RecordingDevice::SetSamplerState(std::uint32_t sampler, SamplerState state,
                                      std::uint32_t value) {
  assert(IsValidSamplerState(sampler, state));
  Record("SetSamplerState", {sampler, state, value});
  if (IsValidSamplerState(sampler, state)) {
    state_.samplerStates[sampler][state] = value;
  }
}

void RecordingDevice::SetTextureStageState(std::uint32_t stage, TextureStageState state,
                                           std::uint32_t value) {
  assert(IsValidStageState(stage, state));
  Record("SetTextureStageState", {stage, state, value});
  if (IsValidStageState(stage, state)) {
    state_.stageStates[stage][state] = value;
  }
}

void RecordingDevice::SetTexture(std::uint32_t sampler, const std::shared_ptr<Texture>& texture) {
  assert(sampler < kMaxSamplers);
  Record("SetTexture", {sampler}, texture.get());
  if (sampler < kMaxSamplers) {
    state_.textures[sampler] = texture;
  }
}

void RecordingDevice::SetTransform(TransformType type, const base::Matrix& matrix) {
  Record("SetTransform", {type}).matrix = matrix;
  if (base::Matrix* slot = TransformSlot(state_, type)) {
    *slot = matrix;
  }
}

base::Matrix RecordingDevice::GetTransform(TransformType type) const {
  const base::Matrix* slot = TransformSlot(state_, type);
  return slot ? *slot : base::Matrix::Identity();
}

void RecordingDevice::SetFVF(std::uint32_t fvf) {
  Record("SetFVF", {fvf});
  state_.fvf = fvf;
}

void RecordingDevice::SetStreamSource(std::uint32_t stream,
                                      const std::shared_ptr<VertexBuffer>& buffer,
                                      std::uint32_t offset, std::uint32_t stride) {
  assert(stream == 0);
  Record("SetStreamSource", {stream, offset, stride}, buffer.get());
  if (stream == 0) {
    state_.stream = buffer;
    state_.streamOffset = offset;
    state_.streamStride = stride;
  }
}

void RecordingDevice::SetIndices(const std::shared_ptr<IndexBuffer>& buffer) {
  Record("SetIndices", {}, buffer.get());
  state_.indices = buffer;
}

void RecordingDevice::SetProgram(const std::shared_ptr<Program>& program) {
  Record("SetProgram", {}, program.get());
  state_.program = program;
}

void RecordingDevice::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                                    std::uint32_t primitiveCount) {
  Record("DrawPrimitive", {type, startVertex, primitiveCount}).state =
      std::make_shared<const DeviceState>(state_);
}

void RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertexIndex,
                                           std::uint32_t minVertexIndex, std::uint32_t numVertices,
                                           std::uint32_t startIndex, std::uint32_t primitiveCount) {
  Record("DrawIndexedPrimitive", {type, static_cast<std::uint32_t>(baseVertexIndex), minVertexIndex,
                                  numVertices, startIndex, primitiveCount})
      .state = std::make_shared<const DeviceState>(state_);
}

std::shared_ptr<Texture> RecordingDevice::CreateTexture(std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t levels, std::uint32_t usage,
                                                        Format format, Pool pool) {
  Record("CreateTexture", {width, height, levels, usage, format, pool});
  if (failCreation_ || width == 0 || height == 0 || RowPitch(format, 1) == 0 ||
      format == FMT_INDEX16) {
    return nullptr;
  }
  const std::uint32_t fullChain = FullMipCount(width, height);
  if (usage & USAGE_RENDERTARGET) {
    levels = 1;
  } else if (levels == 0 || levels > fullChain) {
    levels = fullChain;
  }
  return std::make_shared<Texture>(width, height, levels, usage, format, pool);
}

std::shared_ptr<VertexBuffer> RecordingDevice::CreateVertexBuffer(std::uint32_t length,
                                                                  std::uint32_t usage,
                                                                  std::uint32_t fvf, Pool pool) {
  Record("CreateVertexBuffer", {length, usage, fvf, pool});
  if (failCreation_ || length == 0) {
    return nullptr;
  }
  return std::make_shared<VertexBuffer>(length, fvf);
}

std::shared_ptr<IndexBuffer> RecordingDevice::CreateIndexBuffer(std::uint32_t length,
                                                                std::uint32_t usage, Format format,
                                                                Pool pool) {
  Record("CreateIndexBuffer", {length, usage, format, pool});
  if (failCreation_ || length == 0 || format != FMT_INDEX16) {
    return nullptr;
  }
  return std::make_shared<IndexBuffer>(length);
}

std::shared_ptr<Surface> RecordingDevice::GetRenderTarget(std::uint32_t index) const {
  return index == 0 ? state_.renderTarget : nullptr;
}

void RecordingDevice::SetRenderTarget(std::uint32_t index,
                                      const std::shared_ptr<Surface>& surface) {
  Record("SetRenderTarget", {index}, surface.get());
  if (index == 0 && surface && (surface->GetDesc().usage & USAGE_RENDERTARGET) != 0) {
    state_.renderTarget = surface;
  }
}

std::shared_ptr<Surface> RecordingDevice::GetDepthStencilSurface() const {
  return state_.depthStencil;
}

void RecordingDevice::SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) {
  Record("SetDepthStencilSurface", {}, surface.get());
  state_.depthStencil = surface;
}

std::shared_ptr<Surface> RecordingDevice::GetBackBuffer() const {
  return backBuffer_;
}

Viewport RecordingDevice::GetViewport() const {
  Viewport viewport;
  viewport.width = state_.renderTarget->GetDesc().width;
  viewport.height = state_.renderTarget->GetDesc().height;
  return viewport;
}

bool RecordingDevice::Reset(std::uint32_t backBufferWidth, std::uint32_t backBufferHeight) {
  Record("Reset", {backBufferWidth, backBufferHeight});
  inScene_ = false;
  MakeBackBuffer(backBufferWidth, backBufferHeight);
  return true;
}

}  // namespace gfx
