// The geometry of a present (where regions land, what they cover, what changed on the
// surface), the damage as EGL takes it, and presents on the recording device.
#include "gfx/present.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/egl_context.h"
#include "gfx/recording_device.h"

namespace {

using gfx::PlacedRegion;
using gfx::Rect;

// Names a rectangle in a failure message.
std::string Show(const std::vector<Rect>& rects) {
  std::string text;
  for (const Rect& r : rects) {
    // Each rectangle is written as {left,top,right,bottom} followed by a space.
    text += "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
            std::to_string(r.right) + "," + std::to_string(r.bottom) + "} ";
  }
  return text;
}

// Empty source and destination rectangles stand for the whole source and the whole surface: the 64
// × 32 back buffer and the 200 × 100 surface. Rectangles with area are kept as given.
TEST(PresentGeometry, RectanglesOfNoAreaMeanTheWholeSurface) {
  gfx::RecordingDevice device(64, 32);
  const PlacedRegion whole = gfx::Place({device.GetBackBuffer(), {}, {}, {}}, 200, 100);
  EXPECT_EQ(whole.source, (Rect{0, 0, 64, 32}));
  EXPECT_EQ(whole.dest, (Rect{0, 0, 200, 100}));
  const PlacedRegion part =
      gfx::Place({device.GetBackBuffer(), {8, 0, 40, 32}, {100, 0, 200, 50}, {}}, 200, 100);
  EXPECT_EQ(part.source, (Rect{8, 0, 40, 32}));
  EXPECT_EQ(part.dest, (Rect{100, 0, 200, 50}));
}

// Only the destinations matter here; the {0,0,10,10} source is the same for every region.
TEST(PresentGeometry, RegionsCoverTheSurfaceOnlyWithoutGapsOrOverlaps) {
  struct Case {
    const char* name;
    std::vector<Rect> dests;
    bool covers;
  };
  const Case cases[] = {
      {"one over all", {{0, 0, 320, 240}}, true},
      {"one reaching past the edges", {{-10, -10, 400, 300}}, true},
      {"two side by side", {{0, 0, 200, 240}, {200, 0, 320, 240}}, true},
      {"a gap under the shorter", {{0, 0, 200, 240}, {200, 0, 320, 200}}, false},
      {"mirrors on one rectangle", {{0, 0, 320, 240}, {0, 0, 320, 240}}, true},
      {"overlapping", {{0, 0, 200, 240}, {150, 0, 320, 240}}, false},
      {"smaller than the surface", {{0, 0, 160, 120}}, false},
  };
  for (const Case& c : cases) {
    std::vector<PlacedRegion> regions;
    for (const Rect& dest : c.dests)
      regions.push_back({{0, 0, 10, 10}, dest, {}});
    EXPECT_EQ(gfx::CoversSurface(regions, 320, 240), c.covers) << c.name;
  }
}

// Each damage rectangle is mapped from the source onto the destination and cut to the surface.
// Where there is no damage list, the whole destination is damage.
TEST(PresentGeometry, DamageIsCarriedToWhereEachRegionLands) {
  struct Case {
    const char* name;
    Rect source, dest;
    std::vector<Rect> damage;
    std::vector<Rect> expected;  // on a 200 x 100 surface
  };
  const Case cases[] = {
      {"same size, in place", {0, 0, 200, 100}, {0, 0, 200, 100}, {{10, 20, 30, 40}},
       {{10, 20, 30, 40}}},
      {"a part of the source, moved", {100, 0, 200, 100}, {0, 0, 100, 100}, {{110, 5, 120, 15}},
       {{10, 5, 20, 15}}},
      {"damage outside the part is left out", {100, 0, 200, 100}, {0, 0, 100, 100},
       {{10, 5, 20, 15}, {150, 50, 160, 60}}, {{50, 50, 60, 60}}},
      {"doubled, widened by a source pixel for filtering", {0, 0, 100, 50}, {0, 0, 200, 100},
       {{10, 10, 20, 20}}, {{18, 18, 42, 42}}},
      {"halved, rounded outwards", {0, 0, 400, 200}, {0, 0, 200, 100}, {{11, 11, 13, 13}},
       {{5, 5, 7, 7}}},
      {"cut to the surface", {0, 0, 200, 100}, {100, 0, 300, 100}, {{0, 0, 200, 10}},
       {{100, 0, 200, 10}}},
      {"no damage: all of the destination", {0, 0, 64, 64}, {50, 0, 150, 100}, {},
       {{50, 0, 150, 100}}},
      {"nothing changed: the least a swap can say", {0, 0, 200, 100}, {0, 0, 200, 100},
       {{0, 0, 0, 0}}, {{0, 0, 1, 1}}},
  };
  // The same vector is used for every case, so each call must replace its contents; an append
  // would fail the later cases.
  std::vector<Rect> damage;
  for (const Case& c : cases) {
    const PlacedRegion region{c.source, c.dest, c.damage};
    gfx::SurfaceDamage({&region, 1}, 200, 100, &damage);
    EXPECT_EQ(damage, c.expected) << c.name << ": " << Show(damage);
  }
}

TEST(PresentGeometry, EachRegionAddsItsOwnDamage) {
  const std::vector<Rect> left{{5, 5, 10, 10}};
  const std::vector<PlacedRegion> regions{{{0, 0, 100, 100}, {0, 0, 100, 100}, left},
                                          {{0, 0, 100, 100}, {100, 0, 200, 100}, {}}};
  std::vector<Rect> damage;
  // Regions add their damage in order, without merging. The second region has no damage list, so
  // it adds its whole destination.
  gfx::SurfaceDamage(regions, 200, 100, &damage);
  EXPECT_EQ(damage, (std::vector<Rect>{{5, 5, 10, 10}, {100, 0, 200, 100}})) << Show(damage);
}

TEST(PresentGeometry, EglCountsRowsFromTheBottomAndTakesNoEmptyRectangles) {
  std::vector<std::int32_t> rects;
  // EGL wants x, y from the bottom, width and height; with a surface height of 100, {10,0,30,5}
  // becomes y = 100 − 5 = 95, width 20, height 5. The zero-width {4,4,4,9} is dropped.
  gfx::ToEglRects(std::vector<Rect>{{10, 0, 30, 5}, {0, 90, 200, 100}, {4, 4, 4, 9}}, 100, &rects);
  EXPECT_EQ(rects, (std::vector<std::int32_t>{10, 95, 20, 5, 0, 0, 200, 10}));
}

// A surface the recording device never looks into.
struct FakeSurface : gfx::NativeSurface {};

TEST(RecordingDevicePresent, RecordsTheSwapChainAndEachRegionWithItsDamage) {
  gfx::RecordingDevice device(64, 32);
  FakeSurface surface;
  const auto chain = device.CreateSwapChain(surface);
  ASSERT_NE(chain, nullptr);
  // The chain keeps the very surface it was made for, not a copy.
  EXPECT_EQ(&chain->Native(), &surface);
  auto view = device.CreateTexture(16, 16, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                   gfx::POOL_DEFAULT);
  const std::vector<Rect> damage{{1, 2, 3, 4}};
  // The second region leaves its source rectangle empty, which stands for the whole view.
  const gfx::PresentRegion regions[] = {
      {device.GetBackBuffer(), {0, 0, 32, 32}, {0, 0, 100, 100}, damage},
      {view->GetSurfaceLevel(0), {}, {100, 0, 150, 50}, {}},
  };
  EXPECT_TRUE(device.Present(*chain, regions));

  const auto presents = device.Presents();
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0]->resource, chain.get());
  EXPECT_EQ(presents[0]->presentRefused, gfx::PresentRefusal::kNone);
  ASSERT_EQ(presents[0]->presented.size(), 2u);
  const gfx::RecordedPresentRegion& first = presents[0]->presented[0];
  EXPECT_EQ(first.source, device.GetBackBuffer().get());
  EXPECT_EQ(first.sourceRect, (Rect{0, 0, 32, 32}));
  EXPECT_EQ(first.destRect, (Rect{0, 0, 100, 100}));
  EXPECT_EQ(first.damage, damage);
  EXPECT_EQ(presents[0]->presented[1].source, view->GetSurfaceLevel(0).get());
  EXPECT_TRUE(presents[0]->presented[1].damage.empty());
  // The creation call is recorded with the surface as its resource.
  EXPECT_EQ(device.CallsNamed("CreateSwapChain")[0]->resource, &surface);
}

