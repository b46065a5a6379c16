#include "gfx/image.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "base/log.h"
#include "gfx/device.h"
#include "gfx/image_stb.h"

namespace gfx {
namespace {

// Larger pictures are refused before anything is allocated for them: a side of more
// than 16384 texels, or more texels than an 8K UHD picture (33.2 million) rounded up.
constexpr std::uint32_t kMaxImageSide = 16384;
constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 25;

// How many texels one byte of a compressed file can at most stand for, so that a small
// file claiming a huge picture is refused before the picture is allocated. PNG: deflate
// expands at most 1032 times, and a byte of 1-bit rows holds 8 texels. JPEG: a baseline
// block of 64 texels takes at least two bits; progressive files can do better, but not
// the pictures people use. GIF: a 12-bit LZW code stands for at most 4096 texels.
constexpr std::uint64_t kPngPixelsPerByte = 1032 * 8;
constexpr std::uint64_t kJpegPixelsPerByte = 4096;
constexpr std::uint64_t kGifPixelsPerByte = 4096;

DecodedTexture Fail(const std::string& what) {
  LogLine("gfx: image decoding failed: " + what);
  return {};
}

// A decoded picture of one level: `texels` are 4 bytes each (B, G, R, A), top row first.
DecodedTexture OneLevel(Format format, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint8_t> texels) {
  DecodedTexture result;
  result.format = format;
  result.width = width;
  result.height = height;
  result.levels.push_back(std::move(texels));
  return result;
}

// Empty when a picture of `width` x `height` may be decoded from `byteCount` bytes that
// hold at most `pixelsPerByte` texels each (0: no such limit); otherwise the reason.
std::string SizeProblem(std::uint64_t width, std::uint64_t height, std::size_t byteCount,
                        std::uint64_t pixelsPerByte) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
      width * height > kMaxImagePixels) {
    return "size " + size + " is out of range";
  }
  if (pixelsPerByte != 0 && width * height > pixelsPerByte * byteCount) {
    return "size " + size + " is more than " + std::to_string(byteCount) + " bytes can hold";
  }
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

// A DDS texel layout given by bit masks; such texels are converted to 32-bit ones on
// reading (the device samples them alike).
struct MaskedLayout {
  std::uint32_t bits = 0;  // per texel: 8, 16, 24 or 32
  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
  bool luminance = false;  // `red` is the luminance, copied into all three colours
};

struct DdsLayout {
  Format format = FMT_UNKNOWN;  // of the decoded texture
  std::optional<MaskedLayout> masked;
};

// The mask layouts of the Direct3D formats that a DDS file may also name by number.
std::optional<MaskedLayout> NumberedLayout(std::uint32_t d3dFormat) {
  switch (d3dFormat) {
    case 20:  // R8G8B8
      return MaskedLayout{24, 0xFF0000, 0xFF00, 0xFF, 0, false};
    case 23:  // R5G6B5
      return MaskedLayout{16, 0xF800, 0x7E0, 0x1F, 0, false};
    case 24:  // X1R5G5B5
      return MaskedLayout{16, 0x7C00, 0x3E0, 0x1F, 0, false};
    case 25:  // A1R5G5B5
      return MaskedLayout{16, 0x7C00, 0x3E0, 0x1F, 0x8000, false};
    case 26:  // A4R4G4B4
      return MaskedLayout{16, 0xF00, 0xF0, 0xF, 0xF000, false};
    case 30:  // X4R4G4B4
      return MaskedLayout{16, 0xF00, 0xF0, 0xF, 0, false};
    case 32:  // A8B8G8R8
      return MaskedLayout{32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, false};
    case 33:  // X8B8G8R8
      return MaskedLayout{32, 0xFF, 0xFF00, 0xFF0000, 0, false};
    case 51:  // A8L8
      return MaskedLayout{16, 0xFF, 0, 0, 0xFF00, true};
    default:
      return std::nullopt;
  }
}

DdsLayout Converted(const MaskedLayout& layout) {
  // The bit count comes from the file, so it is checked before it becomes a shift.
  if (layout.bits != 8 && layout.bits != 16 && layout.bits != 24 && layout.bits != 32) {
    return {};
  }
  const std::uint64_t limit = (std::uint64_t{1} << layout.bits) - 1;
  const bool fits = layout.red <= limit && layout.green <= limit && layout.blue <= limit &&
                    layout.alpha <= limit;
  if (!fits || (layout.red | layout.green | layout.blue | layout.alpha) == 0) {
    return {};
  }
  return {layout.alpha != 0 ? FMT_A8R8G8B8 : FMT_X8R8G8B8, layout};
}

DdsLayout DdsLayoutOf(std::span<const std::uint8_t> bytes) {
  const std::uint32_t flags = ReadU32(bytes, 80);
  const std::uint32_t fourCc = ReadU32(bytes, 84);
  const std::uint32_t bits = ReadU32(bytes, 88);
  const std::uint32_t r = ReadU32(bytes, 92), g = ReadU32(bytes, 96), b = ReadU32(bytes, 100),
                      a = ReadU32(bytes, 104);
  const std::uint32_t alphaMask = (flags & kPfAlphaPixels) ? a : 0;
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
        return {static_cast<Format>(fourCc), std::nullopt};
      default:
        if (const auto layout = NumberedLayout(fourCc)) {
          return Converted(*layout);
        }
        return {};
    }
  }
  if (flags & kPfRgb) {
    if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) {
      return {alphaMask == 0xFF000000u ? FMT_A8R8G8B8 : FMT_X8R8G8B8, std::nullopt};
    }
    return Converted({bits, r, g, b, alphaMask, false});
  }
  if (flags & kPfLuminance) {
    if (bits == 8 && r == 0xFF && alphaMask == 0) {
      return {FMT_L8, std::nullopt};
    }
    return Converted({bits, r, 0, 0, alphaMask, true});
  }
  if ((flags & kPfAlpha) && bits == 8 && a == 0xFF) {
    return {FMT_A8, std::nullopt};
  }
  if ((flags & kPfBumpDuDv) && bits == 16 && r == 0xFF && g == 0xFF00) {
    return {FMT_V8U8, std::nullopt};
  }
  if ((flags & kPfBumpDuDv) && bits == 32 && r == 0xFFFF && g == 0xFFFF0000u) {
    return {FMT_V16U16, std::nullopt};
  }
  return {};
}

