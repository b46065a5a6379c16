/*
 * Holds the device logic shared by the OpenGL and recording devices. State setters and getters
 * work on DeviceState and range-check their indices: a bad index asserts in debug builds and is
 * otherwise ignored or read as a default. BeginScene, EndScene and BeginReset track the scene with
 * inScene_ and lost_, and ReplaceBackBuffer moves the target and depth along with a new back
 * buffer. Draw checks run CheckCommon first and then the stream or index bounds. Refusal logging
 * keeps one bit per refusal kind, so each kind is logged at most once per device.
 */
#include "gfx/base_device.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "base/log.h"

namespace gfx {

const char* Describe(DrawRefusal refusal) {
  switch (refusal) {
    case DrawRefusal::kNone:
      return "none";
    case DrawRefusal::kNothingToDraw:
      return "nothing to draw";
    case DrawRefusal::kOutsideScene:
      return "outside BeginScene/EndScene or while the device is lost";
    case DrawRefusal::kNoRenderTarget:
      return "no render target";
    case DrawRefusal::kNoVertexFormat:
      return "the vertex format has no position";
    case DrawRefusal::kNoStream:
      return "no vertex stream";
    case DrawRefusal::kStrideTooSmall:
      return "the stream's stride is smaller than a vertex";
    case DrawRefusal::kVerticesOutsideStream:
      return "vertices past the end of the stream";
    case DrawRefusal::kNoIndices:
      return "no index buffer";
    case DrawRefusal::kIndicesOutsideBuffer:
      return "indices past the end of the index buffer";
    case DrawRefusal::kIndexOutsideStream:
      return "an index names a vertex outside the stream";
    case DrawRefusal::kForeignResource:
      return "a resource of another device";
  }
  // Reached only by a value outside the enumerators, for example one made by a cast.
  return "unknown";
}

std::shared_ptr<Texture> BaseDevice::CreateTextureWithBytes(
    std::uint32_t width, std::uint32_t height, Format format,
    std::vector<std::vector<std::uint8_t>> levelBytes) {
  const auto levels = static_cast<std::uint32_t>(levelBytes.size());
  // No levels means nothing can be created.
  if (levels == 0) {
    return nullptr;
  }
  std::shared_ptr<Texture> texture =
      CreateTexture(width, height, levels, USAGE_NONE, format, POOL_MANAGED);
  // A level count other than the one requested is treated as failure, because the copy loop
  // indexes levelBytes by texture level.
  if (!texture || texture->GetLevelCount() != levels) {
    return nullptr;
  }
  for (std::uint32_t level = 0; level < levels; ++level) {
    LockedRect rect;
    if (!texture->LockRect(level, &rect)) {
      return nullptr;
    }
    // Only the smaller of the two sizes is copied, so short input leaves the rest of the level as
    // created and long input is cut off.
    std::memcpy(rect.bits, levelBytes[level].data(),
                std::min(texture->LevelBytes(level).size(), levelBytes[level].size()));
    texture->UnlockRect(level);
  }
  return texture;
}

bool BaseDevice::BeginScene() {
  // A second BeginScene inside a scene fails without changing state, as does any BeginScene while
  // the device is lost.
  if (lost_ || inScene_) {
    return false;
  }
  inScene_ = true;
  return true;
}

void BaseDevice::EndScene() {
  // Clears the flag unconditionally, even when no scene was begun.
  inScene_ = false;
}

void BaseDevice::SetRenderState(RenderState state, std::uint32_t value) {
  assert(IsKnownRenderState(state));
  // The check is repeated after the assert because asserts vanish in release builds; an unknown
  // state is then ignored.
  if (IsKnownRenderState(state)) {
    state_.renderStates[state] = value;
  }
}

std::uint32_t BaseDevice::GetRenderState(RenderState state) const {
  // Out-of-range queries read as 0 here and in the other getters, never as an out-of-bounds read.
  return IsKnownRenderState(state) ? state_.renderStates[state] : 0;
}

void BaseDevice::SetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) {
  assert(IsValidSamplerState(sampler, state));
  if (IsValidSamplerState(sampler, state)) {
    state_.samplerStates[sampler][state] = value;
  }
}

std::uint32_t BaseDevice::GetSamplerState(std::uint32_t sampler, SamplerState state) const {
  return IsValidSamplerState(sampler, state) ? state_.samplerStates[sampler][state] : 0;
}

