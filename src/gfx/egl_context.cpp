/*
 * Provides a headless OpenGL 3.3 core context on EGL's surfaceless platform, pbuffer surfaces that
 * act as windows, readback of those surfaces into RGBA images with the top row first, and a
 * swapper that passes damage rectangles to EGL. EglHeadlessContext::Create sets up the display,
 * picks a window-like config and makes the context current without a surface. CreateSurface needs
 * that config, and MakeSurfaceCurrent binds a surface and reports its size, which ReadSurface uses
 * before reading pixels. EglSwapper picks a damage extension once, at construction.
 */
#include "gfx/egl_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"

namespace gfx {
namespace {

void LogEglFailure(const char* step) {
  char code[16];
  // eglGetError reports the thread's last EGL error, so this must run right after the failing
  // call, before any other EGL call.
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  LogLine(std::string("gfx: EGL: ") + step + " failed (" + code + ")");
}

bool HasWord(const char* list, const char* word) {
  if (list == nullptr)
    return false;
  // Padding both the list and the word with spaces matches whole words only, so a longer name that
  // merely starts with `word` does not match. A null list gives false.
  const std::string all = std::string(" ") + list + " ";
  return all.find(std::string(" ") + word + " ") != std::string::npos;
}

EGLint ConfigValue(EGLDisplay display, EGLConfig config, EGLint attribute) {
  EGLint value = 0;
  // If the query fails, the value stays 0.
  eglGetConfigAttrib(display, config, attribute, &value);
  return value;
}

// A pbuffer configuration with a window's pixels: 8 bits of red, green and blue, no alpha,
// no depth. Other layouts (RGB565, 10-bit) would make a present's copy a conversion.
EGLConfig WindowLikeConfig(EGLDisplay display) {
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                               EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig configs[64];
  EGLint count = 0;
  if (!eglChooseConfig(display, attributes, configs, 64, &count))
    return nullptr;
  // The first config with exactly the window layout wins. Otherwise the first offered config is
  // used, and null comes back only when none is offered or the choice fails. At most 64 configs
  // are looked at.
  for (EGLint i = 0; i < count; ++i) {
    if (ConfigValue(display, configs[i], EGL_RED_SIZE) == 8 &&
        ConfigValue(display, configs[i], EGL_GREEN_SIZE) == 8 &&
        ConfigValue(display, configs[i], EGL_BLUE_SIZE) == 8 &&
        ConfigValue(display, configs[i], EGL_ALPHA_SIZE) == 0 &&
        ConfigValue(display, configs[i], EGL_DEPTH_SIZE) == 0 &&
        ConfigValue(display, configs[i], EGL_STENCIL_SIZE) == 0)
      return configs[i];
  }
  return count > 0 ? configs[0] : nullptr;
}

}  // namespace

EglOffscreenSurface::~EglOffscreenSurface() {
  // A surface still current is destroyed when it stops being so.
  eglDestroySurface(display_, surface_);
}

std::unique_ptr<EglHeadlessContext> EglHeadlessContext::Create() {
  // Workaround (Mesa 22 with libepoxy): the EGL 1.5 core eglGetPlatformDisplay aborts
  // inside libepoxy's dispatch, so the display comes from the EXT entry point, which
  // needs the client extension to be present.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!HasWord(clientExtensions, "EGL_MESA_platform_surfaceless") ||
      !HasWord(clientExtensions, "EGL_EXT_platform_base")) {
    LogLine("gfx: headless EGL: the surfaceless platform is not available");
    return nullptr;
  }
  EGLDisplay display =
      eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    LogEglFailure("eglGetPlatformDisplayEXT");
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    LogEglFailure("eglInitialize");
    return nullptr;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    LogEglFailure("eglBindAPI");
    eglTerminate(display);
    return nullptr;
  }
  // A context without a config serves when no surface ever appears.
  EGLConfig config = WindowLikeConfig(display);
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    LogEglFailure("eglCreateContext");
    eglTerminate(display);
    return nullptr;
  }
  std::unique_ptr<EglHeadlessContext> result(new EglHeadlessContext);
  result->display_ = display;
  result->context_ = context;
  result->windowConfig_ = config;
  // If binding fails, `result` is destroyed on return, which releases the context.
  if (!result->MakeCurrent()) {
    return nullptr;
  }
  return result;
}

EglHeadlessContext::~EglHeadlessContext() {
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
  // The display stays initialised: EGL displays are process-wide and not counted, so
  // terminating it would pull the contexts of any other provider from under them.
}

bool EglHeadlessContext::MakeCurrent() {
  // Every frame asks; whichever surface is current serves for offscreen drawing.
  if (eglGetCurrentContext() == context_)
    return true;
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
    LogEglFailure("eglMakeCurrent");
    return false;
  }
  return true;
}