std::uint8_t MaskedChannel(std::uint32_t texel, std::uint32_t mask) {
  if (mask == 0) {
    return 0;
  }
  const int shift = std::countr_zero(mask);
  // In 64 bits: a 32-bit-wide channel times 255 does not fit in 32.
  const std::uint64_t largest = mask >> shift;
  const std::uint64_t value = (texel & mask) >> shift;
  return static_cast<std::uint8_t>(value * 255 / largest);
}

// One level of masked texels as 32-bit ones (bytes B, G, R, A).
std::vector<std::uint8_t> ConvertMasked(const MaskedLayout& layout,
                                        std::span<const std::uint8_t> level) {
  const std::size_t texelBytes = layout.bits / 8;
  const std::size_t count = level.size() / texelBytes;
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t texel = 0;
    for (std::size_t k = 0; k < texelBytes; ++k) {
      texel |= static_cast<std::uint32_t>(level[i * texelBytes + k]) << (8 * k);
    }
    const std::uint8_t red = MaskedChannel(texel, layout.red);
    std::uint8_t* d = &out[i * 4];
    d[0] = layout.luminance ? red : MaskedChannel(texel, layout.blue);
    d[1] = layout.luminance ? red : MaskedChannel(texel, layout.green);
    d[2] = red;
    d[3] = layout.alpha != 0 ? MaskedChannel(texel, layout.alpha) : 255;
  }
  return out;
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
  // Every level's bytes must be present, so the size check needs no per-byte bound.
  if (const std::string problem = SizeProblem(width, height, bytes.size(), 0); !problem.empty()) {
    return Fail("DDS: " + problem);
  }
  if (ReadU32(bytes, 112) & kCaps2CubeOrVolume) {
    return Fail("DDS: cube maps and volumes are not supported");
  }
  const DdsLayout layout = DdsLayoutOf(bytes);
  if (layout.format == FMT_UNKNOWN) {
    return Fail("DDS: unsupported pixel format at byte 76");
  }
  const Format format = layout.format;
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
    const std::size_t size = layout.masked
                                 ? std::size_t{w} * h * (layout.masked->bits / 8)
                                 : std::size_t{RowPitch(format, w)} * RowCount(format, h);
    if (size > bytes.size() - offset) {
      return Fail("DDS: truncated in level " + std::to_string(level) + " at byte " +
                  std::to_string(offset));
    }
    const auto stored = bytes.subspan(offset, size);
    if (layout.masked) {
      result.levels.push_back(ConvertMasked(*layout.masked, stored));
    } else {
      result.levels.emplace_back(stored.begin(), stored.end());
    }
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
  } else if (const std::string problem =
                 width <= 0 || height <= 0
                     ? "size " + std::to_string(width) + "x" + std::to_string(height)
                     : SizeProblem(static_cast<std::uint64_t>(width),
                                   static_cast<std::uint64_t>(height), bytes.size(),
                                   kJpegPixelsPerByte);
             !problem.empty()) {
    result = Fail("JPEG: " + problem);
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
      result = OneLevel(FMT_X8R8G8B8, static_cast<std::uint32_t>(width),
                        static_cast<std::uint32_t>(height), std::move(pixels));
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
  if (const std::string problem =
          SizeProblem(image.width, image.height, bytes.size(), kPngPixelsPerByte);
      !problem.empty()) {
    png_image_free(&image);
    return Fail("PNG: " + problem);
  }
  const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    return Fail(std::string("PNG: ") + image.message);
  }
  return OneLevel(hasAlpha ? FMT_A8R8G8B8 : FMT_X8R8G8B8, image.width, image.height,
                  std::move(pixels));
}

