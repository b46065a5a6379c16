/*
 * Turns a Damage into the pixel rectangle it covers in a view of the given size.
 */
#include "render/damage.h"

#include <algorithm>

PixelRect Damage::In(uint32_t width, uint32_t height) const {
  const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  if (everything)
    return {0, 0, w, h};
  // Example: {-5, 10, 700, 20} in a 640 x 480 view clips to {0, 10, 640, 20}.
  PixelRect clipped{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, w),
                    std::min(rect.bottom, h)};
  return clipped.Empty() ? PixelRect{} : clipped;
}
