#include "base/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

TEST(Math, PerspectiveFovLH) {
  struct Case {
    float fovY, aspect, zNear, zFar;
    float expected[4][4];
  };
  const Case cases[] = {
      // A quarter turn: cot(pi / 4) = 1; x halved by the aspect 2; z 1..3.
      {kQuarterTurn, 2, 1, 3, {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.5f, 1}, {0, 0, -1.5f, 0}}},
      // The glass ball's camera: pi / 4, square, 1..3000; cot(pi / 8) = 1 + sqrt 2.
      {kQuarterTurn / 2,
       1,
       1,
       3000,
       {{2.4142137f, 0, 0, 0},
        {0, 2.4142137f, 0, 0},
        {0, 0, 3000.0f / 2999, 1},
        {0, 0, -3000.0f / 2999, 0}}},
  };
  for (const Case& c : cases) {
    ExpectNear(MatrixPerspectiveFovLH(c.fovY, c.aspect, c.zNear, c.zFar), c.expected);
  }
  // Near and far planes land on depth 0 and 1 after the divide.
  const Matrix m = MatrixPerspectiveFovLH(kQuarterTurn, 2, 1, 3);
  const Vec4 near = Vec4Transform({2, 1, 1, 1}, m), far = Vec4Transform({0, 0, 3, 1}, m);
  EXPECT_NEAR(near.z / near.w, 0, 1e-6f);
  EXPECT_NEAR(near.x / near.w, 1, 1e-6f);  // the right edge at the near plane
  EXPECT_NEAR(near.y / near.w, 1, 1e-6f);  // the top edge
  EXPECT_NEAR(far.z / far.w, 1, 1e-6f);
}

TEST(Math, OrthoOffCenterRH) {
  // The water surface: half-width 20, half-height 15, near -1, far 2000.
  const Matrix m = MatrixOrthoOffCenterRH(-20, 20, -15, 15, -1, 2000);
  const float expected[4][4] = {
      {0.05f, 0, 0, 0}, {0, 1.0f / 15, 0, 0}, {0, 0, -1.0f / 2001, 0}, {0, 0, 1.0f / 2001, 1}};
  ExpectNear(m, expected);
  // The camera looks along -z: view z = -near is depth 0, view z = -far is depth 1.
  ExpectNear(Vec4Transform({-20, 15, 1, 1}, m), {-1, 1, 0, 1});
  ExpectNear(Vec4Transform({20, -15, -2000, 1}, m), {1, -1, 1, 1});
  // Off centre: x 0..40 and y 10..40.
  ExpectNear(Vec4Transform({40, 10, 1, 1}, MatrixOrthoOffCenterRH(0, 40, 10, 40, -1, 2000)),
             {1, -1, 0, 1});
}

TEST(Math, InverseOfInvertibleMatrices) {
  struct Case {
    const char* what;
    Matrix m;
    float expected[4][4];
    float determinant;
  };
  Matrix block = Matrix::Identity();  // rows (1 2) (3 4) in the top-left corner
  block(0, 1) = 2;
  block(1, 0) = 3;
  block(1, 1) = 4;
  const Case cases[] = {
      {"identity", Matrix::Identity(), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 1},
      {"scale then move",
       MatrixScaling(2, 4, 0.5f) * MatrixTranslation(3, 4, 5),
       {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 2, 0}, {-1.5f, -1, -10, 1}},
       4},
      {"a quarter turn about z",
       MatrixRotationZ(kQuarterTurn),
       {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
       1},
      {"a 2x2 block", block, {{-2, 1, 0, 0}, {1.5f, -0.5f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix inverse;
    float determinant = 0;
    ASSERT_TRUE(MatrixInverse(c.m, &inverse, &determinant));
    ExpectNear(inverse, c.expected);
    EXPECT_NEAR(determinant, c.determinant, 1e-6f);
  }
  // A projective matrix: the product with its inverse is the identity, to float precision
  // at a distance of 600.
  const Matrix projection = MatrixLookAtLH({1, 2, -600}, {0, 0, 0}, {0, 1, 0}) *
                            MatrixPerspectiveFovLH(kQuarterTurn / 2, 1.5f, 1, 3000);
  Matrix inverse;
  ASSERT_TRUE(MatrixInverse(projection, &inverse));
  const Matrix product = projection * inverse;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(product(r, c), r == c ? 1 : 0, 1e-3f) << r << c;
    }
  }
}

TEST(Math, SingularMatricesHaveNoInverse) {
  Matrix twoEqualRows = MatrixTranslation(1, 2, 3);
  twoEqualRows.m[1][0] = 1;
  twoEqualRows.m[1][1] = 0;  // row 1 = row 0
  Matrix infinite = Matrix::Identity();
  infinite(2, 2) = std::numeric_limits<float>::infinity();
  const Matrix cases[] = {Matrix{}, MatrixScaling(1, 0, 1), twoEqualRows, infinite};
  for (const Matrix& m : cases) {
    Matrix out = MatrixTranslation(7, 7, 7);
    float determinant = 5;
    EXPECT_FALSE(MatrixInverse(m, &out, &determinant));
    EXPECT_EQ(out, MatrixTranslation(7, 7, 7));  // untouched
    EXPECT_TRUE(determinant == 0 || !std::isfinite(determinant));
  }
}
