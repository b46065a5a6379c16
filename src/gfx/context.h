#pragma once

#include <cstdint>

namespace gfx {

// Supplies the OpenGL 3.3 core context that GlDevice draws with, and shows what the
// device finished. The device never sees a window: it renders into its own offscreen
// back buffer and hands that buffer to Present. A headless provider keeps frames in
// the device (read them back with GlDevice::ReadSurface); the application window's
// provider copies the frame into the window and swaps.
class ContextProvider {
 public:
  virtual ~ContextProvider() = default;

  // Makes the context current on the calling thread; false when that fails.
  virtual bool MakeCurrent() = 0;

  // Shows the finished frame. `framebuffer` is the device's back buffer (an OpenGL
  // framebuffer object, stored top row first) of `width` x `height` pixels; the context
  // is current. A window provider blits it mirrored into its own framebuffer and swaps.
  virtual void Present(std::uint32_t framebuffer, std::uint32_t width, std::uint32_t height) = 0;
};

}  // namespace gfx
