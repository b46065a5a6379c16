/*
 * Turns a painted picture into an A8 DDS mask, and re-encodes pictures as JPEG, both starting from
 * the player's image decoder and its expansion to RGBA, using only the first decoded level.
 * MakeMask reduces every pixel to one coverage byte, box-shrinks that plane to power-of-two sides
 * capped at 1024, then halves it level by level down to 1x1. WriteA8Dds puts those levels, largest
 * first, after a 128-byte header. ReencodeJpeg hands the same RGBA pixels to the TurboJPEG
 * compressor of libjpeg-turbo.
 */
#include "authoring/mask_image.h"

#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "gfx/image.h"

namespace tools {
namespace {

constexpr uint32_t kLargestMaskSide = 1024;

// Largest power of two not above the side, then capped: 600 gives 512, and 3000 gives 2048, which
// the cap turns into 1024.
uint32_t StoredSide(uint32_t side) {
  return std::min(kLargestMaskSide, std::bit_floor(side));
}

// The mask value of every pixel: alpha when any pixel is not opaque, else brightness.
std::vector<uint8_t> Coverage(const gfx::Image& image) {
  // Widened to size_t before multiplying, so large sides do not overflow 32 bits.
  const size_t count = static_cast<size_t>(image.width) * image.height;
  bool hasAlpha = false;
  // A single pixel with alpha below 255 switches the whole image to alpha coverage; the scan stops
  // at the first one.
  for (size_t i = 0; i < count && !hasAlpha; ++i)
    hasAlpha = image.rgba[i * 4 + 3] != 255;
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &image.rgba[i * 4];
    // Weighted brightness, rounded by adding 500 before dividing by 1000: pure red (255, 0, 0)
    // gives (76245 + 500) / 1000 = 76, and white gives 255.
    out[i] = hasAlpha ? p[3] : static_cast<uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000);
  }
  return out;
}

// Averages the source texels that each target texel covers (the target is never larger).
std::vector<uint8_t> Shrink(const std::vector<uint8_t>& source, uint32_t width, uint32_t height,
                            uint32_t toWidth, uint32_t toHeight) {
  std::vector<uint8_t> out(static_cast<size_t>(toWidth) * toHeight);
  for (uint32_t y = 0; y < toHeight; ++y) {
    // Each target row covers source rows [y0, y1); the max keeps every box at least one texel, as
    // when a side of 1 stays 1.
    const uint32_t y0 = static_cast<uint32_t>(uint64_t{y} * height / toHeight);
    const uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(uint64_t{y + 1} * height / toHeight));
    for (uint32_t x = 0; x < toWidth; ++x) {
      const uint32_t x0 = static_cast<uint32_t>(uint64_t{x} * width / toWidth);
      // Boxes can differ in size: shrinking 5 texels to 2 gives [0, 2) and [2, 5).
      const uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(uint64_t{x + 1} * width / toWidth));
      uint64_t sum = 0;
      for (uint32_t sy = y0; sy < y1; ++sy) {
        for (uint32_t sx = x0; sx < x1; ++sx)
          sum += source[static_cast<size_t>(sy) * width + sx];
      }
      const uint64_t area = uint64_t{y1 - y0} * (x1 - x0);
      // Rounded mean: a box of two texels summing to 5 gives (5 + 1) / 2 = 3.
      out[static_cast<size_t>(y) * toWidth + x] = static_cast<uint8_t>((sum + area / 2) / area);
    }
  }
  return out;
}

