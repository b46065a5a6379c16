// Generates the images of the wave, fire, pattern and copy brushes and their showcase:
//   <library>/flames.png        93: a flame pattern, 256 x 256, tileable across
//   <library>/noise.png          8: tileable noise, 256 x 256, four independent channels
//   <library>/haze_fire.png      7: a soft, low heat pattern for the heat haze's fire
//   <library>/glints_<n>.png   121..124: moonlight glinting on water, 128 x 128 tiles
//   <library>/glints.seq       120: the glint frames as one image sequence
//   <showcase>/castle.jpg        a castle gate at night over its moat, 1280 x 720
//   <showcase>/stars_<n>.png     three frames of twinkling stars, 128 x 128 tiles
//   <showcase>/masks/*.dds       one 256 x 256 A8 mask per showcase brush, full mip chain
// Everything is computed from fixed seeds, so the output is the same on every run.
// Build and run with tools/assets/brushes/make_brush_assets.sh.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../common/asset_kit.h"

namespace {

using namespace asset_kit;

constexpr int kPictureWidth = 1280;
constexpr int kPictureHeight = 720;
constexpr float kAspect = float(kPictureWidth) / kPictureHeight;
constexpr int kMaskSide = 256;

// An RGBA image of floats, written as PNG with straight alpha.
struct Rgba {
  float r, g, b, a;
};

// Renders width × height pixels from `shade` (pixel coordinates, 0.5 at the first centre),
// 4 x 4 supersampled with premultiplied averaging.
template <class Shade>
std::vector<uint8_t> RenderRgba(int width, int height, Shade shade) {
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  constexpr int kSamples = 4;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Rgba c = shade(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples);
          const float alpha = Clamp01(c.a);
          r += c.r * alpha;
          g += c.g * alpha;
          b += c.b * alpha;
          a += alpha;
        }
      }
      uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      if (a > 0) {
        p[0] = static_cast<uint8_t>(std::lround(Clamp01(r / a) * 255));
        p[1] = static_cast<uint8_t>(std::lround(Clamp01(g / a) * 255));
        p[2] = static_cast<uint8_t>(std::lround(Clamp01(b / a) * 255));
      }
      p[3] = static_cast<uint8_t>(std::lround(a / (kSamples * kSamples) * 255));
    }
  }
  return rgba;
}

// Distance between two coordinates of a tile that repeats every `period`.
float WrappedDistance(float a, float b, float period) {
  float d = std::fmod(std::fabs(a - b), period);
  return std::min(d, period - d);
}

// --- Flames (93) and the heat haze's fire (7) --------------------------------------------

// Heat 0..1 to a flame colour: deep red, orange, yellow, white at the core.
Rgb FlameColour(float heat) {
  const Rgb stops[] = {Hex(0x5A0A02), Hex(0xD2340A), Hex(0xFF8A1E), Hex(0xFFD25A), Hex(0xFFF6DC)};
  const float t = Clamp01(heat) * 4;
  const int i = std::min(3, int(t));
  return Mix(stops[i], stops[i + 1], t - float(i));
}

struct Tongue {
  float centre;  // u of the tongue's axis
  float tip;     // v of its tip (0 at the top of the image)
  float width;   // half-width at the base, in u
  float lean;    // how far the tip leans sideways, in u
};

// The heat of a row of tongues at (u, v), tileable in u; v runs from the tips (0) to the
// base (1).
float TongueHeat(const std::vector<Tongue>& tongues, float u, float v, float softness,
                 uint32_t seed) {
  float heat = 0;
  for (const Tongue& t : tongues) {
    if (v <= t.tip)
      continue;
    const float along = (v - t.tip) / (1 - t.tip);  // 0 at the tip, 1 at the base
    const float axis = t.centre + t.lean * (1 - along) * (1 - along);
    const float halfWidth = t.width * std::pow(along, 0.55f);
    const float across = WrappedDistance(u, axis, 1.0f) / std::max(halfWidth, 1e-4f);
    const float body = 1 - Smooth(1 - softness, 1, across);
    // Hottest low in the tongue, cooling towards the tip.
    const float warmth = std::pow(along, 0.7f) * (1 - 0.55f * across * across);
    heat = std::max(heat, body * warmth);
  }
  // A broad glowing bed along the base, and a soft fade at the very bottom edge.
  const float bed = Smooth(0.70f, 0.95f, v) * 0.7f;
  heat = std::max(heat, bed * (0.75f + 0.25f * Fbm(u * 8, v * 4, seed + 7, 3, 8)));
  heat *= 1 - Smooth(0.95f, 1.0f, v) * 0.6f;
  // Turbulence inside the flames.
  const float grain = Fbm(u * 16, v * 6, seed, 4, 16);
  return Clamp01(heat * (0.78f + 0.45f * grain));
}

