#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gfx/resources.h"
#include "gfx/types.h"

// The reader of effect texts and the generator of their pass programs; private to
// src/gfx (Effect is the public side). The format is described in docs/effect-format.md.
namespace gfx::detail {

struct EffectSampler {
  std::string uniform;  // the GLSL sampler2D
  std::string texture;  // the name SetTexture uses
  std::uint32_t minFilter = TEXF_POINT, magFilter = TEXF_POINT, mipFilter = TEXF_NONE;
  std::uint32_t addressU = TADDRESS_WRAP, addressV = TADDRESS_WRAP;
};

struct EffectPass {
  std::string pixelFunction;
  std::string vertexFunction;  // empty: the device's fixed-function transform
  std::vector<std::pair<RenderState, std::uint32_t>> renderStates;  // in the order set
};

struct EffectTechnique {
  std::string name;
  std::vector<EffectPass> passes;
};

struct EffectSource {
  std::vector<EffectSampler> samplers;  // unit i reads samplers[i]
  std::vector<EffectTechnique> techniques;
  std::vector<ProgramConstant> constants;  // the settable uniforms, in declaration order
  std::string body;                        // the GLSL with the effect's own #pragma lines blanked
};

// Reads an effect text. On failure returns false and sets `error` to a readable reason
// that names the line ("line 3: unknown blend factor 'srcalpa'").
bool ParseEffectSource(std::span<const std::uint8_t> bytes, EffectSource* source,
                       std::string* error);

// The program sources of one pass.
std::string EffectVertexSource(const EffectSource& source, const EffectPass& pass);
std::string EffectFragmentSource(const EffectSource& source, const EffectPass& pass);

}  // namespace gfx::detail
