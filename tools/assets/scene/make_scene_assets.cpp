// Generates the built-in scene's pictures, brush masks and the water bump map:
//   <scene>/assets/lakeside.jpg        slide 0: a lake at dusk, a cabin with a lit window
//   <scene>/assets/river.jpg           slide 1: a mountain river under drifting clouds
//   <scene>/assets/masks/*.dds         one 512 x 512 A8 mask per brush, full mip chain
//   <library>/water_bump.dds           a tileable 256 x 256 slope map for the water brush
// Everything is computed from fixed seeds, so the output is the same on every run.
// Build and run with tools/assets/scene/make_scene_assets.sh.

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kPictureWidth = 1920;
constexpr int kPictureHeight = 1080;
constexpr float kAspect = float(kPictureWidth) / kPictureHeight;
constexpr int kMaskSide = 512;
constexpr int kBumpSide = 256;
constexpr float kPi = 3.14159265f;

struct Rgb {
  float r, g, b;
};
Rgb operator+(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, float s) {
  return {a.r * s, a.g * s, a.b * s};
}
Rgb Mix(Rgb a, Rgb b, float t) {
  return a * (1 - t) + b * t;
}
Rgb Hex(uint32_t c) {
  return {float((c >> 16) & 255) / 255, float((c >> 8) & 255) / 255, float(c & 255) / 255};
}

float Clamp01(float x) {
  return std::clamp(x, 0.0f, 1.0f);
}
float Smooth(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// --- Noise ------------------------------------------------------------------------------

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
               seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

float Lattice(int32_t x, int32_t y, uint32_t seed) {
  return float(Hash(x, y, seed) & 0xFFFF) / 65535.0f;
}

// Value noise in 0..1; `period` > 0 makes it tile every `period` lattice cells.
float ValueNoise(float x, float y, uint32_t seed, int period = 0) {
  const float fx = std::floor(x), fy = std::floor(y);
  auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto wrap = [period](int32_t v) { return period > 0 ? ((v % period) + period) % period : v; };
  const float a = Lattice(wrap(ix), wrap(iy), seed), b = Lattice(wrap(ix + 1), wrap(iy), seed);
  const float c = Lattice(wrap(ix), wrap(iy + 1), seed),
              d = Lattice(wrap(ix + 1), wrap(iy + 1), seed);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

float Fbm(float x, float y, uint32_t seed, int octaves, int period = 0) {
  float sum = 0, amplitude = 0.5f, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * ValueNoise(x, y, seed + uint32_t(i) * 101u, period);
    total += amplitude;
    x *= 2;
    y *= 2;
    if (period > 0)
      period *= 2;
    amplitude *= 0.5f;
  }
  return sum / total;
}

// --- Output -----------------------------------------------------------------------------

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    throw std::runtime_error("cannot write " + path);
  std::fclose(file);
  std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
}

void WriteJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int quality) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(handle, rgb.data(), kPictureWidth, 0, kPictureHeight, TJPF_RGB, &out, &size,
                  TJSAMP_420, quality, TJFLAG_ACCURATEDCT) != 0)
    throw std::runtime_error(std::string("JPEG: ") + tjGetErrorStr2(handle));
  WriteFile(path, std::vector<uint8_t>(out, out + size));
  tjFree(out);
  tjDestroy(handle);
}

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[offset + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A DDS header for a square texture of `levels` mip levels: A8 (8 bits, alpha only) or
// A8R8G8B8 (32 bits).
std::vector<uint8_t> DdsHeader(int side, int levels, bool alphaOnly) {
  std::vector<uint8_t> bytes(128, 0);
  bytes[0] = 'D', bytes[1] = 'D', bytes[2] = 'S', bytes[3] = ' ';
  PutU32(bytes, 4, 124);
  PutU32(bytes, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8 | (levels > 1 ? 0x20000 : 0));
  PutU32(bytes, 12, uint32_t(side));
  PutU32(bytes, 16, uint32_t(side));
  PutU32(bytes, 20, uint32_t(side * (alphaOnly ? 1 : 4)));  // pitch of level 0
  PutU32(bytes, 28, uint32_t(levels));
  PutU32(bytes, 76, 32);
  if (alphaOnly) {
    PutU32(bytes, 80, 0x2);  // alpha only
    PutU32(bytes, 88, 8);
    PutU32(bytes, 104, 0xFF);
  } else {
    PutU32(bytes, 80, 0x40 | 0x1);  // RGB with alpha
    PutU32(bytes, 88, 32);
    PutU32(bytes, 92, 0xFF0000);
    PutU32(bytes, 96, 0xFF00);
    PutU32(bytes, 100, 0xFF);
    PutU32(bytes, 104, 0xFF000000u);
  }
  PutU32(bytes, 108, 0x1000 | (levels > 1 ? 0x400008 : 0));  // texture, mipmap, complex
  return bytes;
}

// A mask: 512 x 512 alpha from `coverage` (u, v in 0..1 over the picture), every level a
// 2 x 2 box average of the one above, down to 1 x 1.
void WriteMask(const std::string& path, const std::function<float(float, float)>& coverage) {
  std::vector<float> level(size_t(kMaskSide) * kMaskSide);
  for (int y = 0; y < kMaskSide; ++y) {
    for (int x = 0; x < kMaskSide; ++x) {
      // 2 x 2 supersampling keeps hard edges from stair-stepping.
      float sum = 0;
      for (int sy = 0; sy < 2; ++sy)
        for (int sx = 0; sx < 2; ++sx)
          sum += Clamp01(
              coverage((x + 0.25f + 0.5f * sx) / kMaskSide, (y + 0.25f + 0.5f * sy) / kMaskSide));
      level[size_t(y) * kMaskSide + size_t(x)] = sum / 4;
    }
  }
  int levels = 0;
  for (int side = kMaskSide; side >= 1; side /= 2)
    ++levels;
  std::vector<uint8_t> bytes = DdsHeader(kMaskSide, levels, true);
  for (int side = kMaskSide;; side /= 2) {
    for (float value : level)
      bytes.push_back(static_cast<uint8_t>(std::lround(Clamp01(value) * 255)));
    if (side == 1)
      break;
    const int half = side / 2;
    std::vector<float> next(size_t(half) * half);
    for (int y = 0; y < half; ++y)
      for (int x = 0; x < half; ++x) {
        const size_t i = size_t(2 * y) * side + size_t(2 * x);
        next[size_t(y) * half + size_t(x)] =
            (level[i] + level[i + 1] + level[i + size_t(side)] + level[i + size_t(side) + 1]) / 4;
      }
    level = std::move(next);
  }
  WriteFile(path, bytes);
}

// Renders a picture from `shade` (u, v in 0..1), with 2 x 2 supersampling where `edgy`.
std::vector<uint8_t> RenderPicture(const std::function<Rgb(float, float)>& shade) {
  std::vector<uint8_t> rgb(size_t(kPictureWidth) * kPictureHeight * 3);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      Rgb sum{0, 0, 0};
      for (int s = 0; s < 4; ++s) {
        const float u = (x + 0.25f + 0.5f * float(s & 1)) / kPictureWidth;
        const float v = (y + 0.25f + 0.5f * float(s >> 1)) / kPictureHeight;
        sum = sum + shade(u, v);
      }
      sum = sum * 0.25f;
      // A whisper of grain hides banding in the long gradients.
      const float grain = (Lattice(x, y, 977) - 0.5f) * (1.5f / 255);
      uint8_t* p = &rgb[(size_t(y) * kPictureWidth + size_t(x)) * 3];
      p[0] = static_cast<uint8_t>(std::lround(Clamp01(sum.r + grain) * 255));
      p[1] = static_cast<uint8_t>(std::lround(Clamp01(sum.g + grain) * 255));
      p[2] = static_cast<uint8_t>(std::lround(Clamp01(sum.b + grain) * 255));
    }
  }
  return rgb;
}

