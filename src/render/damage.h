#pragma once

#include <cstdint>

#include "base/pixel_rect.h"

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
