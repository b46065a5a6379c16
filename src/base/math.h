#pragma once

// Vectors and 4x4 matrices in the row-vector convention: a point p is transformed as
// p × M, and A × B applies A first. Projections are left-handed with depth 0..1.

namespace base {

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  bool operator==(const Vec4&) const = default;
};

struct Matrix {
  float m[4][4] = {};

  static Matrix Identity();
  float& operator()(int row, int column) { return m[row][column]; }
  float operator()(int row, int column) const { return m[row][column]; }
  bool operator==(const Matrix&) const = default;
};

Matrix operator*(const Matrix& a, const Matrix& b);

Matrix MatrixScaling(float sx, float sy, float sz);
Matrix MatrixTranslation(float tx, float ty, float tz);
// Angles in radians, clockwise when looking along the axis towards the origin.
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
// Maps x in [left, right] to -1..1, y in [bottom, top] to -1..1, z in [zNear, zFar] to 0..1.
Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear,
                              float zFar);
// The right-handed form: the camera looks along -z, so view z from -zNear to -zFar maps
// to 0..1; x and y as in the left-handed form.
Matrix MatrixOrthoOffCenterRH(float left, float right, float bottom, float top, float zNear,
                              float zFar);
// Left-handed perspective. fovY: the vertical field of view in radians; aspect: width /
// height. View z from zNear to zFar maps to 0..1 after the divide by w, which is view z.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);

// The inverse of m, computed in double precision. Returns false and leaves *out
// untouched when m is singular (its determinant is 0, or not finite). *determinant, when
// given, receives the determinant in either case.
bool MatrixInverse(const Matrix& m, Matrix* out, float* determinant = nullptr);

Vec4 Vec4Transform(const Vec4& v, const Matrix& m);
Vec3 Vec3Normalize(const Vec3& v);  // the zero vector stays zero
float Vec3Dot(const Vec3& a, const Vec3& b);
Vec3 Vec3Cross(const Vec3& a, const Vec3& b);

}  // namespace base
