/*
 * Implements RecordingDevice by appending a RecordedCall for each overridden method. Most setters
 * then forward to BaseDevice, so state tracking and validation match the shared base. Creation
 * methods record and then build memory resources directly. Draws snapshot the whole DeviceState
 * and the current program's constant values. Present records its regions with copies of their
 * damage. Record returns a reference into calls_ so a caller can fill extra fields, and that
 * reference is only good until the next Record, since emplace_back may reallocate.
 */
#include "gfx/recording_device.h"

#include <cassert>

namespace gfx {

RecordingDevice::RecordingDevice(std::uint32_t backBufferWidth, std::uint32_t backBufferHeight) {
  MakeBackBuffer(backBufferWidth, backBufferHeight);
}

void RecordingDevice::MakeBackBuffer(std::uint32_t width, std::uint32_t height) {
  // Both the constructor and a successful Reset use this: an A8R8G8B8 render target and a
  // depth-stencil surface of the same size, handed to BaseDevice as the back buffer.
  ReplaceBackBuffer(std::make_shared<Surface>(
                        SurfaceDesc{FMT_A8R8G8B8, USAGE_RENDERTARGET, POOL_DEFAULT, width, height}),
                    std::make_shared<Surface>(
                        SurfaceDesc{FMT_UNKNOWN, USAGE_DEPTHSTENCIL, POOL_DEFAULT, width, height}));
}

RecordedCall& RecordingDevice::Record(std::string name, std::vector<std::uint32_t> args,
                                      const void* resource) {
  // The new call is returned by reference so that callers such as SetTransform, StretchRect and
  // the draws can set their own fields right after recording.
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
    // Only RecordDraw sets `state`, so non-draw calls and refused draws have none and stay out of
    // this list.
    if (call.state) {
      result.push_back(&call);
    }
  }
  return result;
}

bool RecordingDevice::BeginScene() {
  Record("BeginScene", {});
  // The call is recorded before BaseDevice handles it, so it appears even when the base returns
  // false.
  return BaseDevice::BeginScene();
}

void RecordingDevice::EndScene() {
  Record("EndScene", {});
  BaseDevice::EndScene();
}

void RecordingDevice::Clear(std::uint32_t flags, Color color, float z, std::uint32_t stencil) {
  // Clear is only recorded, not forwarded. The depth value is kept as its float bit pattern so it
  // fits the integer argument list.
  Record("Clear", {flags, color, FloatBits(z), stencil});
}

void RecordingDevice::SetRenderState(RenderState state, std::uint32_t value) {
  Record("SetRenderState", {state, value});
  BaseDevice::SetRenderState(state, value);
}

void RecordingDevice::SetSamplerState(std::uint32_t sampler, SamplerState state,
                                      std::uint32_t value) {
  Record("SetSamplerState", {sampler, state, value});
  BaseDevice::SetSamplerState(sampler, state, value);
}

void RecordingDevice::SetTextureStageState(std::uint32_t stage, TextureStageState state,
                                           std::uint32_t value) {
  Record("SetTextureStageState", {stage, state, value});
  BaseDevice::SetTextureStageState(stage, state, value);
}

void RecordingDevice::SetTexture(std::uint32_t sampler, const std::shared_ptr<Texture>& texture) {
  Record("SetTexture", {sampler}, texture.get());
  BaseDevice::SetTexture(sampler, texture);
}

void RecordingDevice::SetScissorRect(const Rect& rect) {
  // The signed coordinates are converted modulo 2^32, so a negative edge such as -1 is recorded as
  // 0xFFFFFFFF.
  Record("SetScissorRect",
         {static_cast<std::uint32_t>(rect.left), static_cast<std::uint32_t>(rect.top),
          static_cast<std::uint32_t>(rect.right), static_cast<std::uint32_t>(rect.bottom)});
  BaseDevice::SetScissorRect(rect);
}

void RecordingDevice::SetLight(std::uint32_t index, const Light& light) {
  // Only the index and light type go into the record. The rest of the light reaches BaseDevice's
  // state and can be read from a later draw's snapshot.
  Record("SetLight", {index, light.type});
  BaseDevice::SetLight(index, light);
}

void RecordingDevice::LightEnable(std::uint32_t index, bool enable) {
  Record("LightEnable", {index, enable ? 1u : 0u});
  BaseDevice::LightEnable(index, enable);
}

void RecordingDevice::SetMaterial(const Material& material) {
  Record("SetMaterial", {FloatBits(material.power)});
  BaseDevice::SetMaterial(material);
}

void RecordingDevice::SetTransform(TransformType type, const base::Matrix& matrix) {
  // Matrices do not fit the integer arguments, so the matrix goes into the record's own field
  // through the returned reference.
  Record("SetTransform", {type}).matrix = matrix;
  BaseDevice::SetTransform(type, matrix);
}

void RecordingDevice::SetFVF(std::uint32_t fvf) {
  Record("SetFVF", {fvf});
  BaseDevice::SetFVF(fvf);
}

