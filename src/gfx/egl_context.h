#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gfx/context.h"
#include "gfx/image.h"

namespace gfx {

// A pbuffer of the headless display standing in for a window: 8-bit RGB without alpha, as
// a window's surface is, so a present's same-size copy into it is a memory copy on the
// software rasteriser, as into a window. It keeps what it was last shown (read it with
// EglHeadlessContext::ReadSurface) and counts its swaps. Made by EglHeadlessContext.
class EglOffscreenSurface final : public NativeSurface {
 public:
  ~EglOffscreenSurface() override;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint64_t swaps() const { return swaps_; }
  // The damage handed to the last swap (pixels, top row first; empty: all of it).
  const std::vector<Rect>& lastDamage() const { return lastDamage_; }

 private:
  friend class EglHeadlessContext;
  EglOffscreenSurface() = default;

  void* display_ = nullptr;
  void* surface_ = nullptr;
  std::uint32_t width_ = 0, height_ = 0;
  std::uint64_t swaps_ = 0;
  std::vector<Rect> lastDamage_;
};

// An OpenGL 3.3 core context on EGL without a display (Mesa's surfaceless platform,
// software rendering included), for tests, tools and offscreen rendering; its surfaces are
// offscreen ones (CreateSurface).
class EglHeadlessContext : public ContextProvider {
 public:
  // Creates the context and makes it current; empty (with a verbose log line saying
  // which step failed) when the platform cannot provide one.
  static std::unique_ptr<EglHeadlessContext> Create();
  ~EglHeadlessContext() override;

  bool MakeCurrent() override;
  // A surface of `width` x `height` pixels for swap chains; empty (logged) when the display
  // has no pbuffer configuration like a window's, or cannot make one that large. It must
  // go before the context.
  std::unique_ptr<EglOffscreenSurface> CreateSurface(std::uint32_t width, std::uint32_t height);
  // Takes only its own surfaces (EglOffscreenSurface).
  bool MakeSurfaceCurrent(NativeSurface& surface, SurfaceTarget* target) override;
  // A pbuffer has nothing to swap: the frame stays, and the swap and its damage are noted.
  void SwapBuffers(NativeSurface& surface, std::span<const Rect> damage) override;
  // What `surface` shows, top row first; false when it cannot be read. The framebuffer
  // bindings are left as they were.
  bool ReadSurface(EglOffscreenSurface& surface, Image* image);

 private:
  EglHeadlessContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
  void* windowConfig_ = nullptr;  // XRGB8888 pbuffers; null when the display has none
};

// The damage of a swap as EGL takes it: x, y, width and height of each rectangle, with y
// counted from the bottom of a surface `height` pixels tall; rectangles of no area are left
// out. `out` is replaced (its storage is reused).
void ToEglRects(std::span<const Rect> damage, std::uint32_t height, std::vector<std::int32_t>* out);

// Swaps the EGL window surfaces of one display, handing the window system the damage where
// the display offers EGL_KHR_swap_buffers_with_damage or EGL_EXT_swap_buffers_with_damage,
// plainly otherwise.
class EglSwapper {
 public:
  // Reads the display's extensions; `display` is an EGLDisplay.
  explicit EglSwapper(void* display);
  bool takesDamage() const { return kind_ != Kind::kPlain; }
  // Swaps `surface` (an EGLSurface) `height` pixels tall; `damage` in pixels, top row first,
  // empty: all of it. False (logged) when EGL fails.
  bool Swap(void* surface, std::uint32_t height, std::span<const Rect> damage);

 private:
  enum class Kind { kPlain, kKhr, kExt };
  void* display_ = nullptr;
  Kind kind_ = Kind::kPlain;
  std::vector<std::int32_t> rects_;  // kept between swaps
};

}  // namespace gfx
