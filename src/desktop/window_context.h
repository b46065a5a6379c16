#pragma once

#include <cstdint>
#include <memory>

#include <QRect>

#include "gfx/context.h"
#include "render/damage.h"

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

  // Where the next Present goes: `part` of the frame (empty: all of it) into `target`, a
  // rectangle of the window in device pixels, top row first (empty: the whole window).
  // Several monitors share the one window, so a frame is made of one present per monitor:
  // `clearFirst` blackens the window before (gaps between monitors of different sizes),
  // and only a present with `swap` shows the window's frame.
  struct Destination {
    QRect target;
    PixelRect part;
    bool clearFirst = false;
    bool swap = true;
  };
  void SetDestination(const Destination& destination) { destination_ = destination; }

 private:
  explicit WindowContext(QWindow& window);

  QWindow& window_;
  std::unique_ptr<QOpenGLContext> context_;
  Destination destination_;
};

}  // namespace desktop