// What both devices refuse; the OpenGL device's side is in swap_chain_test.cpp.
TEST(RecordingDevicePresent, RefusesWhatCannotBeShown) {
  gfx::RecordingDevice device(64, 32);
  gfx::RecordingDevice other(64, 32);
  FakeSurface surface;
  const auto chain = device.CreateSwapChain(surface);
  // Same surface, different device: presenting on this chain through device is refused as foreign.
  const auto foreignChain = other.CreateSwapChain(surface);
  auto picture = device.CreateTexture(8, 8, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
  const gfx::PresentRegion whole{device.GetBackBuffer(), {}, {}, {}};
  struct Case {
    const char* name;
    gfx::SwapChain* chain;
    std::vector<gfx::PresentRegion> regions;
    gfx::PresentRefusal refusal;
  };
  const Case cases[] = {
      {"the back buffer", chain.get(), {whole}, gfx::PresentRefusal::kNone},
      {"no regions", chain.get(), {}, gfx::PresentRefusal::kNoRegions},
      {"another device's chain", foreignChain.get(), {whole}, gfx::PresentRefusal::kForeignChain},
      {"no source", chain.get(), {{nullptr, {}, {}, {}}}, gfx::PresentRefusal::kNoSource},
      {"a picture", chain.get(), {{picture->GetSurfaceLevel(0), {}, {}, {}}},
       gfx::PresentRefusal::kSourceNotTarget},
      {"a part reaching outside", chain.get(), {{device.GetBackBuffer(), {0, 0, 65, 32}, {}, {}}},
       gfx::PresentRefusal::kSourceRectOutside},
  };
  for (const Case& c : cases) {
    // Present returns true only when nothing is refused, and each call is recorded whether refused
    // or not, so the last record holds this case's reason.
    EXPECT_EQ(device.Present(*c.chain, c.regions), c.refusal == gfx::PresentRefusal::kNone)
        << c.name;
    EXPECT_EQ(device.Presents().back()->presentRefused, c.refusal) << c.name;
  }
}

}  // namespace
