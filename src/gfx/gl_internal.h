#pragma once

// Private to the source units of GlDevice (gl_device.cpp: creation, targets, scene and
// present; gl_resources.cpp: textures, buffers, uploads and StretchRect; gl_state.cpp:
// device state into OpenGL state; gl_draw.cpp: draw submission; gl_programs.cpp: shader
// building and the fixed-function program cache). Nothing outside src/gfx includes it.

// libepoxy must come before any other OpenGL header.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "gfx/fixed_function.h"
#include "gfx/gl_device.h"
#include "gfx/image.h"

namespace gfx::detail {

// A cached OpenGL value that the next use must set.
constexpr GLuint kUnknown = 0xFFFFFFFFu;

// Shared by the device and everything it created: resources that outlive the device
// must not touch OpenGL any more.
struct GlLife {
  bool alive = true;
  // Objects alive now (benchmarks watch them for leaks).
  std::int64_t textures = 0, buffers = 0, programs = 0;
};

struct GlTexelFormat {
  GLint internalFormat = 0;
  GLenum format = 0;
  GLenum type = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// How each texel layout is stored in OpenGL; compressed formats are expanded to BGRA
// bytes on upload. All zeros for a format OpenGL cannot hold.
GlTexelFormat TexelFormatFor(Format format);
bool IsTextureFormat(Format format);

class GlSurface : public Surface {
 public:
  GlSurface(const SurfaceDesc& desc, std::shared_ptr<GlLife> life)
      : Surface(desc), life_(std::move(life)) {}
  ~GlSurface() override {
    if (life_->alive) {
      if (framebuffer_ != 0) {
        glDeleteFramebuffers(1, &framebuffer_);
      }
      if (ownedTexture_ != 0) {
        glDeleteTextures(1, &ownedTexture_);
      }
      if (renderbuffer_ != 0) {
        glDeleteRenderbuffers(1, &renderbuffer_);
      }
    }
  }

  // The colour texture behind the surface: its container's, or its own for the back
  // buffer. 0 once the container is gone or for a depth buffer.
  GLuint ColorTexture() const;

  GLuint framebuffer_ = 0;
  GLuint attachedDepth_ = 0;  // renderbuffer attached to framebuffer_
  GLuint ownedTexture_ = 0;   // back buffer
  GLuint renderbuffer_ = 0;   // depth buffer
  GLuint textureName_ = 0;    // container's texture, set at creation
  // Every stored alpha is known to be 1. Only clears, draws that write alpha and
  // StretchRect put alpha into a target; each notes what it left (GlDevice::MakeOpaque
  // reads it).
  bool opaque_ = false;

 private:
  std::shared_ptr<GlLife> life_;
};

class GlTexture : public Texture {
 public:
  GlTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
            Format format, Pool pool, std::shared_ptr<GlLife> life)
      : Texture(width, height, levels, usage, format, pool), life_(std::move(life)) {
    glGenTextures(1, &name_);
    ++life_->textures;
  }
  GlTexture(std::uint32_t width, std::uint32_t height,
            std::vector<std::vector<std::uint8_t>> levelBytes, Format format,
            std::shared_ptr<GlLife> life)
      : Texture(width, height, std::move(levelBytes), format), life_(std::move(life)) {
    glGenTextures(1, &name_);
    ++life_->textures;
  }
  ~GlTexture() override {
    --life_->textures;
    if (life_->alive) {
      glDeleteTextures(1, &name_);
    }
  }
  GLuint Name() const { return name_; }
  std::uint64_t uploadedVersion_ = 0;
  // False until the texture has OpenGL storage: a texture made with its bytes gets it,
  // from them, at its first upload.
  bool hasStorage_ = true;

 protected:
  std::shared_ptr<Surface> MakeSurface(const SurfaceDesc& desc) override {
    auto surface = std::make_shared<GlSurface>(desc, life_);
    surface->textureName_ = name_;
    return surface;
  }

 private:
  std::shared_ptr<GlLife> life_;
  GLuint name_ = 0;
};

template <typename Base>
class GlBuffer : public Base {
 public:
  template <typename... Args>
  GlBuffer(std::shared_ptr<GlLife> life, GLenum target, std::uint32_t length, Args... args)
      : Base(length, args...), life_(std::move(life)) {
    glGenBuffers(1, &name_);
    glBindBuffer(target, name_);
    glBufferData(target, length, this->Data(), GL_DYNAMIC_DRAW);
    ++life_->buffers;
  }
  ~GlBuffer() override {
    --life_->buffers;
    if (life_->alive) {
      glDeleteBuffers(1, &name_);
    }
  }
  GLuint Name() const { return name_; }

