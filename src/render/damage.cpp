#include "render/damage.h"

#include <algorithm>

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  if (a.Empty())
    return b;
  if (b.Empty())
    return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

PixelRect Intersection(const PixelRect& a, const PixelRect& b) {
  const PixelRect both{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                       std::min(a.bottom, b.bottom)};
  return both.Empty() ? PixelRect{} : both;
}

PixelRect Damage::In(uint32_t width, uint32_t height) const {
  const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  if (everything)
    return {0, 0, w, h};
  PixelRect clipped{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, w),
                    std::min(rect.bottom, h)};
  return clipped.Empty() ? PixelRect{} : clipped;
}
