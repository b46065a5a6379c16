/*
 * Value noise in three layers. NoiseValue hashes an integer, Noise1D blends the hashed values of
 * neighbouring integers, and FractalNoise1D adds octaves of Noise1D.
 */
#include "effects/brushes/noise.h"

#include <cmath>

namespace {

constexpr double kTwoTo32 = 4294967296.0;
constexpr double kPi = 3.1415927;  // the single-precision pi the weights use
constexpr double kInverseTwoTo30 = 9.313225746154785e-10;

}  // namespace

double NoiseValue(int32_t n) {
  const uint32_t u = static_cast<uint32_t>(n);
  const uint32_t m = u ^ (u << 13);
  // The mask keeps 31 bits, so hashed / 2^30 lies in [0, 2) and the result cannot fall below -1.
  const uint32_t hashed = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
  return 1.0 - static_cast<double>(hashed) * kInverseTwoTo30;
}

double Noise1D(double x) {
  if (!std::isfinite(x))
    return NoiseValue(0);
  x = std::fmod(x, kTwoTo32);
  const double whole = std::trunc(x);
  // For x = 2.5, whole is 2 and fraction 0.5; the weight is then 0.5, so the result is the mean of
  // v(2) and v(3).
  const double fraction = x - whole;
  // Wrapping to 32 bits matches the hash, which only sees the low 32 bits anyway.
  const auto i = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(whole)));
  const auto next = static_cast<int32_t>(static_cast<uint32_t>(i) + 1u);
  // The weight rises smoothly from 0 at fraction 0 to 1 at fraction 1.
  const double weight = (1.0 - std::cos(fraction * kPi)) * 0.5;
  return NoiseValue(i) * (1.0 - weight) + weight * NoiseValue(next);
}

double FractalNoise1D(double x, double period, double persistence, int octaves) {
  double sum = 0.0;
  double amplitude = 1.0;
  double frequency = 1.0;
  for (int k = 0; k < octaves; ++k) {
    // With period 75 and x = 150, octave 0 samples Noise1D(2) and octave 1 samples Noise1D(4) at
    // half weight.
    sum += amplitude * Noise1D(frequency * x / period);
    amplitude *= persistence;
    frequency *= 2.0;
  }
  return sum;
}
