#include "gfx/gl_device.h"

// libepoxy must come before any other OpenGL header.
#include <epoxy/gl.h>

#include <algorithm>
#include <cassert>
#include <string>

#include "base/log.h"

namespace gfx {
namespace detail {

// Shared by the device and everything it created: resources that outlive the device
// must not touch OpenGL any more.
struct GlLife {
  bool alive = true;
};

namespace {

constexpr GLuint kUnknown = 0xFFFFFFFFu;

struct GlTexelFormat {
  GLint internalFormat = 0;
  GLenum format = 0;
  GLenum type = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// How each texel layout is stored in OpenGL; compressed formats are expanded to BGRA
// bytes on upload.
GlTexelFormat TexelFormatFor(Format format) {
  switch (format) {
    case FMT_A8R8G8B8:
    case FMT_DXT1:
    case FMT_DXT3:
    case FMT_DXT5:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    case FMT_X8R8G8B8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    case FMT_A8:
      return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}};
    case FMT_L8:
      return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}};
    case FMT_V8U8:
      return {GL_RG8_SNORM, GL_RG, GL_BYTE, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}};
    case FMT_V16U16:
      return {GL_RG16_SNORM, GL_RG, GL_SHORT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}};
    default:
      return {};
  }
}

bool IsTextureFormat(Format format) {
  return TexelFormatFor(format).internalFormat != 0;
}

}  // namespace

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

 private:
  std::shared_ptr<GlLife> life_;
};

class GlTexture : public Texture {
 public:
  GlTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
            Format format, Pool pool, std::shared_ptr<GlLife> life)
      : Texture(width, height, levels, usage, format, pool), life_(std::move(life)) {
    glGenTextures(1, &name_);
  }
  ~GlTexture() override {
    if (life_->alive) {
      glDeleteTextures(1, &name_);
    }
  }
  GLuint Name() const { return name_; }
  std::uint64_t uploadedVersion_ = 0;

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

GLuint GlSurface::ColorTexture() const {
  if (ownedTexture_ != 0) {
    return ownedTexture_;
  }
  return GetContainer() ? textureName_ : 0;
}

template <typename Base>
class GlBuffer : public Base {
 public:
  template <typename... Args>
  GlBuffer(std::shared_ptr<GlLife> life, GLenum target, std::uint32_t length, Args... args)
      : Base(length, args...), life_(std::move(life)) {
    glGenBuffers(1, &name_);
    glBindBuffer(target, name_);
    glBufferData(target, length, this->Data(), GL_DYNAMIC_DRAW);
  }
  ~GlBuffer() override {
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
  GLint transform = -1, targetSize = -1, pointSize = -1, textureFactor = -1, bumpMatrix = -1,
        pretransformed = -1;
};

UniformLocations LocateUniforms(GLuint program) {
  UniformLocations u;
  u.transform = glGetUniformLocation(program, "u_transform");
  u.targetSize = glGetUniformLocation(program, "u_targetSize");
  u.pointSize = glGetUniformLocation(program, "u_pointSize");
  u.textureFactor = glGetUniformLocation(program, "u_textureFactor");
  u.bumpMatrix = glGetUniformLocation(program, "u_bumpMatrix");
  u.pretransformed = glGetUniformLocation(program, "u_pretransformed");
  return u;
}

class GlProgram : public Program {
 public:
  GlProgram(GLuint name, std::shared_ptr<GlLife> life) : name_(name), life_(std::move(life)) {
    uniforms_ = LocateUniforms(name);
  }
  // The program must be in use.
  GlProgram(GLuint name, std::shared_ptr<GlLife> life, const ProgramDesc& desc)
      : Program(desc), name_(name), life_(std::move(life)) {
    uniforms_ = LocateUniforms(name);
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

namespace {

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  return log;
}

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

// Links a program with the fixed attribute locations; 0 (logged) on failure.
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
  glBindAttribLocation(program, kAttribPosition, "a_position");
  glBindAttribLocation(program, kAttribNormal, "a_normal");
  glBindAttribLocation(program, kAttribDiffuse, "a_diffuse");
  glBindAttribLocation(program, kAttribTexCoord0, "a_texCoord0");
  glBindAttribLocation(program, kAttribTexCoord1, "a_texCoord1");
  glLinkProgram(program);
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

GLenum PrimitiveMode(PrimitiveType type) {
  switch (type) {
    case PT_POINTLIST:
      return GL_POINTS;
    case PT_LINELIST:
      return GL_LINES;
    case PT_LINESTRIP:
      return GL_LINE_STRIP;
    case PT_TRIANGLELIST:
      return GL_TRIANGLES;
    case PT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

void UploadLevel(GlTexture& texture, std::uint32_t level, std::vector<std::uint8_t>& scratch) {
  const SurfaceDesc desc = texture.GetLevelDesc(level);
  const GlTexelFormat texel = TexelFormatFor(desc.format);
  const std::uint8_t* bytes = texture.LevelBytes(level).data();
  if (IsCompressed(desc.format)) {
    Image expanded = ExpandToRgba(desc.format, desc.width, desc.height, texture.LevelBytes(level));
    // ExpandToRgba gives RGBA; OpenGL takes the same bytes as RGBA here.
    scratch.swap(expanded.rgba);
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), texel.internalFormat,
                 static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, scratch.data());
    return;
  }
  glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), texel.internalFormat,
               static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), 0, texel.format,
               texel.type, bytes);
}

