// BMP files of run-length encoded palette indices (BI_RLE8, BI_RLE4), built byte by byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gfx/image.h"
#include "log_capture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes little-endian in place, low byte first; offset + 1 must already lie inside bytes.
void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  PutU16(bytes, offset, static_cast<std::uint16_t>(value));
  PutU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// Indices 0..3 of every test picture: red, green, blue, white.
constexpr std::uint32_t kPalette[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// A BMP with a 40-byte info header, the four-colour palette and `stream`; RLE4 for 4 bits
// a texel, RLE8 otherwise.
Bytes RleBmp(std::int32_t width, std::int32_t height, std::uint16_t bits, const Bytes& stream) {
  // 14-byte file header plus 40-byte info header plus the 16-byte palette puts the pixel data at
  // offset 70.
  constexpr std::uint32_t kDataOffset = 14 + 40 + sizeof kPalette;
  Bytes bytes(kDataOffset, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  PutU32(bytes, 2, static_cast<std::uint32_t>(kDataOffset + stream.size()));
  PutU32(bytes, 10, kDataOffset);
  PutU32(bytes, 14, 40);
  PutU32(bytes, 18, static_cast<std::uint32_t>(width));
  PutU32(bytes, 22, static_cast<std::uint32_t>(height));
  PutU16(bytes, 26, 1);
  PutU16(bytes, 28, bits);
  // The compression field takes 2 when bits is 4 and 1 for any other bit count, so a caller that
  // changes bits afterwards creates a mismatch, as the refusal test does.
  PutU32(bytes, 30, bits == 4 ? 2 : 1);
  PutU32(bytes, 34, static_cast<std::uint32_t>(stream.size()));
  // Four colours used, so the palette is exactly four entries long and an index such as 200 lies
  // past it.
  PutU32(bytes, 46, 4);
  for (std::size_t i = 0; i < 4; ++i) {
    PutU32(bytes, 54 + 4 * i, kPalette[i]);  // B, G, R, 0 in the file's byte order
  }
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  return bytes;
}

// R, G, B, W for the palette's colours, '.' for opaque black (the background), '?' for
// anything else.
char Letter(gfx::Color colour) {
  // Whole ARGB values are compared, so a palette colour only matches when its alpha came out as
  // 0xFF.
  constexpr std::pair<gfx::Color, char> kLetters[] = {
      {0xFFFF0000u, 'R'}, {0xFF00FF00u, 'G'}, {0xFF0000FFu, 'B'},
      {0xFFFFFFFFu, 'W'}, {0xFF000000u, '.'},
  };
  for (const auto& [known, letter] : kLetters) {
    if (colour == known) {
      return letter;
    }
  }
  return '?';
}

// The decoded texels as letters, top row first.
std::vector<std::string> Letters(const gfx::DecodedTexture& decoded) {
  // Expanding to RGBA lets the letters be read the same way whatever format the decoder chose.
  const gfx::Image image =
      gfx::ExpandToRgba(decoded.format, decoded.width, decoded.height, decoded.levels[0]);
  std::vector<std::string> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      rows[y] += Letter(image.Pixel(x, y));
    }
  }
  return rows;
}

struct Case {
  const char* name;
  std::int32_t width, height;
  std::uint16_t bits;
  Bytes stream;
  std::vector<std::string> rows;  // top row first
};

// Makes gtest print the case name instead of dumping the byte vectors.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class BmpRleTest : public ::testing::TestWithParam<Case> {};

// Trace of EncodedRuns: pair (3, 1) writes three texels of index 1, green, on the bottom row. (0,
// 0) ends that row and leaves its fourth texel black. (2, 2) and (2, 0) fill the top row with two
// blue and two red texels, and (0, 1) ends the bitmap, giving "BBRR" over "GGG.".
TEST_P(BmpRleTest, ExpandsTheStream) {
  const Case& c = GetParam();
  const gfx::DecodedTexture decoded =
      gfx::DecodeImageFile(RleBmp(c.width, c.height, c.bits, c.stream));
  ASSERT_FALSE(decoded.Empty());
  // Palette pictures come out as X8R8G8B8 whatever their index width.
  EXPECT_EQ(decoded.format, gfx::FMT_X8R8G8B8);
  EXPECT_EQ(Letters(decoded), c.rows);
}

