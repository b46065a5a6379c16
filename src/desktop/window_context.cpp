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
  const QSize window = window_.size() * window_.devicePixelRatio();
  const QRect target =
      destination_.target.isEmpty() ? QRect(QPoint(0, 0), window) : destination_.target;
  PixelRect source{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  if (!destination_.part.Empty())
    source = destination_.part;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->defaultFramebufferObject());
  // A blit obeys the scissor test and, on some drivers, the colour mask.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (destination_.clearFirst) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  const bool sameSize = target.width() == source.right - source.left &&
                        target.height() == source.bottom - source.top;
  // The device stores its top row first; the window's framebuffer starts at the bottom.
  const GLint bottom = window.height() - target.y() - target.height();
  glBlitFramebuffer(source.left, source.top, source.right, source.bottom, target.x(),
                    bottom + target.height(), target.x() + target.width(), bottom,
                    GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
  if (destination_.swap)
    context_->swapBuffers(&window_);
}

}  // namespace desktop