// Little-endian: 0x12345678 is written as 78 56 34 12.
void PutU32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> WriteA8Dds(uint32_t width, uint32_t height,
                                const std::vector<std::vector<uint8_t>>& levels) {
  constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000,
                     kMipCount = 0x20000;
  constexpr uint32_t kAlphaOnly = 0x2;
  constexpr uint32_t kComplex = 0x8, kTexture = 0x1000, kMipMap = 0x400000;
  // A 4-byte magic plus a 124-byte header; fields not set below stay zero.
  std::vector<uint8_t> out(128, 0);
  std::memcpy(out.data(), "DDS ", 4);
  PutU32(out, 4, 124);
  PutU32(out, 8, kCaps | kHeight | kWidth | kPitch | kPixelFormat | kMipCount);
  PutU32(out, 12, height);
  PutU32(out, 16, width);
  PutU32(out, 20, width);  // pitch of one row of one-byte texels
  // The mip count is the number of levels given, so the caller must pass the whole chain.
  PutU32(out, 28, static_cast<uint32_t>(levels.size()));
  PutU32(out, 76, 32);  // pixel format size
  PutU32(out, 80, kAlphaOnly);
  // Eight bits per texel, all of them alpha through the mask at offset 104.
  PutU32(out, 88, 8);
  PutU32(out, 104, 0xFF);  // alpha mask
  PutU32(out, 108, kComplex | kTexture | kMipMap);
  // Levels follow back to back with no padding; each must hold exactly its side product in bytes
  // for a reader to find the next.
  for (const auto& level : levels)
    out.insert(out.end(), level.begin(), level.end());
  return out;
}

MaskImage MakeMask(std::span<const uint8_t> pictureBytes) {
  MaskImage mask;
  const gfx::DecodedTexture decoded = gfx::DecodeImageFile(pictureBytes);
  if (decoded.Empty()) {
    mask.error = "is not a picture the player reads (PNG, JPEG, BMP, TGA, GIF, PGM or DDS)";
    return mask;
  }
  // The picture's own size, not the stored one, so callers can compare proportions with the
  // slide's picture.
  mask.width = decoded.width;
  mask.height = decoded.height;
  const gfx::Image image =
      gfx::ExpandToRgba(decoded.format, decoded.width, decoded.height, decoded.levels.front());
  if (image.Empty()) {
    mask.error = "has a texel format that cannot be read as a mask";
    return mask;
  }
  uint32_t width = StoredSide(image.width);
  uint32_t height = StoredSide(image.height);
  std::vector<std::vector<uint8_t>> levels;
  // Level 0 is the coverage shrunk to the stored sides; when the sides are already powers of two
  // up to 1024, every box is one texel and it is an exact copy.
  levels.push_back(Shrink(Coverage(image), image.width, image.height, width, height));
  // 512x256 gives ten levels: 256x128, 128x64 and so on down to 2x1 and then 1x1, where the max
  // keeps a finished side at 1.
  while (width > 1 || height > 1) {
    const uint32_t nextWidth = std::max(1u, width / 2);
    const uint32_t nextHeight = std::max(1u, height / 2);
    levels.push_back(Shrink(levels.back(), width, height, nextWidth, nextHeight));
    width = nextWidth;
    height = nextHeight;
  }
  // The header sides are recomputed the same way as level 0's.
  mask.dds = WriteA8Dds(StoredSide(image.width), StoredSide(image.height), levels);
  return mask;
}

// Every failure, whether decoding, expanding or compressing, gives an empty vector.
std::vector<uint8_t> ReencodeJpeg(std::span<const uint8_t> pictureBytes, int quality) {
  const gfx::DecodedTexture decoded = gfx::DecodeImageFile(pictureBytes);
  if (decoded.Empty())
    return {};
  const gfx::Image image =
      gfx::ExpandToRgba(decoded.format, decoded.width, decoded.height, decoded.levels.front());
  if (image.Empty())
    return {};
  tjhandle handle = tjInitCompress();
  if (!handle)
    return {};
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means rows follow tightly packed; quality is clamped into 1 to 100 and chroma is
  // subsampled 4:2:0.
  const int failed =
      tjCompress2(handle, image.rgba.data(), static_cast<int>(image.width), 0,
                  static_cast<int>(image.height), TJPF_RGBA, &jpeg, &size, TJSAMP_420,
                  std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT);
  std::vector<uint8_t> out;
  if (!failed)
    out.assign(jpeg, jpeg + size);
  // The buffer tjCompress2 allocated and the handle are released whether or not compression
  // failed.
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}

}  // namespace tools
