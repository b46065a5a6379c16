// One small picture per format the image loader accepts, made by
// tests/data/images/make_images.py (bmp_rle8.bmp by ImageMagick from bmp_24bit.bmp:
// convert bmp_24bit.bmp -type palette -compress RLE BMP3:bmp_rle8.bmp): each decodes to
// the same 4 x 2 pattern.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/image.h"
#include "gfx/recording_device.h"
#include "golden_fixture.h"
#include "log_capture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as bytes; when the file cannot be opened the result is empty, which the
// test reports as a missing fixture.
Bytes Fixture(const std::string& name) {
  std::ifstream in(std::string(QUENLOW_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The pattern, top row first, as 0xAARRGGBB.
constexpr gfx::Color kPattern[2][4] = {
    {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
    {0xFF000000, 0xFF808080, 0xFFFFFF00, 0x8000FFFF},
};

enum class Expect { kColour, kOpaqueColour, kGrey, kGreyWithAlpha };

struct Case {
  const char* file;
  gfx::Format format;
  Expect expect;
  int tolerance;  // per channel, for formats with fewer than 8 bits
};

// Builds the expected texel from the pattern. Opaque kinds force alpha to 0xFF, and grey kinds
// replace R, G and B with their truncated mean. For example, yellow 0xFFFFFF00 gives (255 + 255 +
// 0) / 3 = 170, so 0xFFAAAAAA, and 0x8000FFFF under kGreyWithAlpha keeps its alpha as 0x80AAAAAA.
gfx::Color Expected(const Case& c, std::uint32_t x, std::uint32_t y) {
  gfx::Color colour = kPattern[y][x];
  if (c.expect == Expect::kOpaqueColour || c.expect == Expect::kGrey)
    colour |= 0xFF000000u;
  if (c.expect == Expect::kGrey || c.expect == Expect::kGreyWithAlpha) {
    const std::uint32_t grey =
        (((colour >> 16) & 0xFF) + ((colour >> 8) & 0xFF) + (colour & 0xFF)) / 3;
    colour = (colour & 0xFF000000u) | grey << 16 | grey << 8 | grey;
  }
  return colour;
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.file;
}

class ImageFormatTest : public ::testing::TestWithParam<Case> {};

TEST_P(ImageFormatTest, DecodesToThePattern) {
  const Case& c = GetParam();
  const Bytes bytes = Fixture(c.file);
  ASSERT_FALSE(bytes.empty()) << "missing fixture " << c.file;
  const gfx::DecodedTexture decoded = gfx::DecodeImageFile(bytes);
  ASSERT_FALSE(decoded.Empty());
  EXPECT_EQ(decoded.format, c.format);
  ASSERT_EQ(decoded.width, 4u);
  ASSERT_EQ(decoded.height, 2u);
  const gfx::Image image = gfx::ExpandToRgba(decoded.format, 4, 2, decoded.levels[0]);
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      const gfx::Color got = image.Pixel(x, y);
      const gfx::Color want = Expected(c, x, y);
      // Alpha is checked too, one byte at a time, so a half-transparent texel decoded as opaque
      // fails.
      for (int shift : {0, 8, 16, 24}) {
        const int difference =
            static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
        EXPECT_LE(std::abs(difference), c.tolerance)
            << std::hex << "texel " << x << "," << y << ": " << got << " instead of " << want;
      }
    }
  }
  // The same bytes also go through the loader that creates a device texture, checked here only for
  // a non-null result.
  gfx::RecordingDevice device;
  EXPECT_NE(gfx::CreateTextureFromFileInMemory(device, bytes, 1), nullptr);
}

// The one-bit alpha of A1R5G5B5 makes the half-transparent texel opaque.
INSTANTIATE_TEST_SUITE_P(
    Formats, ImageFormatTest,
    ::testing::Values(Case{"bmp_8bit_palette.bmp", gfx::FMT_X8R8G8B8, Expect::kOpaqueColour, 0},
                      Case{"bmp_rle8.bmp", gfx::FMT_X8R8G8B8, Expect::kOpaqueColour, 0},
                      Case{"bmp_24bit.bmp", gfx::FMT_X8R8G8B8, Expect::kOpaqueColour, 0},
                      Case{"bmp_32bit.bmp", gfx::FMT_A8R8G8B8, Expect::kColour, 0},
                      Case{"tga_24bit.tga", gfx::FMT_X8R8G8B8, Expect::kOpaqueColour, 0},
                      Case{"tga_rle_32bit.tga", gfx::FMT_A8R8G8B8, Expect::kColour, 0},
                      Case{"gif_first_frame.gif", gfx::FMT_X8R8G8B8, Expect::kOpaqueColour, 0},
                      Case{"ppm_rgb.ppm", gfx::FMT_X8R8G8B8, Expect::kOpaqueColour, 0},
                      Case{"pgm_grey.pgm", gfx::FMT_X8R8G8B8, Expect::kGrey, 0},
                      Case{"dds_r5g6b5.dds", gfx::FMT_X8R8G8B8, Expect::kOpaqueColour, 5},
                      Case{"dds_x1r5g5b5.dds", gfx::FMT_X8R8G8B8, Expect::kOpaqueColour, 5},
                      Case{"dds_a1r5g5b5.dds", gfx::FMT_A8R8G8B8, Expect::kOpaqueColour, 5},
                      Case{"dds_a4r4g4b4.dds", gfx::FMT_A8R8G8B8, Expect::kColour, 9},
                      Case{"dds_r8g8b8.dds", gfx::FMT_X8R8G8B8, Expect::kOpaqueColour, 0},
                      Case{"dds_l8.dds", gfx::FMT_L8, Expect::kGrey, 0},
                      Case{"dds_a8l8.dds", gfx::FMT_A8R8G8B8, Expect::kGreyWithAlpha, 0}),
    [](const ::testing::TestParamInfo<Case>& param) {
      // gtest parameter names may hold only letters, digits and underscores, so the dots of file
      // names become underscores.
      std::string name = param.param.file;
      for (char& ch : name) {
        if (ch == '.')
          ch = '_';
      }
      return name;
    });

TEST(ImageFormats, BumpMapsKeepTheirSignedOffsets) {
  // (du, dv) of the first three texels: (-128, -64), (-64, 0), (0, 64); V16U16 holds
  // the same offsets times 256.
  const gfx::DecodedTexture small = gfx::DecodeImageFile(Fixture("dds_v8u8.dds"));
  ASSERT_FALSE(small.Empty());
  EXPECT_EQ(small.format, gfx::FMT_V8U8);
  const auto& texels = small.levels[0];
  // A 4 × 2 picture of two-byte texels is 16 bytes: byte 2i is the du of texel i and 2i + 1 its
  // dv. Indexes 0 and 1 therefore belong to texel 0, and index 5 is the dv of texel 2.
  ASSERT_EQ(texels.size(), 16u);
  EXPECT_EQ(static_cast<std::int8_t>(texels[0]), -128);
  EXPECT_EQ(static_cast<std::int8_t>(texels[1]), -64);
  EXPECT_EQ(static_cast<std::int8_t>(texels[5]), 64);

  const gfx::DecodedTexture wide = gfx::DecodeImageFile(Fixture("dds_v16u16.dds"));
  ASSERT_FALSE(wide.Empty());
  EXPECT_EQ(wide.format, gfx::FMT_V16U16);
  // Four bytes a texel, 32 in all, with each 16-bit value stored low byte first at bytes 2i and 2i
  // + 1.
  ASSERT_EQ(wide.levels[0].size(), 32u);
  for (std::size_t i = 0; i < 16; ++i) {
    // Each 16-bit value's high byte is the 8-bit one.
    EXPECT_EQ(wide.levels[0][2 * i + 1], texels[i]) << i;
  }
}

// An 8 x 8 bump map DDS: the left half pushes u by +0.5, the right half v by -0.5, the
// offsets of the "bump_env_map" reference, as V8U8 or as V16U16 texels.
Bytes BumpDds(bool wide) {
  // 4 bytes of magic and a 124-byte header fill the first 128 bytes; the texels follow with no
  // padding.
  Bytes bytes(128, 0);
  std::memcpy(bytes.data(), "DDS ", 4);
  // The fifth value is the row pitch: 8 texels of 2 or 4 bytes give 16 or 32.
  const std::uint32_t header[] = {124, 0x100F, 8, 8, wide ? 32u : 16u, 0, 1};
  std::memcpy(&bytes[4], header, sizeof header);
  // The masks place u in the low byte or word and v in the high one, matching the order du then dv
  // in which texels are written below.
  const std::uint32_t format[] = {
      32, 0x80000, 0, wide ? 32u : 16u, wide ? 0xFFFFu : 0xFFu, wide ? 0xFFFF0000u : 0xFF00u, 0, 0};
  std::memcpy(&bytes[76], format, sizeof format);
  const std::uint32_t caps = 0x1000;
  std::memcpy(&bytes[108], &caps, 4);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int du = x < 4 ? 64 : 0, dv = x < 4 ? 0 : -64;
      for (const int value : {du, dv}) {
        if (wide) {
          // Scaling by 258 (127 × 258 = 32766) keeps each value's share of the largest positive
          // value nearly the same: 64 becomes 16512 (0x4080), and 64 / 127 and 16512 / 32767 are
          // both about 0.504. That is why one reference serves both formats.
          const auto wideValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 258));
          bytes.push_back(static_cast<std::uint8_t>(wideValue));
          bytes.push_back(static_cast<std::uint8_t>(wideValue >> 8));
        } else {
          // Two's complement in one byte, so -64 is stored as 192.
          bytes.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(value)));
        }
      }
    }
  }
  return bytes;
}