// Rows are stored bottom row first, so the first line of a stream is the last one listed.
INSTANTIATE_TEST_SUITE_P(
    Streams, BmpRleTest,
    ::testing::Values(
        Case{"EncodedRuns", 4, 2, 8, {3, 1, 0, 0, 2, 2, 2, 0, 0, 1}, {"BBRR", "GGG."}},
        Case{"AbsoluteRunsPaddedToAWord",
             4,
             2,
             8,
             {0, 3, 2, 1, 0, 0, 1, 3, 0, 0, 0, 4, 0, 1, 2, 3, 0, 1},
             {"RGBW", "BGRW"}},
        Case{"JumpLeavesTheTexelsItPasses",
             4,
             2,
             8,
             {1, 1, 0, 2, 2, 1, 1, 2, 0, 1},
             {"...B", "G..."}},
        Case{"EndOfBitmapLeavesTheRest", 4, 2, 8, {2, 3, 0, 1, 4, 1}, {"....", "WW.."}},
        Case{"Rle4NibblesAlternateHighFirst",
             5,
             2,
             4,
             {5, 0x12, 0, 0, 0, 5, 0x30, 0x12, 0x30, 0, 0, 1},
             {"WRGBW", "GBGBG"}},
        Case{"IndexPastThePaletteIsBlack", 3, 1, 8, {1, 3, 1, 200, 1, 3, 0, 1}, {"W.W"}},
        Case{"RunsPastTheRowEndAreCut",
             4,
             2,
             8,
             {6, 1, 0, 3, 2, 2, 3, 0, 0, 0, 4, 3, 0, 1},
             {"WWWW", "GGGG"}},
        Case{"JumpPastTheLastRowEndsThePicture",
             4,
             2,
             8,
             {1, 1, 0, 2, 0, 5, 1, 3, 0, 1},
             {"....", "G..."}},
        Case{"TopDownRows", 4, -2, 8, {1, 1, 0, 0, 1, 2, 0, 1}, {"G...", "B..."}},
        Case{"StreamMayStopAtItsLastTexel", 2, 2, 8, {2, 1, 0, 0, 2, 2}, {"BB", "GG"}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(BmpRle, BrokenStreamsAndHeadersAreRefused) {
  Bytes wrongBits = RleBmp(4, 2, 8, {4, 1, 0, 1});
  // Bits is changed after RleBmp ran, so the compression field still says RLE8 while the header
  // now claims 4-bit texels.
  PutU16(wrongBits, 28, 4);  // RLE8 of 4-bit texels
  Bytes dataPastTheEnd = RleBmp(4, 2, 8, {4, 1, 0, 1});
  // The pixel data offset points far past the end of the file.
  PutU32(dataPastTheEnd, 10, 10000);
  Bytes cutInThePalette = RleBmp(4, 2, 8, {4, 1, 0, 1});
  // Sixty bytes end six bytes into the 16-byte palette that starts at offset 54.
  cutInThePalette.resize(60);
  // The "far larger" case claims 16384 × 2048 = 33,554,432 texels from a two-byte stream.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"stream ends before the picture", RleBmp(4, 2, 8, {4, 1, 0, 0})},
      {"stream ends inside a jump", RleBmp(4, 2, 8, {0, 2, 1})},
      {"stream ends inside an absolute run", RleBmp(4, 2, 8, {0, 4, 1, 2})},
      {"rle4 stream ends inside an absolute run", RleBmp(4, 2, 4, {0, 4, 0x12})},
      {"no width", RleBmp(0, 2, 8, {0, 1})},
      {"negative width", RleBmp(-4, 2, 8, {0, 1})},
      {"far larger than its bytes can hold", RleBmp(16384, 2048, 8, {0, 1})},
      {"rle8 of 4-bit texels", wrongBits},
      {"pixel data past the end", dataPastTheEnd},
      {"cut in its palette", cutInThePalette},
  };
  for (const auto& [name, bytes] : cases) {
    LogCapture log;
    EXPECT_TRUE(gfx::DecodeImageFile(bytes).Empty()) << name;
    // A refusal must log exactly one line: neither silent nor repeated.
    EXPECT_EQ(log.lines.size(), 1u) << name;
  }
}

}  // namespace