// Copies one rectangle of a level to the texture bound on the active unit. A compressed
// rectangle (on the block grid) is expanded on its own.
void UploadRect(const GlTexture& texture, std::uint32_t level, const Rect& rect,
                std::vector<std::uint8_t>& scratch) {
  const SurfaceDesc desc = texture.GetLevelDesc(level);
  const std::vector<std::uint8_t>& bytes = texture.LevelBytes(level);
  const std::uint32_t pitch = RowPitch(desc.format, desc.width);
  const auto width = static_cast<std::uint32_t>(rect.right - rect.left);
  const auto height = static_cast<std::uint32_t>(rect.bottom - rect.top);
  if (IsCompressed(desc.format)) {
    const std::uint32_t blockBytes = RowPitch(desc.format, 4);
    const std::uint32_t rowBytes = RowPitch(desc.format, width);
    scratch.clear();
    for (std::uint32_t row = static_cast<std::uint32_t>(rect.top) / 4;
         row < RowCount(desc.format, static_cast<std::uint32_t>(rect.bottom)); ++row) {
      const std::uint8_t* from =
          bytes.data() + std::size_t{row} * pitch + std::size_t{blockBytes} * (rect.left / 4);
      scratch.insert(scratch.end(), from, from + rowBytes);
    }
    const Image expanded = ExpandToRgba(desc.format, width, height, scratch);
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), rect.left, rect.top,
                    static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                    GL_UNSIGNED_BYTE, expanded.rgba.data());
    return;
  }
  const GlTexelFormat texel = TexelFormatFor(desc.format);
  // Rows of the rectangle are a level's row apart.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(desc.width));
  glTexSubImage2D(
      GL_TEXTURE_2D, static_cast<GLint>(level), rect.left, rect.top, static_cast<GLsizei>(width),
      static_cast<GLsizei>(height), texel.format, texel.type,
      bytes.data() + std::size_t{pitch} * static_cast<std::uint32_t>(rect.top) +
          std::size_t{RowPitch(desc.format, 1)} * static_cast<std::uint32_t>(rect.left));
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

}  // namespace
}  // namespace detail

using detail::GlIndexBuffer;
using detail::GlLife;
using detail::GlProgram;
using detail::GlSurface;
using detail::GlTexture;
using detail::GlVertexBuffer;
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

GlDevice::GlDevice(ContextProvider& provider)
    : provider_(provider), life_(std::make_shared<GlLife>()), cache_(std::make_unique<GlCache>()) {}

GlDevice::~GlDevice() {
  state_ = DeviceState();
  backBuffer_.reset();
  backDepth_.reset();
  for (const CachedProgram& program : programs_) {
    glDeleteProgram(program.name);
  }
  glDeleteProgram(blitProgram_);
  glDeleteSamplers(kMaxSamplers, samplers_.data());
  glDeleteTextures(1, &blackTexture_);
  glDeleteVertexArrays(1, &vertexArray_);
  life_->alive = false;
}

std::unique_ptr<GlDevice> GlDevice::Create(ContextProvider& provider, std::uint32_t backBufferWidth,
                                           std::uint32_t backBufferHeight) {
  if (!provider.MakeCurrent()) {
    return nullptr;
  }
  if (epoxy_gl_version() < 33 || epoxy_is_desktop_gl() == 0) {
    LogLine("gfx: OpenGL 3.3 core is not available (version " + std::to_string(epoxy_gl_version()) +
            ")");
    return nullptr;
  }
  std::unique_ptr<GlDevice> device(new GlDevice(provider));
  if (!device->CreateDefaultObjects() ||
      !device->CreateBackBuffer(backBufferWidth, backBufferHeight)) {
    return nullptr;
  }
  return device;
}