namespace {

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// The TGA header fields stb relies on, checked first: TGA files have no signature.
constexpr std::size_t kTgaHeaderBytes = 18;

bool LooksLikeTga(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kTgaHeaderBytes || bytes[1] > 1) {
    return false;  // colour-map type 0 or 1
  }
  const std::uint8_t type = bytes[2];
  const std::uint8_t bits = bytes[16];
  const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 ||
                         type == 11;
  const bool knownBits = bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
  return knownType && knownBits && ReadU16(bytes, 12) != 0 && ReadU16(bytes, 14) != 0;
}

std::string TooShort(std::uint32_t width, std::uint32_t height, std::size_t byteCount) {
  return "size " + std::to_string(width) + "x" + std::to_string(height) + " is more than " +
         std::to_string(byteCount) + " bytes can hold";
}

// stb reads zeros past the end of a BMP or TGA instead of failing, so their texels are
// checked to be all there first: rows of 32-bit words from the pixel-data offset.
std::string BmpProblem(std::span<const std::uint8_t> bytes, std::uint32_t width,
                       std::uint32_t height) {
  if (bytes.size() < 30) {
    return "BMP header is truncated";
  }
  // The core header (12 bytes) keeps its bit count at byte 24, the others at 28.
  const std::size_t bitsField = ReadU32(bytes, 14) == 12 ? 24 : 28;
  const std::uint64_t bits = ReadU16(bytes, bitsField);
  const std::uint64_t rowBytes = (std::uint64_t{width} * bits + 31) / 32 * 4;
  if (bits == 0 || ReadU32(bytes, 10) + rowBytes * height > bytes.size()) {
    return TooShort(width, height, bytes.size());
  }
  return {};
}

