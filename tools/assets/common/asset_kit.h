// Helpers shared by the C++ asset generators under tools/assets: colours, value noise
// (tileable on request), and writers for JPEG pictures, PNG images and DDS textures
// (brush masks with a full mip chain, A8R8G8B8 maps). Header only: each generator is one
// translation unit built by its own script. Everything is deterministic.
#pragma once

#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace asset_kit {

constexpr float kPi = 3.14159265f;

struct Rgb {
  float r, g, b;
};
inline Rgb operator+(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, float s) {
  return {a.r * s, a.g * s, a.b * s};
}
inline Rgb Mix(Rgb a, Rgb b, float t) {
  return a * (1 - t) + b * t;
}
// 0xRRGGBB.
inline Rgb Hex(uint32_t c) {
  return {float((c >> 16) & 255) / 255, float((c >> 8) & 255) / 255, float(c & 255) / 255};
}

inline float Clamp01(float x) {
  return std::clamp(x, 0.0f, 1.0f);
}
inline float Smooth(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// --- Noise ------------------------------------------------------------------------------

inline uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
               seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

// 0..1 at a lattice point.
inline float Lattice(int32_t x, int32_t y, uint32_t seed) {
  return float(Hash(x, y, seed) & 0xFFFF) / 65535.0f;
}

// Value noise in 0..1; `period` > 0 makes it tile every `period` lattice cells.
inline float ValueNoise(float x, float y, uint32_t seed, int period = 0) {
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

// Octaves of value noise, each twice as fine and half as strong, normalised to 0..1.
inline float Fbm(float x, float y, uint32_t seed, int octaves, int period = 0) {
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

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    throw std::runtime_error("cannot write " + path);
  std::fclose(file);
  std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
}

// `rgb`: width × height pixels, 3 bytes each, top row first.
inline void WriteJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width,
                      int height, int quality) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, quality,
                  TJFLAG_ACCURATEDCT) != 0)
    throw std::runtime_error(std::string("JPEG: ") + tjGetErrorStr2(handle));
  WriteFile(path, std::vector<uint8_t>(out, out + size));
  tjFree(out);
  tjDestroy(handle);
}

inline void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[offset + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// `rgba`: width × height pixels, 4 bytes each (straight alpha), top row first.
inline void WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width,
                     int height) {
  const auto big = [](std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 3; i >= 0; --i)
      out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const auto chunk = [&](std::vector<uint8_t>& out, const char* kind,
                         const std::vector<uint8_t>& data) {
    big(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(kind, kind + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    big(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  std::vector<uint8_t> rows;
  const size_t stride = size_t(width) * 4;
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);  // no filter
    rows.insert(rows.end(), rgba.begin() + long(y * stride), rgba.begin() + long((y + 1) * stride));
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 9) !=
      Z_OK)
    throw std::runtime_error("PNG: compression failed");
  packed.resize(packedSize);
  std::vector<uint8_t> header;
  big(header, uint32_t(width));
  big(header, uint32_t(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  WriteFile(path, png);
}

// A DDS header for a square texture of `levels` mip levels: A8 (8 bits, alpha only) or
// A8R8G8B8 (32 bits).
inline std::vector<uint8_t> DdsHeader(int side, int levels, bool alphaOnly) {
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

// A brush mask: side × side alpha from `coverage` (u, v in 0..1 over the picture), every
// level a 2 x 2 box average of the one above, down to 1 x 1.
inline void WriteMask(const std::string& path, int side,
                      const std::function<float(float, float)>& coverage) {
  std::vector<float> level(size_t(side) * size_t(side));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // 2 x 2 supersampling keeps hard edges from stair-stepping.
      float sum = 0;
      for (int sy = 0; sy < 2; ++sy)
        for (int sx = 0; sx < 2; ++sx)
          sum += Clamp01(coverage((x + 0.25f + 0.5f * sx) / side, (y + 0.25f + 0.5f * sy) / side));
      level[size_t(y) * size_t(side) + size_t(x)] = sum / 4;
    }
  }
  int levels = 0;
  for (int s = side; s >= 1; s /= 2)
    ++levels;
  std::vector<uint8_t> bytes = DdsHeader(side, levels, true);
  for (int s = side;; s /= 2) {
    for (float value : level)
      bytes.push_back(static_cast<uint8_t>(std::lround(Clamp01(value) * 255)));
    if (s == 1)
      break;
    const int half = s / 2;
    std::vector<float> next(size_t(half) * size_t(half));
    for (int y = 0; y < half; ++y)
      for (int x = 0; x < half; ++x) {
        const size_t i = size_t(2 * y) * size_t(s) + size_t(2 * x);
        next[size_t(y) * size_t(half) + size_t(x)] =
            (level[i] + level[i + 1] + level[i + size_t(s)] + level[i + size_t(s) + 1]) / 4;
      }
    level = std::move(next);
  }
  WriteFile(path, bytes);
}

// A width × height picture from `shade` (u, v in 0..1), 2 x 2 supersampled, with a
// whisper of grain that hides banding in long gradients; 3 bytes a pixel.
inline std::vector<uint8_t> RenderPicture(int width, int height,
                                          const std::function<Rgb(float, float)>& shade) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb sum{0, 0, 0};
      for (int s = 0; s < 4; ++s) {
        const float u = (x + 0.25f + 0.5f * float(s & 1)) / width;
        const float v = (y + 0.25f + 0.5f * float(s >> 1)) / height;
        sum = sum + shade(u, v);
      }
      sum = sum * 0.25f;
      const float grain = (Lattice(x, y, 977) - 0.5f) * (1.5f / 255);
      uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      p[0] = static_cast<uint8_t>(std::lround(Clamp01(sum.r + grain) * 255));
      p[1] = static_cast<uint8_t>(std::lround(Clamp01(sum.g + grain) * 255));
      p[2] = static_cast<uint8_t>(std::lround(Clamp01(sum.b + grain) * 255));
    }
  }
  return rgb;
}

}  // namespace asset_kit