void WriteFlames(const std::string& path) {
  const std::vector<Tongue> tongues = {{0.17f, 0.10f, 0.13f, 0.03f},
                                       {0.50f, 0.02f, 0.16f, -0.04f},
                                       {0.82f, 0.16f, 0.12f, 0.05f},
                                       {0.34f, 0.38f, 0.08f, -0.02f},
                                       {0.67f, 0.30f, 0.09f, 0.02f}};
  constexpr int kSide = 256;
  WritePng(path,
           RenderRgba(kSide, kSide,
                      [&](float x, float y) {
                        const float heat = TongueHeat(tongues, x / kSide, y / kSide, 0.55f, 931);
                        const Rgb c = FlameColour(heat);
                        return Rgba{c.r, c.g, c.b, heat};
                      }),
           kSide, kSide);
}

void WriteHazeFire(const std::string& path) {
  std::vector<Tongue> tongues;
  for (int i = 0; i < 7; ++i) {
    const float jitter = Lattice(i, 3, 717);
    tongues.push_back({(i + 0.5f) / 7, 0.35f + 0.3f * jitter, 0.07f, 0.03f * (jitter - 0.5f)});
  }
  constexpr int kSide = 256;
  WritePng(path,
           RenderRgba(kSide, kSide,
                      [&](float x, float y) {
                        const float heat =
                            0.7f * TongueHeat(tongues, x / kSide, y / kSide, 0.95f, 733);
                        const Rgb c = FlameColour(heat);
                        return Rgba{c.r, c.g, c.b, heat};
                      }),
           kSide, kSide);
}

// --- Noise (8) ----------------------------------------------------------------------------

void WriteNoise(const std::string& path) {
  constexpr int kSide = 256;
  std::array<std::vector<float>, 4> channels;
  for (int c = 0; c < 4; ++c) {
    std::vector<float>& values = channels[size_t(c)];
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        values.push_back(Fbm(x * 8.0f / kSide, y * 8.0f / kSide, 401 + 37 * uint32_t(c), 5, 8));
    // Stretched to the full range, so that the effect's -1..1 reading is balanced.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const float lowest = *low, range = *high - *low;
    for (float& v : values)
      v = (v - lowest) / range;
  }
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < size_t(kSide) * kSide; ++i)
    for (int c = 0; c < 4; ++c)
      rgba.push_back(static_cast<uint8_t>(std::lround(channels[size_t(c)][i] * 255)));
  WritePng(path, rgba, kSide, kSide);
}

// --- Glints and stars: animated tile patterns ----------------------------------------------

constexpr int kTileSide = 128;

// A soft elliptical spot at (cx, cy) with radii (rx, ry) on a wrapping tile.
float Spot(float x, float y, float cx, float cy, float rx, float ry) {
  const float dx = WrappedDistance(x, cx, kTileSide) / rx;
  const float dy = WrappedDistance(y, cy, kTileSide) / ry;
  return std::exp(-(dx * dx + dy * dy) * 2.0f);
}

