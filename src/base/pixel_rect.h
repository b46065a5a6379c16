#pragma once

#include <cstdint>

// A rectangle of a view or an output in pixels: columns [left, right) and rows
// [top, bottom), origin at the top-left. Empty when it has no pixel.
struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;

  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
PixelRect Union(const PixelRect& a, const PixelRect& b);
// The pixels in both; empty (all zeros) when they share none.
PixelRect Intersection(const PixelRect& a, const PixelRect& b);
