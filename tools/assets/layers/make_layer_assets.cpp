// Generates the special layers' library images and the layer showcase's assets:
//   <library>/haze_bump.png    image 62: the heat haze's distortion map, 256 x 256,
//                              tileable; red and green are the offsets (0.5 = none)
//   <library>/glyphs.png       image 40: the falling code's glyph strip, 32 x 960 with
//                              alpha: 32 bands of 30 pixels (the layer counts
//                              height / width + 2 bands), white glyphs on a soft glow
//   <showcase>/dusk.jpg        the showcase's picture: hills and trees at dusk over a
//                              meadow, 960 x 540, the shore line at 62.5 % of the height
//   <showcase>/lake_bump.dds   the lake's V8U8 bump map, 256 x 256, tileable ripples
//                              whose crests run mostly across
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "asset_kit.h"

using namespace asset_kit;

namespace {

// --- Glyphs --------------------------------------------------------------------------------

// 5 x 7 dot glyphs, top row first.
constexpr std::array<std::array<const char*, 7>, 32> kGlyphs = {{
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},  // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},  // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},  // 2
    {"####.", "....#", "....#", ".###.", "....#", "....#", "####."},  // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},  // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},  // 5
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},  // 6
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},  // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},  // 8
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},  // 9
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."},  // C
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."},  // F
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // H
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},  // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},  // M
    {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"},  // N
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},  // P
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // U
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},  // X
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
    {".....", ".....", "#####", ".....", "#####", ".....", "....."},  // =
    {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."},  // +
    {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."},  // <
    {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."},  // >
    {".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....."},  // *
    {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."},  // #
}};

constexpr int kStripWidth = 32, kBand = 30;

// Coverage of glyph g at (x, y) in band pixels: dots 4 wide and 3.6 high with a small gap,
// the glyph centred in its band.
float GlyphCoverage(int g, float x, float y) {
  const float dotW = 4.4f, dotH = 3.7f;
  const float left = (kStripWidth - 5 * dotW) / 2, top = (kBand - 7 * dotH) / 2;
  const int col = static_cast<int>(std::floor((x - left) / dotW));
  const int row = static_cast<int>(std::floor((y - top) / dotH));
  if (col < 0 || col > 4 || row < 0 || row > 6)
    return 0;
  return kGlyphs[size_t(g)][size_t(row)][col] == '#' ? 1.0f : 0.0f;
}

void WriteGlyphStrip(const std::string& path) {
  const int height = kBand * 32;
  std::vector<float> core(size_t(kStripWidth) * size_t(height));
  for (int g = 0; g < 32; ++g) {
    for (int y = 0; y < kBand; ++y) {
      for (int x = 0; x < kStripWidth; ++x) {
        float sum = 0;  // 4 x 4 supersampling
        for (int s = 0; s < 16; ++s)
          sum += GlyphCoverage(g, x + (0.125f + 0.25f * float(s & 3)), y + (0.125f + 0.25f * float(s >> 2)));
        core[size_t(g * kBand + y) * kStripWidth + size_t(x)] = sum / 16;
      }
    }
  }
  // A soft glow around each glyph (a small box blur of the dots), kept inside its band.
  std::vector<uint8_t> rgba(size_t(kStripWidth) * size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    const int band = y / kBand;
    for (int x = 0; x < kStripWidth; ++x) {
      float glow = 0;
      int n = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int sx = x + dx, sy = y + dy;
          if (sx < 0 || sx >= kStripWidth || sy / kBand != band || sy < 0 || sy >= height)
            continue;
          glow += core[size_t(sy) * kStripWidth + size_t(sx)];
          ++n;
        }
      glow /= 25;
      const float c = core[size_t(y) * kStripWidth + size_t(x)];
      const float alpha = Clamp01(c + glow * 0.55f);
      // The glyph itself white, the glow a little dimmer, so tinted glyphs keep a bright core.
      const float white = alpha > 0 ? Clamp01((c + glow * 0.35f) / alpha) : 1;
      uint8_t* p = &rgba[(size_t(y) * kStripWidth + size_t(x)) * 4];
      p[0] = p[1] = p[2] = static_cast<uint8_t>(std::lround(white * 255));
      p[3] = static_cast<uint8_t>(std::lround(alpha * 255));
    }
  }
  WritePng(path, rgba, kStripWidth, height);
}

// --- Distortion and bump maps -------------------------------------------------------------

void WriteHazeBump(const std::string& path) {
  const int side = 256;
  std::vector<uint8_t> rgba(size_t(side) * side * 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const float u = float(x) / side * 16, v = float(y) / side * 16;
      // Heat rises: the cells are taller than wide.
      const float a = Fbm(u, v * 0.5f, 31, 3, 16) * 2 - 1;
      const float b = Fbm(u, v * 0.5f, 57, 3, 16) * 2 - 1;
      uint8_t* p = &rgba[(size_t(y) * side + size_t(x)) * 4];
      p[0] = static_cast<uint8_t>(std::lround(Clamp01(0.5f + a) * 255));
      p[1] = static_cast<uint8_t>(std::lround(Clamp01(0.5f + b) * 255));
      p[2] = 128;
      p[3] = 255;
    }
  }
  WritePng(path, rgba, side, side);
}