bool GlDevice::CreateDefaultObjects() {
  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glEnable(GL_PROGRAM_POINT_SIZE);
  // Targets are stored top row first, so the sprite's top-left texel is at the lower
  // window origin.
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);

  // What an empty stage samples: opaque black, as the original platform gives.
  const std::uint8_t black[4] = {0, 0, 0, 255};
  glGenTextures(1, &blackTexture_);
  glBindTexture(GL_TEXTURE_2D, blackTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

  // Effect programs read every attribute whatever the format; a format without colours
  // gives opaque white, as the fixed-function pipeline does.
  glVertexAttrib4f(detail::kAttribDiffuse, 1.0f, 1.0f, 1.0f, 1.0f);

  glGenSamplers(kMaxSamplers, samplers_.data());
  for (std::uint32_t unit = 0; unit < kMaxSamplers; ++unit) {
    glBindSampler(unit, samplers_[unit]);
  }
  return glGetError() == GL_NO_ERROR;
}

bool GlDevice::CreateBackBuffer(std::uint32_t width, std::uint32_t height) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(maxSize) ||
      height > static_cast<std::uint32_t>(maxSize)) {
    LogLine("gfx: back buffer size " + std::to_string(width) + "x" + std::to_string(height) +
            " is not possible");
    return false;
  }
  const SurfaceDesc colorDesc{FMT_A8R8G8B8, USAGE_RENDERTARGET, POOL_DEFAULT, width, height};
  auto color = std::make_shared<GlSurface>(colorDesc, life_);
  glGenTextures(1, &color->ownedTexture_);
  glBindTexture(GL_TEXTURE_2D, color->ownedTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

  const SurfaceDesc depthDesc{FMT_UNKNOWN, USAGE_DEPTHSTENCIL, POOL_DEFAULT, width, height};
  auto depth = std::make_shared<GlSurface>(depthDesc, life_);
  glGenRenderbuffers(1, &depth->renderbuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth->renderbuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width),
                        static_cast<GLsizei>(height));
  ForgetGlState();
  if (glGetError() != GL_NO_ERROR) {
    return false;
  }
  ReplaceBackBuffer(std::move(color), std::move(depth));
  lost_ = false;
  return true;
}

void GlDevice::ForgetGlState() {
  *cache_ = GlCache();
}

void GlDevice::Present() {
  if (lost_) {
    return;
  }
  auto& surface = static_cast<GlSurface&>(*backBuffer_);
  BindFramebuffer(surface);
  provider_.Present(surface.framebuffer_, surface.GetDesc().width, surface.GetDesc().height);
  ForgetGlState();  // the provider may have changed bindings
}

GlSurface* GlDevice::CurrentTarget() const {
  return static_cast<GlSurface*>(state_.renderTarget.get());
}

void GlDevice::BindFramebuffer(GlSurface& surface) {
  if (surface.framebuffer_ == 0) {
    glGenFramebuffers(1, &surface.framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           surface.ColorTexture(), static_cast<GLint>(surface.Level()));
    cache_->framebuffer = surface.framebuffer_;
  }
  if (cache_->framebuffer != surface.framebuffer_) {
    glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer_);
    cache_->framebuffer = surface.framebuffer_;
  }
  auto* depth = static_cast<GlSurface*>(state_.depthStencil.get());
  const GLuint wantedDepth = depth ? depth->renderbuffer_ : 0;
  if (surface.attachedDepth_ != wantedDepth) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              wantedDepth);
    surface.attachedDepth_ = wantedDepth;
  }
  const SurfaceDesc& desc = surface.GetDesc();
  if (cache_->viewportWidth != desc.width || cache_->viewportHeight != desc.height) {
    glViewport(0, 0, static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height));
    cache_->viewportWidth = desc.width;
    cache_->viewportHeight = desc.height;
  }
}

