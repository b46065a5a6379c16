#include "gfx/gl_device.h"

#include <string>

#include "base/log.h"
#include "gfx/gl_device_probe.h"
#include "gfx/gl_internal.h"

namespace gfx {

using detail::GlIndexBuffer;
using detail::GlLife;
using detail::GlProgram;
using detail::GlSurface;
using detail::GlTexture;
using detail::GlVertexBuffer;

GlDevice::GlDevice(ContextProvider& provider)
    : provider_(provider),
      life_(std::make_shared<GlLife>()),
      stats_(std::make_unique<GlDeviceStats>()),
      cache_(std::make_unique<GlCache>()) {}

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
  // Stored as textures of its format are, so that copies between them stay copies.
  const detail::GlTexelFormat texel = detail::TexelFormatFor(FMT_A8R8G8B8);
  glTexImage2D(GL_TEXTURE_2D, 0, texel.internalFormat, static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, texel.format, texel.type, nullptr);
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

bool GlDevice::IsOwnSurface(const Surface& surface) const {
  return dynamic_cast<const GlSurface*>(&surface) != nullptr;
}

bool GlDevice::Reset(std::uint32_t backBufferWidth, std::uint32_t backBufferHeight) {
  if (!BeginReset(backBufferWidth, backBufferHeight) || !provider_.MakeCurrent()) {
    return false;
  }
  return CreateBackBuffer(backBufferWidth, backBufferHeight);
}

// Layers may leave any alpha in a frame (a clear to transparent black, a copy of a target
// that holds some), and the frame's own draws write colour only, so alpha is mended here,
// where the frame leaves the device, rather than in each layer. The fill writes alpha
// alone: colours stay exactly as drawn. Every write into a target notes whether it kept
// alpha at 1, so the usual frame (colour over an opaque clear) costs nothing here; a fill
// of 1920x1080 costs about 0.8 ms on the software rasteriser.
void GlDevice::MakeOpaque(GlSurface& surface) {
  if (surface.opaque_) {
    return;
  }
  // With a depth buffer on the framebuffer the software rasteriser's masked clear costs
  // seven times as much (7 ms at 1920x1080); the next draw's bind puts it back.
  if (surface.attachedDepth_ != 0) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    surface.attachedDepth_ = 0;
  }
  if (cache_->scissorTest != 0) {
    glDisable(GL_SCISSOR_TEST);
    cache_->scissorTest = 0;
  }
  if (cache_->colorMask != COLORWRITEENABLE_ALPHA) {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    cache_->colorMask = COLORWRITEENABLE_ALPHA;
  }
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  surface.opaque_ = true;
  ++stats_->alphaFills;
}

bool GlDevice::ClearReachesWholeTarget() const {
  if (state_.RenderStateValue(RS_SCISSORTESTENABLE) == 0) {
    return true;
  }
  const SurfaceDesc& desc = CurrentTarget()->GetDesc();
  const Rect& r = state_.scissorRect;
  return r.left <= 0 && r.top <= 0 && r.right >= static_cast<std::int32_t>(desc.width) &&
         r.bottom >= static_cast<std::int32_t>(desc.height);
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
    if ((color >> 24) != 0xFF) {
      target->opaque_ = false;
    } else if (ClearReachesWholeTarget()) {
      target->opaque_ = true;
    }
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

}  // namespace gfx
