#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/pixel_rect.h"
#include "desktop/backend.h"

// Which view each output shows. Per screen (the default), every output shows the whole
// show laid out for its own size, and outputs of the same pixel size share one view: it
// is rendered once and shown on each. Spanning, one view covers the bounding box of all
// outputs (in device pixels) and each output shows its own part of it.
struct ScreenPlan {
  struct Size {
    uint32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
  };
  struct Screen {
    size_t view = 0;  // index into views
    PixelRect part;   // of that view, shown over the whole output
    bool operator==(const Screen&) const = default;
  };
  std::vector<Size> views;      // the first is the player's first view (the back buffer)
  std::vector<Screen> screens;  // one per output, in the outputs' order

  bool operator==(const ScreenPlan&) const = default;
};

// Empty for no outputs. An output of no pixels counts as 1 x 1. `workAreas` (one per
// output, or none): per screen, outputs share a view only when their work areas match too,
// as each view carries the desktop icons laid out for one work area.
ScreenPlan PlanScreens(std::span<const desktop::OutputGeometry> outputs, bool span,
                       std::span<const PixelRect> workAreas = {});
