#include "document/picture_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> PngBytes(uint32_t width, uint32_t height) {
  gfx::Image image;
  image.width = width;
  image.height = height;
  image.rgba.assign(width * height * 4, 100);
  return gfx::EncodePng(image);
}

// Every picture comes out as decoding it alone gives it, whether the worker got to it
// first or not; bytes that do not decode come out empty; a picture is handed out once.
TEST(PictureDecoderTest, EachPictureIsTakenOnceAsDecodedAlone) {
  const std::vector<std::vector<uint8_t>> bytes = {
      PngBytes(3, 2), {0xFF, 0xD8, 0x00}, PngBytes(5, 7), PngBytes(1, 1), {}};
  std::vector<std::span<const uint8_t>> pictures(bytes.begin(), bytes.end());
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started ? "decoded ahead" : "decoded when taken");
    PictureDecoder decoder(pictures);
    const gfx::DecodedTexture first = decoder.Take(3);  // before the worker runs
    if (started)
      decoder.Start();
    for (size_t i = 0; i < bytes.size(); ++i) {
      SCOPED_TRACE(i);
      const gfx::DecodedTexture alone = PictureDecoder::DecodeOneLevel(bytes[i]);
      const gfx::DecodedTexture taken = i == 3 ? first : decoder.Take(i);
      EXPECT_EQ(taken.width, alone.width);
      EXPECT_EQ(taken.height, alone.height);
      EXPECT_EQ(taken.levels, alone.levels);
      EXPECT_TRUE(decoder.Take(i).Empty());
    }
    EXPECT_TRUE(decoder.Take(bytes.size()).Empty());
  }
  EXPECT_EQ(PictureDecoder::DecodeOneLevel(bytes[0]).levels.size(), 1u);
}

// A decoder that goes while its worker has pictures left stops it and waits for it.
TEST(PictureDecoderTest, GoingWhileDecodingStopsTheWorker) {
  const std::vector<uint8_t> big = PngBytes(512, 512);
  const std::vector<std::span<const uint8_t>> pictures(32, big);
  PictureDecoder decoder(pictures);
  decoder.Start();
  decoder.Start();  // once
  EXPECT_EQ(decoder.Take(31).width, 512u);
}

}  // namespace
