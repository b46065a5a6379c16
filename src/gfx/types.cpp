/*
 * Helpers that turn format codes into sizes: vertex strides from vertex-format bits, row pitches
 * and row counts for texel formats (4x4 blocks when compressed), and mip chain lengths.
 */
#include "gfx/types.h"

#include <algorithm>
#include <bit>

namespace gfx {

std::uint32_t FloatBits(float value) {
  return std::bit_cast<std::uint32_t>(value);
}
float BitsFloat(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

int FvfTexCoordCount(std::uint32_t fvf) {
  return static_cast<int>((fvf & FVF_TEXCOUNT_MASK) >> 8);
}

// Sums the fields in vertex order; XYZ|NORMAL|DIFFUSE|TEX1 gives 12 + 12 + 4 + 8 = 36.
std::uint32_t FvfStride(std::uint32_t fvf) {
  std::uint32_t stride = 0;
  switch (fvf & FVF_POSITION_MASK) {
    case FVF_XYZ:
      stride = 12;
      break;
    case FVF_XYZRHW:
      stride = 16;
      break;
    default:
      return 0;
  }
  if (fvf & FVF_NORMAL) {
    stride += 12;
  }
  if (fvf & FVF_DIFFUSE) {
    stride += 4;
  }
  return stride + 8 * static_cast<std::uint32_t>(FvfTexCoordCount(fvf));
}

bool IsCompressed(Format format) {
  return format == FMT_DXT1 || format == FMT_DXT3 || format == FMT_DXT5;
}

// DXT1 at width 10 takes 3 blocks of 8 bytes, so 24; max makes width 0 still one block.
std::uint32_t RowPitch(Format format, std::uint32_t width) {
  switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_V16U16:
      return width * 4;
    case FMT_V8U8:
    case FMT_INDEX16:
      return width * 2;
    case FMT_A8:
    case FMT_L8:
      return width;
    case FMT_DXT1:
      return std::max(1u, (width + 3) / 4) * 8;
    case FMT_DXT3:
    case FMT_DXT5:
      return std::max(1u, (width + 3) / 4) * 16;
    case FMT_UNKNOWN:
      break;
  }
  return 0;
}

std::uint32_t RowCount(Format format, std::uint32_t height) {
  return IsCompressed(format) ? std::max(1u, (height + 3) / 4) : height;
}

// Counts halvings of the larger side: 256x64 gives 256, 128, ..., 1, so 9 levels.
std::uint32_t FullMipCount(std::uint32_t width, std::uint32_t height) {
  std::uint32_t levels = 1;
  for (std::uint32_t size = std::max(width, height); size > 1; size /= 2) {
    ++levels;
  }
  return levels;
}

}  // namespace gfx