// Combines the golden-image fixture with a bool: false loads a V8U8 file, true a V16U16 one.
class BumpFormatTest : public GoldenTest, public ::testing::WithParamInterface<bool> {};

// Both signed formats, loaded from files, move the next stage as the reference shows
// (the device samples them as -1..1).
TEST_P(BumpFormatTest, LoadedBumpMapMovesTheNextStage) {
  auto bump = gfx::CreateTextureFromFileInMemory(*device_, BumpDds(GetParam()), 1);
  ASSERT_NE(bump, nullptr);
  // The loader must keep the signed format rather than convert it to a colour format.
  EXPECT_EQ(bump->GetLevelDesc(0).format, GetParam() ? gfx::FMT_V16U16 : gfx::FMT_V8U8);
  DrawBumpedPicture(bump);
  ExpectMatchesReference("bump_env_map");
}

INSTANTIATE_TEST_SUITE_P(Formats, BumpFormatTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "V16U16" : "V8U8");
                         });

// Little-endian writer for patching header fields of the loaded fixtures.
void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  PutU16(bytes, offset, static_cast<std::uint16_t>(value));
  PutU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

TEST(ImageFormats, HugeClaimsAndCorruptFilesAreRefusedBeforeAllocating) {
  // Each fixture with its size fields raised to claim far more than its bytes hold.
  Bytes bmp = Fixture("bmp_24bit.bmp");
  // At four bytes a texel, 16000 × 16000 would be 1,024,000,000 bytes, far beyond what the
  // fixture's bytes can hold.
  PutU32(bmp, 18, 16000);
  PutU32(bmp, 22, 16000);
  Bytes tga = Fixture("tga_rle_32bit.tga");
  PutU16(tga, 12, 16000);
  PutU16(tga, 14, 16000);
  Bytes gif = Fixture("gif_first_frame.gif");
  PutU16(gif, 6, 16000);
  PutU16(gif, 8, 16000);
  // A P6 header claiming 9000 × 9000 texels followed by only three sample bytes.
  const Bytes ppm = {'P', '6', '\n', '9', '0', '0', '0',  ' ', '9', '0',
                     '0', '0', '\n', '2', '5', '5', '\n', 1,   2,   3};
  Bytes dds = Fixture("dds_r5g6b5.dds");
  dds.resize(dds.size() - 1);  // truncated in its only level
  Bytes paletteless = Fixture("bmp_8bit_palette.bmp");
  // Sixty bytes end inside the palette that follows the 54 bytes of headers.
  paletteless.resize(60);
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"bmp", bmp},
      {"tga", tga},
      {"gif", gif},
      {"ppm", ppm},
      {"dds", dds},
      {"bmp cut in its palette", paletteless},
  };
  for (const auto& [name, bytes] : cases) {
    LogCapture log;
    EXPECT_TRUE(gfx::DecodeImageFile(bytes).Empty()) << name;
    // Each refusal must log exactly one line.
    EXPECT_EQ(log.lines.size(), 1u) << name;
  }
}