std::uint32_t BaseDevice::GetTextureStageState(std::uint32_t stage,
                                               TextureStageState state) const {
  return IsValidStageState(stage, state) ? state_.stageStates[stage][state] : 0;
}

void BaseDevice::SetTextureStageState(std::uint32_t stage, TextureStageState state,
                                      std::uint32_t value) {
  assert(IsValidStageState(stage, state));
  if (IsValidStageState(stage, state)) {
    state_.stageStates[stage][state] = value;
  }
}

void BaseDevice::SetTexture(std::uint32_t sampler, const std::shared_ptr<Texture>& texture) {
  assert(sampler < kMaxSamplers);
  if (sampler < kMaxSamplers) {
    // The shared pointer keeps a bound texture alive until it is replaced.
    state_.textures[sampler] = texture;
  }
}

std::shared_ptr<Texture> BaseDevice::GetTexture(std::uint32_t sampler) const {
  return sampler < kMaxSamplers ? state_.textures[sampler] : nullptr;
}

void BaseDevice::SetScissorRect(const Rect& rect) {
  state_.scissorRect = rect;
}

Rect BaseDevice::GetScissorRect() const {
  return state_.scissorRect;
}

void BaseDevice::SetLight(std::uint32_t index, const Light& light) {
  assert(index < kMaxLights);
  if (index < kMaxLights) {
    state_.lights[index] = light;
  }
}

Light BaseDevice::GetLight(std::uint32_t index) const {
  return index < kMaxLights ? state_.lights[index] : Light{};
}

void BaseDevice::LightEnable(std::uint32_t index, bool enable) {
  assert(index < kMaxLights);
  if (index < kMaxLights) {
    state_.lightEnabled[index] = enable;
  }
}

bool BaseDevice::GetLightEnable(std::uint32_t index) const {
  return index < kMaxLights && state_.lightEnabled[index];
}

void BaseDevice::SetMaterial(const Material& material) {
  state_.material = material;
}

Material BaseDevice::GetMaterial() const {
  return state_.material;
}

void BaseDevice::SetTransform(TransformType type, const base::Matrix& matrix) {
  base::Matrix* slot = TransformSlot(state_, type);
  assert(slot != nullptr);
  if (slot != nullptr) {
    *slot = matrix;
  }
}

base::Matrix BaseDevice::GetTransform(TransformType type) const {
  const base::Matrix* slot = TransformSlot(state_, type);
  // An unknown transform type reads as the identity matrix.
  return slot ? *slot : base::Matrix::Identity();
}

void BaseDevice::SetFVF(std::uint32_t fvf) {
  state_.fvf = fvf;
}

void BaseDevice::SetStreamSource(std::uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer,
                                 std::uint32_t offset, std::uint32_t stride) {
  assert(stream == 0);
  // Only stream 0 exists. Offset and stride are not checked here; they are checked at draw time by
  // CheckCommon and StreamVertexCount.
  if (stream == 0) {
    state_.stream = buffer;
    state_.streamOffset = offset;
    state_.streamStride = stride;
  }
}

void BaseDevice::SetIndices(const std::shared_ptr<IndexBuffer>& buffer) {
  state_.indices = buffer;
}

void BaseDevice::SetProgram(const std::shared_ptr<Program>& program) {
  state_.program = program;
}

std::shared_ptr<Program> BaseDevice::GetProgram() const {
  return state_.program;
}

std::shared_ptr<Surface> BaseDevice::GetRenderTarget(std::uint32_t index) const {
  return index == 0 ? state_.renderTarget : nullptr;
}

void BaseDevice::SetRenderTarget(std::uint32_t index, const std::shared_ptr<Surface>& surface) {
  // A target must be slot 0, non-null, created with USAGE_RENDERTARGET and made by this device;
  // otherwise the previous target stays. A null surface is refused, so the render target cannot be
  // unset here.
  if (index != 0 || !surface || (surface->GetDesc().usage & USAGE_RENDERTARGET) == 0 ||
      !IsOwnSurface(*surface)) {
    return;
  }
  state_.renderTarget = surface;
  // A new target resets the scissor to cover the whole surface.
  state_.scissorRect = WholeRect(*surface);
}

std::shared_ptr<Surface> BaseDevice::GetDepthStencilSurface() const {
  return state_.depthStencil;
}

void BaseDevice::SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) {
  // Null is accepted and clears the depth buffer; only a non-null surface from another device is
  // ignored.
  if (surface && !IsOwnSurface(*surface)) {
    return;
  }
  state_.depthStencil = surface;
}