void RecordingDevice::SetStreamSource(std::uint32_t stream,
                                      const std::shared_ptr<VertexBuffer>& buffer,
                                      std::uint32_t offset, std::uint32_t stride) {
  Record("SetStreamSource", {stream, offset, stride}, buffer.get());
  BaseDevice::SetStreamSource(stream, buffer, offset, stride);
}

void RecordingDevice::SetIndices(const std::shared_ptr<IndexBuffer>& buffer) {
  Record("SetIndices", {}, buffer.get());
  BaseDevice::SetIndices(buffer);
}

void RecordingDevice::SetProgram(const std::shared_ptr<Program>& program) {
  Record("SetProgram", {}, program.get());
  BaseDevice::SetProgram(program);
}

std::shared_ptr<Program> RecordingDevice::CreateProgram(const ProgramDesc& desc) {
  Record("CreateProgram", {static_cast<std::uint32_t>(desc.constants.size())});
  // The attempt is recorded before the failure check, so tests see failed creations too.
  // createdPrograms_ holds only the programs actually made.
  if (failCreation_) {
    return nullptr;
  }
  createdPrograms_.push_back(desc);
  return std::make_shared<Program>(desc);
}

RecordedCall& RecordingDevice::RecordDraw(std::string name, std::vector<std::uint32_t> args) {
  RecordedCall& call = Record(std::move(name), std::move(args));
  // The snapshot is a const copy of the state at this moment, so later state changes do not alter
  // what a test reads for this draw. The constant values are copied for the same reason, because
  // the program keeps changing after the draw.
  call.state = std::make_shared<const DeviceState>(state_);
  if (state_.program) {
    call.constants = state_.program->AllValues();
  }
  return call;
}

void RecordingDevice::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                                    std::uint32_t primitiveCount) {
  // A refused draw is recorded with its reason but without a state snapshot, which keeps it out of
  // Draws(). It is also reported through BaseDevice.
  const DrawRefusal refusal = CheckDraw(type, startVertex, primitiveCount);
  if (refusal != DrawRefusal::kNone) {
    Record("DrawPrimitive", {type, startVertex, primitiveCount}).refused = refusal;
    ReportRefusal(refusal, "DrawPrimitive");
    return;
  }
  RecordDraw("DrawPrimitive", {type, startVertex, primitiveCount});
}

void RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertexIndex,
                                           std::uint32_t minVertexIndex, std::uint32_t numVertices,
                                           std::uint32_t startIndex, std::uint32_t primitiveCount) {
  // The argument list is built once, before the check, so refused and accepted draws record the
  // same arguments. baseVertexIndex is stored as its bit pattern.
  std::vector<std::uint32_t> args = {type,           static_cast<std::uint32_t>(baseVertexIndex),
                                     minVertexIndex, numVertices,
                                     startIndex,     primitiveCount};
  const DrawRefusal refusal = CheckIndexedDraw(type, baseVertexIndex, startIndex, primitiveCount);
  if (refusal != DrawRefusal::kNone) {
    Record("DrawIndexedPrimitive", std::move(args)).refused = refusal;
    ReportRefusal(refusal, "DrawIndexedPrimitive");
    return;
  }
  RecordDraw("DrawIndexedPrimitive", std::move(args));
}

std::vector<float> RecordingDevice::ConstantAtDraw(const RecordedCall& draw,
                                                   std::string_view name) {
  // A call without a state is not a carried-out draw, and a draw without a program used the
  // fixed-function pipeline. Either way there is nothing to read.
  if (!draw.state || !draw.state->program) {
    return {};
  }
  const Program& program = *draw.state->program;
  const int slot = program.FindConstant(name);
  if (slot < 0) {
    return {};
  }
  // Offsets are the same in the snapshot as in the live program.
  const std::span<const float> live = program.ConstantValues(static_cast<std::uint32_t>(slot));
  // The slot's position in the program's value array is found by pointer difference, then reused
  // on the draw's copy. For example, with a vec4 and then a mat4, the mat4 slot has offset 4 and
  // size 16, so elements 4..20 of `constants` are returned.
  const auto offset = static_cast<std::size_t>(live.data() - program.AllValues().data());
  // This guards against a record whose copy is shorter than the program's layout, returning empty
  // instead of reading past its end.
  if (offset + live.size() > draw.constants.size()) {
    return {};
  }
  return {draw.constants.begin() + static_cast<std::ptrdiff_t>(offset),
          draw.constants.begin() + static_cast<std::ptrdiff_t>(offset + live.size())};
}

std::string RecordingDevice::ProgramAtDraw(const RecordedCall& draw) {
  return draw.state && draw.state->program ? draw.state->program->Label() : std::string();
}

