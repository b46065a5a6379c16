/*
 * Combines two pixel rectangles into their bounding box or their overlap, with empty rectangles
 * handled specially.
 */
#include "base/pixel_rect.h"

#include <algorithm>

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  if (a.Empty()) {
    return b;
  }
  if (b.Empty()) {
    return a;
  }
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

PixelRect Intersection(const PixelRect& a, const PixelRect& b) {
  const PixelRect both{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                       std::min(a.bottom, b.bottom)};
  // For example, [0,10) and [20,30) give left 20 and right 10, which is empty, so the result is
  // all zeros rather than that inverted box.
  return both.Empty() ? PixelRect{} : both;
}
