// libepoxy's header must come before any Qt OpenGL header, which would otherwise pull
// in the system GL header.
#include <epoxy/gl.h>

#include "desktop/window_context.h"

#include <QOpenGLContext>
#include <QWindow>

#include <string>

#include "base/log.h"
#include "desktop/desktop_window.h"

namespace desktop {

WindowContext::WindowContext(QWindow& window) : window_(window) {}

WindowContext::~WindowContext() {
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

void WindowContext::Present(std::uint32_t framebuffer, std::uint32_t width, std::uint32_t height) {
  const QSize target = window_.size() * window_.devicePixelRatio();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->defaultFramebufferObject());
  // A blit obeys the scissor test and, on some drivers, the colour mask.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const bool sameSize =
      target.width() == static_cast<int>(width) && target.height() == static_cast<int>(height);
  // The device stores its top row first; the window's framebuffer starts at the bottom.
  glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, target.height(),
                    target.width(), 0, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
  context_->swapBuffers(&window_);
}

}  // namespace desktop
