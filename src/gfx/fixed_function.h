#pragma once

#include <cstdint>
#include <string>

#include "gfx/device_state.h"

// The generated shaders that emulate the fixed-function pipeline. A program is chosen by
// a key built from the vertex format and the texture-stage state at draw time; the
// texture bound to a stage is not part of the key (an empty stage is bound to an opaque
// black texel instead), so changing textures never changes the program.
namespace gfx::detail {

// Fixed attribute locations, shared with effect programs so that one vertex setup
// serves both.
enum AttributeLocation : std::uint32_t {
  kAttribPosition = 0,
  kAttribNormal = 1,
  kAttribDiffuse = 2,
  kAttribTexCoord0 = 3,
  kAttribTexCoord1 = 4,
};

// Where a stage's coordinates come from.
enum class CoordSource : std::uint8_t { kVertexSet, kCameraPosition };

struct StageKey {
  std::uint8_t colorOp = 0, colorArg1 = 0, colorArg2 = 0;
  std::uint8_t alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
  std::uint8_t texCoordIndex = 0;  // the vertex set, for CoordSource::kVertexSet
  CoordSource source = CoordSource::kVertexSet;
  bool transformed = false;  // through the stage's texture matrix
  bool operator==(const StageKey&) const = default;
};

// Material colours that come from the vertex's diffuse colour (bits of LightingKey).
enum VertexColorUse : std::uint8_t {
  kDiffuseFromVertex = 1,
  kAmbientFromVertex = 2,
  kSpecularFromVertex = 4,
  kEmissiveFromVertex = 8,
};

// Lighting of untransformed vertices; all false when RS_LIGHTING is off or the vertices
// are pre-transformed, so unlit draws share their programs.
struct LightingKey {
  bool lit = false;
  bool hasNormal = false;
  bool lightOn = false;  // light 0 enabled and directional
  bool specular = false;
  bool normalize = false;
  std::uint8_t vertexColors = 0;  // VertexColorUse bits
  bool operator==(const LightingKey&) const = default;
};

struct FixedFunctionKey {
  bool pretransformed = false;
  bool hasDiffuse = false;
  std::uint8_t texCoordCount = 0;
  bool pointSprite = false;
  StageKey stages[kMaxTextureStages];
  LightingKey lighting;
  bool operator==(const FixedFunctionKey&) const = default;
};

// pointList: the draw is a point list (point sprites apply only then).
FixedFunctionKey MakeFixedFunctionKey(const DeviceState& state, bool pointList);

// GLSL 3.30 sources for a key. Uniforms: u_transform (world × view × projection, as
// stored row-major), u_worldView (world × view, when a stage generates coordinates from
// the camera-space position), u_textureMatrix0 and u_textureMatrix1 (each stage's texture
// matrix, when it transforms), u_targetSize (pixels), u_pointSize, u_textureFactor,
// u_bumpMatrix (00, 01, 10, 11) and u_bumpLuminance (scale, offset) of stage 0, samplers
// u_texture0 and u_texture1 on units 0 and 1. Lit programs also take u_normalMatrix (the
// inverse transpose of world × view), u_lightDirection (towards light 0, camera space,
// unit length), u_lightDiffuse, u_lightSpecular, u_lightAmbient, u_materialDiffuse,
// u_materialAmbient, u_materialSpecular, u_materialEmissive, u_materialPower and u_ambient
// (RS_AMBIENT).
// The vertex stage hands each stage its coordinates (v_stage0, v_stage1), so the bump
// offset of a TOP_BUMPENVMAP stage moves the next stage's coordinates after its texture
// matrix, as the classic pipeline does.
std::string FixedFunctionVertexSource(const FixedFunctionKey& key);
std::string FixedFunctionFragmentSource(const FixedFunctionKey& key);

// The vertex stage of an effect pass without a vertex function: the fixed-function
// transform for whatever format is bound, chosen at draw time by u_pretransformed, so one
// program serves every format. Outputs v_diffuse (opaque white when the format has no
// colour), v_texCoord0 and v_texCoord1.
std::string EffectFixedFunctionVertexSource();

}  // namespace gfx::detail
