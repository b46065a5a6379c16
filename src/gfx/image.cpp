#include "gfx/image.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "gfx/device.h"

namespace gfx {
namespace {

// Larger pictures are refused before anything is allocated for them.
constexpr std::uint32_t kMaxImageSide = 16384;

DecodedTexture Fail(const std::string& what) {
  LogLine("gfx: image decoding failed: " + what);
  return {};
}

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

std::uint32_t BytesPerTexel(Format format) {
  return RowPitch(format, 1);
}

// Whether box filtering the raw bytes is meaningful (unsigned channels only).
bool CanAverage(Format format) {
  return format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8 || format == FMT_A8 || format == FMT_L8;
}

// --- DXT blocks -------------------------------------------------------------------------

void Unpack565(std::uint16_t c, std::uint8_t out[3]) {
  out[0] = static_cast<std::uint8_t>(((c >> 11) & 31) * 255 / 31);
  out[1] = static_cast<std::uint8_t>(((c >> 5) & 63) * 255 / 63);
  out[2] = static_cast<std::uint8_t>((c & 31) * 255 / 31);
}

// Writes the 16 RGBA texels of a colour block; `alwaysFour` for DXT3/5, where the
// three-colour mode does not exist.
void DecodeColorBlock(const std::uint8_t* block, bool alwaysFour, std::uint8_t texels[16][4]) {
  const auto c0 = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
  const auto c1 = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
  std::uint8_t palette[4][4] = {};
  Unpack565(c0, palette[0]);
  Unpack565(c1, palette[1]);
  palette[0][3] = palette[1][3] = 255;
  const bool four = alwaysFour || c0 > c1;
  for (int ch = 0; ch < 3; ++ch) {
    if (four) {
      palette[2][ch] = static_cast<std::uint8_t>((2 * palette[0][ch] + palette[1][ch]) / 3);
      palette[3][ch] = static_cast<std::uint8_t>((palette[0][ch] + 2 * palette[1][ch]) / 3);
    } else {
      palette[2][ch] = static_cast<std::uint8_t>((palette[0][ch] + palette[1][ch]) / 2);
      palette[3][ch] = 0;
    }
  }
  palette[2][3] = 255;
  palette[3][3] = four ? 255 : 0;
  const std::uint32_t indices = ReadU32({block, 8}, 4);
  for (int i = 0; i < 16; ++i) {
    std::memcpy(texels[i], palette[(indices >> (2 * i)) & 3], 4);
  }
}

void DecodeDxt5Alpha(const std::uint8_t* block, std::uint8_t texels[16][4]) {
  const std::uint8_t a0 = block[0], a1 = block[1];
  std::uint8_t alpha[8] = {a0, a1};
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) {
      alpha[i + 1] = static_cast<std::uint8_t>(((7 - i) * a0 + i * a1) / 7);
    }
  } else {
    for (int i = 1; i < 5; ++i) {
      alpha[i + 1] = static_cast<std::uint8_t>(((5 - i) * a0 + i * a1) / 5);
    }
    alpha[6] = 0;
    alpha[7] = 255;
  }
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) {
    bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
  }
  for (int i = 0; i < 16; ++i) {
    texels[i][3] = alpha[(bits >> (3 * i)) & 7];
  }
}

void ExpandCompressed(Format format, std::uint32_t width, std::uint32_t height,
                      std::span<const std::uint8_t> bytes, Image& out) {
  const std::uint32_t blockBytes = format == FMT_DXT1 ? 8 : 16;
  const std::uint32_t blocksWide = std::max(1u, (width + 3) / 4);
  const std::uint32_t blocksHigh = std::max(1u, (height + 3) / 4);
  if (bytes.size() < std::size_t{blocksWide} * blocksHigh * blockBytes) {
    return;
  }
  for (std::uint32_t by = 0; by < blocksHigh; ++by) {
    for (std::uint32_t bx = 0; bx < blocksWide; ++bx) {
      const std::uint8_t* block = bytes.data() + (std::size_t{by} * blocksWide + bx) * blockBytes;
      std::uint8_t texels[16][4];
      if (format == FMT_DXT1) {
        DecodeColorBlock(block, false, texels);
      } else {
        DecodeColorBlock(block + 8, true, texels);
        if (format == FMT_DXT3) {
          for (int i = 0; i < 16; ++i) {
            const int nibble = (block[i / 2] >> (4 * (i % 2))) & 0xF;
            texels[i][3] = static_cast<std::uint8_t>(nibble * 17);
          }
        } else {
          DecodeDxt5Alpha(block, texels);
        }
      }
      for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
        if (x < width && y < height) {
          std::memcpy(&out.rgba[(std::size_t{y} * width + x) * 4], texels[i], 4);
        }
      }
    }
  }
}