 private:
  std::shared_ptr<GlLife> life_;
  GLuint name_ = 0;
};

using GlVertexBuffer = GlBuffer<VertexBuffer>;
using GlIndexBuffer = GlBuffer<IndexBuffer>;

struct UniformLocations {
  GLint transform = -1, worldView = -1, targetSize = -1, pointSize = -1, textureFactor = -1,
        bumpMatrix = -1, bumpLuminance = -1, pretransformed = -1;
  std::array<GLint, kMaxTextureStages> textureMatrix{-1, -1};
  // Lighting (lit fixed-function programs only).
  GLint normalMatrix = -1, lightDirection = -1, lightDiffuse = -1, lightSpecular = -1,
        lightAmbient = -1, materialDiffuse = -1, materialAmbient = -1, materialSpecular = -1,
        materialEmissive = -1, materialPower = -1, ambient = -1;
};

UniformLocations LocateUniforms(GLuint program);

class GlProgram : public Program {
 public:
  GlProgram(GLuint name, std::shared_ptr<GlLife> life) : name_(name), life_(std::move(life)) {
    uniforms_ = LocateUniforms(name);
    ++life_->programs;
  }
  // The program must be in use.
  GlProgram(GLuint name, std::shared_ptr<GlLife> life, const ProgramDesc& desc)
      : Program(desc), name_(name), life_(std::move(life)) {
    uniforms_ = LocateUniforms(name);
    ++life_->programs;
    constantLocations_.reserve(desc.constants.size());
    for (const ProgramConstant& constant : desc.constants) {
      constantLocations_.push_back(glGetUniformLocation(name, constant.name.c_str()));
    }
    for (std::size_t unit = 0; unit < desc.samplers.size(); ++unit) {
      if (!desc.samplers[unit].empty()) {
        glUniform1i(glGetUniformLocation(name, desc.samplers[unit].c_str()),
                    static_cast<GLint>(unit));
      }
    }
  }
  GLint ConstantLocation(std::uint32_t slot) const {
    return slot < constantLocations_.size() ? constantLocations_[slot] : -1;
  }
  ~GlProgram() override {
    --life_->programs;
    if (life_->alive) {
      glDeleteProgram(name_);
    }
  }
  GLuint Name() const { return name_; }
  const UniformLocations& Uniforms() const { return uniforms_; }

 private:
  GLuint name_;
  std::shared_ptr<GlLife> life_;
  UniformLocations uniforms_;
  std::vector<GLint> constantLocations_;
};

// Links a program with the fixed attribute locations; 0 (logged) on failure.
GLuint LinkProgram(std::string_view vertexSource, std::string_view fragmentSource);

// Defines a whole level from the texture's memory (at creation).
void UploadLevel(GlTexture& texture, std::uint32_t level, std::vector<std::uint8_t>& scratch);
// Copies one rectangle of a level to the texture bound on the active unit. A compressed
// rectangle (on the block grid) is expanded on its own.
void UploadRect(const GlTexture& texture, std::uint32_t level, const Rect& rect,
                std::vector<std::uint8_t>& scratch);

}  // namespace gfx::detail

namespace gfx {

using detail::kUnknown;

struct GlDevice::CachedProgram {
  detail::FixedFunctionKey key;
  GLuint name = 0;
  detail::UniformLocations uniforms;
};

// OpenGL state as last set by this device; kUnknown forces the next use to set it.
struct GlDevice::GlCache {
  GLuint program = kUnknown;
  GLuint framebuffer = kUnknown;
  GLuint viewportWidth = kUnknown, viewportHeight = kUnknown;
  GLuint blend = kUnknown, srcBlend = kUnknown, destBlend = kUnknown, blendOp = kUnknown;
  GLuint depthTest = kUnknown, depthWrite = kUnknown, depthFunc = kUnknown;
  GLuint cull = kUnknown;
  GLuint colorMask = kUnknown;
  GLuint scissorTest = kUnknown;
  std::array<GLint, 4> scissorBox{-1, -1, -1, -1};  // x, y, width, height
  GLuint activeUnit = kUnknown;
  std::array<GLuint, kMaxSamplers> textures;
  std::array<std::array<GLuint, 4>, kMaxSamplers> samplerParams;  // wrap s, wrap t, min, mag
  const VertexBuffer* layoutBuffer = nullptr;
  GLuint layoutFvf = kUnknown, layoutStride = kUnknown, layoutOffset = kUnknown;
  GLuint elementBuffer = kUnknown;

  GlCache() {
    textures.fill(kUnknown);
    for (auto& params : samplerParams) {
      params.fill(kUnknown);
    }
  }
};

}  // namespace gfx