void GlDevice::Clear(std::uint32_t flags, Color color, float z, std::uint32_t stencil) {
  GlSurface* target = CurrentTarget();
  if (target == nullptr || lost_ || target->ColorTexture() == 0) {
    return;
  }
  BindFramebuffer(*target);
  ApplyScissor();
  GLbitfield mask = 0;
  if (flags & CLEAR_TARGET) {
    glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(color & 0xFF) / 255.0f,
                 static_cast<float>((color >> 24) & 0xFF) / 255.0f);
    if (cache_->colorMask != 0xF) {
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      cache_->colorMask = 0xF;
    }
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (target->attachedDepth_ != 0) {
    if (flags & CLEAR_ZBUFFER) {
      glClearDepth(z);
      if (cache_->depthWrite != 1) {
        glDepthMask(GL_TRUE);
        cache_->depthWrite = 1;
      }
      mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL) {
      glClearStencil(static_cast<GLint>(stencil));
      mask |= GL_STENCIL_BUFFER_BIT;
    }
  }
  if (mask != 0) {
    glClear(mask);
  }
}

const GlDevice::CachedProgram* GlDevice::FixedFunctionProgram(bool pointList) {
  const detail::FixedFunctionKey key = detail::MakeFixedFunctionKey(state_, pointList);
  for (const CachedProgram& program : programs_) {
    if (program.key == key) {
      return &program;
    }
  }
  GLuint name = detail::LinkProgram(detail::FixedFunctionVertexSource(key),
                                    detail::FixedFunctionFragmentSource(key));
  ++stats_.programsCompiled;
  if (name == 0) {
    return nullptr;
  }
  glUseProgram(name);
  glUniform1i(glGetUniformLocation(name, "u_texture0"), 0);
  glUniform1i(glGetUniformLocation(name, "u_texture1"), 1);
  cache_->program = name;
  programs_.push_back({key, name, detail::LocateUniforms(name)});
  return &programs_.back();
}

void GlDevice::BindProgram(std::uint32_t name) {
  if (cache_->program != name) {
    glUseProgram(name);
    cache_->program = name;
  }
}

void GlDevice::ApplyUniforms(const CachedProgram& program) {
  const detail::UniformLocations& u = program.uniforms;
  if (u.transform >= 0) {
    const base::Matrix wvp = state_.world * state_.view * state_.projection;
    // Row-major storage read as column-major is the transpose, which turns the
    // row-vector product p × M into the column-vector product M' × p.
    glUniformMatrix4fv(u.transform, 1, GL_FALSE, &wvp.m[0][0]);
  }
  if (u.targetSize >= 0) {
    const SurfaceDesc& desc = CurrentTarget()->GetDesc();
    glUniform2f(u.targetSize, static_cast<float>(desc.width), static_cast<float>(desc.height));
  }
  if (u.pointSize >= 0) {
    glUniform1f(u.pointSize, state_.PointSize());
  }
  if (u.textureFactor >= 0) {
    const Color f = state_.RenderStateValue(RS_TEXTUREFACTOR);
    glUniform4f(u.textureFactor, static_cast<float>((f >> 16) & 0xFF) / 255.0f,
                static_cast<float>((f >> 8) & 0xFF) / 255.0f, static_cast<float>(f & 0xFF) / 255.0f,
                static_cast<float>((f >> 24) & 0xFF) / 255.0f);
  }
  if (u.pretransformed >= 0) {
    glUniform1i(u.pretransformed, (state_.fvf & FVF_POSITION_MASK) == FVF_XYZRHW ? 1 : 0);
  }
  if (u.bumpMatrix >= 0) {
    glUniform4f(u.bumpMatrix, BitsFloat(state_.Stage(0, TSS_BUMPENVMAT00)),
                BitsFloat(state_.Stage(0, TSS_BUMPENVMAT01)),
                BitsFloat(state_.Stage(0, TSS_BUMPENVMAT10)),
                BitsFloat(state_.Stage(0, TSS_BUMPENVMAT11)));
  }
}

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

