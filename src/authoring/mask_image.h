#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

// A brush mask made from a picture a person painted: any greyscale or alpha image the
// player's decoders read (PNG, JPEG, BMP, ...). Where the picture has transparency its
// alpha is the mask, otherwise its brightness. Stored as an A8 DDS texture with a full
// mip chain, each side the largest power of two not above the picture's (at most 1024),
// box-filtered.
struct MaskImage {
  uint32_t width = 0, height = 0;  // of the painted picture
  std::vector<uint8_t> dds;
  std::string error;  // why the bytes make no mask; empty on success
};
MaskImage MakeMask(std::span<const uint8_t> pictureBytes);

// Writes one-byte texels (level 0 first, each level half the one before, down to 1x1) as
// an A8 DDS file.
std::vector<uint8_t> WriteA8Dds(uint32_t width, uint32_t height,
                                const std::vector<std::vector<uint8_t>>& levels);

// The picture re-encoded as a JPEG of `quality` (1-100); empty when it does not decode.
std::vector<uint8_t> ReencodeJpeg(std::span<const uint8_t> pictureBytes, int quality);

}  // namespace tools
