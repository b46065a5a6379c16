#pragma once

#include <cstdint>
#include <memory>

#include "gfx/context.h"

class QOpenGLContext;
class QWindow;

namespace desktop {

// The OpenGL 3.3 core context of the render window, for GlDevice, and the window as the
// one surface frames are shown on (Surface(): make a swap chain of it). Swaps are plain:
// Qt takes no damage. GUI thread only; the window must outlive the context.
class WindowContext : public gfx::ContextProvider {
 public:
  // Needs `window` created as an OpenGL surface. Creates the context and makes it
  // current; empty (with a verbose log line saying why) when the platform has no OpenGL
  // 3.3 core context for the window.
  static std::unique_ptr<WindowContext> Create(QWindow& window);
  ~WindowContext() override;

  bool MakeCurrent() override;
  bool MakeSurfaceCurrent(gfx::NativeSurface& surface, gfx::SurfaceTarget* target) override;
  void SwapBuffers(gfx::NativeSurface& surface, std::span<const gfx::Rect> damage) override;

  // The window, for swap chains.
  gfx::NativeSurface& Surface() { return surface_; }

 private:
  explicit WindowContext(QWindow& window);

  QWindow& window_;
  std::unique_ptr<QOpenGLContext> context_;
  gfx::NativeSurface surface_;  // stands for window_
};

}  // namespace desktop
