/*
 * Wraps stb_image for BMP, TGA and GIF bytes and caps every allocation stb makes with a per-thread
 * limit. Each entry point first refuses spans over INT_MAX bytes, because stb takes an int length.
 * It then sets the limit, calls stb, and sets the limit back to zero, so any stb allocation
 * outside these calls is refused. StbPictureSize reads only the header under a fixed 1 MiB limit,
 * while StbDecode decodes under the caller's limit and copies stb's buffer into a vector.
 */
#include "gfx/image_stb.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The largest single allocation stb may make during the decode in progress.
thread_local std::size_t g_allocationLimit = 0;
constexpr std::size_t kHeaderAllocationBytes = std::size_t{1} << 20;

void* BoundedMalloc(std::size_t size) {
  // A refused request reaches stb as an out-of-memory failure, so the load returns no picture.
  return size <= g_allocationLimit ? std::malloc(size) : nullptr;
}

void* BoundedRealloc(void* block, std::size_t size) {
  return size <= g_allocationLimit ? std::realloc(block, size) : nullptr;
}

}  // namespace

#define STBI_MALLOC(size) BoundedMalloc(size)
#define STBI_REALLOC(block, size) BoundedRealloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STBI_MAX_DIMENSIONS 16384
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace gfx::detail {

bool StbPictureSize(std::span<const std::uint8_t> bytes, std::uint32_t* width,
                    std::uint32_t* height, std::string* why) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    *why = "larger than 2 GB";
    return false;
  }
  // Reading the header needs the GIF reader's state (some 40 kB) and nothing else.
  g_allocationLimit = kHeaderAllocationBytes;
  int x = 0, y = 0, channels = 0;
  // A zero result means none of the enabled stb readers recognises these bytes.
  const int known =
      stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &x, &y, &channels);
  g_allocationLimit = 0;
  if (!known || x <= 0 || y <= 0) {
    *why = stbi_failure_reason() ? stbi_failure_reason() : "not recognised";
    return false;
  }
  *width = static_cast<std::uint32_t>(x);
  *height = static_cast<std::uint32_t>(y);
  return true;
}

bool StbDecode(std::span<const std::uint8_t> bytes, std::size_t maxAllocationBytes,
               StbPicture* picture, std::string* why) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    *why = "larger than 2 GB";
    return false;
  }
  g_allocationLimit = maxAllocationBytes;
  int x = 0, y = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &x, &y, &channels, 4);
  g_allocationLimit = 0;
  if (pixels == nullptr || x <= 0 || y <= 0) {
    *why = stbi_failure_reason() ? stbi_failure_reason() : "does not decode";
    stbi_image_free(pixels);
    return false;
  }
  picture->width = static_cast<std::uint32_t>(x);
  picture->height = static_cast<std::uint32_t>(y);
  // stb's buffer holds exactly width * height * 4 bytes, for example 24 for a 3 by 2 picture. It
  // is copied so the result outlives stbi_image_free.
  picture->rgba.assign(pixels, pixels + std::size_t{picture->width} * picture->height * 4);
  stbi_image_free(pixels);
  return true;
}

}  // namespace gfx::detail
