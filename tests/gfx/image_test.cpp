/*
 * Checks the gfx image codecs end to end: PNG encode and decode, JPEG and DDS decoding into a
 * DecodedTexture with its format, size and mip levels, ExpandToRgba for each texel format,
 * GenerateMips, WritePng and texture creation on a RecordingDevice. Inputs are built in memory:
 * Dds writes a 128-byte header before a payload, SolidJpeg compresses one colour through
 * turbojpeg, and HugeJpegHeader patches a JPEG's frame size. Every failing input must give an
 * empty result and exactly one log line, which LogCapture collects.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "gfx/image.h"
#include "gfx/recording_device.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes value little-endian, lowest byte first: 124 at offset 4 becomes 124, 0, 0, 0. There is no
// bounds check, so offset + 4 must not exceed the size.
void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// A DDS header for a texture of the given pixel format, followed by `payload`.
Bytes Dds(std::uint32_t width, std::uint32_t height, std::uint32_t mips, std::uint32_t pfFlags,
          std::uint32_t fourCc, std::uint32_t bits, std::uint32_t r, std::uint32_t g,
          std::uint32_t b, std::uint32_t a, const Bytes& payload) {
  // 4 magic bytes plus the 124-byte header that offset 4 declares; fields not written below stay
  // zero.
  Bytes bytes(128, 0);
  std::memcpy(bytes.data(), "DDS ", 4);
  PutU32(bytes, 4, 124);
  // One more flag bit is set only when the texture has more than one level.
  PutU32(bytes, 8, 0x1007 | (mips > 1 ? 0x20000 : 0));
  PutU32(bytes, 12, height);
  PutU32(bytes, 16, width);
  PutU32(bytes, 28, mips);
  // The pixel-format block starts here with its size, 32; the words after it take the parameters
  // in order: flags, FourCC, bit count and the R, G, B and A masks.
  PutU32(bytes, 76, 32);
  PutU32(bytes, 80, pfFlags);
  PutU32(bytes, 84, fourCc);
  PutU32(bytes, 88, bits);
  PutU32(bytes, 92, r);
  PutU32(bytes, 96, g);
  PutU32(bytes, 100, b);
  PutU32(bytes, 104, a);
  // The payload follows with no padding, so each test sizes it to its levels exactly, or short on
  // purpose.
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

Bytes SolidJpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Bytes rgb;
  for (int i = 0; i < width * height; ++i) {
    rgb.insert(rgb.end(), {r, g, b});
  }
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Pitch 0 lets turbojpeg take rows as width x 3 bytes apart; 4:4:4 sampling at quality 95 keeps
  // the colour within the few units the JPEG test allows. Return codes are not checked.
  tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0);
  // Copied out so the turbojpeg buffer can be freed before returning.
  Bytes out(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}

// A valid JPEG whose frame header claims 16000 x 16000 texels.
Bytes HugeJpegHeader(Bytes jpeg) {
  // Patches the first 0xFF 0xC0 frame marker: after it come two length bytes and one precision
  // byte, so the big-endian height sits at i + 5 and the width at i + 7, 16000 becoming 0x3E,
  // 0x80. The bound keeps i + 8, the last byte written, inside the data; without a marker the
  // bytes come back unchanged.
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // start of frame: length, precision, h, w
      for (std::size_t field : {i + 5, i + 7}) {
        jpeg[field] = 16000 >> 8;
        jpeg[field + 1] = 16000 & 0xFF;
      }
      break;
    }
  }
  return jpeg;
}

TEST(ImageTest, PngRoundTripKeepsEveryPixelAndAlpha) {
  gfx::Image image{3, 2, {}};
  // Bytes 0, 10, ..., 230 fill the 3 x 2 x 4 = 24 RGBA bytes, giving each texel its own alpha so
  // any change to alpha shows.
  for (std::uint8_t i = 0; i < 24; ++i) {
    image.rgba.push_back(static_cast<std::uint8_t>(i * 10));
  }
  const gfx::DecodedTexture decoded = gfx::DecodePng(gfx::EncodePng(image));
  ASSERT_FALSE(decoded.Empty());
  EXPECT_EQ(decoded.format, gfx::FMT_A8R8G8B8);
  EXPECT_EQ(decoded.width, 3u);
  EXPECT_EQ(decoded.height, 2u);
  // Expanding the decoded level back to RGBA must reproduce the input byte for byte.
  EXPECT_EQ(gfx::ExpandToRgba(decoded.format, 3, 2, decoded.levels[0]).rgba, image.rgba);
}

TEST(ImageTest, JpegDecodesToOpaqueTexels) {
  const gfx::DecodedTexture decoded = gfx::DecodeImageFile(SolidJpeg(16, 8, 200, 100, 50));
  ASSERT_FALSE(decoded.Empty());
  // JPEG carries no alpha, so the format is the X variant and expansion sets alpha to 255; colours
  // may move by up to 3 through the lossy coding.
  EXPECT_EQ(decoded.format, gfx::FMT_X8R8G8B8);
  EXPECT_EQ(decoded.width, 16u);
  EXPECT_EQ(decoded.height, 8u);
  const gfx::Image rgba = gfx::ExpandToRgba(decoded.format, 16, 8, decoded.levels[0]);
  EXPECT_NEAR(rgba.rgba[0], 200, 3);
  EXPECT_NEAR(rgba.rgba[1], 100, 3);
  EXPECT_NEAR(rgba.rgba[2], 50, 3);
  EXPECT_EQ(rgba.rgba[3], 255);
}

TEST(ImageTest, DdsAlphaOnlyKeepsItsMipChainAndSize) {
  // One byte per texel for each level: 4 x 2, then 2 x 1, then 1 x 1, 11 bytes in all; the first
  // byte is texel (0, 0) of level 0.
  Bytes payload(4 * 2 + 2 * 1 + 1 * 1, 0);
  payload[0] = 0x80;
  const gfx::DecodedTexture decoded =
      gfx::DecodeDds(Dds(4, 2, 3, 0x2, 0, 8, 0, 0, 0, 0xFF, payload));
  ASSERT_FALSE(decoded.Empty());
  EXPECT_EQ(decoded.format, gfx::FMT_A8);
  EXPECT_EQ(decoded.width, 4u);
  EXPECT_EQ(decoded.height, 2u);
  ASSERT_EQ(decoded.levels.size(), 3u);
  EXPECT_EQ(decoded.levels[0].size(), 8u);
  EXPECT_EQ(decoded.levels[2].size(), 1u);
  // Pixel packs ARGB, so alpha 0x80 over zero colour reads 0x80000000.
  EXPECT_EQ(gfx::ExpandToRgba(gfx::FMT_A8, 4, 2, decoded.levels[0]).Pixel(0, 0), 0x80000000u);
}

TEST(ImageTest, DdsPixelFormatsAreRecognised) {
  struct Case {
    std::uint32_t flags, fourCc, bits, r, g, b, a;
    gfx::Format format;
  };
  // Each case is a 4 x 4 single-level texture whose 64 payload bytes cover the widest, 4 bytes per
  // texel. The DXT cases write the Format value itself as the FourCC, so the decoder must map that
  // code back to the same Format.
  const Case cases[] = {
      {0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, gfx::FMT_A8R8G8B8},
      {0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, gfx::FMT_X8R8G8B8},
      {0x20000, 0, 8, 0xFF, 0, 0, 0, gfx::FMT_L8},
      {0x80000, 0, 16, 0xFF, 0xFF00, 0, 0, gfx::FMT_V8U8},
      {0x80000, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, gfx::FMT_V16U16},
      {0x4, gfx::FMT_DXT1, 0, 0, 0, 0, 0, gfx::FMT_DXT1},
      {0x4, gfx::FMT_DXT3, 0, 0, 0, 0, 0, gfx::FMT_DXT3},
      {0x4, gfx::FMT_DXT5, 0, 0, 0, 0, 0, gfx::FMT_DXT5},
  };
  for (const Case& c : cases) {
    const Bytes payload(64, 0);
    const gfx::DecodedTexture decoded =
        gfx::DecodeDds(Dds(4, 4, 1, c.flags, c.fourCc, c.bits, c.r, c.g, c.b, c.a, payload));
    ASSERT_FALSE(decoded.Empty()) << c.format;
    EXPECT_EQ(decoded.format, c.format);
  }
}

TEST(ImageTest, DdsChannelAsWideAsItsTexelKeepsItsRange) {
  // Uses the flags the table above maps to FMT_L8, but with 32-bit texels and a mask over all 32
  // bits; texel 0, all ones, must expand to opaque white and texel 1, all zeros, to opaque black,
  // so scaling a full-width mask must not overflow.
  Bytes payload(4 * 4 * 4, 0);
  PutU32(payload, 0, 0xFFFFFFFFu);
  const gfx::DecodedTexture decoded =
      gfx::DecodeDds(Dds(4, 4, 1, 0x20000, 0, 32, 0xFFFFFFFFu, 0, 0, 0, payload));
  ASSERT_FALSE(decoded.Empty());
  const gfx::Image image = gfx::ExpandToRgba(decoded.format, 4, 4, decoded.levels[0]);
  EXPECT_EQ(image.Pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(image.Pixel(1, 0), 0xFF000000u);
}

TEST(ImageTest, DxtBlocksExpandToTheirColours) {
  // Colour 0 pure red, colour 1 pure blue; the first row picks 0, 1, 2 (2/3 red), 3.
  const Bytes dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
  const gfx::Image image = gfx::ExpandToRgba(gfx::FMT_DXT1, 4, 4, dxt1);
  EXPECT_EQ(image.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(image.Pixel(1, 0), 0xFF0000FFu);
  // 2/3 of 0xFF red gives 0xAA and 1/3 of 0xFF blue gives 0x55.
  EXPECT_EQ(image.Pixel(2, 0), 0xFFAA0055u);
  EXPECT_EQ(image.Pixel(0, 1), 0xFFFF0000u);
  // DXT5: alpha endpoints 255 and 0, every index 1 (alpha 0).
  Bytes dxt5 = {0xFF, 0x00, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
  // The DXT5 block is 8 alpha bytes then the colour block, 16 bytes per 4 x 4 block; texel (0, 0)
  // keeps its red with alpha 0.
  dxt5.insert(dxt5.end(), dxt1.begin(), dxt1.end());
  EXPECT_EQ(gfx::ExpandToRgba(gfx::FMT_DXT5, 4, 4, dxt5).Pixel(0, 0), 0x00FF0000u);
}

TEST(ImageTest, CorruptOrTruncatedBytesGiveAnEmptyResultAndALogLine) {
  const Bytes jpeg = SolidJpeg(16, 16, 1, 2, 3);
  // Varying bytes from i x 7919 mod 251 give the PNG real pixel data for the truncated cases
  // below.
  gfx::Image noise{16, 16, Bytes(16 * 16 * 4)};
  for (std::size_t i = 0; i < noise.rgba.size(); ++i) {
    noise.rgba[i] = static_cast<std::uint8_t>(i * 7919 % 251);
  }
  const Bytes png = gfx::EncodePng(noise);
  const Bytes dxt1Payload(8, 0);
  // For example, 8 x 8 DXT1 needs four 8-byte blocks but gets one; 2^30 x 2^30 must be refused
  // without sizing or allocating the level; 16-bit texels come with 24-bit masks.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"unknown", {'G', 'I', 'F', '8'}},
      {"short dds header", Bytes{'D', 'D', 'S', ' ', 124, 0}},
      {"dds without level bytes", Dds(8, 8, 1, 0x4, gfx::FMT_DXT1, 0, 0, 0, 0, 0, dxt1Payload)},
      {"dds of huge size", Dds(1u << 30, 1u << 30, 1, 0x4, gfx::FMT_DXT1, 0, 0, 0, 0, 0, {})},
      {"dds unknown format", Dds(4, 4, 1, 0x200, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, Bytes(48))},
      {"dds masks wider than its texels",
       Dds(4, 4, 1, 0x40, 0, 16, 0xFF0000, 0xFF00, 0xFF, 0, Bytes(32))},
      // Bit counts past 32 once became shifts by as much (undefined behaviour).
      {"dds of 2016-bit texels", Dds(4, 4, 1, 0x40, 0, 2016, 0xFF0000, 0xFF00, 0xFF, 0, Bytes(64))},
      {"dds luminance of 64-bit texels", Dds(4, 4, 1, 0x20000, 0, 64, 0xFF, 0, 0, 0, Bytes(128))},
      {"jpeg claiming more than its bytes hold", HugeJpegHeader(jpeg)},
      {"truncated jpeg", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2))},
      {"truncated png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
      {"png header only", Bytes(png.begin(), png.begin() + 8)},
  };
  for (const auto& [name, bytes] : cases) {
    // A fresh capture per input, so each input must log exactly once, neither silently nor
    // repeatedly.
    LogCapture log;
    EXPECT_TRUE(gfx::DecodeImageFile(bytes).Empty()) << name;
    EXPECT_EQ(log.lines.size(), 1u) << name;
  }
}

TEST(ImageTest, GeneratedMipsAverageFourTexels) {
  gfx::DecodedTexture texture{gfx::FMT_L8, 2, 2, {{0, 100, 200, 100}}};
  // (0 + 100 + 200 + 100) / 4 = 100 for the single 1 x 1 level that follows the 2 x 2 one.
  gfx::GenerateMips(texture, 0);
  ASSERT_EQ(texture.levels.size(), 2u);
  EXPECT_EQ(texture.levels[1], Bytes{100});
}

TEST(ImageTest, TextureFromFileBringsTheImageSizeAndAFullChain) {
  gfx::RecordingDevice device;
  gfx::ImageInfo info;
  // A 16 x 8 image gives 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, five levels with width 1 at level
  // 4; passing 1 instead of 0 keeps a single level. The info output is optional, as the later
  // calls show.
  auto texture = gfx::CreateTextureFromFileInMemory(device, SolidJpeg(16, 8, 9, 9, 9), 0, &info);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(info.width, 16u);
  EXPECT_EQ(info.height, 8u);
  EXPECT_EQ(texture->GetLevelCount(), 5u);
  EXPECT_EQ(texture->GetLevelDesc(4).width, 1u);
  EXPECT_EQ(
      gfx::CreateTextureFromFileInMemory(device, SolidJpeg(4, 4, 9, 9, 9), 1)->GetLevelCount(), 1u);
  // Captures the log line of the unrecognised bytes that make creation return null.
  LogCapture log;
  EXPECT_EQ(gfx::CreateTextureFromFileInMemory(device, Bytes{1, 2, 3}, 1), nullptr);
}

TEST(ImageTest, WritePngFailsForAnUnwritablePath) {
  LogCapture log;
  // One failure for the missing directory and one for the empty image, each logging one line.
  EXPECT_FALSE(gfx::WritePng("/nonexistent-dir/frame.png", gfx::Image{1, 1, Bytes(4, 0)}));
  EXPECT_FALSE(gfx::WritePng("/tmp/empty.png", gfx::Image{}));
  EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