// Moonlight on small waves: short horizontal glints that come and go between frames.
void WriteGlints(const std::string& folder, int frames) {
  constexpr int kCount = 40;
  for (int frame = 0; frame < frames; ++frame) {
    const auto shade = [&](float x, float y) {
      float light = 0;
      for (int i = 0; i < kCount; ++i) {
        // Each glint shows in one frame and fades in the next.
        const int born = int(Hash(i, 1, 551) % uint32_t(frames));
        const int age = (frame - born + frames) % frames;
        const float strength = age == 0 ? 1.0f : age == 1 ? 0.35f : 0.0f;
        if (strength == 0)
          continue;
        const float cx = Lattice(i, 2, 552) * kTileSide, cy = Lattice(i, 3, 553) * kTileSide;
        const float length = 3.0f + 5.0f * Lattice(i, 4, 554);
        light += strength * Spot(x, y, cx, cy, length, 0.9f);
      }
      return Rgba{0.86f, 0.93f, 1.0f, Clamp01(light) * 0.9f};
    };
    const std::string path = folder + "/glints_" + std::to_string(frame + 1) + ".png";
    WritePng(path, RenderRgba(kTileSide, kTileSide, shade), kTileSide, kTileSide);
  }
}

// Stars of a few sizes whose brightness changes from frame to frame.
void WriteStars(const std::string& folder, int frames) {
  constexpr int kCount = 14;
  for (int frame = 0; frame < frames; ++frame) {
    const auto shade = [&](float x, float y) {
      float light = 0;
      Rgb tint{0, 0, 0};
      for (int i = 0; i < kCount; ++i) {
        const float cx = Lattice(i, 5, 661) * kTileSide, cy = Lattice(i, 6, 662) * kTileSide;
        const float size = Lattice(i, 7, 663);
        const float twinkle = 0.45f + 0.55f * Lattice(i, frame, 664);
        const float radius = 0.5f + 1.1f * size * size;
        float star = Spot(x, y, cx, cy, radius, radius);
        if (size > 0.75f) {  // the brightest get faint spikes
          const float dx = WrappedDistance(x, cx, kTileSide),
                      dy = WrappedDistance(y, cy, kTileSide);
          star += 0.35f * std::exp(-dy * dy * 3) * std::exp(-dx * 0.45f) +
                  0.35f * std::exp(-dx * dx * 3) * std::exp(-dy * 0.45f);
        }
        star *= twinkle * (0.55f + 0.45f * size);
        const Rgb colour = Mix(Hex(0xCFDDFF), Hex(0xFFF1D6), Lattice(i, 8, 665));
        tint = tint + colour * star;
        light += star;
      }
      const Rgb c = light > 0 ? tint * (1 / light) : Rgb{1, 1, 1};
      return Rgba{c.r, c.g, c.b, Clamp01(light)};
    };
    const std::string path = folder + "/stars_" + std::to_string(frame + 1) + ".png";
    WritePng(path, RenderRgba(kTileSide, kTileSide, shade), kTileSide, kTileSide);
  }
}

// An image sequence resource: the frame durations, then one record per frame naming a
// library image by id (the stream's list, string and link forms).
void WriteSequence(const std::string& path, const std::vector<float>& durations,
                   const std::vector<uint32_t>& frameIds) {
  std::vector<uint8_t> bytes;
  const auto u32 = [&](uint32_t value) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const auto text = [&](const std::string& ascii) {
    bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF, static_cast<uint8_t>(ascii.size())});
    for (char c : ascii)
      bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
  };
  u32(uint32_t(durations.size()));
  for (float d : durations) {
    uint32_t bits;
    std::memcpy(&bits, &d, 4);
    u32(bits);
  }
  u32(uint32_t(frameIds.size()));
  for (uint32_t id : frameIds) {
    u32(id);
    text("common_res.dll");
    u32(0);  // no bytes: the library image of that id
    text("");
  }
  WriteFile(path, bytes);
}

// --- The showcase: a castle gate at night over its moat ------------------------------------

