// Generates the built-in scene's pictures, brush masks and the water bump map:
//   <scene>/assets/lakeside.jpg        slide 0: a lake at dusk, a cabin with a lit window
//   <scene>/assets/river.jpg           slide 1: a mountain river under drifting clouds
//   <scene>/assets/masks/*.dds         one 512 x 512 A8 mask per brush, full mip chain
//   <library>/water_bump.dds           a tileable 256 x 256 slope map for the water brush
// Everything is computed from fixed seeds, so the output is the same on every run.
// Build and run with tools/assets/scene/make_scene_assets.sh.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/asset_kit.h"

namespace {

using namespace asset_kit;

constexpr int kPictureWidth = 1920;
constexpr int kPictureHeight = 1080;
constexpr float kAspect = float(kPictureWidth) / kPictureHeight;
constexpr int kMaskSide = 512;
constexpr int kBumpSide = 256;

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
    WriteMask(scene + "/assets/masks/lakeside_window.dds", kMaskSide, lake::WindowMask);
    WriteMask(scene + "/assets/masks/lakeside_clouds.dds", kMaskSide, lake::CloudMask);
    WriteMask(scene + "/assets/masks/lakeside_water.dds", kMaskSide, lake::WaterMask);
    WriteMask(scene + "/assets/masks/river_mist.dds", kMaskSide, river::MistMask);
    WriteMask(scene + "/assets/masks/river_clouds.dds", kMaskSide, river::HighCloudMask);
    WriteMask(scene + "/assets/masks/river_grass.dds", kMaskSide, river::GrassMask);
    WriteMask(scene + "/assets/masks/river_water.dds", kMaskSide, river::RiverMask);
    WriteJpeg(scene + "/assets/lakeside.jpg",
              RenderPicture(kPictureWidth, kPictureHeight, lake::Picture), kPictureWidth,
              kPictureHeight, 88);
    WriteJpeg(scene + "/assets/river.jpg",
              RenderPicture(kPictureWidth, kPictureHeight, river::Picture), kPictureWidth,
              kPictureHeight, 88);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
