#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "gfx/device.h"
#include "render/damage.h"

// Two back-buffer-sized A8R8G8B8 render targets used in turn for a chain of full-picture
// passes: begin, draw the picture, flip before every pass but the last (the pass reads
// the texture Flip returns), end before the last pass (which reads `current`).
// Default-pool textures: the owner releases them on device loss and creates them again
// after the reset; `index` keeps alternating across re-creation.
class RenderTargetPair {
 public:
  void Create(uint32_t width, uint32_t height);
  // Create, then copy `source` (when present) into the current target.
  void CreateFromTexture(const std::shared_ptr<gfx::Texture>& source, uint32_t width,
                         uint32_t height);
  // Both textures opaque black: passes that write colour only keep that alpha, so a copy
  // between the two never brings in another.
  void ClearOpaque(gfx::Device& device);
  // Releases both textures (device loss).
  void Release();

  // The pixels of the targets that the passes until End redraw (the scissor of every
  // pass and of Flip's clear); unset: all of them. The owner keeps both textures valid
  // outside it (the render host bounds a frame by the damage of two frames).
  void SetDamageBound(const std::optional<PixelRect>& bound) { damageBound_ = bound; }

  // Makes the current texture render target 0 without a depth buffer, scissored to the
  // damage bound; does not clear.
  void Begin();
  // Switches to the other texture, makes it the target and clears it to opaque black
  // within the damage bound. Returns the slot holding the texture rendered before the flip.
  std::shared_ptr<gfx::Texture>& Flip();
  // Restores the render target, depth buffer and scissor saved by Begin; `current` keeps
  // the texture rendered last, the finished image.
  void End();

  const std::shared_ptr<gfx::Texture>& current() const { return current_; }
  int32_t index() const { return index_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  std::shared_ptr<gfx::Texture> current_;
  std::shared_ptr<gfx::Texture> textures_[2];
  std::shared_ptr<gfx::Surface> savedRenderTarget_;
  std::shared_ptr<gfx::Surface> savedDepthStencil_;
  std::optional<PixelRect> damageBound_;
  bool savedScissorTest_ = false;
  gfx::Rect savedScissor_{};
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  int32_t index_ = 0;
};

// Scissors the device's current render target to `bound` (its pixels), or lets every
// pixel through when it is unset. Call after choosing the target.
void ScissorToDamage(const std::optional<PixelRect>& bound);

// The pixels of the current render target that a draw may change now: the scissor's,
// within the target, or the whole target.
gfx::Rect DrawableRect(gfx::Device& device);

// The description of the back buffer the current view draws into (its own target, or the
// device's back buffer); all zeros without a device.
gfx::SurfaceDesc GetBackBufferDesc();

// Replaces what `slot` holds with a new one-level A8R8G8B8 default-pool texture.
void CreateArgbTexture(std::shared_ptr<gfx::Texture>& slot, uint32_t width, uint32_t height,
                       uint32_t usage);

// A new texture of the given size (full mip chain, managed pool) whose level 0 is a
// box-filtered copy of `source`'s level 0 (bilinear where it enlarges); lower levels are
// left unfilled. FMT_UNKNOWN takes the source's format; a format the copy cannot store
// (compressed, signed) becomes A8R8G8B8. A render-target source is copied on the GPU into
// a one-level A8R8G8B8 render target instead. Empty when `source` is empty.
std::shared_ptr<gfx::Texture> CopyTextureResampled(uint32_t height, uint32_t width,
                                                   const std::shared_ptr<gfx::Texture>& source,
                                                   gfx::Format format);