void GlDevice::ApplyRenderStates() {
  GlCache& c = *cache_;
  const DeviceState& s = state_;
  const GLuint blend = s.RenderStateValue(RS_ALPHABLENDENABLE) != 0;
  if (c.blend != blend) {
    blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    c.blend = blend;
  }
  if (blend && (c.srcBlend != s.RenderStateValue(RS_SRCBLEND) ||
                c.destBlend != s.RenderStateValue(RS_DESTBLEND))) {
    c.srcBlend = s.RenderStateValue(RS_SRCBLEND);
    c.destBlend = s.RenderStateValue(RS_DESTBLEND);
    glBlendFunc(detail::BlendFactor(c.srcBlend), detail::BlendFactor(c.destBlend));
  }
  if (blend && c.blendOp != s.RenderStateValue(RS_BLENDOP)) {
    c.blendOp = s.RenderStateValue(RS_BLENDOP);
    glBlendEquation(detail::BlendEquation(c.blendOp));
  }
  const bool hasDepth = CurrentTarget()->attachedDepth_ != 0;
  const GLuint depthTest = hasDepth && s.RenderStateValue(RS_ZENABLE) != 0;
  if (c.depthTest != depthTest) {
    depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    c.depthTest = depthTest;
  }
  if (depthTest) {
    const GLuint depthWrite = s.RenderStateValue(RS_ZWRITEENABLE) != 0;
    if (c.depthWrite != depthWrite) {
      glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
      c.depthWrite = depthWrite;
    }
    if (c.depthFunc != s.RenderStateValue(RS_ZFUNC)) {
      c.depthFunc = s.RenderStateValue(RS_ZFUNC);
      glDepthFunc(detail::CompareFunction(c.depthFunc));
    }
  }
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
  ApplyScissor();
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
    const std::array<GLuint, 4> params = {
        static_cast<GLuint>(detail::AddressMode(state_.Sampler(unit, SAMP_ADDRESSU))),
        static_cast<GLuint>(detail::AddressMode(state_.Sampler(unit, SAMP_ADDRESSV))),
        static_cast<GLuint>(detail::MinFilter(state_.Sampler(unit, SAMP_MINFILTER),
                                              state_.Sampler(unit, SAMP_MIPFILTER))),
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

void GlDevice::UploadChanges(detail::GlTexture& texture) {
  for (std::uint32_t level = 0; level < texture.GetLevelCount(); ++level) {
    const Rect dirty = texture.TakeDirtyRect(level);
    if (dirty.left < dirty.right && dirty.top < dirty.bottom) {
      detail::UploadRect(texture, level, dirty, uploadScratch_);
      ++stats_.textureUploads;
      stats_.texelsUploaded += static_cast<std::uint64_t>(dirty.right - dirty.left) *
                               static_cast<std::uint64_t>(dirty.bottom - dirty.top);
    }
  }
  texture.uploadedVersion_ = texture.ContentVersion();
}

void GlDevice::ApplyVertexLayout() {
  GlCache& c = *cache_;
  auto* buffer = static_cast<GlVertexBuffer*>(state_.stream.get());
  if (c.layoutBuffer == buffer && c.layoutFvf == state_.fvf &&
      c.layoutStride == state_.streamStride && c.layoutOffset == state_.streamOffset) {
    return;
  }
  glBindBuffer(GL_ARRAY_BUFFER, buffer->Name());
  const GLsizei stride = static_cast<GLsizei>(state_.streamStride);
  std::uintptr_t offset = state_.streamOffset;
  auto attribute = [&](GLuint location, bool present, GLint size, GLenum type, GLboolean norm,
                       std::uint32_t bytes) {
    if (!present) {
      glDisableVertexAttribArray(location);
      return;
    }
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, type, norm, stride,
                          reinterpret_cast<const void*>(offset));
    offset += bytes;
  };
  const std::uint32_t fvf = state_.fvf;
  const bool rhw = (fvf & FVF_POSITION_MASK) == FVF_XYZRHW;
  attribute(detail::kAttribPosition, true, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, rhw ? 16 : 12);
  attribute(detail::kAttribNormal, (fvf & FVF_NORMAL) != 0, 3, GL_FLOAT, GL_FALSE, 12);
  // Colours are 0xAARRGGBB words: bytes B, G, R, A in memory.
  attribute(detail::kAttribDiffuse, (fvf & FVF_DIFFUSE) != 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
            4);
  const int texSets = FvfTexCoordCount(fvf);
  attribute(detail::kAttribTexCoord0, texSets > 0, 2, GL_FLOAT, GL_FALSE, 8);
  attribute(detail::kAttribTexCoord1, texSets > 1, 2, GL_FLOAT, GL_FALSE, 8);
  c.layoutBuffer = buffer;
  c.layoutFvf = fvf;
  c.layoutStride = state_.streamStride;
  c.layoutOffset = state_.streamOffset;
}

bool GlDevice::PrepareDraw(PrimitiveType type) {
  auto* buffer = dynamic_cast<GlVertexBuffer*>(state_.stream.get());
  auto* program = dynamic_cast<GlProgram*>(state_.program.get());
  if (buffer == nullptr || (state_.program && program == nullptr)) {
    return false;
  }
  if (reapplyAll_) {
    ForgetGlState();
  }
  if (DirtyRange dirty = buffer->TakeDirty(); !dirty.Empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer->Name());
    glBufferSubData(GL_ARRAY_BUFFER, dirty.begin, dirty.end - dirty.begin,
                    buffer->Data() + dirty.begin);
    ++stats_.bufferUploads;
  }
  BindFramebuffer(*CurrentTarget());

  if (program != nullptr) {
    BindProgram(program->Name());
    CachedProgram effect;
    effect.uniforms = program->Uniforms();
    ApplyUniforms(effect);
    UploadConstants(*program);
    ApplyTextures(kMaxSamplers);
  } else {
    const CachedProgram* fixed = FixedFunctionProgram(type == PT_POINTLIST);
    if (fixed == nullptr) {
      return false;
    }
    BindProgram(fixed->name);
    ApplyUniforms(*fixed);
    ApplyTextures(kMaxTextureStages);
  }
  ApplyRenderStates();
  ApplyVertexLayout();
  return true;
}