// The texel data of a TGA must be all there: raw, or as run-length packets walked to
// the last texel.
std::string TgaProblem(std::span<const std::uint8_t> bytes, std::uint32_t width,
                       std::uint32_t height) {
  const std::uint8_t type = bytes[2];
  const std::size_t texelBytes = (bytes[16] + 7u) / 8;
  const std::size_t mapBytes = bytes[1] ? ReadU16(bytes, 5) * ((bytes[7] + 7u) / 8) : 0;
  std::size_t offset = kTgaHeaderBytes + bytes[0] + mapBytes;
  const std::uint64_t texels = std::uint64_t{width} * height;
  if (type < 9) {
    return offset + texels * texelBytes <= bytes.size() ? std::string()
                                                        : TooShort(width, height, bytes.size());
  }
  for (std::uint64_t done = 0; done < texels;) {
    if (offset >= bytes.size()) {
      return TooShort(width, height, bytes.size());
    }
    const std::uint8_t packet = bytes[offset++];
    const std::size_t count = (packet & 0x7Fu) + 1;
    offset += (packet & 0x80) ? texelBytes : count * texelBytes;
    done += count;
  }
  return offset <= bytes.size() ? std::string() : TooShort(width, height, bytes.size());
}

// Refuses what a file cannot hold, before stb allocates the picture.
std::string StbDataProblem(std::string_view format, std::span<const std::uint8_t> bytes,
                           std::uint32_t width, std::uint32_t height) {
  if (format == "BMP") {
    return BmpProblem(bytes, width, height);
  }
  if (format == "TGA") {
    return TgaProblem(bytes, width, height);
  }
  return SizeProblem(width, height, bytes.size(), kGifPixelsPerByte);
}

// BMP, TGA and GIF through stb, bounded before and during decoding.
DecodedTexture DecodeWithStb(std::span<const std::uint8_t> bytes, std::string_view format) {
  const std::string name(format);
  std::uint32_t width = 0, height = 0;
  std::string why;
  if (!detail::StbPictureSize(bytes, &width, &height, &why)) {
    return Fail(name + ": " + why);
  }
  std::string problem = SizeProblem(width, height, bytes.size(), 0);
  if (problem.empty()) {
    problem = StbDataProblem(format, bytes, width, height);
  }
  if (!problem.empty()) {
    return Fail(name + ": " + problem);
  }
  // stb's largest buffers are a few 32-bit pictures; a little more for palettes and
  // tables.
  constexpr std::size_t kTableBytes = std::size_t{1} << 20;
  const std::size_t limit = std::size_t{width} * height * 8 + kTableBytes;
  detail::StbPicture picture;
  if (!detail::StbDecode(bytes, limit, &picture, &why)) {
    return Fail(name + ": " + why);
  }
  bool opaque = true;
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    std::swap(picture.rgba[i], picture.rgba[i + 2]);  // RGBA to the device's B, G, R, A
    opaque = opaque && picture.rgba[i + 3] == 255;
  }
  return OneLevel(opaque ? FMT_X8R8G8B8 : FMT_A8R8G8B8, picture.width, picture.height,
                  std::move(picture.rgba));
}

// --- BMP of run-length encoded palette indices -------------------------------------------

// stb refuses BI_RLE8 and BI_RLE4, the compressed palette BMPs that ImageMagick and older
// Windows programs write, so they are expanded here.
constexpr std::uint32_t kBmpRle8 = 1, kBmpRle4 = 2;
constexpr std::uint32_t kBmpFileHeaderBytes = 14;
// A two-byte run writes at most 255 texels, but jumps and an early end leave the rest of
// the picture to the background; like a GIF, a byte may stand for at most 4096 texels.
constexpr std::uint64_t kBmpRlePixelsPerByte = 4096;

// The info header (40 bytes or more; the 12-byte core header has no compression field)
// names one of the two run-length encodings.
bool IsRunLengthBmp(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 34 || ReadU32(bytes, 14) < 40) {
    return false;
  }
  const std::uint32_t compression = ReadU32(bytes, 30);
  return compression == kBmpRle8 || compression == kBmpRle4;
}

