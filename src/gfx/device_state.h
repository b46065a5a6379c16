#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/math.h"
#include "gfx/resources.h"
#include "gfx/types.h"

namespace gfx {

// The state a device holds between calls, with the classic device's defaults. Both
// device implementations keep one; the recording device copies it at every draw.
struct DeviceState {
  static constexpr std::uint32_t kRenderStateCount = 176;
  static constexpr std::uint32_t kSamplerStateCount = 8;
  static constexpr std::uint32_t kStageStateCount = 25;

  std::array<std::uint32_t, kRenderStateCount> renderStates{};
  std::array<std::array<std::uint32_t, kSamplerStateCount>, kMaxSamplers> samplerStates{};
  std::array<std::array<std::uint32_t, kStageStateCount>, kMaxTextureStages> stageStates{};
  std::array<std::shared_ptr<Texture>, kMaxSamplers> textures;
  base::Matrix world = base::Matrix::Identity();
  base::Matrix view = base::Matrix::Identity();
  base::Matrix projection = base::Matrix::Identity();
  std::array<base::Matrix, kMaxTextureStages> textureMatrices;  // TS_TEXTURE0 + stage
  std::uint32_t fvf = 0;
  std::shared_ptr<VertexBuffer> stream;
  std::uint32_t streamOffset = 0;
  std::uint32_t streamStride = 0;
  std::shared_ptr<IndexBuffer> indices;
  std::shared_ptr<Program> program;
  std::shared_ptr<Surface> renderTarget;
  std::shared_ptr<Surface> depthStencil;
  Rect scissorRect;  // pixels of the render target; used while RS_SCISSORTESTENABLE is on
  std::array<Light, kMaxLights> lights;
  std::array<bool, kMaxLights> lightEnabled{};
  Material material;

  DeviceState();

  std::uint32_t RenderStateValue(RenderState state) const { return renderStates[state]; }
  std::uint32_t Stage(std::uint32_t stage, TextureStageState state) const {
    return stageStates[stage][state];
  }
  std::uint32_t Sampler(std::uint32_t sampler, SamplerState state) const {
    return samplerStates[sampler][state];
  }
  float PointSize() const { return BitsFloat(renderStates[RS_POINTSIZE]); }
};

// The whole of a surface as a rectangle.
Rect WholeRect(const Surface& surface);

// Range checks shared by the implementations: a state outside the tables is misuse.
bool IsKnownRenderState(RenderState state);
bool IsValidSamplerState(std::uint32_t sampler, SamplerState state);
bool IsValidStageState(std::uint32_t stage, TextureStageState state);

// The matrix slot a transform type names; nullptr for an unknown type.
base::Matrix* TransformSlot(DeviceState& state, TransformType type);
const base::Matrix* TransformSlot(const DeviceState& state, TransformType type);

// Vertices a draw of `count` primitives of `type` consumes.
std::uint32_t VertexCountFor(PrimitiveType type, std::uint32_t count);

}  // namespace gfx