// A PPM whose comment ends in a carriage return and whose largest sample value runs into
// other bytes ("55555="): stb read a 16-bit picture from it, which no check of ours had
// seen, and read past its buffer converting the samples.
constexpr char kHostilePpm[] =
    "P6\n"
    "#\xff\xff\xff\xff\x00\xd0\x00\x00\x00\x08=\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\r000000"
    "00000000000000000000004 2\n"
    "55555=5555555555550000000000000000000000000000000000ow\n"
    "0 2\n"
    "\x00\x00\xff\xff";

// Concatenates without adding a separator, so each header must end with its own whitespace when
// samples follow.
Bytes Pnm(std::string_view header, const Bytes& samples) {
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), samples.begin(), samples.end());
  return bytes;
}

TEST(ImageFormats, PnmHeadersAreReadAsNetpbmWritesThem) {
  struct PnmCase {
    const char* name;
    std::string_view header;
    Bytes samples;
    std::vector<gfx::Color> texels;  // the whole picture is one row
  };
  // In the last case the largest value is 15, so 5 scales to 5 × 255 / 15 = 85 (0x55), and 20,
  // above the largest value, comes out as 255. In the 16-bit cases 0x8000 = 32768 gives 32768 ×
  // 255 / 65535 ≈ 127.5, expected as 0x80, and 0x0203 = 515 gives about 2.0, expected as 0x02.
  const PnmCase cases[] = {
      {"comment ended by a carriage return",
       "P5\n# by hand\r2 1\n255\n",
       {0, 255},
       {0xFF000000, 0xFFFFFFFF}},
      {"comments between the fields", "P6 #a\n1#b\n1#c\n255\n", {1, 2, 3}, {0xFF010203}},
      {"16-bit samples, high byte first",
       "P5 2 1 65535\n",
       {0xFF, 0xFF, 0x80, 0x00},
       {0xFFFFFFFF, 0xFF808080}},
      {"16-bit samples after a comment",
       "P5 2 1 #\n65535\n",
       {0, 1, 2, 3},
       {0xFF000000, 0xFF020202}},
      {"samples scaled from their largest value",
       "P5 3 1 15\n",
       {0, 5, 20},
       {0xFF000000, 0xFF555555, 0xFFFFFFFF}},
  };
  for (const PnmCase& c : cases) {
    const gfx::DecodedTexture decoded = gfx::DecodeImageFile(Pnm(c.header, c.samples));
    ASSERT_FALSE(decoded.Empty()) << c.name;
    EXPECT_EQ(decoded.format, gfx::FMT_X8R8G8B8) << c.name;
    ASSERT_EQ(decoded.width, c.texels.size()) << c.name;
    ASSERT_EQ(decoded.height, 1u) << c.name;
    const gfx::Image image = gfx::ExpandToRgba(decoded.format, decoded.width, 1, decoded.levels[0]);
    for (std::uint32_t x = 0; x < decoded.width; ++x) {
      EXPECT_EQ(image.Pixel(x, 0), c.texels[x]) << c.name << " texel " << x;
    }
  }
}