// The ripple height at (u, v) in 0..1 (tileable).
float RippleHeight(float u, float v) {
  const float tau = 2 * kPi;
  float h = 0.55f * std::sin(tau * (9 * v + 1 * u)) + 0.35f * std::sin(tau * (14 * v - 2 * u) + 1.3f) +
            0.25f * std::sin(tau * (23 * v + 3 * u) + 0.4f);
  h += (Fbm(u * 8, v * 8, 77, 3, 8) - 0.5f) * 1.2f;
  return h;
}

void WriteLakeBump(const std::string& path) {
  const int side = 256;
  std::vector<uint8_t> bytes(128, 0);
  bytes[0] = 'D', bytes[1] = 'D', bytes[2] = 'S', bytes[3] = ' ';
  PutU32(bytes, 4, 124);
  PutU32(bytes, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8);
  PutU32(bytes, 12, side);
  PutU32(bytes, 16, side);
  PutU32(bytes, 20, side * 2);
  PutU32(bytes, 28, 1);
  PutU32(bytes, 76, 32);
  PutU32(bytes, 80, 0x80000);  // signed U and V
  PutU32(bytes, 88, 16);
  PutU32(bytes, 92, 0xFF);
  PutU32(bytes, 96, 0xFF00);
  PutU32(bytes, 108, 0x1000);
  const float step = 1.0f / side;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const float u = float(x) * step, v = float(y) * step;
      const float du = (RippleHeight(u + step, v) - RippleHeight(u - step, v)) / (2 * step);
      const float dv = (RippleHeight(u, v + step) - RippleHeight(u, v - step)) / (2 * step);
      // Gentle slopes: the steepest ripples reach about a third of the signed range.
      const auto signedByte = [](float s) {
        return static_cast<uint8_t>(static_cast<int8_t>(std::lround(std::clamp(s / 180.0f, -1.0f, 1.0f) * 127)));
      };
      bytes.push_back(signedByte(du));
      bytes.push_back(signedByte(dv));
    }
  }
  WriteFile(path, bytes);
}

// --- The showcase picture ----------------------------------------------------------------

Rgb Dusk(float u, float v) {
  constexpr float kShore = 0.625f;
  // Sky: deep blue above, warm towards the horizon, a low sun.
  Rgb sky = Mix(Hex(0x1B2450), Hex(0x6A4C8C), Smooth(0.0f, 0.35f, v));
  sky = Mix(sky, Hex(0xF29A5A), Smooth(0.30f, 0.56f, v));
  const float du = (u - 0.68f) * 16.0f / 9.0f, dv = v - 0.47f;
  const float sun = std::sqrt(du * du + dv * dv);
  sky = Mix(sky, Hex(0xFFE7B0), 1 - Smooth(0.035f, 0.045f, sun));
  sky = sky + Hex(0xFFB070) * (0.35f * std::exp(-sun * 9));
  // Clouds: thin bands lit from below.
  const float cloud = Smooth(0.55f, 0.8f, Fbm(u * 4, v * 14, 11, 4)) * (1 - Smooth(0.15f, 0.45f, v));
  sky = Mix(sky, Hex(0xE08870), cloud * 0.6f);
  Rgb colour = sky;
  // Far mountains, hazy violet.
  const float far = 0.47f + 0.07f * Fbm(u * 3, 0.5f, 21, 4);
  if (v > far)
    colour = Mix(Hex(0x6B4E7E), Hex(0x8A6A8C), Smooth(far, far + 0.1f, v) * 0.5f);
  // Near hills, dark green-blue.
  const float near = 0.54f + 0.05f * Fbm(u * 5 + 7, 0.3f, 33, 4);
  if (v > near)
    colour = Mix(Hex(0x2C3A48), Hex(0x24303A), Smooth(near, kShore, v));
  // A line of trees along the shore: rounded crowns.
  const float crowns = kShore - 0.035f - 0.03f * std::abs(std::sin(u * 70)) * Fbm(u * 20, 0.2f, 45, 2);
  if (v > crowns && v < kShore)
    colour = Mix(Hex(0x1A2A22), Hex(0x243A2C), Fbm(u * 60, v * 60, 5, 2));
  // The meadow below the shore: greens with small flowers.
  if (v >= kShore) {
    const float t = Smooth(kShore, 1.0f, v);
    colour = Mix(Hex(0x3D5A34), Hex(0x58783E), t);
    colour = colour * (0.8f + 0.4f * Fbm(u * 40, v * 20, 9, 3));
    const float flower = Smooth(0.8f, 0.86f, Fbm(u * 90, v * 45, 3, 2));
    colour = Mix(colour, Hex(0xE8C860), flower * 0.7f);
  }
  return colour;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_layer_assets LIBRARY_DIR SHOWCASE_DIR\n");
    return 2;
  }
  const std::string library = argv[1], showcase = argv[2];
  WriteHazeBump(library + "/haze_bump.png");
  WriteGlyphStrip(library + "/glyphs.png");
  WriteJpeg(showcase + "/dusk.jpg", RenderPicture(960, 540, Dusk), 960, 540, 90);
  WriteLakeBump(showcase + "/lake_bump.dds");
  return 0;
}