// --- Slide 0: a lake at dusk -------------------------------------------------------------

namespace lake {

constexpr float kHorizon = 0.56f;  // the far shore line

float HillTop(float u) {  // far hills, as a v coordinate
  return kHorizon - 0.03f - 0.10f * Fbm(u * 3.0f, 0.5f, 11, 4) - 0.05f * std::sin(u * 2.2f + 0.6f);
}
float ShoreTop(float u) {  // near hills with the cabin, left third
  return kHorizon - 0.015f - 0.03f * Fbm(u * 9.0f, 1.5f, 12, 3);
}
float TreeLine(float u) {  // dark fir silhouettes on both edges
  const float teeth = std::abs(std::fmod(u * 46.0f, 1.0f) - 0.5f) * 2;  // 0 at a tip
  const float height = 0.16f + 0.12f * Fbm(u * 7.0f, 3.0f, 13, 2);
  const float edge = std::max(Smooth(0.20f, 0.02f, u), Smooth(0.84f, 0.99f, u));
  return kHorizon + 0.02f - edge * height * (1.0f - 0.55f * teeth);
}

// The cabin on the left shore and its window, in picture coordinates.
constexpr float kCabinLeft = 0.255f, kCabinRight = 0.325f, kCabinTop = 0.485f;
constexpr float kRoofPeak = 0.445f;
constexpr float kWindowLeft = 0.279f, kWindowRight = 0.301f, kWindowTop = 0.500f,
                kWindowBottom = 0.532f;

bool InCabin(float u, float v) {
  if (u < kCabinLeft || u > kCabinRight || v > kHorizon + 0.004f)
    return false;
  const float centre = (kCabinLeft + kCabinRight) / 2,
              half = (kCabinRight - kCabinLeft) / 2 + 0.008f;
  const float roof = kRoofPeak + (kCabinTop - kRoofPeak) * std::abs(u - centre) / half;
  return v >= roof;
}
bool InWindow(float u, float v) {
  return u > kWindowLeft && u < kWindowRight && v > kWindowTop && v < kWindowBottom;
}

float CloudDensity(float u, float v) {
  const float band = Smooth(0.05f, 0.16f, v) * Smooth(0.42f, 0.26f, v);
  const float n = Fbm(u * 4.0f * kAspect, v * 11.0f, 21, 5);
  return Smooth(0.50f, 0.72f, n) * band;
}

Rgb Sky(float u, float v) {
  const float t = Clamp01(v / kHorizon);
  Rgb sky = Mix(Hex(0x141a3c), Hex(0x4a3a6e), Smooth(0.0f, 0.55f, t));
  sky = Mix(sky, Hex(0xc8647a), Smooth(0.45f, 0.85f, t));
  sky = Mix(sky, Hex(0xf6a35a), Smooth(0.78f, 1.0f, t));
  // The sun just set behind the hills, right of centre.
  const float du = (u - 0.62f) * kAspect, dv = v - kHorizon;
  const float glow = std::exp(-(du * du + dv * dv * 4) * 9.0f);
  sky = sky + Hex(0xffb070) * (glow * 0.45f);
  // Clouds lit from below by the sunset.
  const float cloud = CloudDensity(u, v);
  const Rgb cloudColour = Mix(Hex(0x3a2c52), Hex(0xe08a78), Smooth(0.15f, 0.45f, v));
  sky = Mix(sky, cloudColour, cloud * 0.85f);
  // A few early stars high up.
  const float star = Lattice(int(u * 900), int(v * 500), 31);
  if (star > 0.9985f && v < 0.22f && cloud < 0.1f)
    sky = sky + Rgb{0.6f, 0.6f, 0.7f} * (1 - v / 0.22f);
  return sky;
}

// The land above the water line, or nothing (alpha 0).
bool Land(float u, float v, Rgb& colour) {
  if (InWindow(u, v)) {
    const float inside = Fbm(u * 300, v * 300, 41, 2);
    colour = Mix(Hex(0xffd27a), Hex(0xffe9a8), inside);
    if (std::abs(u - (kWindowLeft + kWindowRight) / 2) < 0.0012f ||
        std::abs(v - (kWindowTop + kWindowBottom) / 2) < 0.0016f)
      colour = Hex(0x2a1c14);  // the window's cross bars
    return true;
  }
  if (InCabin(u, v)) {
    const bool roof = v < kCabinTop + 0.004f;
    const float planks = 0.85f + 0.15f * std::sin(v * 900.0f);
    colour = roof ? Hex(0x1c1418) : Hex(0x3b2a24) * planks;
    // The window's light on the wall around it.
    const float du = (u - 0.29f) * kAspect, dv = v - 0.516f;
    colour = colour + Hex(0xffb050) * (0.35f * std::exp(-(du * du + dv * dv) * 2500));
    return true;
  }
  if (v > TreeLine(u) && v < kHorizon + 0.03f) {
    colour = Hex(0x0d1014) + Hex(0x1a1420) * Fbm(u * 80, v * 80, 43, 2);
    return true;
  }
  if (u < 0.45f && v > ShoreTop(u) && v < kHorizon) {
    colour = Mix(Hex(0x1d1a2a), Hex(0x2a2234), Fbm(u * 30, v * 30, 44, 3));
    return true;
  }
  if (v > HillTop(u) && v < kHorizon) {
    const float haze = Smooth(HillTop(u), kHorizon, v);
    colour = Mix(Hex(0x3a2f52), Hex(0x5a3f5e), haze) * (0.85f + 0.3f * Fbm(u * 20, v * 20, 45, 3));
    return true;
  }
  return false;
}

Rgb Picture(float u, float v) {
  Rgb land;
  if (v < kHorizon + 0.03f && Land(u, v, land))
    return land;
  if (v < kHorizon)
    return Sky(u, v);
  // The lake: the scene above mirrored about the water line, darkened and smeared a
  // little sideways by a calm surface.
  const float depth = (v - kHorizon) / (1 - kHorizon);
  const float ripple = (Fbm(u * 8 * kAspect, v * 70, 51, 3) - 0.5f) * 0.006f * (0.3f + depth);
  const float mirrored = kHorizon - (v - kHorizon) * 0.9f;
  Rgb reflected;
  if (!Land(u + ripple, mirrored, reflected))
    reflected = Sky(u + ripple, mirrored);
  Rgb water = Mix(reflected * 0.78f, Hex(0x101830), Smooth(0.0f, 1.0f, depth) * 0.55f);
  // Reeds along the near edges.
  const float reed = Fbm(u * 600, v * 8, 53, 2) + 0.25f;
  const float reedTop = 1.0f - (0.05f + 0.07f * Fbm(u * 40, 0.2f, 52, 2)) *
                                   std::max(Smooth(0.22f, 0.05f, u), Smooth(0.80f, 0.97f, u));
  if (v > reedTop && reed > 0.7f)
    water = Hex(0x0a0c10);
  return water;
}

// Masks.
float WindowMask(float u, float v) {
  const float du = std::max({kWindowLeft - u, 0.0f, u - kWindowRight}) * kAspect;
  const float dv = std::max({kWindowTop - v, 0.0f, v - kWindowBottom});
  const float distance = std::sqrt(du * du + dv * dv);
  return InWindow(u, v) ? 1.0f : 0.55f * std::exp(-distance * 60.0f);
}
float CloudMask(float u, float v) {
  return Smooth(0.03f, 0.12f, v) * Smooth(0.47f, 0.33f, v) *
         (0.4f + 0.6f * Smooth(0.02f, 0.3f, CloudDensity(u, v)));
}
float WaterMask(float u, float v) {
  // The open water below the far shore; the reeds and trees stay still.
  const float fromShore = Smooth(kHorizon + 0.004f, kHorizon + 0.03f, v);
  const float reeds =
      std::max(Smooth(0.20f, 0.10f, u), Smooth(0.84f, 0.93f, u)) * Smooth(0.86f, 0.93f, v);
  return fromShore * (1 - reeds);
}

}  // namespace lake

