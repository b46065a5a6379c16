/*
 * Row-vector matrix helpers: points multiply on the left, so translation lives in row 3 and a × b
 * applies a first. Builders start from Identity or a zeroed Matrix and fill only the cells they
 * need. MatrixInverse works in double and narrows back to float.
 */
#include "base/math.h"

#include <cmath>

namespace base {

Matrix Matrix::Identity() {
  return MatrixScaling(1, 1, 1);
}

Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

// Starts from an all-zero Matrix, so only the diagonal is set; m[3][3] = 1 keeps w unchanged.
Matrix MatrixScaling(float sx, float sy, float sz) {
  Matrix r;
  r.m[0][0] = sx;
  r.m[1][1] = sy;
  r.m[2][2] = sz;
  r.m[3][3] = 1;
  return r;
}

// Row 3 holds the offset because a row vector (x, y, z, 1) picks it up through its w = 1 term; a
// direction with w = 0 does not move.
Matrix MatrixTranslation(float tx, float ty, float tz) {
  Matrix r = Matrix::Identity();
  r.m[3][0] = tx;
  r.m[3][1] = ty;
  r.m[3][2] = tz;
  return r;
}

// With angle π/2, the row vector (0, 1, 0) maps to (0, c, s) = (0, 0, 1).
Matrix MatrixRotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix r = Matrix::Identity();
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

Matrix MatrixRotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix r = Matrix::Identity();
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

Matrix MatrixRotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix r = Matrix::Identity();
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

// z points from eye to at, x is up × z, and y is z × x, so the basis stays orthonormal even when
// up is not perpendicular to z. Row 3 moves the eye to the origin. If up is parallel to the view
// direction, x normalizes to zero.
Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
  const Vec3 z = Vec3Normalize({at.x - eye.x, at.y - eye.y, at.z - eye.z});
  const Vec3 x = Vec3Normalize(Vec3Cross(up, z));
  const Vec3 y = Vec3Cross(z, x);
  Matrix r;
  r.m[0][0] = x.x, r.m[0][1] = y.x, r.m[0][2] = z.x;
  r.m[1][0] = x.y, r.m[1][1] = y.y, r.m[1][2] = z.y;
  r.m[2][0] = x.z, r.m[2][1] = y.z, r.m[2][2] = z.z;
  r.m[3][0] = -Vec3Dot(x, eye);
  r.m[3][1] = -Vec3Dot(y, eye);
  r.m[3][2] = -Vec3Dot(z, eye);
  r.m[3][3] = 1;
  return r;
}

// With left 0 and right 800, m[0][0] = 1/400 and m[3][0] = -1, so x = 0 maps to -1 and x = 800
// maps to 1.
Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear,
                              float zFar) {
  Matrix r;
  r.m[0][0] = 2 / (right - left);
  r.m[1][1] = 2 / (top - bottom);
  r.m[2][2] = 1 / (zFar - zNear);
  r.m[3][0] = (left + right) / (left - right);
  r.m[3][1] = (top + bottom) / (bottom - top);
  r.m[3][2] = zNear / (zNear - zFar);
  r.m[3][3] = 1;
  return r;
}

// Only the z scale changes sign and the z offset is kept, so view z = -zNear gives zNear/(zFar -
// zNear) + zNear/(zNear - zFar) = 0.
Matrix MatrixOrthoOffCenterRH(float left, float right, float bottom, float top, float zNear,
                              float zFar) {
  Matrix r = MatrixOrthoOffCenterLH(left, right, bottom, top, zNear, zFar);
  r.m[2][2] = 1 / (zNear - zFar);
  return r;
}

// m[2][3] = 1 copies view z into w for the divide. With zNear 1 and zFar 100, z = 100 gives
// (10000/99 - 100/99) / 100 = 1.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  const float yScale = 1 / std::tan(fovY / 2);
  Matrix r;
  r.m[0][0] = yScale / aspect;
  r.m[1][1] = yScale;
  r.m[2][2] = zFar / (zFar - zNear);
  r.m[2][3] = 1;
  r.m[3][2] = -zNear * zFar / (zFar - zNear);
  return r;
}

bool MatrixInverse(const Matrix& m, Matrix* out, float* determinant) {
  // Cofactors from the 2x2 minors of the top two and the bottom two rows.
  double a[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m.m[i][j];
    }
  }
  // s0..s5 are the 2x2 determinants of rows 0 and 1, and c0..c5 those of rows 2 and 3. The
  // determinant pairs each minor with its complement.
  const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (determinant != nullptr) {
    *determinant = static_cast<float>(det);
  }
  // A non-finite determinant, as from infinite or NaN entries, is handled like a singular matrix.
  if (det == 0 || !std::isfinite(det)) {
    return false;
  }
  const double k = 1 / det;
  const double inverse[4][4] = {
      {(a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k,
       (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k,
       (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k,
       (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k},
      {(-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k,
       (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k,
       (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k,
       (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k},
      {(a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k,
       (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k,
       (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k,
       (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k},
      {(-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k,
       (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k,
       (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k,
       (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k},
  };
  // out is dereferenced without a check, so a caller must pass a valid pointer.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      out->m[i][j] = static_cast<float>(inverse[i][j]);
    }
  }
  return true;
}

// Each output component is v dotted with one column of m.
Vec4 Vec4Transform(const Vec4& v, const Matrix& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
          v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

float Vec3Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Vec3Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Vec3Normalize(const Vec3& v) {
  const float length = std::sqrt(Vec3Dot(v, v));
  if (length == 0)
    return {};
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace base
