#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The stb image decoder, private to src/gfx/image.cpp: BMP (but for run-length encoded
// ones), TGA and GIF (first frame). image.cpp reads PPM/PGM itself, and stb's PNM reader
// is left out of the build so that no outside bytes reach it. stb's own size limit
// is set to 16384 texels a side, and its every allocation is refused above
// `maxAllocationBytes`, so that a file cannot make it allocate more than its claimed
// (and already checked) size needs.
namespace gfx::detail {

struct StbPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, top row first
};

// The size a file claims, read without decoding; false (and `why`) when stb does not
// recognise the bytes.
bool StbPictureSize(std::span<const std::uint8_t> bytes, std::uint32_t* width,
                    std::uint32_t* height, std::string* why);
// Decodes to RGBA; false (and `why`) on any failure.
bool StbDecode(std::span<const std::uint8_t> bytes, std::size_t maxAllocationBytes,
               StbPicture* picture, std::string* why);

}  // namespace gfx::detail
