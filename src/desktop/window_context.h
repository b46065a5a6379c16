#pragma once

#include <cstdint>
#include <memory>

#include "gfx/context.h"

class QOpenGLContext;
class QWindow;

namespace desktop {

// The OpenGL 3.3 core context of the render window, for GlDevice. Present copies the
// device's back buffer (top row first) mirrored and scaled into the window's own
// framebuffer and swaps. GUI thread only; the window must outlive the context.
class WindowContext : public gfx::ContextProvider {
 public:
  // Needs `window` created as an OpenGL surface. Creates the context and makes it
  // current; empty (with a verbose log line saying why) when the platform has no OpenGL
  // 3.3 core context for the window.
  static std::unique_ptr<WindowContext> Create(QWindow& window);
  ~WindowContext() override;

  bool MakeCurrent() override;
  void Present(std::uint32_t framebuffer, std::uint32_t width, std::uint32_t height) override;

 private:
  explicit WindowContext(QWindow& window);

  QWindow& window_;
  std::unique_ptr<QOpenGLContext> context_;
};

}  // namespace desktop
