#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/device.h"

// The geometry of a present, apart from any device: where each region lands on the swap
// chain's surface, whether the regions cover it, and what changed on it. GlDevice presents
// with these; tests check them on their own.
namespace gfx {

// A present region with its rectangles made explicit.
struct PlacedRegion {
  Rect source;  // in the source surface; a rectangle of no area became all of it
  Rect dest;    // in the swap chain's surface, as given (may reach outside it); likewise
  std::span<const Rect> damage;  // the region's, in source pixels
};

PlacedRegion Place(const PresentRegion& region, std::uint32_t surfaceWidth,
                   std::uint32_t surfaceHeight);

// Whether the regions leave no pixel of a `width` x `height` surface uncovered. Regions on
// the same rectangle (mirrored monitors) count once; any other overlap counts as a gap,
// which costs only a needless fill. Allocates nothing.
bool CoversSurface(std::span<const PlacedRegion> regions, std::uint32_t width,
                   std::uint32_t height);

// The rectangles of a `width` x `height` surface that a present of `regions` changes, given
// that the surface showed the same layout before: each region's damage carried to where it
// lands (widened by a source pixel where the copy is scaled, since linear filtering reads the
// neighbours), or the whole destination of a region without damage, cut to the surface.
// When nothing changed, the one pixel at the origin: a window system reads no rectangles as
// all of the surface. `out` is replaced (its storage is reused).
void SurfaceDamage(std::span<const PlacedRegion> regions, std::uint32_t width, std::uint32_t height,
                   std::vector<Rect>* out);

}  // namespace gfx
