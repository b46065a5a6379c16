#pragma once

#include <cstdint>
#include <span>

#include "gfx/types.h"

namespace gfx {

// A window-system surface that frames are shown on: a window, a layer surface, an offscreen
// stand-in. The backend that made it owns it, and only the context provider it came with
// understands it; the device keeps it in a swap chain (Device::CreateSwapChain) only to
// hand it back to that provider.
class NativeSurface {
 public:
  virtual ~NativeSurface() = default;
};

// Where a current surface's pixels are drawn.
struct SurfaceTarget {
  // The OpenGL framebuffer object that stands for the surface (a window's default
  // framebuffer), bottom row first as a window's is.
  std::uint32_t framebuffer = 0;
  std::uint32_t width = 0, height = 0;  // pixels
};

// Supplies the OpenGL 3.3 core context that GlDevice draws with, and the surfaces it shows
// frames on. The device never draws into a window: it renders into offscreen targets (its
// back buffer among them) and, at a present, copies what a swap chain shows into the
// surface the provider made current, then asks the provider to swap. A headless provider
// has no surfaces but may make offscreen ones (EglHeadlessContext::CreateSurface).
//
// Making a surface current and swapping it may change the framebuffer bindings and nothing
// else the device relies on; the device forgets what it had bound.
class ContextProvider {
 public:
  virtual ~ContextProvider() = default;

  // Makes the context current on the calling thread, whichever of the provider's surfaces
  // it draws into (the device draws offscreen); false when that fails.
  virtual bool MakeCurrent() = 0;

  // Makes the context current drawing into `surface`, one of this provider's, and says where
  // its pixels are. False (logged) when the surface cannot be drawn into now (gone, not
  // configured yet); the frame is then not shown. A provider without surfaces has none.
  virtual bool MakeSurfaceCurrent(NativeSurface& surface, SurfaceTarget* target) {
    (void)surface;
    (void)target;
    return false;
  }

  // Shows what was drawn into `surface` since MakeSurfaceCurrent. `damage`: the rectangles
  // of it (pixels, top row first) that differ from the frame it showed before; empty: all of
  // it. A provider hands them to the window system where it takes them
  // (EGL_KHR/EXT_swap_buffers_with_damage) and swaps plainly otherwise.
  virtual void SwapBuffers(NativeSurface& surface, std::span<const Rect> damage) {
    (void)surface;
    (void)damage;
  }

  // The provider's own frame: GlDevice::Present() hands over the back buffer here, without a
  // swap chain (`framebuffer`, stored top row first, `width` x `height` pixels, the context
  // current). Headless rendering presents this way, so that what it reads back is what a
  // window would get; nothing is shown.
  virtual void Present(std::uint32_t framebuffer, std::uint32_t width, std::uint32_t height) {
    (void)framebuffer;
    (void)width;
    (void)height;
  }
};

}  // namespace gfx