// --- DDS --------------------------------------------------------------------------------

constexpr std::uint32_t kDdsHeaderBytes = 128;  // magic and header
constexpr std::uint32_t kDdsMipCountFlag = 0x20000;
constexpr std::uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCc = 0x4, kPfRgb = 0x40,
                        kPfLuminance = 0x20000, kPfBumpDuDv = 0x80000;
constexpr std::uint32_t kCaps2CubeOrVolume = 0x200 | 0x200000;

Format DdsFormat(std::span<const std::uint8_t> bytes) {
  const std::uint32_t flags = ReadU32(bytes, 80);
  const std::uint32_t fourCc = ReadU32(bytes, 84);
  const std::uint32_t bits = ReadU32(bytes, 88);
  const std::uint32_t r = ReadU32(bytes, 92), g = ReadU32(bytes, 96), b = ReadU32(bytes, 100),
                      a = ReadU32(bytes, 104);
  if (flags & kPfFourCc) {
    switch (fourCc) {
      case FMT_DXT1:
      case FMT_DXT3:
      case FMT_DXT5:
      case FMT_A8R8G8B8:
      case FMT_X8R8G8B8:
      case FMT_A8:
      case FMT_L8:
      case FMT_V8U8:
      case FMT_V16U16:
        return static_cast<Format>(fourCc);
      default:
        return FMT_UNKNOWN;
    }
  }
  if ((flags & kPfRgb) && bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) {
    return (flags & kPfAlphaPixels) && a == 0xFF000000u ? FMT_A8R8G8B8 : FMT_X8R8G8B8;
  }
  if ((flags & kPfAlpha) && bits == 8 && a == 0xFF) {
    return FMT_A8;
  }
  if ((flags & kPfLuminance) && bits == 8 && r == 0xFF) {
    return FMT_L8;
  }
  if ((flags & kPfBumpDuDv) && bits == 16 && r == 0xFF && g == 0xFF00) {
    return FMT_V8U8;
  }
  if ((flags & kPfBumpDuDv) && bits == 32 && r == 0xFFFF && g == 0xFFFF0000u) {
    return FMT_V16U16;
  }
  return FMT_UNKNOWN;
}

}  // namespace

Color Image::Pixel(std::uint32_t x, std::uint32_t y) const {
  const std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
  return ColorArgb(p[3], p[0], p[1], p[2]);
}

DecodedTexture DecodeDds(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kDdsHeaderBytes || std::memcmp(bytes.data(), "DDS ", 4) != 0) {
    return Fail("DDS: missing or short header (" + std::to_string(bytes.size()) + " bytes)");
  }
  if (ReadU32(bytes, 4) != 124 || ReadU32(bytes, 76) != 32) {
    return Fail("DDS: header size fields are wrong");
  }
  const std::uint32_t height = ReadU32(bytes, 12), width = ReadU32(bytes, 16);
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) {
    return Fail("DDS: size " + std::to_string(width) + "x" + std::to_string(height));
  }
  if (ReadU32(bytes, 112) & kCaps2CubeOrVolume) {
    return Fail("DDS: cube maps and volumes are not supported");
  }
  const Format format = DdsFormat(bytes);
  if (format == FMT_UNKNOWN) {
    return Fail("DDS: unsupported pixel format at byte 76");
  }
  std::uint32_t levels = 1;
  if ((ReadU32(bytes, 8) & kDdsMipCountFlag) && ReadU32(bytes, 28) > 1) {
    levels = std::min(ReadU32(bytes, 28), FullMipCount(width, height));
  }
  DecodedTexture result;
  result.format = format;
  result.width = width;
  result.height = height;
  std::size_t offset = kDdsHeaderBytes;
  std::uint32_t w = width, h = height;
  for (std::uint32_t level = 0; level < levels; ++level) {
    const std::size_t size = std::size_t{RowPitch(format, w)} * RowCount(format, h);
    if (size > bytes.size() - offset) {
      return Fail("DDS: truncated in level " + std::to_string(level) + " at byte " +
                  std::to_string(offset));
    }
    result.levels.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                               bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    offset += size;
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  return result;
}

