/*
 * Turns device state into GLSL that emulates the fixed-function pipeline. MakeFixedFunctionKey
 * reduces DeviceState to a FixedFunctionKey holding each stage's operations, arguments and
 * coordinate source, plus the lighting. FixedFunctionVertexSource and FixedFunctionFragmentSource
 * read nothing but that key, so equal keys give identical text. The vertex stage writes v_diffuse,
 * v_specular and one coordinate pair per stage (v_stage0, v_stage1). The fragment stage folds the
 * stages into `current` in order, stopping at the first disabled one.
 * EffectFixedFunctionVertexSource builds a single vertex program that needs no key and picks its
 * transform from a uniform at draw time.
 */
#include "gfx/fixed_function.h"

#include <string_view>

namespace gfx::detail {
namespace {

// Every stage value is cut to 8 bits. For pre-transformed vertices, source stays kVertexSet and
// transformed stays false, so the set is used exactly as stored.
StageKey MakeStageKey(const DeviceState& state, std::uint32_t stage) {
  StageKey key;
  key.colorOp = static_cast<std::uint8_t>(state.Stage(stage, TSS_COLOROP));
  key.colorArg1 = static_cast<std::uint8_t>(state.Stage(stage, TSS_COLORARG1));
  key.colorArg2 = static_cast<std::uint8_t>(state.Stage(stage, TSS_COLORARG2));
  key.alphaOp = static_cast<std::uint8_t>(state.Stage(stage, TSS_ALPHAOP));
  key.alphaArg1 = static_cast<std::uint8_t>(state.Stage(stage, TSS_ALPHAARG1));
  key.alphaArg2 = static_cast<std::uint8_t>(state.Stage(stage, TSS_ALPHAARG2));
  const std::uint32_t index = state.Stage(stage, TSS_TEXCOORDINDEX);
  // Only the low three bits pick the vertex set (0..7). The generation flags in the higher bits
  // are tested separately below.
  key.texCoordIndex = static_cast<std::uint8_t>(index & 0x7);
  // Pre-transformed vertices take their coordinates as they are; camera-space normals
  // and reflection vectors are not generated (no drawing uses them) and read the set.
  const bool pretransformed = (state.fvf & FVF_POSITION_MASK) == FVF_XYZRHW;
  if (!pretransformed) {
    // Camera-space position is the only generated source recognised. Any other flag falls back to
    // reading the vertex set.
    if ((index & TSS_TCI_SOURCEMASK) == TSS_TCI_CAMERASPACEPOSITION) {
      key.source = CoordSource::kCameraPosition;
    }
    // Only the low byte of the flags is compared with TTFF_DISABLE; any other value sends the
    // coordinates through the stage's texture matrix.
    key.transformed = (state.Stage(stage, TSS_TEXTURETRANSFORMFLAGS) & 0xFF) != TTFF_DISABLE;
  }
  return key;
}

// GLSL for one stage argument; `channel` is ".rgb" or ".a".
std::string Argument(std::uint8_t arg, std::uint32_t stage, std::string_view channel) {
  std::string source;
  // Unknown selectors read constant white. Alpha replication wraps the source before the
  // complement does. For example, TA_TEXTURE with both flags on stage 0 and channel ".a" gives
  // "(vec4(1.0) - vec4(texel0.a)).a".
  switch (arg & TA_SELECTMASK) {
    case TA_DIFFUSE:
      source = "diffuse";
      break;
    case TA_CURRENT:
      source = "current";
      break;
    case TA_TEXTURE:
      source = stage == 0 ? "texel0" : "texel1";
      break;
    case TA_TFACTOR:
      source = "u_textureFactor";
      break;
    default:
      source = "vec4(1.0)";
      break;
  }
  if (arg & TA_ALPHAREPLICATE) {
    source = "vec4(" + source + ".a)";
  }
  if (arg & TA_COMPLEMENT) {
    source = "(vec4(1.0) - " + source + ")";
  }
  return source + std::string(channel);
}

// The result of an operation, or an empty string when the stage passes current through.
std::string Operation(std::uint8_t op, const std::string& a1, const std::string& a2,
                      std::uint32_t stage, std::string_view channel) {
  // Any stage other than 0 samples texel1.
  const std::string texel = stage == 0 ? "texel0" : "texel1";
  // The result is a1 weighted by alpha plus a2 weighted by the rest. With alpha 0.25, that is 0.25
  // of a1 and 0.75 of a2.
  auto blend = [&](const std::string& alpha) {
    return a1 + " * " + alpha + " + " + a2 + " * (1.0 - " + alpha + ")";
  };
  switch (op) {
    case TOP_SELECTARG1:
      return a1;
    case TOP_SELECTARG2:
      return a2;
    case TOP_MODULATE:
      return a1 + " * " + a2;
    case TOP_MODULATE2X:
      return a1 + " * " + a2 + " * 2.0";
    case TOP_MODULATE4X:
      return a1 + " * " + a2 + " * 4.0";
    case TOP_ADD:
      return a1 + " + " + a2;
    case TOP_ADDSIGNED:
      // The result can leave 0..1; AppendStage clamps it afterwards.
      return a1 + " + " + a2 + " - 0.5";
    case TOP_SUBTRACT:
      return a1 + " - " + a2;
    case TOP_BLENDDIFFUSEALPHA:
      return blend("diffuse.a");
    case TOP_BLENDTEXTUREALPHA:
      return blend(texel + ".a");
    case TOP_BLENDCURRENTALPHA:
      return blend("current.a");
    default:
      // TOP_DISABLE is handled by the caller; the bump operation and any operation we do
      // not emulate leave the colour as it came.
      (void)channel;
      // An empty result tells AppendStage to keep that channel of current unchanged.
      return {};
  }
}

bool IsBump(std::uint8_t op) {
  return op == TOP_BUMPENVMAP || op == TOP_BUMPENVMAPLUMINANCE;
}

void AppendStage(std::string& out, const FixedFunctionKey& key, std::uint32_t stage) {
  const StageKey& s = key.stages[stage];
  const std::string texel = stage == 0 ? "texel0" : "texel1";
  // Point sprites sample every stage at gl_PointCoord instead of the vertex coordinates.
  std::string coord = key.pointSprite ? "gl_PointCoord" : "v_stage" + std::to_string(stage);
  // previousOp is 0 for stage 0, since there is no earlier stage.
  const std::uint8_t previousOp = stage == 0 ? 0 : key.stages[stage - 1].colorOp;
  // The earlier bump stage declared bumpOffset in the same main(), and that offset moves this
  // stage's lookup.
  if (IsBump(previousOp)) {
    coord = "(" + coord + " + bumpOffset)";
  }
  out += "  vec4 " + texel + " = texture(u_texture" + std::to_string(stage) + ", " + coord + ");\n";
  // The luminance form also scales the sampled colour by the earlier stage's clamped
  // bumpLuminance.
  if (previousOp == TOP_BUMPENVMAPLUMINANCE) {
    out += "  " + texel + ".rgb *= bumpLuminance;\n";
  }
  // A bump stage emits only its offset and returns before any result is written, so current passes
  // on unchanged.
  if (IsBump(s.colorOp)) {
    // (du, dv) from the signed texel through the stage's 2x2 matrix; the next stage
    // samples at its own coordinates moved by the result. The stage passes the colour on.
    out += "  vec2 bumpOffset = vec2(u_bumpMatrix.x * " + texel + ".r + u_bumpMatrix.z * " + texel +
           ".g, u_bumpMatrix.y * " + texel + ".r + u_bumpMatrix.w * " + texel + ".g);\n";
    if (s.colorOp == TOP_BUMPENVMAPLUMINANCE) {
      out += "  float bumpLuminance = clamp(" + texel +
             ".b * u_bumpLuminance.x + u_bumpLuminance.y, 0.0, 1.0);\n";
    }
    return;
  }
  // Each argument string already carries its ".rgb" or ".a" suffix, so the operation text joins
  // them as is.
  const std::string rgb = Operation(s.colorOp, Argument(s.colorArg1, stage, ".rgb"),
                                    Argument(s.colorArg2, stage, ".rgb"), stage, ".rgb");
  // With the alpha operation disabled, the empty string keeps current's alpha.
  const std::string alpha = s.alphaOp == TOP_DISABLE
                                ? std::string()
                                : Operation(s.alphaOp, Argument(s.alphaArg1, stage, ".a"),
                                            Argument(s.alphaArg2, stage, ".a"), stage, ".a");
  // Both results come from the stage's input, so compute them before writing either.
  out += "  vec4 result" + std::to_string(stage) + " = current;\n";
  // Clamping imitates saturating arithmetic. For example, TOP_MODULATE4X of 0.5 and 0.6 gives 1.2,
  // which is stored as 1.0.
  if (!rgb.empty()) {
    out += "  result" + std::to_string(stage) + ".rgb = clamp(" + rgb + ", 0.0, 1.0);\n";
  }
  if (!alpha.empty()) {
    out += "  result" + std::to_string(stage) + ".a = clamp(" + alpha + ", 0.0, 1.0);\n";
  }
  // The clamped result becomes the input of the next stage.
  out += "  current = result" + std::to_string(stage) + ";\n";
}

// Pixels of the target, origin top-left; rhw restores perspective interpolation.
constexpr const char* kPretransformedPosition =
    "  float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n"
    "  vec2 ndc = vec2(a_position.x / u_targetSize.x * 2.0 - 1.0,\n"
    "                  1.0 - a_position.y / u_targetSize.y * 2.0);\n"
    "  gl_Position = vec4(ndc, a_position.z * 2.0 - 1.0, 1.0) * w;\n";
// Depth 0..1 of the row-vector projection becomes OpenGL's -1..1.
constexpr const char* kTransformedPosition =
    "  vec4 p = u_transform * vec4(a_position.xyz, 1.0);\n"
    "  gl_Position = vec4(p.x, p.y, p.z * 2.0 - p.w, p.w);\n";
// Every target is stored top row first, so clip-space y is mirrored for all of them.
constexpr const char* kMirrorY = "  gl_Position.y = -gl_Position.y;\n";

// The coordinates one stage reads, as GLSL in the vertex stage.
std::string StageCoordinates(const FixedFunctionKey& key, std::uint32_t stage) {
  // This runs for every stage, including disabled ones. Their keys were reset to vertex set 0
  // without a transform, so they still compile.
  const StageKey& s = key.stages[stage];
  std::string input;
  // cameraPosition exists only when UsesCameraPosition finds a user. The reset in
  // MakeFixedFunctionKey keeps disabled stages at kVertexSet, so the two checks agree.
  if (s.source == CoordSource::kCameraPosition) {
    input = "vec4(cameraPosition.xyz, 1.0)";
  } else if (s.texCoordIndex < key.texCoordCount) {
    // A two-element set enters a texture matrix as (u, v, 1, 0): its third row moves it.
    input = "vec4(a_texCoord" + std::to_string(s.texCoordIndex) + ", 1.0, 0.0)";
  } else {
    // A set the format lacks reads (0, 0, 1, 0). Untransformed it samples at (0, 0); a texture
    // matrix can still move it through its third row.
    input = "vec4(0.0, 0.0, 1.0, 0.0)";
  }
  if (s.transformed) {
    // Row-major storage read as column-major: M' × v is the row-vector product v × M.
    input = "(u_textureMatrix" + std::to_string(stage) + " * " + input + ")";
  }
  // Only x and y go on; no projective divide is applied.
  return "  v_stage" + std::to_string(stage) + " = " + input + ".xy;\n";
}

bool UsesCameraPosition(const FixedFunctionKey& key) {
  // Any lit program declares cameraPosition, even when only the specular path reads it.
  if (key.lighting.lit) {
    return true;
  }
  for (const StageKey& stage : key.stages) {
    if (stage.colorOp != TOP_DISABLE && stage.source == CoordSource::kCameraPosition) {
      return true;
    }
  }
  return false;
}

// Whether a material colour's source state names the vertex's diffuse colour and the
// vertex has one.
bool FromVertexColor(const DeviceState& state, RenderState source) {
  // All three must hold. RS_COLORVERTEX on, a diffuse colour in the format, and the source naming
  // colour 1.
  return state.RenderStateValue(RS_COLORVERTEX) != 0 && (state.fvf & FVF_DIFFUSE) != 0 &&
         state.RenderStateValue(source) == MCS_COLOR1;
}

LightingKey MakeLightingKey(const DeviceState& state) {
  LightingKey key;
  // Unlit or pre-transformed draws return the default key with every field false or 0. This lets
  // them share programs.
  if (state.RenderStateValue(RS_LIGHTING) == 0 || (state.fvf & FVF_POSITION_MASK) == FVF_XYZRHW) {
    return key;
  }
  key.lit = true;
  key.hasNormal = (state.fvf & FVF_NORMAL) != 0;
  // Only light 0 is emulated, and only as a directional light.
  key.lightOn = state.lightEnabled[0] && state.lights[0].type == LIGHT_DIRECTIONAL;
  key.specular = key.lightOn && state.RenderStateValue(RS_SPECULARENABLE) != 0;
  key.normalize = state.RenderStateValue(RS_NORMALIZENORMALS) != 0;
  // Each material colour taken from the vertex sets its bit. For example, diffuse and ambient from
  // the vertex give 1 | 2 = 3.
  key.vertexColors = static_cast<std::uint8_t>(
      (FromVertexColor(state, RS_DIFFUSEMATERIALSOURCE) ? kDiffuseFromVertex : 0) |
      (FromVertexColor(state, RS_AMBIENTMATERIALSOURCE) ? kAmbientFromVertex : 0) |
      (FromVertexColor(state, RS_SPECULARMATERIALSOURCE) ? kSpecularFromVertex : 0) |
      (FromVertexColor(state, RS_EMISSIVEMATERIALSOURCE) ? kEmissiveFromVertex : 0));
  return key;
}

// The lit vertex colour (v_diffuse) and specular colour (v_specular), in camera space.
std::string Lighting(const LightingKey& key) {
  auto material = [&](VertexColorUse use, const char* uniform) {
    // A flagged material reads the vertex's diffuse attribute in place of its uniform.
    return std::string((key.vertexColors & use) ? "a_diffuse" : uniform);
  };
  std::string out;
  out += key.hasNormal ? "  vec3 normal = u_normalMatrix * a_normal;\n"
                       : "  vec3 normal = vec3(0.0);\n";
  if (key.normalize && key.hasNormal) {
    // The guard keeps normalize away from a zero normal.
    out += "  if (dot(normal, normal) > 0.0) normal = normalize(normal);\n";
  }
  out += "  vec4 materialDiffuse = " + material(kDiffuseFromVertex, "u_materialDiffuse") + ";\n";
  out += "  vec4 materialAmbient = " + material(kAmbientFromVertex, "u_materialAmbient") + ";\n";
  out += "  vec3 lit = " + material(kEmissiveFromVertex, "u_materialEmissive") +
         ".rgb + materialAmbient.rgb * u_ambient.rgb;\n";
  out += "  vec3 specular = vec3(0.0);\n";
  // The light's ambient term is added whichever way the surface faces; the diffuse and specular
  // terms need facing > 0.
  if (key.lightOn) {
    out +=
        "  lit += materialAmbient.rgb * u_lightAmbient.rgb;\n"
        "  float facing = dot(normal, u_lightDirection);\n"
        "  if (facing > 0.0) {\n"
        "    lit += materialDiffuse.rgb * u_lightDiffuse.rgb * facing;\n";
    if (key.specular) {
      // The eye is at the camera-space origin; H lies halfway between it and the light.
      out +=
          "    vec3 toEye = -cameraPosition.xyz;\n"
          "    toEye = dot(toEye, toEye) > 0.0 ? normalize(toEye) : vec3(0.0, 0.0, -1.0);\n"
          "    float highlight = max(dot(normal, normalize(toEye + u_lightDirection)), 0.0);\n"
          "    specular = " +
          material(kSpecularFromVertex, "u_materialSpecular") +
          ".rgb * u_lightSpecular.rgb *\n"
          "               (highlight > 0.0 ? pow(highlight, u_materialPower) : 0.0);\n";
    }
    out += "  }\n";
  }
  // Alpha comes from the diffuse material, never from the lighting sums.
  out +=
      "  v_diffuse = vec4(clamp(lit, 0.0, 1.0), materialDiffuse.a);\n"
      "  v_specular = vec4(clamp(specular, 0.0, 1.0), 0.0);\n";
  return out;
}

}  // namespace

FixedFunctionKey MakeFixedFunctionKey(const DeviceState& state, bool pointList) {
  FixedFunctionKey key;
  key.pretransformed = (state.fvf & FVF_POSITION_MASK) == FVF_XYZRHW;
  key.hasDiffuse = (state.fvf & FVF_DIFFUSE) != 0;
  // At most two sets reach the shaders. For example, a format with four sets gives 2.
  key.texCoordCount =
      static_cast<std::uint8_t>(FvfTexCoordCount(state.fvf) > 2 ? 2 : FvfTexCoordCount(state.fvf));
  // Point sprites need both a point-list draw and RS_POINTSPRITEENABLE.
  key.pointSprite = pointList && state.RenderStateValue(RS_POINTSPRITEENABLE) != 0;
  for (std::uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
    key.stages[stage] = MakeStageKey(state, stage);
  }
  key.lighting = MakeLightingKey(state);
  // A disabled stage ends the cascade: later stages are irrelevant and must not split
  // the program cache.
  for (std::uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
    if (key.stages[stage].colorOp == TOP_DISABLE) {
      for (std::uint32_t later = stage; later < kMaxTextureStages; ++later) {
        // Fields the initializer omits (source, transformed) take their defaults, so every
        // disabled stage compares equal.
        key.stages[later] = StageKey{TOP_DISABLE, 0, 0, TOP_DISABLE, 0, 0, 0};
      }
      break;
    }
  }
  return key;
}

std::string FixedFunctionVertexSource(const FixedFunctionKey& key) {
  std::string out =
      "#version 330 core\n"
      "layout(location = 0) in vec4 a_position;\n"
      "layout(location = 1) in vec3 a_normal;\n"
      "layout(location = 2) in vec4 a_diffuse;\n"
      "layout(location = 3) in vec2 a_texCoord0;\n"
      "layout(location = 4) in vec2 a_texCoord1;\n"
      "uniform mat4 u_transform;\n"
      "uniform mat4 u_worldView;\n"
      "uniform mat4 u_textureMatrix0;\n"
      "uniform mat4 u_textureMatrix1;\n"
      "uniform vec2 u_targetSize;\n"
      "uniform float u_pointSize;\n"
      "uniform mat3 u_normalMatrix;\n"
      "uniform vec3 u_lightDirection;\n"
      "uniform vec4 u_lightDiffuse, u_lightSpecular, u_lightAmbient;\n"
      "uniform vec4 u_materialDiffuse, u_materialAmbient, u_materialSpecular, "
      "u_materialEmissive;\n"
      "uniform float u_materialPower;\n"
      "uniform vec4 u_ambient;\n"
      "out vec4 v_diffuse;\n"
      "out vec4 v_specular;\n"
      "out vec2 v_stage0;\n"
      "out vec2 v_stage1;\n"
      "void main() {\n";
  // Pre-transformed positions map pixels and rhw to clip space. All others go through u_transform.
  out += key.pretransformed ? kPretransformedPosition : kTransformedPosition;
  // The mirror follows both position paths, so every target gets it.
  out += kMirrorY;
  if (UsesCameraPosition(key)) {
    out += "  vec4 cameraPosition = u_worldView * vec4(a_position.xyz, 1.0);\n";
  }
  if (key.lighting.lit) {
    out += Lighting(key.lighting);
  } else {
    // Unlit formats without a colour draw as white.
    out += key.hasDiffuse ? "  v_diffuse = a_diffuse;\n" : "  v_diffuse = vec4(1.0);\n";
    out += "  v_specular = vec4(0.0);\n";
  }
  for (std::uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
    out += StageCoordinates(key, stage);
  }
  // The written point size takes effect because the device enables GL_PROGRAM_POINT_SIZE.
  out += "  gl_PointSize = u_pointSize;\n}\n";
  return out;
}

std::string FixedFunctionFragmentSource(const FixedFunctionKey& key) {
  std::string out =
      "#version 330 core\n"
      "in vec4 v_diffuse;\n"
      "in vec4 v_specular;\n"
      "in vec2 v_stage0;\n"
      "in vec2 v_stage1;\n"
      "uniform sampler2D u_texture0;\n"
      "uniform sampler2D u_texture1;\n"
      "uniform vec4 u_textureFactor;\n"
      "uniform vec4 u_bumpMatrix;\n"
      "uniform vec2 u_bumpLuminance;\n"
      "out vec4 o_color;\n"
      "void main() {\n"
      "  vec4 diffuse = v_diffuse;\n"
      "  vec4 current = diffuse;\n";
  // If stage 0 is disabled, the output is the plain diffuse colour.
  for (std::uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
    if (key.stages[stage].colorOp == TOP_DISABLE) {
      break;
    }
    AppendStage(out, key, stage);
  }
  // Specular is added only when lighting produced it: light 0 on and RS_SPECULARENABLE set.
  if (key.lighting.specular) {
    // The highlight goes on after texturing.
    out += "  current.rgb = clamp(current.rgb + v_specular.rgb, 0.0, 1.0);\n";
  }
  out += "  o_color = current;\n}\n";
  return out;
}

// Both position paths are compiled in, and u_pretransformed picks one per draw. The key is never
// consulted.
std::string EffectFixedFunctionVertexSource() {
  std::string out =
      "#version 330 core\n"
      "layout(location = 0) in vec4 a_position;\n"
      "layout(location = 2) in vec4 a_diffuse;\n"
      "layout(location = 3) in vec2 a_texCoord0;\n"
      "layout(location = 4) in vec2 a_texCoord1;\n"
      "uniform mat4 u_transform;\n"
      "uniform vec2 u_targetSize;\n"
      "uniform float u_pointSize;\n"
      "uniform int u_pretransformed;\n"
      "out vec4 v_diffuse;\n"
      "out vec2 v_texCoord0;\n"
      "out vec2 v_texCoord1;\n"
      "void main() {\n"
      "  if (u_pretransformed != 0) {\n";
  out += kPretransformedPosition;
  out += "  } else {\n";
  out += kTransformedPosition;
  out += "  }\n";
  out += kMirrorY;
  // Absent attributes read as their defaults: white colour (set by the device), zero
  // coordinates.
  out +=
      "  v_diffuse = a_diffuse;\n"
      "  v_texCoord0 = a_texCoord0;\n"
      "  v_texCoord1 = a_texCoord1;\n"
      "  gl_PointSize = u_pointSize;\n"
      "}\n";
  return out;
}

}  // namespace gfx::detail
