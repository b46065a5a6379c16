/*
 * Wraps a Qt OpenGL context for one window and serves it to the graphics layer through the
 * ContextProvider calls. Create builds the context, checks that it is at least 3.3 core and makes
 * it current. After that, MakeCurrent, MakeSurfaceCurrent and SwapBuffers act only for the one
 * surface_ object that stands for the window.
 */
#include "desktop/window_context.h"

#include <QOpenGLContext>
#include <QWindow>

#include <algorithm>
#include <string>

#include "base/log.h"
#include "desktop/desktop_window.h"

namespace desktop {

WindowContext::WindowContext(QWindow& window) : window_(window) {}

WindowContext::~WindowContext() {
  // The context is released from the thread before context_ destroys it.
  if (context_)
    context_->doneCurrent();
}

std::unique_ptr<WindowContext> WindowContext::Create(QWindow& window) {
  std::unique_ptr<WindowContext> result(new WindowContext(window));
  result->context_ = std::make_unique<QOpenGLContext>();
  result->context_->setFormat(RenderSurfaceFormat());
  if (!result->context_->create()) {
    LogLine("desktop: the window system has no OpenGL context to offer");
    return nullptr;
  }
  const QSurfaceFormat format = result->context_->format();
  // qMakePair compares lexicographically, so 4.1 and 3.3 pass and 3.2 fails. A compatibility
  // profile fails at any version.
  if (format.version() < qMakePair(3, 3) || format.profile() != QSurfaceFormat::CoreProfile) {
    LogLine("desktop: the window's OpenGL context is " + std::to_string(format.majorVersion()) +
            "." + std::to_string(format.minorVersion()) + ", not 3.3 core");
    return nullptr;
  }
  if (!result->MakeCurrent()) {
    LogLine("desktop: the window's OpenGL context cannot be made current");
    return nullptr;
  }
  return result;
}

bool WindowContext::MakeCurrent() {
  // Every frame asks; only a switch costs a trip to the window system.
  if (QOpenGLContext::currentContext() == context_.get() && context_->surface() == &window_)
    return true;
  return context_->makeCurrent(&window_);
}

bool WindowContext::MakeSurfaceCurrent(gfx::NativeSurface& surface, gfx::SurfaceTarget* target) {
  if (&surface != &surface_ || !MakeCurrent())
    return false;
  // The window size is in device-independent units, and multiplying by the ratio gives framebuffer
  // pixels: 1280x720 at 1.5 gives 1920x1080.
  const QSize pixels = window_.size() * window_.devicePixelRatio();
  // Qt may render into a framebuffer object of its own rather than 0, so the draw target is read
  // from the context.
  target->framebuffer = context_->defaultFramebufferObject();
  target->width = static_cast<uint32_t>(std::max(pixels.width(), 0));
  target->height = static_cast<uint32_t>(std::max(pixels.height(), 0));
  return true;
}

void WindowContext::SwapBuffers(gfx::NativeSurface& surface, std::span<const gfx::Rect>) {
  if (&surface == &surface_)
    context_->swapBuffers(&window_);
}

}  // namespace desktop