void GlDevice::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                             std::uint32_t primitiveCount) {
  DrawRefusal refusal = CheckDraw(type, startVertex, primitiveCount);
  if (refusal == DrawRefusal::kNone && !PrepareDraw(type)) {
    refusal = DrawRefusal::kForeignResource;
  }
  if (refusal != DrawRefusal::kNone) {
    ReportRefusal(refusal, "DrawPrimitive");
    return;
  }
  glDrawArrays(detail::PrimitiveMode(type), static_cast<GLint>(startVertex),
               static_cast<GLsizei>(VertexCountFor(type, primitiveCount)));
  ++stats_.draws;
}

void GlDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertexIndex,
                                    std::uint32_t /*minVertexIndex*/, std::uint32_t /*numVertices*/,
                                    std::uint32_t startIndex, std::uint32_t primitiveCount) {
  DrawRefusal refusal = CheckIndexedDraw(type, baseVertexIndex, startIndex, primitiveCount);
  auto* indices = dynamic_cast<GlIndexBuffer*>(state_.indices.get());
  if (refusal == DrawRefusal::kNone && (indices == nullptr || !PrepareDraw(type))) {
    refusal = DrawRefusal::kForeignResource;
  }
  if (refusal != DrawRefusal::kNone) {
    ReportRefusal(refusal, "DrawIndexedPrimitive");
    return;
  }
  if (cache_->elementBuffer != indices->Name()) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->Name());
    cache_->elementBuffer = indices->Name();
  }
  if (DirtyRange dirty = indices->TakeDirty(); !dirty.Empty()) {
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, dirty.begin, dirty.end - dirty.begin,
                    indices->Data() + dirty.begin);
    ++stats_.bufferUploads;
  }
  glDrawElementsBaseVertex(
      detail::PrimitiveMode(type), static_cast<GLsizei>(VertexCountFor(type, primitiveCount)),
      GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(std::uintptr_t{startIndex} * 2),
      baseVertexIndex);
  ++stats_.draws;
}

std::shared_ptr<Texture> GlDevice::CreateTexture(std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t levels, std::uint32_t usage,
                                                 Format format, Pool pool) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const bool renderTarget = (usage & USAGE_RENDERTARGET) != 0;
  if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(maxSize) ||
      height > static_cast<std::uint32_t>(maxSize) || !detail::IsTextureFormat(format) ||
      (renderTarget && format != FMT_A8R8G8B8 && format != FMT_X8R8G8B8)) {
    LogLine("gfx: cannot create a texture of " + std::to_string(width) + "x" +
            std::to_string(height) + " in format " + std::to_string(format));
    return nullptr;
  }
  const std::uint32_t fullChain = FullMipCount(width, height);
  if (renderTarget || levels > fullChain) {
    levels = renderTarget ? 1 : fullChain;
  } else if (levels == 0) {
    levels = fullChain;
  }
  auto texture = std::make_shared<GlTexture>(width, height, levels, usage, format, pool, life_);
  const detail::GlTexelFormat texel = detail::TexelFormatFor(format);
  if (cache_->activeUnit != 0) {
    glActiveTexture(GL_TEXTURE0);
    cache_->activeUnit = 0;
  }
  // OpenGL may hand out the name of a deleted texture again; no unit may believe it
  // still holds it.
  for (GLuint& bound : cache_->textures) {
    if (bound == texture->Name()) {
      bound = kUnknown;
    }
  }
  glBindTexture(GL_TEXTURE_2D, texture->Name());
  cache_->textures[0] = texture->Name();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, texel.swizzle);
  if (renderTarget) {
    glTexImage2D(GL_TEXTURE_2D, 0, texel.internalFormat, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  } else {
    for (std::uint32_t level = 0; level < levels; ++level) {
      detail::UploadLevel(*texture, level, uploadScratch_);
    }
    texture->uploadedVersion_ = texture->ContentVersion();
  }
  if (glGetError() != GL_NO_ERROR) {
    LogLine("gfx: texture creation failed in OpenGL");
    return nullptr;
  }
  return texture;
}