namespace castle {

constexpr float kMerlonTop = 0.29f, kWallTop = 0.34f;  // battlements, then the wall
constexpr float kWallBottom = 0.70f, kBankBottom = 0.735f;
constexpr float kGateHalfWidth = 0.065f, kGateSpring = 0.52f;  // arch begins to curve
constexpr float kBlockWidth = 44, kBlockHeight = 22;           // picture pixels
// The torches stand 8 blocks apart, so that the copy brush's shift lands on the same
// stonework.
constexpr float kTorchLeft = 464, kTorchRight = 816, kTorchHead = 336;  // picture pixels
constexpr float kMoonU = 0.80f, kMoonV = 0.13f, kMoonRadius = 0.035f;

float X(float u) {
  return u * kPictureWidth;
}
float Y(float v) {
  return v * kPictureHeight;
}

bool InMerlon(float u, float v) {
  if (v < kMerlonTop || v >= kWallTop)
    return false;
  // A period that divides the torches' distance, like the stonework's.
  const float x = std::fmod(X(u) + 8, 88.0f);
  return x < 52;
}

// How far inside the gate's arch (0 outside), and whether in the door itself.
bool InGate(float u, float v, float margin = 0) {
  const float du = std::fabs(u - 0.5f) * kAspect, half = kGateHalfWidth * kAspect + margin;
  if (v > kWallBottom || du > half)
    return false;
  if (v >= kGateSpring)
    return true;
  const float dy = kGateSpring - v;
  return du * du + dy * dy <= half * half;
}

// The warm light of both torches on nearby surfaces.
float TorchLight(float u, float v) {
  float light = 0;
  for (float tx : {kTorchLeft, kTorchRight}) {
    const float dx = (X(u) - tx) / kPictureHeight, dy = (Y(v) - (kTorchHead - 30)) / kPictureHeight;
    light += 0.95f * std::exp(-(dx * dx + dy * dy) / 0.012f) +
             0.25f * std::exp(-(dx * dx + dy * dy) / 0.06f);
  }
  return light;
}

const Rgb kMoonlight{0.22f, 0.26f, 0.38f};
const Rgb kTorchColour{1.0f, 0.58f, 0.24f};

Rgb Lit(Rgb albedo, float u, float v) {
  const Rgb light = kMoonlight + kTorchColour * TorchLight(u, v);
  return {albedo.r * light.r, albedo.g * light.g, albedo.b * light.b};
}

Rgb Stone(float u, float v) {
  const float x = X(u), y = Y(v);
  const int row = int(std::floor(y / kBlockHeight));
  const float shifted = x + (row % 2 ? kBlockWidth / 2 : 0);
  const int column = int(std::floor(shifted / kBlockWidth));
  const float bx = shifted - column * kBlockWidth, by = y - row * kBlockHeight;
  const float edge = std::min({bx, kBlockWidth - bx, by, kBlockHeight - by});
  const float mortar = 1 - Smooth(0.6f, 2.2f, edge);
  const float tone = 0.82f + 0.3f * Lattice(column, row, 301);
  const float grime = 0.75f + 0.4f * Fbm(u * 30 * kAspect, v * 30, 302, 4);
  Rgb stone = Mix(Hex(0x8A8478), Hex(0x6E6A74), Lattice(column, row, 303)) * (tone * grime);
  // Worn top edges of each block catch a little more light.
  stone = stone * (1 + 0.12f * (1 - Smooth(1.5f, 4.0f, by)));
  return Mix(stone, Hex(0x2E2B2A), mortar * 0.85f);
}

Rgb Door(float u, float v) {
  const float x = X(u) - X(0.5f - kGateHalfWidth);
  const float plank = std::fmod(x, 21.0f);
  const float seam = 1 - Smooth(0.5f, 1.8f, std::min(plank, 21 - plank));
  const float grain = Fbm(u * 400, v * 18, 311, 3);
  Rgb wood = Mix(Hex(0x3A2414), Hex(0x5A3A20), grain) * (1 - 0.55f * seam);
  for (float band : {0.57f, 0.655f}) {  // iron bands with studs
    if (std::fabs(v - band) < 0.009f) {
      wood = Hex(0x2A2A2E) * (0.8f + 0.3f * Fbm(u * 200, v * 50, 312, 2));
      const float stud = std::fmod(x + 10, 21.0f) - 10.5f, dy = Y(v) - Y(band);
      if (stud * stud + dy * dy < 9)
        wood = Hex(0x5C5C64);
    }
  }
  return wood;
}

Rgb Torch(float u, float v, float tx, bool& hit) {
  const float x = X(u) - tx, y = Y(v);
  hit = true;
  // The basket at the top, the shaft, the bracket into the wall.
  if (y >= kTorchHead - 6 && y <= kTorchHead + 6 &&
      std::fabs(x) <= 9 - (y - kTorchHead + 6) * 0.25f)
    return Hex(0x1C1A1A) * (1 + 0.6f * Smooth(kTorchHead + 2, kTorchHead - 6, y));
  if (y > kTorchHead + 6 && y <= kTorchHead + 46 && std::fabs(x) <= 3.5f)
    return Mix(Hex(0x4A2E18), Hex(0x2A1A10), Smooth(-3.5f, 3.5f, x));
  if (y > kTorchHead + 34 && y <= kTorchHead + 40 && std::fabs(x) <= 11)
    return Hex(0x232124);
  hit = false;
  return {};
}

Rgb Sky(float u, float v) {
  Rgb sky = Mix(Hex(0x04060F), Hex(0x1B2A48), Smooth(0.0f, kWallTop, v));
  const float clouds = Smooth(0.5f, 0.85f, Fbm(u * 3 * kAspect, v * 9, 321, 5));
  sky = Mix(sky, Hex(0x34405A), clouds * 0.35f * Smooth(0.05f, 0.25f, v));
  const float du = (u - kMoonU) * kAspect, dv = v - kMoonV;
  const float d = std::sqrt(du * du + dv * dv);
  sky = sky + Hex(0x6E7C9A) * (0.5f * std::exp(-d * d / 0.006f));
  if (d < kMoonRadius) {
    const float crater = Fbm(u * 90, v * 90, 322, 3);
    Rgb moon = Mix(Hex(0xE8E6D8), Hex(0xC4C2B6), Smooth(0.45f, 0.7f, crater));
    return Mix(moon, sky, Smooth(kMoonRadius - 0.002f, kMoonRadius, d));
  }
  return sky;
}

// The castle above the water, without reflections.
Rgb Above(float u, float v) {
  if (v < kMerlonTop || (v < kWallTop && !InMerlon(u, v)))
    return Sky(u, v);
  if (v < kWallBottom) {
    bool hit = false;
    for (float tx : {kTorchLeft, kTorchRight}) {
      const Rgb torch = Torch(u, v, tx, hit);
      if (hit)
        return Lit(torch, u, v) + torch * 0.2f;
    }
    if (InGate(u, v))
      return Lit(Door(u, v), u, v);
    Rgb wall = Stone(u, v);
    if (InGate(u, v, 0.03f))  // the arch's voussoirs, a little darker
      wall = wall * 0.86f;
    // The battlements' shadow under the walk.
    wall = wall * (1 - 0.25f * Smooth(kWallTop + 0.03f, kWallTop, v));
    return Lit(wall, u, v);
  }
  // The bank: a ledge of larger stones lit from above.
  const float top = Smooth(kWallBottom + 0.006f, kWallBottom, v);
  Rgb bank = Mix(Hex(0x5C5850), Hex(0x7E7A70), top) * (0.8f + 0.35f * Fbm(u * 60, v * 40, 331, 3));
  return Lit(bank, u, v);
}

Rgb Picture(float u, float v) {
  if (v < kBankBottom)
    return Above(u, v);
  // The moat mirrors the castle, darker and broken up by small waves.
  const float depth = (v - kBankBottom) / (1 - kBankBottom);
  const float ripple = (Fbm(u * 14 * kAspect, v * 90, 341, 3) - 0.5f) * 0.012f * (0.4f + depth);
  // Several mirrored samples spread down the water: small waves blur the reflection more
  // the farther it is from the bank.
  Rgb reflection{0, 0, 0};
  constexpr int kTaps = 5;
  for (int tap = 0; tap < kTaps; ++tap) {
    const float spread = (float(tap) - 2) * 0.004f * (0.3f + depth);
    const float mirrored =
        std::clamp(2 * kBankBottom - v + ripple * 0.6f + spread, 0.0f, kBankBottom - 0.001f);
    reflection = reflection + Above(u + ripple + spread * 0.3f, mirrored) * (1.0f / kTaps);
  }
  const Rgb water = Mix(Hex(0x0A1A22), Hex(0x040B10), depth);
  Rgb colour = water + reflection * (0.42f - 0.12f * depth);
  // The torches' glow runs down the water in long streaks.
  for (float tx : {kTorchLeft, kTorchRight}) {
    const float dx = (X(u + ripple * 1.5f) - tx) / 14.0f;
    colour = colour + kTorchColour * (0.35f * std::exp(-dx * dx) * std::exp(-depth * 2.2f));
  }
  return colour;
}

// Masks, in picture u and v.

// A flame's silhouette above a torch: narrow at the basket, widest a third of the way up,
// tapering to the tip; soft by `soft` picture pixels.
float FlameShape(float u, float v, float torchX, float grow, float soft) {
  const float base = kTorchHead + 2 + grow, tip = kTorchHead - 88 - grow;
  const float t = (base - Y(v)) / (base - tip);  // 0 at the base, 1 at the tip
  if (t < -0.2f || t > 1.2f)
    return 0;
  const float along = Clamp01(t);
  const float halfWidth =
      grow + (11 + 46 * along * (1 - along)) * (1 - Smooth(0.55f, 1.0f, along)) + 3;
  const float outside = std::fabs(X(u) - torchX) - halfWidth;
  const float beyond = std::max({outside, (t - 1) * (base - tip), -t * (base - tip)});
  return 1 - Smooth(-soft, soft, beyond);
}

float FireMask(float u, float v) {
  return FlameShape(u, v, kTorchLeft, 0, 6);
}
// The copy takes the flames with some of the light around them.
float CopyMask(float u, float v) {
  return FlameShape(u, v, kTorchRight, 6, 8);
}
float WaterMask(float /*u*/, float v) {
  return Smooth(kBankBottom, kBankBottom + 0.025f, v);
}
// Glints gather in the moon's path across the water and fade towards the bank.
float GlintMask(float u, float v) {
  const float path = (u - kMoonU) * kAspect;
  const float water = Smooth(kBankBottom + 0.01f, kBankBottom + 0.06f, v);
  return water * (0.25f + 0.75f * std::exp(-path * path / 0.03f));
}
float StarMask(float u, float v) {
  // The sky down to the battlements, fading near the horizon glow and the moon.
  float sky = 1 - Smooth(kMerlonTop - 0.08f, kMerlonTop - 0.005f, v);
  if (v < kWallTop && !InMerlon(u, v))
    sky = std::max(sky, 0.5f * (1 - Smooth(kMerlonTop - 0.01f, kWallTop, v)));
  const float du = (u - kMoonU) * kAspect, dv = v - kMoonV;
  return sky * Smooth(kMoonRadius * 1.3f, kMoonRadius * 3.5f, std::sqrt(du * du + dv * dv));
}

}  // namespace castle

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIBRARY_DIR SHOWCASE_DIR\n", argv[0]);
    return 2;
  }
  const std::string library = argv[1], showcase = argv[2];
  try {
    WriteFlames(library + "/flames.png");
    WriteHazeFire(library + "/haze_fire.png");
    WriteNoise(library + "/noise.png");
    WriteGlints(library, 4);
    WriteSequence(library + "/glints.seq", {0.12f, 0.12f, 0.12f, 0.12f}, {121, 122, 123, 124});
    WriteStars(showcase, 3);
    WriteMask(showcase + "/masks/fire.dds", kMaskSide, castle::FireMask);
    WriteMask(showcase + "/masks/copy.dds", kMaskSide, castle::CopyMask);
    WriteMask(showcase + "/masks/water.dds", kMaskSide, castle::WaterMask);
    WriteMask(showcase + "/masks/glints.dds", kMaskSide, castle::GlintMask);
    WriteMask(showcase + "/masks/stars.dds", kMaskSide, castle::StarMask);
    WriteJpeg(showcase + "/castle.jpg",
              RenderPicture(kPictureWidth, kPictureHeight, castle::Picture), kPictureWidth,
              kPictureHeight, 90);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
