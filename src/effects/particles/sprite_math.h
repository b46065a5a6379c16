#pragma once

// Small vector helpers and stored-float checks shared by the particle families. Private to
// src/effects/particles.

#include <cmath>
#include <numbers>

#include "base/math.h"
#include "base/random.h"
#include "document/stream.h"

namespace particles_detail {

inline base::Vec3 operator+(base::Vec3 a, base::Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline base::Vec3 operator-(base::Vec3 a, base::Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline base::Vec3 operator*(float s, base::Vec3 v) {
  return {s * v.x, s * v.y, s * v.z};
}

// `v` turned by the rotation part of `m` (row vector: v x M).
inline base::Vec3 TurnedBy(base::Vec3 v, const base::Matrix& m) {
  return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0),
          v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1),
          v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2)};
}

// One draw, uniform in [0, 1].
inline float UnitRandom() {
  return static_cast<float>(ds_rand()) / static_cast<float>(kRandMax);
}

inline float Radians(float degrees) {
  return degrees * std::numbers::pi_v<float> / 180.0f;
}

// The shear factor 1 / tan(complement) of a sprite that leans by (90 - complement)
// degrees. Complements of 0 and 180 (and their multiples) would lean the sprite flat and
// make the factor infinite, so the complement is taken modulo 180 and kept at least
// kLeastShearComplement degrees away from them (the factor then stays within about
// +-11.4). Values in between are used exactly as given.
inline constexpr float kLeastShearComplement = 5.0f;
inline float ShearFactor(float complementDegrees) {
  float c = std::fmod(complementDegrees, 180.0f);
  if (c < 0.0f)
    c += 180.0f;
  if (!(c >= kLeastShearComplement))  // also NaN
    c = kLeastShearComplement;
  else if (c > 180.0f - kLeastShearComplement)
    c = 180.0f - kLeastShearComplement;
  return 1.0f / std::tan(Radians(c));
}

// `value` brought into [low, low + period) by whole periods; `low` itself when the value
// or the period gives no finite answer.
inline float WrapInto(float value, float low, float period) {
  if (!(period > 0.0f) || !std::isfinite(value))
    return low;
  float offset = std::fmod(value - low, period);
  if (offset < 0.0f)
    offset += period;
  return low + offset;
}

// Reads a float that the motion depends on. A NaN or an infinity would spread into every
// position it touches, so it leaves `field` at the value it has (the class default, as
// the reader fills a new object) and says so in the verbose log.
void ReadFiniteFloat(DS_IOF_Virtual& stream, float& field, const char* what);

}  // namespace particles_detail