std::shared_ptr<Texture> RecordingDevice::CreateTexture(std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t levels, std::uint32_t usage,
                                                        Format format, Pool pool) {
  Record("CreateTexture", {width, height, levels, usage, format, pool});
  // Zero sizes, a format whose row pitch for one pixel is 0, and the index format are refused. The
  // call is still recorded above.
  if (failCreation_ || width == 0 || height == 0 || RowPitch(format, 1) == 0 ||
      format == FMT_INDEX16) {
    return nullptr;
  }
  const std::uint32_t fullChain = FullMipCount(width, height);
  // A render target always gets one level. Otherwise 0 or more levels than the full chain means
  // the whole chain, as in a 0-level request.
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
  // Only 16-bit index buffers are made; any other format returns null after being recorded.
  if (failCreation_ || length == 0 || format != FMT_INDEX16) {
    return nullptr;
  }
  return std::make_shared<IndexBuffer>(length);
}

void RecordingDevice::SetRenderTarget(std::uint32_t index,
                                      const std::shared_ptr<Surface>& surface) {
  Record("SetRenderTarget", {index}, surface.get());
  BaseDevice::SetRenderTarget(index, surface);
}

void RecordingDevice::SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) {
  Record("SetDepthStencilSurface", {}, surface.get());
  BaseDevice::SetDepthStencilSurface(surface);
}

namespace {

bool RectFits(const Rect& rect, const SurfaceDesc& desc) {
  // The rectangle must have area, start at 0 or more, and end within the surface. Right and bottom
  // are greater than left and top, which are not negative, so their unsigned casts keep their
  // values.
  return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
         static_cast<std::uint32_t>(rect.right) <= desc.width &&
         static_cast<std::uint32_t>(rect.bottom) <= desc.height;
}

Rect WholeSurface(const SurfaceDesc& desc) {
  return {0, 0, static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
}

}  // namespace

bool RecordingDevice::StretchRect(const std::shared_ptr<Surface>& source, const Rect* sourceRect,
                                  const std::shared_ptr<Surface>& dest, const Rect* destRect,
                                  TextureFilter filter) {
  // A missing surface, a copy onto itself or a destination that is not a render target is recorded
  // with only the filter and refused, before any rectangle is looked at.
  if (!source || !dest || source == dest || (dest->GetDesc().usage & USAGE_RENDERTARGET) == 0) {
    Record("StretchRect", {filter}, source.get()).target = dest.get();
    return false;
  }
  const Rect from = sourceRect ? *sourceRect : WholeSurface(source->GetDesc());
  const Rect to = destRect ? *destRect : WholeSurface(dest->GetDesc());
  auto bits = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
  // The rectangles are recorded as given, even when they do not fit. The return value then reports
  // whether both fit their surfaces.
  Record("StretchRect",
         {filter, bits(from.left), bits(from.top), bits(from.right), bits(from.bottom),
          bits(to.left), bits(to.top), bits(to.right), bits(to.bottom)},
         source.get())
      .target = dest.get();
  return RectFits(from, source->GetDesc()) && RectFits(to, dest->GetDesc());
}

namespace {

// The chain remembers the device that made it, so that IsOwnSwapChain can tell it apart from a
// chain made by another RecordingDevice.
class RecordingSwapChain final : public SwapChain {
 public:
  RecordingSwapChain(NativeSurface& native, const RecordingDevice& device)
      : SwapChain(native), device_(device) {}
  const RecordingDevice& device() const { return device_; }

 private:
  const RecordingDevice& device_;
};

}  // namespace

std::shared_ptr<SwapChain> RecordingDevice::CreateSwapChain(NativeSurface& surface) {
  Record("CreateSwapChain", {}, &surface);
  return std::make_shared<RecordingSwapChain>(surface, *this);
}

bool RecordingDevice::IsOwnSwapChain(const SwapChain& chain) const {
  // dynamic_cast rejects chains of other SwapChain types. The address comparison then rejects
  // chains of another RecordingDevice.
  const auto* own = dynamic_cast<const RecordingSwapChain*>(&chain);
  return own != nullptr && &own->device() == this;
}

bool RecordingDevice::Present(SwapChain& chain, std::span<const PresentRegion> regions) {
  // The present is recorded whether or not CheckPresent refuses it, with the reason stored. Each
  // region's damage is copied, because the span only lasts for the call.
  const PresentRefusal refusal = CheckPresent(chain, regions);
  RecordedCall& call = Record("Present", {}, &chain);
  call.presentRefused = refusal;
  for (const PresentRegion& region : regions) {
    call.presented.push_back({region.source.get(), region.sourceRect, region.destRect,
                              std::vector<Rect>(region.damage.begin(), region.damage.end())});
  }
  return refusal == PresentRefusal::kNone;
}

// Reset is recorded before BeginReset is consulted, so refused resets also appear. Only after
// success is the back buffer rebuilt at the new size and the device marked not lost.
bool RecordingDevice::Reset(std::uint32_t backBufferWidth, std::uint32_t backBufferHeight) {
  Record("Reset", {backBufferWidth, backBufferHeight});
  if (!BeginReset(backBufferWidth, backBufferHeight)) {
    return false;
  }
  MakeBackBuffer(backBufferWidth, backBufferHeight);
  lost_ = false;
  return true;
}

}  // namespace gfx