std::shared_ptr<Surface> BaseDevice::GetBackBuffer() const {
  return backBuffer_;
}

Viewport BaseDevice::GetViewport() const {
  // Computed on each call from the current target. Without a target, the default-constructed
  // viewport is returned.
  Viewport viewport;
  if (state_.renderTarget) {
    viewport.width = state_.renderTarget->GetDesc().width;
    viewport.height = state_.renderTarget->GetDesc().height;
  }
  return viewport;
}

bool BaseDevice::BeginReset(std::uint32_t width, std::uint32_t height) {
  // The device becomes lost and leaves the scene before the size check, so a refused size still
  // leaves it lost. Examples: 0x600 and 20000x100 are refused.
  lost_ = true;
  inScene_ = false;
  if (width == 0 || height == 0 || width > kMaxBackBufferSide || height > kMaxBackBufferSide) {
    LogLine("gfx: back buffer size " + std::to_string(width) + "x" + std::to_string(height) +
            " is not possible");
    return false;
  }
  return true;
}

void BaseDevice::ReplaceBackBuffer(std::shared_ptr<Surface> color, std::shared_ptr<Surface> depth) {
  // The target follows only when none is set or it is still the old back buffer; a separate render
  // target stays. `color` must not be null here, because WholeRect dereferences it.
  if (!state_.renderTarget || state_.renderTarget == backBuffer_) {
    state_.renderTarget = color;
    state_.scissorRect = WholeRect(*color);
  }
  // On first creation there is no old depth buffer, so the new one replaces whatever depth buffer
  // was set.
  if (!backDepth_ || state_.depthStencil == backDepth_) {
    state_.depthStencil = depth;
  }
  backBuffer_ = std::move(color);
  backDepth_ = std::move(depth);
}

std::uint32_t BaseDevice::StreamVertexCount() const {
  // Called only after CheckCommon, which guarantees a stream and a stride no smaller than the
  // vertex size. That size is non-zero, so the division never sees a zero stride.
  const std::uint64_t length = state_.stream->GetLength();
  const std::uint64_t vertexBytes = FvfStride(state_.fvf);
  if (length < state_.streamOffset + vertexBytes) {
    return 0;
  }
  // The last vertex needs only its own bytes, not a whole stride.
  const std::uint64_t count =
      (length - state_.streamOffset - vertexBytes) / state_.streamStride + 1;
  return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(count);
}

DrawRefusal BaseDevice::CheckCommon(PrimitiveType type, std::uint32_t primitiveCount) const {
  // Empty draws are checked first, so they are reported as kNothingToDraw and never logged, even
  // outside a scene. The order of the later checks decides which refusal is reported when several
  // apply.
  if (VertexCountFor(type, primitiveCount) == 0) {
    return DrawRefusal::kNothingToDraw;
  }
  if (!inScene_ || lost_) {
    return DrawRefusal::kOutsideScene;
  }
  if (!state_.renderTarget || state_.renderTarget->IsDetached()) {
    return DrawRefusal::kNoRenderTarget;
  }
  if (FvfStride(state_.fvf) == 0) {
    return DrawRefusal::kNoVertexFormat;
  }
  if (!state_.stream) {
    return DrawRefusal::kNoStream;
  }
  if (state_.streamStride < FvfStride(state_.fvf)) {
    return DrawRefusal::kStrideTooSmall;
  }
  return DrawRefusal::kNone;
}

DrawRefusal BaseDevice::CheckDraw(PrimitiveType type, std::uint32_t startVertex,
                                  std::uint32_t primitiveCount) const {
  if (const DrawRefusal refusal = CheckCommon(type, primitiveCount);
      refusal != DrawRefusal::kNone) {
    return refusal;
  }
  // The sum is taken in 64 bits so that a startVertex near the 32-bit limit cannot wrap around the
  // check.
  const std::uint64_t end = std::uint64_t{startVertex} + VertexCountFor(type, primitiveCount);
  if (end > StreamVertexCount()) {
    return DrawRefusal::kVerticesOutsideStream;
  }
  return DrawRefusal::kNone;
}

