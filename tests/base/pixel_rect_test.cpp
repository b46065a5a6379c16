/*
 * Checks Union and Intersection on PixelRect, where a default, empty rectangle is ignored by Union
 * and yields empty from Intersection.
 */
#include "base/pixel_rect.h"

#include <gtest/gtest.h>

namespace {

TEST(PixelRect, UnionAndIntersection) {
  EXPECT_EQ(Union({1, 2, 3, 4}, {}), (PixelRect{1, 2, 3, 4}));
  EXPECT_EQ(Union({}, {1, 2, 3, 4}), (PixelRect{1, 2, 3, 4}));
  // The first two coordinates take the smaller value and the last two take the larger.
  EXPECT_EQ(Union({1, 2, 3, 4}, {0, 5, 2, 9}), (PixelRect{0, 2, 3, 9}));
  EXPECT_EQ(Intersection({0, 0, 10, 10}, {5, -5, 20, 7}), (PixelRect{5, 0, 10, 7}));
  EXPECT_EQ(Intersection({0, 0, 10, 10}, {10, 0, 20, 10}), PixelRect{});  // edges touch
  EXPECT_EQ(Intersection({0, 0, 10, 10}, {}), PixelRect{});
}

}  // namespace
