#include "base/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace base;

namespace {

void ExpectNear(const Matrix& actual, const float (&expected)[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual(r, c), expected[r][c], 1e-5f) << "row " << r << " column " << c;
    }
  }
}

void ExpectNear(const Vec4& actual, const Vec4& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
  EXPECT_NEAR(actual.w, expected.w, 1e-4f);
}

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;

}  // namespace

TEST(Math, ProductAppliesLeftOperandFirst) {
  // Scale by 2, then move by (10, 0, 0): (1, 0, 0) lands at (12, 0, 0).
  const Matrix m = MatrixScaling(2, 2, 2) * MatrixTranslation(10, 0, 0);
  ExpectNear(Vec4Transform({1, 0, 0, 1}, m), {12, 0, 0, 1});
  const Matrix n = MatrixTranslation(10, 0, 0) * MatrixScaling(2, 2, 2);
  ExpectNear(Vec4Transform({1, 0, 0, 1}, n), {22, 0, 0, 1});
}

TEST(Math, RotationsTurnAxesAsDirect3DDoes) {
  struct Case {
    Matrix m;
    Vec4 in, out;
  };
  const Case cases[] = {
      {MatrixRotationX(kQuarterTurn), {0, 1, 0, 1}, {0, 0, 1, 1}},
      {MatrixRotationY(kQuarterTurn), {0, 0, 1, 1}, {1, 0, 0, 1}},
      {MatrixRotationZ(kQuarterTurn), {1, 0, 0, 1}, {0, 1, 0, 1}},
  };
  for (const Case& c : cases)
    ExpectNear(Vec4Transform(c.in, c.m), c.out);
}

TEST(Math, OrthoOffCenterOfTheScreenLayout) {
  // Picture pixels with y downwards: left 0, right W, bottom H, top 0, depth -5000..5000.
  const float w = 800, h = 600;
  const Matrix m = MatrixOrthoOffCenterLH(0, w, h, 0, -5000, 5000);
  const float expected[4][4] = {
      {2 / w, 0, 0, 0}, {0, -2 / h, 0, 0}, {0, 0, 1.0f / 10000, 0}, {-1, 1, 0.5f, 1}};
  ExpectNear(m, expected);
  ExpectNear(Vec4Transform({0, 0, -5000, 1}, m), {-1, 1, 0, 1});  // top-left, near
  ExpectNear(Vec4Transform({w, h, 5000, 1}, m), {1, -1, 1, 1});   // bottom-right, far
}

TEST(Math, LookAtLH) {
  const Matrix m = MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}};
  ExpectNear(m, expected);
  // Looking along +x from the origin: world +x becomes view +z, world +z becomes view -x.
  const Matrix side = MatrixLookAtLH({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  ExpectNear(Vec4Transform({1, 0, 0, 1}, side), {0, 0, 1, 1});
  ExpectNear(Vec4Transform({0, 0, 1, 1}, side), {-1, 0, 0, 1});
}

TEST(Math, Normalize) {
  const Vec3 n = Vec3Normalize({3, 0, 4});
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  const Vec3 zero = Vec3Normalize({0, 0, 0});
  EXPECT_EQ(zero.x, 0);
  EXPECT_FALSE(std::isnan(zero.y));
}