std::shared_ptr<VertexBuffer> GlDevice::CreateVertexBuffer(std::uint32_t length,
                                                           std::uint32_t /*usage*/,
                                                           std::uint32_t fvf, Pool /*pool*/) {
  if (length == 0) {
    return nullptr;
  }
  cache_->layoutBuffer = nullptr;
  return std::make_shared<GlVertexBuffer>(life_, GL_ARRAY_BUFFER, length, fvf);
}

std::shared_ptr<IndexBuffer> GlDevice::CreateIndexBuffer(std::uint32_t length,
                                                         std::uint32_t /*usage*/, Format format,
                                                         Pool /*pool*/) {
  if (length == 0 || format != FMT_INDEX16) {
    return nullptr;
  }
  // Binding an element buffer changes the vertex array's state; keep the mirror true.
  auto buffer = std::make_shared<GlIndexBuffer>(life_, GL_ELEMENT_ARRAY_BUFFER, length);
  cache_->elementBuffer = buffer->Name();
  return buffer;
}

bool GlDevice::IsOwnSurface(const Surface& surface) const {
  return dynamic_cast<const GlSurface*>(&surface) != nullptr;
}

bool GlDevice::Reset(std::uint32_t backBufferWidth, std::uint32_t backBufferHeight) {
  lost_ = true;
  inScene_ = false;
  if (!provider_.MakeCurrent()) {
    return false;
  }
  return CreateBackBuffer(backBufferWidth, backBufferHeight);
}

bool GlDevice::ReadSurface(const Surface& surface, Image* image) {
  auto* gl = dynamic_cast<const GlSurface*>(&surface);
  if (gl == nullptr || gl->ColorTexture() == 0) {
    return false;
  }
  BindFramebuffer(const_cast<GlSurface&>(*gl));
  const SurfaceDesc& desc = surface.GetDesc();
  image->width = desc.width;
  image->height = desc.height;
  image->rgba.resize(std::size_t{desc.width} * desc.height * 4);
  glReadPixels(0, 0, static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), GL_RGBA,
               GL_UNSIGNED_BYTE, image->rgba.data());
  return glGetError() == GL_NO_ERROR;
}

void GlDevice::Finish() {
  glFinish();
}

std::shared_ptr<Program> GlDevice::CreateProgram(std::string_view vertexSource,
                                                 std::string_view fragmentSource) {
  GLuint name = detail::LinkProgram(vertexSource, fragmentSource);
  ++stats_.programsCompiled;
  if (name == 0) {
    return nullptr;
  }
  return std::make_shared<GlProgram>(name, life_);
}

std::shared_ptr<Program> GlDevice::CreateProgram(const ProgramDesc& desc) {
  GLuint name = detail::LinkProgram(desc.vertexSource, desc.fragmentSource);
  ++stats_.programsCompiled;
  if (name == 0) {
    LogLine("gfx: program \"" + desc.label + "\" was not built");
    return nullptr;
  }
  glUseProgram(name);
  cache_->program = name;
  return std::make_shared<GlProgram>(name, life_, desc);
}