// --- Slide 1: a mountain river ------------------------------------------------------------

namespace river {

float Ridge(float u, float seedShift, float base, float height, uint32_t seed) {
  const float n = Fbm(u * 3.5f + seedShift, 0.3f, seed, 6);
  const float sharp = 1 - std::abs(n * 2 - 1);  // ridged peaks
  return base - height * (0.6f * sharp + 0.4f * n);
}
float FarRidge(float u) {
  return Ridge(u, 0.0f, 0.52f, 0.22f, 61) -
         0.10f * std::pow(std::sin(u * 4.1f + 0.4f) * 0.5f + 0.5f, 2.0f);
}
float NearRidge(float u) {
  return Ridge(u, 5.0f, 0.62f, 0.20f, 62);
}
constexpr float kValley = 0.66f;  // where the far bank meets the river

// The river's centre line and half width, widening towards the viewer.
float RiverCentre(float v) {
  const float t = Clamp01((v - kValley) / (1 - kValley));
  return 0.52f + 0.10f * std::sin(t * 3.4f + 0.8f) - 0.06f * t;
}
float RiverHalfWidth(float v) {
  const float t = Clamp01((v - kValley) / (1 - kValley));
  return 0.015f + 0.20f * t * t + 0.03f * t;
}
float RiverCoverage(float u, float v) {
  if (v < kValley)
    return 0;
  const float edge = RiverHalfWidth(v) - std::abs(u - RiverCentre(v));
  const float bank = (Fbm(u * 60, v * 30, 63, 2) - 0.5f) * 0.012f;
  return Smooth(-0.002f, 0.004f, edge + bank);
}

float CloudDensity(float u, float v, uint32_t seed, float top, float bottom) {
  const float band = Smooth(top, top + 0.08f, v) * Smooth(bottom, bottom - 0.10f, v);
  const float n = Fbm(u * 3.0f * kAspect, v * 7.0f, seed, 6);
  return Smooth(0.48f, 0.68f, n) * band;
}
float HighClouds(float u, float v) {
  return CloudDensity(u, v, 71, 0.02f, 0.30f);
}
float MistBand(float u, float v) {
  const float n = Fbm(u * 5.0f * kAspect, v * 18.0f, 72, 4);
  const float band = std::exp(-std::pow((v - 0.47f) / 0.06f, 2.0f));
  return band * Smooth(0.35f, 0.7f, n);
}
float MeadowTop(float u) {
  return 0.80f + 0.05f * Fbm(u * 6, 0.7f, 73, 3);
}
bool InMeadow(float u, float v) {
  return v > MeadowTop(u) && RiverCoverage(u, v) < 0.5f;
}

Rgb Sky(float u, float v) {
  Rgb sky = Mix(Hex(0x2f6fb8), Hex(0xa8cbe8), Smooth(0.0f, 0.5f, v));
  const float cloud = HighClouds(u, v);
  const float shade = Fbm(u * 10 * kAspect, v * 20, 74, 3);
  sky = Mix(sky, Mix(Hex(0xb4bccc), Hex(0xffffff), shade), cloud);
  return sky;
}

Rgb Mountains(float u, float v, bool& hit) {
  hit = true;
  if (v > NearRidge(u)) {
    // Forested slopes: dark green with light from the left.
    const float trees = Fbm(u * 120, v * 90, 81, 3);
    Rgb forest = Mix(Hex(0x1f3b22), Hex(0x3f6a34), trees);
    forest = forest * (0.8f + 0.35f * Smooth(0.7f, 0.3f, u));
    return Mix(forest, Hex(0x6d8a6a), Smooth(0.66f, 0.56f, v) * 0.25f);
  }
  const float top = FarRidge(u);
  if (v > top) {
    const float rock = Fbm(u * 40, v * 40, 82, 4);
    // Faces turned left catch the sun: the ridge's slope over a wide step, so that the
    // shading follows the mountains and not every small notch of the ridge line.
    const float slope = (FarRidge(u + 0.012f) - FarRidge(u - 0.012f)) / 0.024f;
    const float gullies = Fbm(u * 26 * kAspect, v * 6, 84, 4);
    const float lit = 0.62f + 0.38f * Smooth(-0.6f, 0.6f, slope + (gullies - 0.5f) * 1.2f);
    const float below = v - top;
    const float snow =
        Smooth(0.09f, 0.03f, below + (rock - 0.5f) * 0.08f) * Smooth(0.40f, 0.30f, v);
    Rgb colour = Mix(Hex(0x4e5668), Hex(0x7a8498), rock) * lit;
    colour = Mix(colour, Mix(Hex(0xaab8d0), Hex(0xf6f8fc), lit), snow);
    // Aerial perspective.
    return Mix(colour, Hex(0xa8c0d8), 0.22f);
  }
  hit = false;
  return {};
}

Rgb Picture(float u, float v) {
  const float water = RiverCoverage(u, v);
  Rgb colour;
  bool mountain = false;
  const Rgb land = Mountains(u, v, mountain);
  colour = mountain ? land : Sky(u, v);
  colour = Mix(colour, Hex(0xe8eef4), MistBand(u, v) * 0.7f);
  if (v > kValley - 0.01f) {
    // The valley floor: meadow with grass texture, darker stones near the water.
    const float grass = Fbm(u * 200, v * 60, 91, 3);
    Rgb meadow = Mix(Hex(0x4f7a2c), Hex(0x8db04a), grass) * (0.75f + 0.5f * (v - kValley));
    const float bankDistance = std::abs(u - RiverCentre(v)) - RiverHalfWidth(v);
    meadow = Mix(Hex(0x8a8070), meadow, Smooth(0.0f, 0.025f, bankDistance));
    colour = Mix(colour, meadow, Smooth(kValley - 0.01f, kValley + 0.005f, v));
    if (InMeadow(u, v)) {
      // Tall grass blades in the foreground.
      const float blade = Fbm(u * 700, v * 25, 92, 3);
      colour = colour * (0.65f + 0.6f * blade);
    }
  }
  if (water > 0) {
    // Clear mountain water: sky reflected, stones showing through near the banks.
    const float t = Clamp01((v - kValley) / (1 - kValley));
    const float stones = Fbm(u * 90, v * 45, 93, 3);
    Rgb river = Mix(Hex(0x7fb2d8), Hex(0x2d5f7c), 0.3f + 0.5f * t);
    river = Mix(river, Hex(0x6e7a66), Smooth(0.6f, 0.8f, stones) * 0.5f);
    const float foam = Smooth(0.72f, 0.9f, Fbm(u * 40, v * 120, 94, 3)) * 0.5f;
    river = Mix(river, Hex(0xf0f6fa), foam);
    colour = Mix(colour, river, water);
  }
  return colour;
}

float HighCloudMask(float u, float v) {
  return Smooth(0.0f, 0.05f, v) * Smooth(0.36f, 0.26f, v) *
         (0.35f + 0.65f * Smooth(0.0f, 0.4f, HighClouds(u, v)));
}
float MistMask(float u, float v) {
  return std::exp(-std::pow((v - 0.47f) / 0.08f, 2.0f)) *
         (0.3f + 0.7f * Smooth(0.05f, 0.4f, MistBand(u, v)));
}
float GrassMask(float u, float v) {
  const float meadow = Smooth(MeadowTop(u) - 0.01f, MeadowTop(u) + 0.03f, v);
  return meadow * (1 - Smooth(0.3f, 0.6f, RiverCoverage(u, v))) * (1 - RiverCoverage(u, v));
}
float RiverMask(float u, float v) {
  return RiverCoverage(u, v);
}

}  // namespace river

