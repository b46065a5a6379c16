// Shader programs: compiling and linking, the fixed-function program cache, effect
// programs and their constants.
#include <string>

#include "base/log.h"
#include "gfx/gl_device_probe.h"
#include "gfx/gl_internal.h"

namespace gfx {
namespace detail {
namespace {

// Sizes the buffer from GL_INFO_LOG_LENGTH, which counts the terminating null. A length of zero
// still gets one byte, so data() is writable, and the returned string keeps that trailing null
// character.
std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  return log;
}

// The source goes in with an explicit length, so the string_view need not end in a null. On
// failure the shader is logged and deleted and 0 is returned, which is the value LinkProgram tests
// for.
GLuint CompileShader(GLenum type, std::string_view source) {
  GLuint shader = glCreateShader(type);
  const char* text = source.data();
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    LogLine(std::string("gfx: shader compilation failed: ") + ShaderLog(shader));
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// Both stages are compiled before either is checked. OpenGL silently ignores deleting name 0, so
// when one stage fails the other is freed without a separate case, and the result is 0.
GLuint LinkProgram(std::string_view vertexSource, std::string_view fragmentSource) {
  GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource);
  GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
  if (vertex == 0 || fragment == 0) {
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  // Attribute locations only take effect if bound before glLinkProgram. Fixing them to the kAttrib
  // constants gives every program linked here the same vertex attribute slots.
  glBindAttribLocation(program, kAttribPosition, "a_position");
  glBindAttribLocation(program, kAttribNormal, "a_normal");
  glBindAttribLocation(program, kAttribDiffuse, "a_diffuse");
  glBindAttribLocation(program, kAttribTexCoord0, "a_texCoord0");
  glBindAttribLocation(program, kAttribTexCoord1, "a_texCoord1");
  glLinkProgram(program);
  // Attached shaders are only flagged for deletion here; OpenGL frees them together with the
  // program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    LogLine("gfx: program link failed: " + log);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// A name the program does not use as an active uniform yields -1. ApplyUniforms and SetColor skip
// negative locations, so one table serves every fixed-function variant.
UniformLocations LocateUniforms(GLuint program) {
  UniformLocations u;
  u.transform = glGetUniformLocation(program, "u_transform");
  u.targetSize = glGetUniformLocation(program, "u_targetSize");
  u.pointSize = glGetUniformLocation(program, "u_pointSize");
  u.textureFactor = glGetUniformLocation(program, "u_textureFactor");
  u.bumpMatrix = glGetUniformLocation(program, "u_bumpMatrix");
  u.pretransformed = glGetUniformLocation(program, "u_pretransformed");
  u.worldView = glGetUniformLocation(program, "u_worldView");
  u.bumpLuminance = glGetUniformLocation(program, "u_bumpLuminance");
  u.normalMatrix = glGetUniformLocation(program, "u_normalMatrix");
  u.lightDirection = glGetUniformLocation(program, "u_lightDirection");
  u.lightDiffuse = glGetUniformLocation(program, "u_lightDiffuse");
  u.lightSpecular = glGetUniformLocation(program, "u_lightSpecular");
  u.lightAmbient = glGetUniformLocation(program, "u_lightAmbient");
  u.materialDiffuse = glGetUniformLocation(program, "u_materialDiffuse");
  u.materialAmbient = glGetUniformLocation(program, "u_materialAmbient");
  u.materialSpecular = glGetUniformLocation(program, "u_materialSpecular");
  u.materialEmissive = glGetUniformLocation(program, "u_materialEmissive");
  u.materialPower = glGetUniformLocation(program, "u_materialPower");
  u.ambient = glGetUniformLocation(program, "u_ambient");
  u.textureMatrix[0] = glGetUniformLocation(program, "u_textureMatrix0");
  u.textureMatrix[1] = glGetUniformLocation(program, "u_textureMatrix1");
  return u;
}

}  // namespace detail

using detail::GlIndexBuffer;
using detail::GlLife;
using detail::GlProgram;
using detail::GlSurface;
using detail::GlTexture;
using detail::GlVertexBuffer;

// Searches programs_ linearly for the key built from state_ and pointList. A failed link is
// counted but not cached, so the same key is linked again on the next call and returns nullptr
// again.
const GlDevice::CachedProgram* GlDevice::FixedFunctionProgram(bool pointList) {
  const detail::FixedFunctionKey key = detail::MakeFixedFunctionKey(state_, pointList);
  for (const CachedProgram& program : programs_) {
    if (program.key == key) {
      return &program;
    }
  }
  GLuint name = detail::LinkProgram(detail::FixedFunctionVertexSource(key),
                                    detail::FixedFunctionFragmentSource(key));
  ++stats_->programsCompiled;
  if (name == 0) {
    return nullptr;
  }
  // Sampler uniforms are set once, while the program is current, tying units 0 and 1 to u_texture0
  // and u_texture1. Recording the name in cache_->program keeps the mirror true after this
  // glUseProgram.
  glUseProgram(name);
  glUniform1i(glGetUniformLocation(name, "u_texture0"), 0);
  glUniform1i(glGetUniformLocation(name, "u_texture1"), 1);
  cache_->program = name;
  programs_.push_back({key, name, detail::LocateUniforms(name)});
  return &programs_.back();
}

// Skips glUseProgram when the mirror already names this program; the mirror must match OpenGL for
// that skip to be right.
void GlDevice::BindProgram(std::uint32_t name) {
  if (cache_->program != name) {
    glUseProgram(name);
    cache_->program = name;
  }
}

// Every attempt is counted in programsCompiled, whether or not it links; a failure logs the label
// and returns nullptr.
std::shared_ptr<Program> GlDevice::CreateProgram(const ProgramDesc& desc) {
  GLuint name = detail::LinkProgram(desc.vertexSource, desc.fragmentSource);
  ++stats_->programsCompiled;
  if (name == 0) {
    LogLine("gfx: program \"" + desc.label + "\" was not built");
    return nullptr;
  }
  glUseProgram(name);
  cache_->program = name;
  return std::make_shared<GlProgram>(name, life_, desc);
}

// glUniform* writes to the current program, so the caller must have this program bound. Slots with
// a negative location or a clean flag are skipped, and ClearDirty then runs once for the whole
// program.
void GlDevice::UploadConstants(GlProgram& program) {
  if (!program.AnyDirty()) {
    return;
  }
  for (std::uint32_t slot = 0; slot < program.ConstantCount(); ++slot) {
    const GLint location = program.ConstantLocation(slot);
    if (location < 0 || !program.IsDirty(slot)) {
      continue;
    }
    const ProgramConstant& constant = program.Constant(slot);
    // The count is the array length in elements, not floats: arraySize 3 with kVec4 reads 12
    // floats from values.
    const GLsizei count = static_cast<GLsizei>(constant.arraySize);
    const float* values = program.ConstantValues(slot).data();
    switch (constant.type) {
      case ConstantType::kFloat:
        glUniform1fv(location, count, values);
        break;
      case ConstantType::kVec2:
        glUniform2fv(location, count, values);
        break;
      case ConstantType::kVec3:
        glUniform3fv(location, count, values);
        break;
      case ConstantType::kVec4:
        glUniform4fv(location, count, values);
        break;
      case ConstantType::kMat4:
        // Transposed, so that GLSL's `v * M` is the row-vector product v × M.
        glUniformMatrix4fv(location, count, GL_TRUE, values);
        break;
    }
  }
  program.ClearDirty();
}

}  // namespace gfx