TEST(ImageFormats, HostilePnmHeadersAreRefused) {
  // Each case has one header or size mistake. For example, 65536 is above the 16-bit sample range,
  // 20000 is refused as a side even with 20000 sample bytes present, and "P6 2 1" needs six sample
  // bytes but gets five.
  const std::pair<const char*, Bytes> cases[] = {
      {"largest value running into other bytes",
       Bytes(kHostilePpm, kHostilePpm + sizeof kHostilePpm - 1)},
      {"width of twenty digits", Pnm("P5 99999999999999999999 1 255\n", {0})},
      {"height past 32 bits", Pnm("P5 1 4294967296 255\n", {0})},
      {"largest value 65536", Pnm("P5 1 1 65536\n", {0, 0})},
      {"largest value 0", Pnm("P5 1 1 0\n", {0})},
      {"no largest value", Pnm("P5 1 1\n", {})},
      {"no whitespace after the largest value", Pnm("P5 1 1 255", {7})},
      {"negative width", Pnm("P5 -1 1 255\n", {0})},
      {"number glued to other bytes", Pnm("P5 1x 1 255\n", {0})},
      {"side out of range", Pnm("P5 20000 1 255\n", Bytes(20000))},
      {"samples cut short", Pnm("P6 2 1 255\n", {1, 2, 3, 4, 5})},
      {"16-bit samples cut short", Pnm("P5 2 1 65535\n", {0, 1, 2})},
  };
  for (const auto& [name, bytes] : cases) {
    LogCapture log;
    EXPECT_TRUE(gfx::DecodeImageFile(bytes).Empty()) << name;
    EXPECT_EQ(log.lines.size(), 1u) << name;
  }
}

TEST(ImageFormats, EveryTruncationOfEveryFixtureFailsCleanly) {
  // An exact-size copy of every prefix: a read past its end is a sanitizer error.
  for (const char* name :
       {"bmp_8bit_palette.bmp", "bmp_rle8.bmp", "bmp_32bit.bmp", "tga_rle_32bit.tga",
        "gif_first_frame.gif", "ppm_rgb.ppm", "pgm_grey.pgm", "dds_a8l8.dds", "dds_r8g8b8.dds"}) {
    const Bytes bytes = Fixture(name);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
      // Each prefix is a new vector of exactly that size, so any read past it leaves its
      // allocation; size 0 also checks empty input.
      const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<long>(size));
      const gfx::DecodedTexture decoded = gfx::DecodeImageFile(prefix);
      // A prefix may still decode when its format tolerates a short tail, but then the dimensions
      // must be the fixture's 4 × 2.
      if (!decoded.Empty()) {
        // Some formats tolerate a missing tail (stb fills it); the size never grows.
        EXPECT_EQ(decoded.width, 4u) << name << " " << size;
        EXPECT_EQ(decoded.height, 2u) << name << " " << size;
      }
    }
  }
}

}  // namespace