DecodedTexture DecodeJpeg(std::span<const std::uint8_t> bytes) {
  tjhandle handle = tjInitDecompress();
  if (handle == nullptr) {
    return Fail("JPEG: decoder unavailable");
  }
  DecodedTexture result;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  auto* data = const_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) != 0) {
    result = Fail(std::string("JPEG: ") + tjGetErrorStr2(handle));
  } else if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > kMaxImageSide ||
             static_cast<std::uint32_t>(height) > kMaxImageSide) {
    result = Fail("JPEG: size " + std::to_string(width) + "x" + std::to_string(height));
  } else {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    // Warnings (a truncated scan, for one) count as failures: a half picture is corrupt.
    if (tjDecompress2(handle, data, size, pixels.data(), width, 0, height, TJPF_BGRX,
                      TJFLAG_STOPONWARNING) != 0) {
      result = Fail(std::string("JPEG: ") + tjGetErrorStr2(handle));
    } else {
      for (std::size_t i = 3; i < pixels.size(); i += 4) {
        pixels[i] = 255;
      }
      result.format = FMT_X8R8G8B8;
      result.width = static_cast<std::uint32_t>(width);
      result.height = static_cast<std::uint32_t>(height);
      result.levels.push_back(std::move(pixels));
    }
  }
  tjDestroy(handle);
  return result;
}

DecodedTexture DecodePng(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return Fail(std::string("PNG: ") + image.message);
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide ||
      image.height > kMaxImageSide) {
    png_image_free(&image);
    return Fail("PNG: size " + std::to_string(image.width) + "x" + std::to_string(image.height));
  }
  const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    return Fail(std::string("PNG: ") + image.message);
  }
  DecodedTexture result;
  result.format = hasAlpha ? FMT_A8R8G8B8 : FMT_X8R8G8B8;
  result.width = image.width;
  result.height = image.height;
  result.levels.push_back(std::move(pixels));
  return result;
}

DecodedTexture DecodeImageFile(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0) {
    return DecodeDds(bytes);
  }
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) {
    return DecodePng(bytes);
  }
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    return DecodeJpeg(bytes);
  }
  return Fail("unknown image format (" + std::to_string(bytes.size()) + " bytes)");
}

