#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gfx/types.h"

namespace gfx {

class Device;
class Texture;

// An 8-bit RGBA picture, top row first: frames read back from a device, and what the
// PNG writer takes.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  bool Empty() const { return width == 0 || height == 0; }
  // The pixel at (x, y) as 0xAARRGGBB.
  Color Pixel(std::uint32_t x, std::uint32_t y) const;
};

// Decoded texture data in the device's texel layout (see Format), one byte array per
// mip level, level 0 first. Empty when decoding failed.
struct DecodedTexture {
  Format format = FMT_UNKNOWN;
  std::uint32_t width = 0;  // the image's own size, level 0
  std::uint32_t height = 0;
  std::vector<std::vector<std::uint8_t>> levels;

  bool Empty() const { return levels.empty(); }
};

// Decoders of outside bytes. They never read past the span and never throw; on corrupt
// or truncated input they return an empty result and write one verbose log line that
// names the format and what was wrong. A picture is refused before it is allocated when
// a side exceeds 16384 texels, when it has more texels than an 8K UHD picture, or when
// it claims more texels than its bytes can encode.
//   JPEG -> X8R8G8B8, PNG -> A8R8G8B8 (X8R8G8B8 when the file has no alpha),
//   DDS  -> its own format and mip chain (A8, L8, A8R8G8B8, X8R8G8B8, V8U8, V16U16,
//           DXT1/3/5); texels given by bit masks (R5G6B5, X1R5G5B5, A1R5G5B5,
//           A4R4G4B4, R8G8B8, A8L8 and the like) become A8R8G8B8 or X8R8G8B8.
//   BMP (palettised and 16/24/32-bit), TGA (RLE too), GIF (first frame) -> A8R8G8B8
//   (X8R8G8B8 when every texel is opaque), through stb_image.
//   BMP of run-length encoded palette indices (RLE8, RLE4), binary PPM and PGM (8- or
//   16-bit samples) -> X8R8G8B8, read here.
DecodedTexture DecodeJpeg(std::span<const std::uint8_t> bytes);
DecodedTexture DecodePng(std::span<const std::uint8_t> bytes);
DecodedTexture DecodeDds(std::span<const std::uint8_t> bytes);
// Chooses the decoder by the leading bytes (TGA, which has none, by its header fields).
DecodedTexture DecodeImageFile(std::span<const std::uint8_t> bytes);

// Adds box-filtered levels to a one-level 32-bit image until the chain has `levels`
// levels (0: the full chain). Other formats are left as they are.
void GenerateMips(DecodedTexture& texture, std::uint32_t levels);

// Expands one level of any supported format into RGBA bytes (signed formats map -1..1
// onto 0..255 with 128 as zero, for viewing). Used for compressed uploads and tests.
Image ExpandToRgba(Format format, std::uint32_t width, std::uint32_t height,
                   std::span<const std::uint8_t> bytes);

// What a texture loaded from a file was made from.
struct ImageInfo {
  std::uint32_t width = 0, height = 0;
  Format format = FMT_UNKNOWN;
};

// Decodes `bytes` and creates a managed texture holding them. mipLevels: 1 for one level,
// 0 for a full chain (a DDS keeps the chain it brings). Empty on any failure (logged).
std::shared_ptr<Texture> CreateTextureFromFileInMemory(Device& device,
                                                       std::span<const std::uint8_t> bytes,
                                                       std::uint32_t mipLevels,
                                                       ImageInfo* info = nullptr);
// Creates a managed texture from already decoded data; empty when `decoded` is. The
// rvalue form hands the decoded bytes to the texture (they are not copied) and leaves
// `decoded` empty.
std::shared_ptr<Texture> CreateTextureFromDecoded(Device& device, DecodedTexture&& decoded);
std::shared_ptr<Texture> CreateTextureFromDecoded(Device& device, const DecodedTexture& decoded);

// PNG encoding of an 8-bit RGBA image; empty on failure.
std::vector<std::uint8_t> EncodePng(const Image& image);
// Writes the PNG to `path`; false (logged) when the image is empty or the file cannot be
// written.
bool WritePng(const std::string& path, const Image& image);

}  // namespace gfx
