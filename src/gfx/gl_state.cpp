// Device state into OpenGL state: render states, scissor, textures and sampler states,
// and the uniforms of the fixed-function transform; each applied only where it differs
// from what the mirror says OpenGL holds.
#include <algorithm>

#include "gfx/gl_internal.h"

namespace gfx {
namespace {

// Any blend value without a case maps to GL_ONE.
GLenum BlendFactor(std::uint32_t blend) {
  switch (blend) {
    case BLEND_ZERO:
      return GL_ZERO;
    case BLEND_ONE:
      return GL_ONE;
    case BLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    default:
      return GL_ONE;
  }
}

// Any operation without a case, add included, maps to GL_FUNC_ADD.
GLenum BlendEquation(std::uint32_t op) {
  switch (op) {
    case BLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN:
      return GL_MIN;
    case BLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

// Any value without a case, CMP_ALWAYS included, maps to GL_ALWAYS, so the test passes.
GLenum CompareFunction(std::uint32_t func) {
  switch (func) {
    case CMP_NEVER:
      return GL_NEVER;
    case CMP_LESS:
      return GL_LESS;
    case CMP_EQUAL:
      return GL_EQUAL;
    case CMP_LESSEQUAL:
      return GL_LEQUAL;
    case CMP_GREATER:
      return GL_GREATER;
    case CMP_NOTEQUAL:
      return GL_NOTEQUAL;
    case CMP_GREATEREQUAL:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

// Only mirror and clamp have their own modes; every other value repeats.
GLenum AddressMode(std::uint32_t address) {
  switch (address) {
    case TADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    default:
      return GL_REPEAT;
  }
}

// The mip filter picks the mipmapped variant and the min filter picks linear or nearest within a
// level. For example, min TEXF_LINEAR with mip TEXF_POINT gives GL_LINEAR_MIPMAP_NEAREST. A mip
// value that is neither point nor linear gives a plain filter, which samples level 0 only.
GLenum MinFilter(std::uint32_t min, std::uint32_t mip) {
  const bool linear = min == TEXF_LINEAR;
  switch (mip) {
    case TEXF_POINT:
      return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case TEXF_LINEAR:
      return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    default:
      return linear ? GL_LINEAR : GL_NEAREST;
  }
}

void SetColor(GLint location, const ColorValue& c) {
  if (location >= 0) {
    glUniform4f(location, c.r, c.g, c.b, c.a);
  }
}

// Color packs alpha, red, green, blue from the high byte down. For example, 0x80FF0000 becomes (1,
// 0, 0, 128/255 ≈ 0.502).
void SetColor(GLint location, Color c) {
  if (location >= 0) {
    glUniform4f(location, static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f,
                static_cast<float>((c >> 24) & 0xFF) / 255.0f);
  }
}

// Normals go to camera space through the inverse transpose of world × view, as the
// classic pipeline transforms them; a singular matrix flattens every normal to zero.
std::array<float, 9> NormalMatrix(const base::Matrix& worldView) {
  // When the inverse fails, the all-zero n is returned as is.
  base::Matrix inverse;
  std::array<float, 9> n{};
  if (!base::MatrixInverse(worldView, &inverse)) {
    return n;
  }
  // A row-vector normal times the inverse transpose is the inverse times the column
  // vector, so the shader's matrix is the inverse itself, handed over column-major.
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) {
      // For example, n[1] (column 0, row 1) takes inverse.m[1][0].
      n[static_cast<std::size_t>(column * 3 + row)] = inverse.m[row][column];
    }
  }
  return n;
}

// Towards the light, in camera space: the light shines along its direction.
base::Vec3 TowardsLight(const Light& light, const base::Matrix& view) {
  // The w of 0 drops the view's translation, so the direction is only rotated into camera space.
  const base::Vec4 d =
      base::Vec4Transform({light.direction.x, light.direction.y, light.direction.z, 0}, view);
  // Negating turns the direction the light shines along into the direction towards it; normalising
  // keeps it unit length after the view's scaling.
  return base::Vec3Normalize({-d.x, -d.y, -d.z});
}

}  // namespace

using detail::GlIndexBuffer;
using detail::GlLife;
using detail::GlProgram;
using detail::GlSurface;
using detail::GlTexture;
using detail::GlVertexBuffer;

// Every uniform the program has is written on each call from state_, with no comparison to earlier
// values. glUniform* acts on the current program, so program.name must already be bound.
void GlDevice::ApplyUniforms(const CachedProgram& program) {
  const detail::UniformLocations& u = program.uniforms;
  if (u.transform >= 0) {
    // With row vectors the point is transformed by world first, then view, then projection, so the
    // product is built in that order.
    const base::Matrix wvp = state_.world * state_.view * state_.projection;
    // Row-major storage read as column-major is the transpose, which turns the
    // row-vector product p × M into the column-vector product M' × p.
    glUniformMatrix4fv(u.transform, 1, GL_FALSE, &wvp.m[0][0]);
  }
  if (u.worldView >= 0 || u.normalMatrix >= 0) {
    const base::Matrix worldView = state_.world * state_.view;
    if (u.worldView >= 0) {
      glUniformMatrix4fv(u.worldView, 1, GL_FALSE, &worldView.m[0][0]);
    }
    if (u.normalMatrix >= 0) {
      const std::array<float, 9> normal = NormalMatrix(worldView);
      glUniformMatrix3fv(u.normalMatrix, 1, GL_FALSE, normal.data());
    }
  }
  if (u.lightDirection >= 0) {
    // Only light 0 is used, for its direction as well as for the colours below.
    const base::Vec3 l = TowardsLight(state_.lights[0], state_.view);
    glUniform3f(u.lightDirection, l.x, l.y, l.z);
  }
  SetColor(u.lightDiffuse, state_.lights[0].diffuse);
  SetColor(u.lightSpecular, state_.lights[0].specular);
  SetColor(u.lightAmbient, state_.lights[0].ambient);
  SetColor(u.materialDiffuse, state_.material.diffuse);
  SetColor(u.materialAmbient, state_.material.ambient);
  SetColor(u.materialSpecular, state_.material.specular);
  SetColor(u.materialEmissive, state_.material.emissive);
  if (u.materialPower >= 0) {
    glUniform1f(u.materialPower, state_.material.power);
  }
  SetColor(u.ambient, state_.RenderStateValue(RS_AMBIENT));
  for (std::uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
    if (u.textureMatrix[stage] >= 0) {
      glUniformMatrix4fv(u.textureMatrix[stage], 1, GL_FALSE,
                         &state_.textureMatrices[stage].m[0][0]);
    }
  }
  if (u.targetSize >= 0) {
    // The size of the target currently drawn into, read on each call, so a change of target is
    // picked up on the next apply.
    const SurfaceDesc& desc = CurrentTarget()->GetDesc();
    glUniform2f(u.targetSize, static_cast<float>(desc.width), static_cast<float>(desc.height));
  }
  if (u.pointSize >= 0) {
    glUniform1f(u.pointSize, state_.PointSize());
  }
  SetColor(u.textureFactor, state_.RenderStateValue(RS_TEXTUREFACTOR));
  if (u.pretransformed >= 0) {
    // This is 1 only when the position format is XYZRHW.
    glUniform1i(u.pretransformed, (state_.fvf & FVF_POSITION_MASK) == FVF_XYZRHW ? 1 : 0);
  }
  if (u.bumpLuminance >= 0) {
    // Stage states hold 32-bit words; BitsFloat turns each into the float the uniform takes.
    glUniform2f(u.bumpLuminance, BitsFloat(state_.Stage(0, TSS_BUMPENVLSCALE)),
                BitsFloat(state_.Stage(0, TSS_BUMPENVLOFFSET)));
  }
  if (u.bumpMatrix >= 0) {
    glUniform4f(u.bumpMatrix, BitsFloat(state_.Stage(0, TSS_BUMPENVMAT00)),
                BitsFloat(state_.Stage(0, TSS_BUMPENVMAT01)),
                BitsFloat(state_.Stage(0, TSS_BUMPENVMAT10)),
                BitsFloat(state_.Stage(0, TSS_BUMPENVMAT11)));
  }
}

// Each OpenGL call is made only when the mirror in cache_ differs, and the mirror is updated
// alongside, so it must be kept true by any code that changes the same state directly.
void GlDevice::ApplyRenderStates() {
  GlCache& c = *cache_;
  const DeviceState& s = state_;
  const GLuint blend = s.RenderStateValue(RS_ALPHABLENDENABLE) != 0;
  if (c.blend != blend) {
    blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    c.blend = blend;
  }
  // Blend function and equation are synced only while blending is on. While it is off, the mirror
  // keeps what OpenGL last got, so turning blending back on compares against the real values.
  if (blend && (c.srcBlend != s.RenderStateValue(RS_SRCBLEND) ||
                c.destBlend != s.RenderStateValue(RS_DESTBLEND))) {
    c.srcBlend = s.RenderStateValue(RS_SRCBLEND);
    c.destBlend = s.RenderStateValue(RS_DESTBLEND);
    glBlendFunc(BlendFactor(c.srcBlend), BlendFactor(c.destBlend));
  }
  if (blend && c.blendOp != s.RenderStateValue(RS_BLENDOP)) {
    c.blendOp = s.RenderStateValue(RS_BLENDOP);
    glBlendEquation(BlendEquation(c.blendOp));
  }
  const bool hasDepth = CurrentTarget()->attachedDepth_ != 0;
  // The test is forced off when the current target has no depth attachment, whatever RS_ZENABLE
  // says.
  const GLuint depthTest = hasDepth && s.RenderStateValue(RS_ZENABLE) != 0;
  if (c.depthTest != depthTest) {
    depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    c.depthTest = depthTest;
  }
  // Mask and function are synced only while the test is on; with the test disabled OpenGL neither
  // reads nor writes depth, so stale values there have no effect.
  if (depthTest) {
    const GLuint depthWrite = s.RenderStateValue(RS_ZWRITEENABLE) != 0;
    if (c.depthWrite != depthWrite) {
      glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
      c.depthWrite = depthWrite;
    }
    if (c.depthFunc != s.RenderStateValue(RS_ZFUNC)) {
      c.depthFunc = s.RenderStateValue(RS_ZFUNC);
      glDepthFunc(CompareFunction(c.depthFunc));
    }
  }
  // Any cull mode other than CULL_CW or CULL_CCW turns culling off; the mirror keeps the raw mode.
  const GLuint cull = s.RenderStateValue(RS_CULLMODE);
  if (c.cull != cull) {
    if (cull == CULL_CW || cull == CULL_CCW) {
      // Targets are stored top row first, so a screen pixel (x, y) with y downwards is
      // window pixel (x, y) with y upwards: a triangle clockwise on screen is
      // counter-clockwise to OpenGL. CULL_CCW keeps the screen-clockwise ones.
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      glFrontFace(cull == CULL_CCW ? GL_CCW : GL_CW);
    } else {
      glDisable(GL_CULL_FACE);
    }
    c.cull = cull;
  }
  // Called on every apply, since the clamped box depends on the current target's size as well as
  // on the render states.
  ApplyScissor();
  // Only the low four bits, one per channel, are kept, so higher bits cannot cause a needless
  // glColorMask.
  const GLuint colorMask = s.RenderStateValue(RS_COLORWRITEENABLE) & 0xF;
  if (c.colorMask != colorMask) {
    glColorMask((colorMask & COLORWRITEENABLE_RED) != 0, (colorMask & COLORWRITEENABLE_GREEN) != 0,
                (colorMask & COLORWRITEENABLE_BLUE) != 0,
                (colorMask & COLORWRITEENABLE_ALPHA) != 0);
    c.colorMask = colorMask;
  }
}

void GlDevice::ApplyScissor() {
  GlCache& c = *cache_;
  const GLuint enabled = state_.RenderStateValue(RS_SCISSORTESTENABLE) != 0;
  if (c.scissorTest != enabled) {
    enabled ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
    c.scissorTest = enabled;
  }
  if (!enabled) {
    return;
  }
  // Cut to the target; targets are stored top row first, so the rectangle's top is
  // window row `top` and needs no mirroring.
  const SurfaceDesc& desc = CurrentTarget()->GetDesc();
  const Rect& r = state_.scissorRect;
  // Right and bottom clamp to at least left and top, so width and height are never negative. For
  // example, on a 640×480 target the rect (-10, 5, 700, 20) gives the box (0, 5, 640, 15).
  const GLint left = std::clamp<GLint>(r.left, 0, static_cast<GLint>(desc.width));
  const GLint top = std::clamp<GLint>(r.top, 0, static_cast<GLint>(desc.height));
  const GLint right = std::clamp<GLint>(r.right, left, static_cast<GLint>(desc.width));
  const GLint bottom = std::clamp<GLint>(r.bottom, top, static_cast<GLint>(desc.height));
  const std::array<GLint, 4> box = {left, top, right - left, bottom - top};
  if (c.scissorBox != box) {
    glScissor(box[0], box[1], box[2], box[3]);
    c.scissorBox = box;
  }
}

void GlDevice::ApplyTextures(std::uint32_t units) {
  GlCache& c = *cache_;
  for (std::uint32_t unit = 0; unit < units; ++unit) {
    auto* texture = dynamic_cast<GlTexture*>(state_.textures[unit].get());
    // A unit with no texture, or with a format that is neither compressed nor a texture format,
    // samples blackTexture_.
    GLuint name = blackTexture_;
    if (texture != nullptr && !IsCompressed(texture->GetFormat()) &&
        !detail::IsTextureFormat(texture->GetFormat())) {
      texture = nullptr;
    }
    if (texture != nullptr) {
      name = texture->Name();
    }
    const bool needsUpload = texture != nullptr && !texture->IsRenderTarget() &&
                             texture->uploadedVersion_ != texture->ContentVersion();
    // The texture is bound again even when the mirror already has it if an upload is due, because
    // UploadChanges writes to the texture bound on the active unit, and that unit is made active
    // first.
    if (c.textures[unit] != name || needsUpload) {
      if (c.activeUnit != unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        c.activeUnit = unit;
      }
      glBindTexture(GL_TEXTURE_2D, name);
      c.textures[unit] = name;
    }
    if (needsUpload) {
      UploadChanges(*texture);
    }
    // These are the sampler object's four parameters for this unit; each is sent only where it
    // differs from the mirror's samplerParams.
    const std::array<GLuint, 4> params = {
        static_cast<GLuint>(AddressMode(state_.Sampler(unit, SAMP_ADDRESSU))),
        static_cast<GLuint>(AddressMode(state_.Sampler(unit, SAMP_ADDRESSV))),
        static_cast<GLuint>(
            MinFilter(state_.Sampler(unit, SAMP_MINFILTER), state_.Sampler(unit, SAMP_MIPFILTER))),
        static_cast<GLuint>(state_.Sampler(unit, SAMP_MAGFILTER) == TEXF_LINEAR ? GL_LINEAR
                                                                                : GL_NEAREST)};
    static constexpr GLenum kParamNames[4] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                                              GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER};
    for (int i = 0; i < 4; ++i) {
      if (c.samplerParams[unit][i] != params[i]) {
        glSamplerParameteri(samplers_[unit], kParamNames[i], static_cast<GLint>(params[i]));
        c.samplerParams[unit][i] = params[i];
      }
    }
  }
}

}  // namespace gfx