DrawRefusal BaseDevice::CheckIndexedDraw(PrimitiveType type, std::int32_t baseVertexIndex,
                                         std::uint32_t startIndex,
                                         std::uint32_t primitiveCount) const {
  if (const DrawRefusal refusal = CheckCommon(type, primitiveCount);
      refusal != DrawRefusal::kNone) {
    return refusal;
  }
  if (!state_.indices) {
    return DrawRefusal::kNoIndices;
  }
  const std::uint32_t count = VertexCountFor(type, primitiveCount);
  // Each index takes 2 bytes. Example: startIndex 10 with 6 indices needs (10 + 6) × 2 = 32 bytes
  // in the buffer.
  if ((std::uint64_t{startIndex} + count) * 2 > state_.indices->GetLength()) {
    return DrawRefusal::kIndicesOutsideBuffer;
  }
  const IndexBuffer::Span span = state_.indices->IndexSpan(startIndex, count);
  // The base vertex may be negative, and the 64-bit sums cannot overflow. Example: base −2 with
  // smallest index 1 gives vertex −1, which is refused.
  const std::int64_t first = std::int64_t{baseVertexIndex} + span.smallest;
  const std::int64_t last = std::int64_t{baseVertexIndex} + span.largest;
  if (first < 0 || last >= std::int64_t{StreamVertexCount()}) {
    return DrawRefusal::kIndexOutsideStream;
  }
  return DrawRefusal::kNone;
}

const char* Describe(PresentRefusal refusal) {
  switch (refusal) {
    case PresentRefusal::kNone:
      return "none";
    case PresentRefusal::kNoRegions:
      return "no regions to show";
    case PresentRefusal::kLost:
      return "the device is lost";
    case PresentRefusal::kForeignChain:
      return "a swap chain of another device";
    case PresentRefusal::kNoSource:
      return "a region without a source of this device";
    case PresentRefusal::kSourceNotTarget:
      return "a source that is not a render target";
    case PresentRefusal::kSourceRectOutside:
      return "a source rectangle outside its surface";
  }
  return "unknown";
}

PresentRefusal BaseDevice::CheckPresent(const SwapChain& chain,
                                        std::span<const PresentRegion> regions) {
  // Checks run in order: empty regions, lost device, foreign chain, then each region until the
  // first refusal.
  PresentRefusal refusal = PresentRefusal::kNone;
  if (regions.empty()) {
    refusal = PresentRefusal::kNoRegions;
  } else if (lost_) {
    refusal = PresentRefusal::kLost;
  } else if (!IsOwnSwapChain(chain)) {
    refusal = PresentRefusal::kForeignChain;
  }
  for (const PresentRegion& region : regions) {
    if (refusal != PresentRefusal::kNone) {
      break;
    }
    if (!region.source || !IsOwnSurface(*region.source)) {
      refusal = PresentRefusal::kNoSource;
      // The `continue` reaches the break at the top of the next iteration, so checking stops at
      // the first failing region.
      continue;
    }
    const SurfaceDesc& desc = region.source->GetDesc();
    if ((desc.usage & USAGE_RENDERTARGET) == 0 || region.source->IsDetached()) {
      refusal = PresentRefusal::kSourceNotTarget;
      continue;
    }
    const Rect& r = region.sourceRect;
    // An empty or inverted rectangle stands for the whole surface, so only a non-empty rectangle
    // is range-checked. Example: {0,0,800,600} on a 640x480 source is refused.
    const bool whole = r.right <= r.left || r.bottom <= r.top;
    if (!whole && (r.left < 0 || r.top < 0 || r.right > static_cast<std::int32_t>(desc.width) ||
                   r.bottom > static_cast<std::int32_t>(desc.height))) {
      refusal = PresentRefusal::kSourceRectOutside;
    }
  }
  const std::uint32_t bit = 1u << static_cast<std::uint32_t>(refusal);
  // A lost device is never logged; every other refusal kind is logged the first time it occurs.
  if (refusal != PresentRefusal::kNone && refusal != PresentRefusal::kLost &&
      (reportedPresentRefusals_ & bit) == 0) {
    reportedPresentRefusals_ |= bit;
    LogLine(std::string("gfx: Present refused: ") + Describe(refusal) +
            " (later refusals of this kind are not logged)");
  }
  return refusal;
}

void BaseDevice::ReportRefusal(DrawRefusal refusal, const char* call) {
  // One bit per enumerator; the twelve DrawRefusal values fit in 32 bits.
  const std::uint32_t bit = 1u << static_cast<std::uint32_t>(refusal);
  if (refusal == DrawRefusal::kNothingToDraw || (reportedRefusals_ & bit) != 0) {
    return;
  }
  reportedRefusals_ |= bit;
  LogLine(std::string("gfx: ") + call + " refused: " + Describe(refusal) +
          " (later refusals of this kind are not logged)");
}

}  // namespace gfx