using BmpPalette = std::array<std::array<std::uint8_t, 4>, 256>;  // B, G, R, A

// The file's colours (at most `entries`, and only those before the pixel data); the
// indices it does not define are opaque black.
BmpPalette ReadBmpPalette(std::span<const std::uint8_t> colours, std::uint32_t entries) {
  BmpPalette palette;
  palette.fill({0, 0, 0, 255});
  const std::size_t count = std::min<std::size_t>(entries, colours.size() / 4);
  for (std::size_t i = 0; i < count; ++i) {
    palette[i] = {colours[4 * i], colours[4 * i + 1], colours[4 * i + 2], 255};
  }
  return palette;
}

// Walks an RLE8 or RLE4 stream and writes its texels into `texels` (4 bytes each, top row
// first), which holds the background already; empty when the stream is whole, otherwise
// what is wrong. Runs past the end of a row are cut there; a jump past the last row ends
// the picture.
std::string ExpandBmpRle(std::span<const std::uint8_t> stream, bool fourBits, std::uint32_t width,
                         std::uint32_t height, bool topDown, const BmpPalette& palette,
                         std::vector<std::uint8_t>& texels) {
  std::uint32_t x = 0, row = 0;  // row counts in stream order: from the bottom unless topDown
  std::size_t at = 0;
  auto put = [&](std::uint8_t index) {
    const std::uint32_t y = topDown ? row : height - 1 - row;
    std::memcpy(&texels[(std::size_t{y} * width + x) * 4], palette[index].data(), 4);
    ++x;
  };
  // The index of the k-th texel of a run: RLE4 packs two a byte, the high nibble first.
  auto index = [fourBits](std::uint8_t byte, std::size_t k) {
    return fourBits ? static_cast<std::uint8_t>(k % 2 == 0 ? byte >> 4 : byte & 0xF) : byte;
  };
  auto truncated = [&] { return "run-length data ends in row " + std::to_string(row); };
  while (row < height) {
    if (stream.size() - at < 2) {
      // A stream may stop at its last texel without the end-of-bitmap code.
      return row + 1 == height && x == width ? std::string() : truncated();
    }
    const std::uint8_t count = stream[at], code = stream[at + 1];
    at += 2;
    if (count != 0) {  // a run of one index (RLE4: two, alternating)
      for (std::size_t k = 0; k < count && x < width; ++k) {
        put(index(code, k));
      }
    } else if (code == 0) {  // end of line
      x = 0;
      ++row;
    } else if (code == 1) {  // end of bitmap
      return {};
    } else if (code == 2) {  // jump right and up (down, in top-down order)
      if (stream.size() - at < 2) {
        return truncated();
      }
      x = std::min(width, x + stream[at]);
      row += stream[at + 1];
      at += 2;
    } else {  // `code` indices as they are, padded to a 16-bit word
      const std::size_t dataBytes = fourBits ? (code + 1u) / 2 : code;
      const std::size_t paddedBytes = (dataBytes + 1) / 2 * 2;
      if (stream.size() - at < paddedBytes) {
        return truncated();
      }
      for (std::size_t k = 0; k < code && x < width; ++k) {
        put(index(stream[at + (fourBits ? k / 2 : k)], k));
      }
      at += paddedBytes;
    }
  }
  return {};
}

