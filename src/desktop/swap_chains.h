#pragma once

#include <memory>

#include "desktop/backend.h"
#include "gfx/device.h"

// What every backend does to show a frame through the device: a swap chain per surface,
// and output frames as present regions. The copy itself is the device's.
namespace desktop {

// The swap chain of one surface, made on the device frames come from, and made again when
// they come from another.
class SwapChainSlot {
 public:
  // Null when the device makes none.
  gfx::SwapChain* On(gfx::Device& device, gfx::NativeSurface& surface) {
    if (!chain_ || device_ != &device) {
      chain_ = device.CreateSwapChain(surface);
      device_ = &device;
    }
    return chain_.get();
  }
  void Reset() {
    chain_.reset();
    device_ = nullptr;
  }

 private:
  const gfx::Device* device_ = nullptr;  // compared, never followed
  std::shared_ptr<gfx::SwapChain> chain_;
};

inline gfx::Rect ToRect(const PixelRect& rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}

// `frame` as a region of a present onto `dest` of the surface (pixels, top row first; empty:
// all of it). Its damage is kept in `damage`, which must outlive the region; `whole`: the
// surface may show anything now (newly mapped), so all of it changed whatever the frame says.
inline gfx::PresentRegion RegionOf(const OutputFrame& frame, const PixelRect& dest, bool whole,
                                   gfx::Rect* damage) {
  gfx::PresentRegion region{frame.view, ToRect(frame.part), ToRect(dest), {}};
  if (frame.changed && !whole) {
    *damage = ToRect(*frame.changed);
    region.damage = {damage, 1};
  }
  return region;
}

}  // namespace desktop
