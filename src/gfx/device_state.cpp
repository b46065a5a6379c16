/*
 * Holds the device-state defaults and the small lookups both device implementations share: which
 * render states the tables know, whether a sampler or stage index is in range, which matrix a
 * transform type names, and how many vertices a draw consumes. The constructor writes only states
 * whose default is not zero; every other table entry starts zeroed by the header's
 * value-initialisation, so RS_SCISSORTESTENABLE and RS_SPECULARENABLE, for example, start off.
 */
#include "gfx/device_state.h"

namespace gfx {

DeviceState::DeviceState() {
  renderStates[RS_ZENABLE] = 1;
  renderStates[RS_ZWRITEENABLE] = 1;
  renderStates[RS_ALPHATESTENABLE] = 0;
  renderStates[RS_SRCBLEND] = BLEND_ONE;
  renderStates[RS_DESTBLEND] = BLEND_ZERO;
  renderStates[RS_BLENDOP] = BLENDOP_ADD;
  renderStates[RS_CULLMODE] = CULL_CCW;
  renderStates[RS_ZFUNC] = CMP_LESSEQUAL;
  renderStates[RS_ALPHAREF] = 0;
  renderStates[RS_ALPHAFUNC] = CMP_ALWAYS;
  renderStates[RS_ALPHABLENDENABLE] = 0;
  renderStates[RS_TEXTUREFACTOR] = 0xFFFFFFFF;
  renderStates[RS_LIGHTING] = 1;
  renderStates[RS_COLORVERTEX] = 1;
  renderStates[RS_DIFFUSEMATERIALSOURCE] = MCS_COLOR1;
  renderStates[RS_SPECULARMATERIALSOURCE] = MCS_COLOR2;
  renderStates[RS_AMBIENTMATERIALSOURCE] = MCS_MATERIAL;
  renderStates[RS_EMISSIVEMATERIALSOURCE] = MCS_MATERIAL;
  // The render-state table holds 32-bit words, so the float point size is kept as its bit pattern;
  // PointSize() turns it back into a float.
  renderStates[RS_POINTSIZE] = FloatBits(1.0f);
  renderStates[RS_COLORWRITEENABLE] = COLORWRITEENABLE_RED | COLORWRITEENABLE_GREEN |
                                      COLORWRITEENABLE_BLUE | COLORWRITEENABLE_ALPHA;
  for (auto& sampler : samplerStates) {
    sampler[SAMP_ADDRESSU] = TADDRESS_WRAP;
    sampler[SAMP_ADDRESSV] = TADDRESS_WRAP;
    sampler[SAMP_MAGFILTER] = TEXF_POINT;
    sampler[SAMP_MINFILTER] = TEXF_POINT;
    sampler[SAMP_MIPFILTER] = TEXF_NONE;
  }
  textureMatrices.fill(base::Matrix::Identity());
  // Only stage 0 is active by default: its colour is texture × current and its alpha is the
  // texture's, while later stages are disabled. Each stage reads the coordinate set with its own
  // number.
  for (std::uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
    auto& s = stageStates[stage];
    s[TSS_COLOROP] = stage == 0 ? TOP_MODULATE : TOP_DISABLE;
    s[TSS_COLORARG1] = TA_TEXTURE;
    s[TSS_COLORARG2] = TA_CURRENT;
    s[TSS_ALPHAOP] = stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    s[TSS_ALPHAARG1] = TA_TEXTURE;
    s[TSS_ALPHAARG2] = TA_CURRENT;
    s[TSS_TEXCOORDINDEX] = stage;
  }
}

bool IsKnownRenderState(RenderState state) {
  switch (state) {
    case RS_ZENABLE:
    case RS_ZWRITEENABLE:
    case RS_ALPHATESTENABLE:
    case RS_SRCBLEND:
    case RS_DESTBLEND:
    case RS_CULLMODE:
    case RS_ZFUNC:
    case RS_ALPHAREF:
    case RS_ALPHAFUNC:
    case RS_DITHERENABLE:
    case RS_ALPHABLENDENABLE:
    case RS_SPECULARENABLE:
    case RS_TEXTUREFACTOR:
    case RS_LIGHTING:
    case RS_AMBIENT:
    case RS_COLORVERTEX:
    case RS_NORMALIZENORMALS:
    case RS_DIFFUSEMATERIALSOURCE:
    case RS_SPECULARMATERIALSOURCE:
    case RS_AMBIENTMATERIALSOURCE:
    case RS_EMISSIVEMATERIALSOURCE:
    case RS_POINTSIZE:
    case RS_POINTSPRITEENABLE:
    case RS_POINTSCALEENABLE:
    case RS_COLORWRITEENABLE:
    case RS_BLENDOP:
    case RS_SCISSORTESTENABLE:
      return true;
  }
  // Values not listed fall through to false, so an implementation can reject them before indexing
  // renderStates.
  return false;
}

Rect WholeRect(const Surface& surface) {
  const SurfaceDesc& desc = surface.GetDesc();
  // Right and bottom are the width and height, exclusive: a 640×480 surface gives the rectangle
  // from (0, 0) to (640, 480).
  return {0, 0, static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
}

bool IsValidSamplerState(std::uint32_t sampler, SamplerState state) {
  return sampler < kMaxSamplers && state < DeviceState::kSamplerStateCount;
}

bool IsValidStageState(std::uint32_t stage, TextureStageState state) {
  return stage < kMaxTextureStages && state < DeviceState::kStageStateCount;
}

base::Matrix* TransformSlot(DeviceState& state, TransformType type) {
  switch (type) {
    case TS_WORLD:
      return &state.world;
    case TS_VIEW:
      return &state.view;
    case TS_PROJECTION:
      return &state.projection;
    case TS_TEXTURE0:
    case TS_TEXTURE1:
      // The texture matrices are indexed by the type's distance from TS_TEXTURE0.
      return &state.textureMatrices[type - TS_TEXTURE0];
  }
  return nullptr;
}

const base::Matrix* TransformSlot(const DeviceState& state, TransformType type) {
  // Reuses the mutable lookup so both overloads share one switch; the result goes back to the
  // caller as const.
  return TransformSlot(const_cast<DeviceState&>(state), type);
}

// Example: 4 triangles in a strip take 4 + 2 = 6 vertices, and in a list 12; a zero count or an
// unlisted type gives 0.
std::uint32_t VertexCountFor(PrimitiveType type, std::uint32_t count) {
  if (count == 0) {
    return 0;
  }
  switch (type) {
    case PT_POINTLIST:
      return count;
    case PT_LINELIST:
      return count * 2;
    case PT_LINESTRIP:
      return count + 1;
    case PT_TRIANGLELIST:
      return count * 3;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN:
      return count + 2;
  }
  return 0;
}

}  // namespace gfx
