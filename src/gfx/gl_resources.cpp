// Textures, buffers and their uploads, and StretchRect.
#include <string>

#include "base/log.h"
#include "gfx/gl_device_probe.h"
#include "gfx/gl_internal.h"

namespace gfx {
namespace detail {

// 8-bit colour is asked for unsized (GL_RGBA): a driver may then keep texels in the order
// they come in, BGRA. Mesa's software rasteriser does, and so uploads them, and copies a
// frame into a window's framebuffer (BGRA as well), as plain memory copies; for GL_RGBA8
// it stores RGBA, and each present became a swizzling draw over the whole window.
GlTexelFormat TexelFormatFor(Format format) {
  switch (format) {
    case FMT_A8R8G8B8:
    case FMT_DXT1:
    case FMT_DXT3:
    case FMT_DXT5:
      return {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    case FMT_X8R8G8B8:
      return {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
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

GLuint GlSurface::ColorTexture() const {
  if (ownedTexture_ != 0) {
    return ownedTexture_;
  }
  return GetContainer() ? textureName_ : 0;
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

}  // namespace detail

using detail::GlIndexBuffer;
using detail::GlLife;
using detail::GlProgram;
using detail::GlSurface;
using detail::GlTexture;
using detail::GlVertexBuffer;

void GlDevice::UploadChanges(detail::GlTexture& texture) {
  if (!texture.hasStorage_) {
    // Made with its bytes: they go up now, whole, with the storage.
    DefineStorage(texture);
    for (std::uint32_t level = 0; level < texture.GetLevelCount(); ++level) {
      const SurfaceDesc desc = texture.GetLevelDesc(level);
      ++stats_->textureUploads;
      stats_->texelsUploaded += std::uint64_t{desc.width} * desc.height;
    }
    return;
  }
  for (std::uint32_t level = 0; level < texture.GetLevelCount(); ++level) {
    const Rect dirty = texture.TakeDirtyRect(level);
    if (dirty.left < dirty.right && dirty.top < dirty.bottom) {
      detail::UploadRect(texture, level, dirty, uploadScratch_);
      ++stats_->textureUploads;
      stats_->texelsUploaded += static_cast<std::uint64_t>(dirty.right - dirty.left) *
                                static_cast<std::uint64_t>(dirty.bottom - dirty.top);
    }
  }
  texture.uploadedVersion_ = texture.ContentVersion();
}

bool GlDevice::CanCreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t usage,
                                Format format) const {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const bool renderTarget = (usage & USAGE_RENDERTARGET) != 0;
  if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(maxSize) ||
      height > static_cast<std::uint32_t>(maxSize) || !detail::IsTextureFormat(format) ||
      (renderTarget && format != FMT_A8R8G8B8 && format != FMT_X8R8G8B8)) {
    LogLine("gfx: cannot create a texture of " + std::to_string(width) + "x" +
            std::to_string(height) + " in format " + std::to_string(format));
    return false;
  }
  return true;
}

std::shared_ptr<Texture> GlDevice::CreateTexture(std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t levels, std::uint32_t usage,
                                                 Format format, Pool pool) {
  if (!CanCreateTexture(width, height, usage, format)) {
    return nullptr;
  }
  const std::uint32_t fullChain = FullMipCount(width, height);
  if ((usage & USAGE_RENDERTARGET) != 0 || levels > fullChain) {
    levels = (usage & USAGE_RENDERTARGET) != 0 ? 1 : fullChain;
  } else if (levels == 0) {
    levels = fullChain;
  }
  auto texture = std::make_shared<GlTexture>(width, height, levels, usage, format, pool, life_);
  ForgetBindingsOf(*texture);
  if (cache_->activeUnit != 0) {
    glActiveTexture(GL_TEXTURE0);
    cache_->activeUnit = 0;
  }
  glBindTexture(GL_TEXTURE_2D, texture->Name());
  cache_->textures[0] = texture->Name();
  if (!DefineStorage(*texture)) {
    return nullptr;
  }
  return texture;
}

std::shared_ptr<Texture> GlDevice::CreateTextureWithBytes(
    std::uint32_t width, std::uint32_t height, Format format,
    std::vector<std::vector<std::uint8_t>> levelBytes) {
  if (levelBytes.empty() || levelBytes.size() > FullMipCount(width, height) ||
      !CanCreateTexture(width, height, USAGE_NONE, format)) {
    return nullptr;
  }
  auto texture = std::make_shared<GlTexture>(width, height, std::move(levelBytes), format, life_);
  ForgetBindingsOf(*texture);
  // Its version is past the uploaded one, so its first draw or copy uploads it.
  texture->hasStorage_ = false;
  return texture;
}

void GlDevice::ForgetBindingsOf(const GlTexture& texture) {
  for (GLuint& bound : cache_->textures) {
    if (bound == texture.Name()) {
      bound = kUnknown;
    }
  }
}

bool GlDevice::DefineStorage(GlTexture& texture) {
  const std::uint32_t levels = texture.GetLevelCount();
  const detail::GlTexelFormat texel = detail::TexelFormatFor(texture.GetFormat());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, texel.swizzle);
  if (texture.IsRenderTarget()) {
    const SurfaceDesc desc = texture.GetLevelDesc(0);
    glTexImage2D(GL_TEXTURE_2D, 0, texel.internalFormat, static_cast<GLsizei>(desc.width),
                 static_cast<GLsizei>(desc.height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  } else {
    for (std::uint32_t level = 0; level < levels; ++level) {
      detail::UploadLevel(texture, level, uploadScratch_);
      texture.TakeDirtyRect(level);
    }
    texture.uploadedVersion_ = texture.ContentVersion();
  }
  texture.hasStorage_ = true;
  if (glGetError() != GL_NO_ERROR) {
    LogLine("gfx: texture creation failed in OpenGL");
    return false;
  }
  return true;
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
    ++stats_->programsCompiled;
  }
  return blitProgram_ != 0;
}

namespace {

// Whether the copy leaves alpha 1 where it writes: a texel copy carries the stored alpha,
// a draw the sampled one, which is 1 for formats without alpha (X8R8G8B8, L8, the bump
// formats).
bool CopyWritesOpaque(const GlSurface& from, bool texelCopy) {
  return from.opaque_ ||
         (!texelCopy && detail::TexelFormatFor(from.GetDesc().format).swizzle[3] == GL_ONE);
}

// A copy of the same size between surfaces of one format reads every texel at its centre,
// where either filter gives the texel itself: the texels can be copied as they are.
bool CopiesTexelsAsTheyAre(const Rect& fromRect, const SurfaceDesc& fromDesc, const Rect& toRect,
                           const SurfaceDesc& toDesc) {
  static const bool canCopy =
      epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_copy_image");
  return canCopy && fromDesc.format == toDesc.format &&
         fromRect.right - fromRect.left == toRect.right - toRect.left &&
         fromRect.bottom - fromRect.top == toRect.bottom - toRect.top;
}

}  // namespace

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
  if (!RectInside(fromRect, fromDesc) || !RectInside(toRect, toDesc)) {
    return false;
  }
  const bool copy = CopiesTexelsAsTheyAre(fromRect, fromDesc, toRect, toDesc);
  if (!copy && !BlitProgramReady()) {
    return false;
  }
  if (!CopyWritesOpaque(*from, copy)) {
    to->opaque_ = false;
  } else if (toRect.left == 0 && toRect.top == 0 &&
             static_cast<std::uint32_t>(toRect.right) == toDesc.width &&
             static_cast<std::uint32_t>(toRect.bottom) == toDesc.height) {
    to->opaque_ = true;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, from->ColorTexture());
  auto texture = std::dynamic_pointer_cast<GlTexture>(from->GetContainer());
  if (texture && !texture->IsRenderTarget() &&
      texture->uploadedVersion_ != texture->ContentVersion()) {
    UploadChanges(*texture);
  }
  if (copy) {
    // Far cheaper than a draw on a software rasteriser: rows of memory copied.
    glCopyImageSubData(from->ColorTexture(), GL_TEXTURE_2D, static_cast<GLint>(from->Level()),
                       fromRect.left, fromRect.top, 0, to->ColorTexture(), GL_TEXTURE_2D,
                       static_cast<GLint>(to->Level()), toRect.left, toRect.top, 0,
                       fromRect.right - fromRect.left, fromRect.bottom - fromRect.top, 1);
    ForgetGlState();
    return glGetError() == GL_NO_ERROR;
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

}  // namespace gfx