std::unique_ptr<EglOffscreenSurface> EglHeadlessContext::CreateSurface(std::uint32_t width,
                                                                       std::uint32_t height) {
  // A null config means the display offered no pbuffer config at all.
  if (windowConfig_ == nullptr) {
    LogLine("gfx: headless EGL: the display offers no pbuffer surfaces");
    return nullptr;
  }
  const EGLint attributes[] = {EGL_WIDTH, static_cast<EGLint>(width), EGL_HEIGHT,
                               static_cast<EGLint>(height), EGL_NONE};
  EGLSurface pbuffer = eglCreatePbufferSurface(display_, windowConfig_, attributes);
  if (pbuffer == EGL_NO_SURFACE) {
    LogEglFailure("eglCreatePbufferSurface");
    return nullptr;
  }
  std::unique_ptr<EglOffscreenSurface> surface(new EglOffscreenSurface);
  surface->display_ = display_;
  surface->surface_ = pbuffer;
  surface->width_ = width;
  surface->height_ = height;
  return surface;
}

bool EglHeadlessContext::MakeSurfaceCurrent(NativeSurface& surface, SurfaceTarget* target) {
  auto* own = dynamic_cast<EglOffscreenSurface*>(&surface);
  // Refuses surfaces of another kind or from another display.
  if (own == nullptr || own->display_ != display_)
    return false;
  // The surface is rebound only when a different draw surface is current, which saves an EGL call
  // on repeated frames.
  if (eglGetCurrentSurface(EGL_DRAW) != own->surface_ &&
      !eglMakeCurrent(display_, own->surface_, own->surface_, context_)) {
    LogEglFailure("eglMakeCurrent on an offscreen surface");
    return false;
  }
  *target = {0, own->width_, own->height_};
  return true;
}

// Nothing is presented for an offscreen surface. The count and the last damage are kept on the
// surface.
void EglHeadlessContext::SwapBuffers(NativeSurface& surface, std::span<const Rect> damage) {
  auto* own = dynamic_cast<EglOffscreenSurface*>(&surface);
  if (own == nullptr)
    return;
  ++own->swaps_;
  own->lastDamage_.assign(damage.begin(), damage.end());
}

bool EglHeadlessContext::ReadSurface(EglOffscreenSurface& surface, Image* image) {
  SurfaceTarget target;
  // The surface must be current before its pixels can be read.
  if (!MakeSurfaceCurrent(surface, &target))
    return false;
  GLint readBinding = 0;
  // The caller's read framebuffer binding is saved and restored around the read from the default
  // framebuffer.
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  image->width = target.width;
  image->height = target.height;
  const std::size_t row = std::size_t{target.width} * 4;
  image->rgba.resize(row * target.height);
  glReadPixels(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height),
               GL_RGBA, GL_UNSIGNED_BYTE, image->rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
  // The framebuffer holds its bottom row first.
  std::vector<std::uint8_t> swap(row);
  // Swaps rows from the outside in. With a height of 5, rows 0 and 4 and rows 1 and 3 are
  // exchanged, and row 2 stays.
  for (std::uint32_t y = 0; y < target.height / 2; ++y) {
    std::uint8_t* top = image->rgba.data() + row * y;
    std::uint8_t* bottom = image->rgba.data() + row * (target.height - 1 - y);
    std::memcpy(swap.data(), top, row);
    std::memcpy(top, bottom, row);
    std::memcpy(bottom, swap.data(), row);
  }
  // Any pending GL error, including one from before this call, makes the read report failure.
  return glGetError() == GL_NO_ERROR;
}

void ToEglRects(std::span<const Rect> damage, std::uint32_t height,
                std::vector<std::int32_t>* out) {
  // Turns top-left rectangles into EGL's x, y, width, height, with y measured from the bottom.
  // With a height of 100, the rect left 5, top 10, right 25, bottom 30 becomes {5, 70, 20, 20}.
  // Empty or inverted rects are dropped.
  out->clear();
  const auto surfaceHeight = static_cast<std::int32_t>(height);
  for (const Rect& r : damage) {
    if (r.right <= r.left || r.bottom <= r.top)
      continue;
    out->insert(out->end(), {r.left, surfaceHeight - r.bottom, r.right - r.left, r.bottom - r.top});
  }
}

EglSwapper::EglSwapper(void* display) : display_(display) {
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  // The KHR extension is preferred when both are offered, and with neither the plain swap is used.
  if (HasWord(extensions, "EGL_KHR_swap_buffers_with_damage"))
    kind_ = Kind::kKhr;
  else if (HasWord(extensions, "EGL_EXT_swap_buffers_with_damage"))
    kind_ = Kind::kExt;
}

bool EglSwapper::Swap(void* surface, std::uint32_t height, std::span<const Rect> damage) {
  ToEglRects(damage, height, &rects_);
  // No rectangles at all would say everything changed; the caller says so with an empty list.
  const auto count = static_cast<EGLint>(rects_.size() / 4);
  bool swapped = false;
  // When every rect was empty or none was given, the plain swap runs.
  if (kind_ == Kind::kPlain || count == 0)
    swapped = eglSwapBuffers(display_, surface);
  else if (kind_ == Kind::kKhr)
    swapped = eglSwapBuffersWithDamageKHR(display_, surface, rects_.data(), count);
  else
    swapped = eglSwapBuffersWithDamageEXT(display_, surface, rects_.data(), count);
  if (!swapped)
    LogEglFailure("eglSwapBuffers");
  return swapped;
}

}  // namespace gfx
