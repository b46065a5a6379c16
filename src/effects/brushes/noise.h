#pragma once

#include <cstdint>

// One-dimensional value noise for brush animations: a pseudo-random value in (-1, 1] at
// every integer, cosine-interpolated in between. Pure functions of their arguments.

// The value at integer n: 1 - hash(n) / 2^30, computed in wrapping 32-bit arithmetic.
double NoiseValue(int32_t n);

// Value noise at x: v(i) and v(i + 1) around i = trunc(x), blended with the cosine weight
// (1 - cos(pi f)) / 2 for the fraction f. At an integer x the result is v(x) exactly.
// x is reduced modulo 2^32 first, so that huge phases keep a defined integer part; a
// non-finite x yields v(0).
double Noise1D(double x);

// The sum over k = 0 .. octaves - 1 of persistence^k × Noise1D(2^k × x / period). With
// persistence 0.5 and two octaves the result lies in -1.5 .. 1.5.
double FractalNoise1D(double x, double period, double persistence, int octaves);
