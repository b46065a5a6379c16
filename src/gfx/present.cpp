/*
 * Computes present geometry on integer rectangles that exclude their right and bottom edges. Place
 * turns a region's no-area rectangles into whole surfaces, and CoversSurface and SurfaceDamage
 * then clip each placed destination to the surface rectangle made by Whole. Any rectangle with
 * right <= left or bottom <= top counts as having no area. Area multiplies in 64 bits, so a large
 * surface cannot overflow.
 */
#include "gfx/present.h"

#include <algorithm>

namespace gfx {
namespace {

bool NoArea(const Rect& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

Rect Whole(std::uint32_t width, std::uint32_t height) {
  return {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

Rect Intersect(const Rect& a, const Rect& b) {
  const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  // Every disjoint pair yields the same default Rect, not its own inverted rectangle, so results
  // can be compared with == and tested with NoArea.
  return NoArea(r) ? Rect{} : r;
}

std::int64_t Area(const Rect& r) {
  return NoArea(r) ? 0 : static_cast<std::int64_t>(r.right - r.left) * (r.bottom - r.top);
}

// `offset` source pixels into a span of `from` pixels, carried to a span of `to` pixels:
// rounded down for a start, up for an end, so that every touched pixel is included.
std::int32_t Scale(std::int32_t offset, std::int32_t from, std::int32_t to, bool roundUp) {
  // The product is taken in 64 bits. For example, offset 3 in a span of 4 carried to a span of 10:
  // 30 / 4 = 7 for a start, (30 + 3) / 4 = 8 for an end.
  const std::int64_t scaled = static_cast<std::int64_t>(offset) * to;
  return static_cast<std::int32_t>(roundUp ? (scaled + from - 1) / from : scaled / from);
}

}  // namespace

PlacedRegion Place(const PresentRegion& region, std::uint32_t surfaceWidth,
                   std::uint32_t surfaceHeight) {
  PlacedRegion placed;
  const SurfaceDesc& desc = region.source->GetDesc();
  placed.source = NoArea(region.sourceRect) ? Whole(desc.width, desc.height) : region.sourceRect;
  placed.dest = NoArea(region.destRect) ? Whole(surfaceWidth, surfaceHeight) : region.destRect;
  placed.damage = region.damage;
  return placed;
}

bool CoversSurface(std::span<const PlacedRegion> regions, std::uint32_t width,
                   std::uint32_t height) {
  const Rect surface = Whole(width, height);
  std::int64_t area = 0;
  // Earlier intersections are recomputed rather than stored, which keeps the check allocation-free
  // at quadratic cost.
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const Rect rect = Intersect(regions[i].dest, surface);
    bool mirror = false;
    for (std::size_t j = 0; j < i; ++j) {
      const Rect earlier = Intersect(regions[j].dest, surface);
      // Identical clipped rectangles are mirrors and are counted once. A partial overlap makes the
      // function return false at once, because summing both areas would double-count pixels and
      // could report a gap as covered.
      if (earlier == rect) {
        mirror = true;
      } else if (Area(Intersect(earlier, rect)) > 0) {
        return false;
      }
    }
    if (!mirror) {
      area += Area(rect);
    }
  }
  // Each piece is clipped to the surface and the pieces are disjoint, so the sum reaches the
  // surface area only when they tile it. For example, two regions on the same 640x480 rectangle
  // give 307200 once, which is true.
  return area >= Area(surface);
}

void SurfaceDamage(std::span<const PlacedRegion> regions, std::uint32_t width, std::uint32_t height,
                   std::vector<Rect>* out) {
  out->clear();
  const Rect surface = Whole(width, height);
  for (const PlacedRegion& region : regions) {
    const Rect shown = Intersect(region.dest, surface);
    if (NoArea(shown)) {
      continue;
    }
    if (region.damage.empty()) {
      out->push_back(shown);
      continue;
    }
    const Rect& from = region.source;
    const Rect& to = region.dest;
    const std::int32_t fromWidth = from.right - from.left, fromHeight = from.bottom - from.top;
    const std::int32_t toWidth = to.right - to.left, toHeight = to.bottom - to.top;
    const bool scaled = fromWidth != toWidth || fromHeight != toHeight;
    for (Rect changed : region.damage) {
      if (scaled) {
        // The source pixel is added before clipping to `from`, so the widening never reaches
        // outside the source rectangle.
        changed = {changed.left - 1, changed.top - 1, changed.right + 1, changed.bottom + 1};
      }
      changed = Intersect(changed, from);
      if (NoArea(changed)) {
        continue;
      }
      // For example, `from` is 320 wide and `to` is 640 wide: damage 10..20 widens to 9..21 and
      // lands at 18..42. The result is then cut to the visible part of the destination.
      const Rect landed =
          Intersect({to.left + Scale(changed.left - from.left, fromWidth, toWidth, false),
                     to.top + Scale(changed.top - from.top, fromHeight, toHeight, false),
                     to.left + Scale(changed.right - from.left, fromWidth, toWidth, true),
                     to.top + Scale(changed.bottom - from.top, fromHeight, toHeight, true)},
                    shown);
      if (!NoArea(landed)) {
        out->push_back(landed);
      }
    }
  }
  // Every region may be off-surface or have undamaged changes, which leaves the list empty. The
  // single pixel is pushed then, but not for a zero-sized surface.
  if (out->empty() && !NoArea(surface)) {
    out->push_back({0, 0, 1, 1});
  }
}

}  // namespace gfx