DecodedTexture DecodeBmpRle(std::span<const std::uint8_t> bytes) {
  const bool fourBits = ReadU32(bytes, 30) == kBmpRle4;
  const std::string name = fourBits ? "BMP (RLE4): " : "BMP (RLE8): ";
  const std::uint32_t bits = ReadU16(bytes, 28);
  if (bits != (fourBits ? 4u : 8u)) {
    return Fail(name + std::to_string(bits) + " bits a texel");
  }
  // Signed fields; a negative height (top-down rows) is not allowed with run-length
  // encoding, but means the same as without.
  const auto signedWidth = static_cast<std::int32_t>(ReadU32(bytes, 18));
  const auto signedHeight = static_cast<std::int32_t>(ReadU32(bytes, 22));
  const bool topDown = signedHeight < 0;
  const std::uint64_t width = signedWidth < 0 ? 0 : static_cast<std::uint64_t>(signedWidth);
  const auto height = static_cast<std::uint64_t>(std::abs(std::int64_t{signedHeight}));
  if (const std::string problem = SizeProblem(width, height, bytes.size(), kBmpRlePixelsPerByte);
      !problem.empty()) {
    return Fail(name + problem);
  }
  const std::uint64_t paletteOffset = kBmpFileHeaderBytes + std::uint64_t{ReadU32(bytes, 14)};
  const std::uint32_t dataOffset = ReadU32(bytes, 10);
  if (dataOffset < paletteOffset || dataOffset > bytes.size()) {
    return Fail(name + "pixel data offset " + std::to_string(dataOffset) + " is out of range");
  }
  const std::uint32_t colourCount = ReadU32(bytes, 46);
  const std::uint32_t mostColours = fourBits ? 16 : 256;
  const BmpPalette palette =
      ReadBmpPalette(bytes.subspan(paletteOffset, dataOffset - paletteOffset),
                     colourCount == 0 || colourCount > mostColours ? mostColours : colourCount);
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> texels(std::size_t{w} * h * 4, 0);
  for (std::size_t i = 3; i < texels.size(); i += 4) {
    texels[i] = 255;
  }
  if (const std::string problem =
          ExpandBmpRle(bytes.subspan(dataOffset), fourBits, w, h, topDown, palette, texels);
      !problem.empty()) {
    return Fail(name + problem);
  }
  return OneLevel(FMT_X8R8G8B8, w, h, std::move(texels));
}

// --- PPM / PGM ---------------------------------------------------------------------------

// Binary PPM and PGM are read here, not by stb: its header reader disagreed with our
// checks (a comment ending in a carriage return), overflowed on long numbers and read
// past its buffer converting 16-bit samples.
struct PnmHeader {
  std::uint32_t width = 0, height = 0, maxValue = 0;
  std::uint32_t channels = 0;  // 1 (P5, grey) or 3 (P6, RGB)
  std::size_t rasterOffset = 0;
};

bool IsPnmSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