// --- The bump map -------------------------------------------------------------------------

void WriteBumpMap(const std::string& path) {
  // A tileable height field: periodic value noise plus a few wave trains whose
  // wavelengths divide the tile, so every edge meets its opposite.
  std::vector<float> height(size_t(kBumpSide) * kBumpSide);
  for (int y = 0; y < kBumpSide; ++y) {
    for (int x = 0; x < kBumpSide; ++x) {
      const float u = float(x) / kBumpSide, v = float(y) / kBumpSide;
      float h = Fbm(u * 8, v * 8, 101, 4, 8) * 1.2f;
      h += 0.20f * std::sin(2 * kPi * (3 * u + 2 * v) + 6 * Fbm(u * 4, v * 4, 102, 2, 4));
      h += 0.14f * std::sin(2 * kPi * (-2 * u + 5 * v) + 5 * Fbm(u * 4, v * 4, 103, 2, 4));
      h += 0.10f * std::sin(2 * kPi * (7 * u + 1 * v));
      height[size_t(y) * kBumpSide + size_t(x)] = h;
    }
  }
  const auto at = [&](int x, int y) {
    return height[size_t((y + kBumpSide) % kBumpSide) * kBumpSide +
                  size_t((x + kBumpSide) % kBumpSide)];
  };
  float lowest = 1e9f, highest = -1e9f;
  for (float h : height) {
    lowest = std::min(lowest, h);
    highest = std::max(highest, h);
  }
  constexpr float kSteepness = 8.0f;  // slope per unit height per texel
  std::vector<uint8_t> bytes = DdsHeader(kBumpSide, 1, false);
  for (int y = 0; y < kBumpSide; ++y) {
    for (int x = 0; x < kBumpSide; ++x) {
      const float sx = (at(x + 1, y) - at(x - 1, y)) * 0.5f * kSteepness;
      const float sy = (at(x, y + 1) - at(x, y - 1)) * 0.5f * kSteepness;
      const float length = std::sqrt(sx * sx + sy * sy + 1);
      const float h = (at(x, y) - lowest) / (highest - lowest);
      // B, G, R, A in memory for A8R8G8B8.
      bytes.push_back(static_cast<uint8_t>(std::lround(Clamp01(1 / length) * 255)));
      bytes.push_back(static_cast<uint8_t>(std::lround(Clamp01(0.5f + 0.5f * sy) * 255)));
      bytes.push_back(static_cast<uint8_t>(std::lround(Clamp01(0.5f + 0.5f * sx) * 255)));
      bytes.push_back(static_cast<uint8_t>(std::lround(h * 255)));
    }
  }
  WriteFile(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SCENE_DIR LIBRARY_DIR\n", argv[0]);
    return 2;
  }
  const std::string scene = argv[1], library = argv[2];
  try {
    WriteBumpMap(library + "/water_bump.dds");
    WriteMask(scene + "/assets/masks/lakeside_window.dds", lake::WindowMask);
    WriteMask(scene + "/assets/masks/lakeside_clouds.dds", lake::CloudMask);
    WriteMask(scene + "/assets/masks/lakeside_water.dds", lake::WaterMask);
    WriteMask(scene + "/assets/masks/river_mist.dds", river::MistMask);
    WriteMask(scene + "/assets/masks/river_clouds.dds", river::HighCloudMask);
    WriteMask(scene + "/assets/masks/river_grass.dds", river::GrassMask);
    WriteMask(scene + "/assets/masks/river_water.dds", river::RiverMask);
    WriteJpeg(scene + "/assets/lakeside.jpg", RenderPicture(lake::Picture), 88);
    WriteJpeg(scene + "/assets/river.jpg", RenderPicture(river::Picture), 88);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