void GenerateMips(DecodedTexture& texture, std::uint32_t levels) {
  if (texture.Empty() || !CanAverage(texture.format)) {
    return;
  }
  const std::uint32_t full = FullMipCount(texture.width, texture.height);
  const std::uint32_t wanted = levels == 0 ? full : std::min(levels, full);
  const std::uint32_t texel = BytesPerTexel(texture.format);
  std::uint32_t w = texture.width, h = texture.height;
  for (std::size_t level = 1; level < texture.levels.size(); ++level) {
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  while (texture.levels.size() < wanted) {
    const std::vector<std::uint8_t>& src = texture.levels.back();
    const std::uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
    std::vector<std::uint8_t> dst(std::size_t{nw} * nh * texel);
    for (std::uint32_t y = 0; y < nh; ++y) {
      const std::uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
      for (std::uint32_t x = 0; x < nw; ++x) {
        const std::uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
        for (std::uint32_t c = 0; c < texel; ++c) {
          auto at = [&](std::uint32_t sx, std::uint32_t sy) {
            return static_cast<std::uint32_t>(src[(std::size_t{sy} * w + sx) * texel + c]);
          };
          dst[(std::size_t{y} * nw + x) * texel + c] = static_cast<std::uint8_t>(
              (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
        }
      }
    }
    texture.levels.push_back(std::move(dst));
    w = nw;
    h = nh;
  }
}

Image ExpandToRgba(Format format, std::uint32_t width, std::uint32_t height,
                   std::span<const std::uint8_t> bytes) {
  Image out;
  out.width = width;
  out.height = height;
  out.rgba.assign(std::size_t{width} * height * 4, 0);
  if (IsCompressed(format)) {
    ExpandCompressed(format, width, height, bytes, out);
    return out;
  }
  const std::uint32_t texel = BytesPerTexel(format);
  if (texel == 0 || bytes.size() < std::size_t{width} * height * texel) {
    return out;
  }
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    const std::uint8_t* s = bytes.data() + i * texel;
    std::uint8_t* d = &out.rgba[i * 4];
    switch (format) {
      case FMT_A8R8G8B8:
      case FMT_X8R8G8B8:
        d[0] = s[2], d[1] = s[1], d[2] = s[0];
        d[3] = format == FMT_A8R8G8B8 ? s[3] : 255;
        break;
      case FMT_A8:
        d[3] = s[0];
        break;
      case FMT_L8:
        d[0] = d[1] = d[2] = s[0], d[3] = 255;
        break;
      case FMT_V8U8:
        d[0] = static_cast<std::uint8_t>(s[0] ^ 0x80),
        d[1] = static_cast<std::uint8_t>(s[1] ^ 0x80);
        d[2] = d[3] = 255;
        break;
      case FMT_V16U16:
        d[0] = static_cast<std::uint8_t>(s[1] ^ 0x80),
        d[1] = static_cast<std::uint8_t>(s[3] ^ 0x80);
        d[2] = d[3] = 255;
        break;
      default:
        break;
    }
  }
  return out;
}

std::shared_ptr<Texture> CreateTextureFromDecoded(Device& device, const DecodedTexture& decoded) {
  if (decoded.Empty()) {
    return nullptr;
  }
  const auto levels = static_cast<std::uint32_t>(decoded.levels.size());
  std::shared_ptr<Texture> texture = device.CreateTexture(decoded.width, decoded.height, levels,
                                                          USAGE_NONE, decoded.format, POOL_MANAGED);
  if (!texture || texture->GetLevelCount() != levels) {
    return nullptr;
  }
  for (std::uint32_t level = 0; level < levels; ++level) {
    LockedRect rect;
    if (!texture->LockRect(level, &rect)) {
      return nullptr;
    }
    const std::size_t capacity = texture->LevelBytes(level).size();
    std::memcpy(rect.bits, decoded.levels[level].data(),
                std::min(capacity, decoded.levels[level].size()));
    texture->UnlockRect(level);
  }
  return texture;
}

std::shared_ptr<Texture> CreateTextureFromFileInMemory(Device& device,
                                                       std::span<const std::uint8_t> bytes,
                                                       std::uint32_t mipLevels, ImageInfo* info) {
  DecodedTexture decoded = DecodeImageFile(bytes);
  if (decoded.Empty()) {
    return nullptr;
  }
  if (mipLevels == 1) {
    decoded.levels.resize(1);
  } else if (decoded.levels.size() == 1) {
    GenerateMips(decoded, mipLevels);
  }
  if (info != nullptr) {
    *info = {decoded.width, decoded.height, decoded.format};
  }
  return CreateTextureFromDecoded(device, decoded);
}

std::vector<std::uint8_t> EncodePng(const Image& image) {
  if (image.Empty() || image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return {};
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(png, size, 0, image.rgba.data(), 0, nullptr)) {
    return {};
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
    return {};
  }
  out.resize(size);
  return out;
}

bool WritePng(const std::string& path, const Image& image) {
  const std::vector<std::uint8_t> bytes = EncodePng(image);
  if (bytes.empty()) {
    LogLine("gfx: cannot encode " + path + " as PNG");
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    LogLine("gfx: cannot open " + path + " for writing");
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) {
    LogLine("gfx: cannot write " + path);
  }
  return ok && closed;
}

}  // namespace gfx