// The next header number at `at`, after whitespace and comments ("#" to the end of the
// line); nothing when there is none or it is above `most`.
std::optional<std::uint32_t> ReadPnmNumber(std::span<const std::uint8_t> bytes, std::size_t& at,
                                           std::uint32_t most) {
  while (at < bytes.size() && (IsPnmSpace(bytes[at]) || bytes[at] == '#')) {
    if (bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') {
        ++at;
      }
    } else {
      ++at;
    }
  }
  if (at == bytes.size() || !IsDigit(bytes[at])) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (; at < bytes.size() && IsDigit(bytes[at]); ++at) {
    value = value * 10 + (bytes[at] - '0');
    if (value > most) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

// Whether the byte after a header number ends it: whitespace, or a comment (but for the
// last number, which exactly one whitespace byte ends).
bool EndsPnmNumber(std::span<const std::uint8_t> bytes, std::size_t at, bool last) {
  return at < bytes.size() && (IsPnmSpace(bytes[at]) || (!last && bytes[at] == '#'));
}

// The header of a P5 or P6 file: magic, width, height and largest sample value.
std::optional<PnmHeader> ReadPnmHeader(std::span<const std::uint8_t> bytes) {
  std::size_t at = 2;
  const auto width = ReadPnmNumber(bytes, at, UINT32_MAX);
  if (!width || !EndsPnmNumber(bytes, at, false)) {
    return std::nullopt;
  }
  const auto height = ReadPnmNumber(bytes, at, UINT32_MAX);
  if (!height || !EndsPnmNumber(bytes, at, false)) {
    return std::nullopt;
  }
  const auto maxValue = ReadPnmNumber(bytes, at, 65535);
  if (!maxValue || *maxValue == 0 || !EndsPnmNumber(bytes, at, true)) {
    return std::nullopt;
  }
  return PnmHeader{*width, *height, *maxValue, bytes[1] == '5' ? 1u : 3u, at + 1};
}

DecodedTexture DecodePnm(std::span<const std::uint8_t> bytes) {
  const std::optional<PnmHeader> header = ReadPnmHeader(bytes);
  if (!header) {
    return Fail("PNM: malformed header (three decimal numbers, the last 1 to 65535)");
  }
  const std::uint32_t width = header->width, height = header->height;
  if (const std::string problem = SizeProblem(width, height, bytes.size(), 0); !problem.empty()) {
    return Fail("PNM: " + problem);
  }
  const std::size_t sampleBytes = header->maxValue > 255 ? 2 : 1;
  const std::size_t samples = std::size_t{width} * height * header->channels;
  if (samples * sampleBytes > bytes.size() - header->rasterOffset) {
    return Fail("PNM: " + TooShort(width, height, bytes.size()));
  }
  const std::uint8_t* raster = bytes.data() + header->rasterOffset;
  // Samples scale from 0..maxValue to 0..255; larger ones count as maxValue.
  auto sample = [&, maxValue = header->maxValue](std::size_t i) {
    const std::uint32_t value =
        sampleBytes == 2 ? (std::uint32_t{raster[2 * i]} << 8) | raster[2 * i + 1] : raster[i];
    return static_cast<std::uint8_t>((std::min(value, maxValue) * 255 + maxValue / 2) / maxValue);
  };
  std::vector<std::uint8_t> texels(std::size_t{width} * height * 4);
  for (std::size_t i = 0, s = 0; i < texels.size(); i += 4, s += header->channels) {
    const std::uint8_t red = sample(s);
    texels[i + 2] = red;
    texels[i + 1] = header->channels == 3 ? sample(s + 1) : red;
    texels[i] = header->channels == 3 ? sample(s + 2) : red;
    texels[i + 3] = 255;
  }
  return OneLevel(FMT_X8R8G8B8, width, height, std::move(texels));
}

}  // namespace

DecodedTexture DecodeImageFile(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (StartsWith(bytes, "DDS ")) {
    return DecodeDds(bytes);
  }
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) {
    return DecodePng(bytes);
  }
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    return DecodeJpeg(bytes);
  }
  if (StartsWith(bytes, "BM")) {
    return IsRunLengthBmp(bytes) ? DecodeBmpRle(bytes) : DecodeWithStb(bytes, "BMP");
  }
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) {
    return DecodeWithStb(bytes, "GIF");
  }
  if ((StartsWith(bytes, "P5") || StartsWith(bytes, "P6")) && bytes.size() > 2 &&
      std::isspace(bytes[2])) {
    return DecodePnm(bytes);
  }
  if (LooksLikeTga(bytes)) {
    return DecodeWithStb(bytes, "TGA");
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

std::shared_ptr<Texture> CreateTextureFromDecoded(Device& device, DecodedTexture&& decoded) {
  if (decoded.Empty()) {
    return nullptr;
  }
  const auto levels = decoded.levels.size();
  std::shared_ptr<Texture> texture = device.CreateTextureWithBytes(
      decoded.width, decoded.height, decoded.format, std::move(decoded.levels));
  decoded.levels.clear();
  if (!texture || texture->GetLevelCount() != levels) {
    return nullptr;
  }
  return texture;
}

std::shared_ptr<Texture> CreateTextureFromDecoded(Device& device, const DecodedTexture& decoded) {
  return CreateTextureFromDecoded(device, DecodedTexture(decoded));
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
  return CreateTextureFromDecoded(device, std::move(decoded));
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
