#pragma once

#include <cstdint>

// A rectangle of a view in pixels: columns [left, right) and rows [top, bottom), origin
// at the top-left. Empty when it has no pixel.
struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;

  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
PixelRect Union(const PixelRect& a, const PixelRect& b);
// The pixels in both; empty (all zeros) when they share none.
PixelRect Intersection(const PixelRect& a, const PixelRect& b);

// What a drawn object may change in one frame, in pixels of the view being rendered: all
// of the view, or only the pixels of a rectangle (an empty one: nothing). Objects that
// cannot tell say everything.
struct Damage {
  bool everything = true;
  PixelRect rect;

  static Damage Everything() { return {}; }
  static Damage Within(const PixelRect& rect) { return {false, rect}; }
  static Damage Nothing() { return {false, {}}; }

  // The pixels it covers in a view of `width` x `height`.
  PixelRect In(uint32_t width, uint32_t height) const;
};