namespace {

bool RectInside(const Rect& rect, const SurfaceDesc& desc) {
  return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
         static_cast<std::uint32_t>(rect.right) <= desc.width &&
         static_cast<std::uint32_t>(rect.bottom) <= desc.height;
}

Rect WholeOf(const SurfaceDesc& desc) {
  return {0, 0, static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
}

// Both rectangles arrive as (left, top, right, bottom) fractions of their surface. Every
// surface is stored top row first, so window y and texture t both grow downwards on the
// picture and neither needs mirroring.
constexpr const char* kBlitVertexSource =
    "#version 330 core\n"
    "uniform vec4 u_destRect;\n"
    "uniform vec4 u_sourceRect;\n"
    "out vec2 v_texCoord;\n"
    "void main() {\n"
    "  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));\n"
    "  gl_Position = vec4(mix(u_destRect.xy, u_destRect.zw, corner) * 2.0 - 1.0, 0.0, 1.0);\n"
    "  v_texCoord = mix(u_sourceRect.xy, u_sourceRect.zw, corner);\n"
    "}\n";
constexpr const char* kBlitFragmentSource =
    "#version 330 core\n"
    "uniform sampler2D u_source;\n"
    "uniform float u_level;\n"
    "in vec2 v_texCoord;\n"
    "out vec4 o_color;\n"
    "void main() { o_color = textureLod(u_source, v_texCoord, u_level); }\n";

}  // namespace

bool GlDevice::BlitProgramReady() {
  if (blitProgram_ == 0) {
    blitProgram_ = detail::LinkProgram(kBlitVertexSource, kBlitFragmentSource);
    ++stats_.programsCompiled;
  }
  return blitProgram_ != 0;
}

bool GlDevice::StretchRect(const std::shared_ptr<Surface>& source, const Rect* sourceRect,
                           const std::shared_ptr<Surface>& dest, const Rect* destRect,
                           TextureFilter filter) {
  auto* from = dynamic_cast<GlSurface*>(source.get());
  auto* to = dynamic_cast<GlSurface*>(dest.get());
  if (lost_ || from == nullptr || to == nullptr || from == to ||
      (to->GetDesc().usage & USAGE_RENDERTARGET) == 0 || from->ColorTexture() == 0 ||
      to->ColorTexture() == 0) {
    return false;
  }
  const SurfaceDesc& fromDesc = from->GetDesc();
  const SurfaceDesc& toDesc = to->GetDesc();
  const Rect fromRect = sourceRect ? *sourceRect : WholeOf(fromDesc);
  const Rect toRect = destRect ? *destRect : WholeOf(toDesc);
  if (!RectInside(fromRect, fromDesc) || !RectInside(toRect, toDesc) || !BlitProgramReady()) {
    return false;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, from->ColorTexture());
  auto texture = std::dynamic_pointer_cast<GlTexture>(from->GetContainer());
  if (texture && !texture->IsRenderTarget() &&
      texture->uploadedVersion_ != texture->ContentVersion()) {
    UploadChanges(*texture);
  }
  // The level is chosen exactly by textureLod with nearest-mip selection; level 0 is
  // sampled with the magnification filter.
  const bool linear = filter == TEXF_LINEAR;
  glSamplerParameteri(samplers_[0], GL_TEXTURE_MIN_FILTER,
                      linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(samplers_[0], GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(samplers_[0], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(samplers_[0], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  // The destination without a depth buffer: a smaller one would clip the copy.
  BindFramebuffer(*to);
  if (to->attachedDepth_ != 0) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    to->attachedDepth_ = 0;
  }
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  for (GLuint location = 0; location <= detail::kAttribTexCoord1; ++location) {
    glDisableVertexAttribArray(location);
  }
  glUseProgram(blitProgram_);
  auto fraction = [](std::int32_t value, std::uint32_t size) {
    return static_cast<float>(value) / static_cast<float>(size);
  };
  glUniform4f(glGetUniformLocation(blitProgram_, "u_destRect"), fraction(toRect.left, toDesc.width),
              fraction(toRect.top, toDesc.height), fraction(toRect.right, toDesc.width),
              fraction(toRect.bottom, toDesc.height));
  glUniform4f(glGetUniformLocation(blitProgram_, "u_sourceRect"),
              fraction(fromRect.left, fromDesc.width), fraction(fromRect.top, fromDesc.height),
              fraction(fromRect.right, fromDesc.width), fraction(fromRect.bottom, fromDesc.height));
  glUniform1i(glGetUniformLocation(blitProgram_, "u_source"), 0);
  glUniform1f(glGetUniformLocation(blitProgram_, "u_level"), static_cast<float>(from->Level()));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Everything above went around the mirror; the next draw re-applies what it needs.
  ForgetGlState();
  return glGetError() == GL_NO_ERROR;
}

std::uint32_t GlDevice::UseProgram(const Program& program) {
  auto* gl = dynamic_cast<const GlProgram*>(&program);
  if (gl == nullptr) {
    return 0;
  }
  BindProgram(gl->Name());
  return gl->Name();
}

}  // namespace gfx
