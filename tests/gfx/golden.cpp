/*
 * Compares a rendered image with a PNG reference stored under the test data directory's golden
 * folder. It returns an empty string on a match, or otherwise a message describing the mismatch.
 * When QUENLOW_UPDATE_GOLDEN is 1, the actual image overwrites the reference instead of being
 * compared. On a missing reference, a size mismatch or a tolerance failure, it writes the actual
 * image into golden-output under the working directory. On a tolerance failure it also writes a
 * difference image there.
 */
#include "golden.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace golden {
namespace {

// For the name "quad" this gives QUENLOW_TEST_DATA_DIR/golden/quad.png.
std::filesystem::path ReferencePath(const std::string& name) {
  return std::filesystem::path(QUENLOW_TEST_DATA_DIR) / "golden" / (name + ".png");
}

// Creates the parent directories on every call, including any subdirectories contained in name, so
// a later WritePng has somewhere to write.
std::filesystem::path OutputPath(const std::string& name, const std::string& suffix) {
  std::filesystem::path path = std::filesystem::current_path() / "golden-output" / (name + suffix);
  std::filesystem::create_directories(path.parent_path());
  return path;
}

// Only the exact value "1" enables updating, so "true" or "yes" leave comparison on.
bool UpdateRequested() {
  const char* value = std::getenv("QUENLOW_UPDATE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

gfx::Image ReadPng(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  gfx::DecodedTexture decoded = gfx::DecodePng(bytes);
  // An empty decode becomes a default Image, which the caller reports as a missing reference.
  if (decoded.Empty()) {
    return {};
  }
  // Keep the file's alpha: references are written with it.
  gfx::Image image =
      gfx::ExpandToRgba(gfx::FMT_A8R8G8B8, decoded.width, decoded.height, decoded.levels[0]);
  return image;
}

}  // namespace

std::string CompareWithReference(const std::string& name, const gfx::Image& actual,
                                 const Tolerance& tolerance) {
  const std::filesystem::path reference = ReferencePath(name);
  // In update mode no comparison happens, and a successful write is reported as an empty string.
  if (UpdateRequested()) {
    std::filesystem::create_directories(reference.parent_path());
    return gfx::WritePng(reference.string(), actual) ? "" : "cannot write " + reference.string();
  }
  const gfx::Image expected = ReadPng(reference);
  const std::filesystem::path actualPath = OutputPath(name, ".actual.png");
  if (expected.Empty()) {
    gfx::WritePng(actualPath.string(), actual);
    return "no reference " + reference.string() + " (actual written to " + actualPath.string() +
           "; run with QUENLOW_UPDATE_GOLDEN=1 after reviewing it)";
  }
  if (expected.width != actual.width || expected.height != actual.height) {
    gfx::WritePng(actualPath.string(), actual);
    return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
           " differs from the reference's " + std::to_string(expected.width) + "x" +
           std::to_string(expected.height);
  }
  gfx::Image difference = actual;
  std::size_t differing = 0;
  int largest = 0;
  // A pixel's score is the largest absolute difference over its four channels, so actual
  // (10,200,30,255) against expected (12,190,30,255) scores 10.
  for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
    int pixelLargest = 0;
    for (std::size_t c = 0; c < 4; ++c) {
      pixelLargest =
          std::max(pixelLargest, std::abs(int{actual.rgba[i + c]} - expected.rgba[i + c]));
    }
    largest = std::max(largest, pixelLargest);
    // A pixel counts as differing only when its score exceeds the tolerance, so a score equal to
    // maxChannelDifference passes.
    const bool over = pixelLargest > tolerance.maxChannelDifference;
    differing += over ? 1 : 0;
    // The difference image shows differing pixels as white and the others as the actual colour
    // darkened to a quarter, all fully opaque.
    for (std::size_t c = 0; c < 3; ++c) {
      difference.rgba[i + c] = over ? 255 : static_cast<std::uint8_t>(actual.rgba[i + c] / 4);
    }
    difference.rgba[i + 3] = 255;
  }
  // The share is differing pixels over the pixel count, so 41 of 4096 gives about 0.01, and a
  // share equal to the limit still passes.
  const double share =
      static_cast<double>(differing) / static_cast<double>(actual.width * actual.height);
  if (share <= tolerance.maxDifferingShare) {
    return "";
  }
  // The actual and difference files are written only when the share is over the limit.
  const std::filesystem::path differencePath = OutputPath(name, ".difference.png");
  gfx::WritePng(actualPath.string(), actual);
  gfx::WritePng(differencePath.string(), difference);
  return name + ": " + std::to_string(differing) + " pixels differ (largest channel difference " +
         std::to_string(largest) + "); see " + actualPath.string() + " and " +
         differencePath.string();
}

}  // namespace golden
