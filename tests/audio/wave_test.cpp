#include "audio/wave.h"

#include <gtest/gtest.h>

#include "wave_builder.h"

namespace {

using namespace wave_builder;

TEST(Wave, ParsesFormatAndFramesOfAPcmFile) {
  const auto bytes = SineWave(22050, 0.1);
  const auto wave = audio::ParseWave(bytes);
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->format, (audio::PcmFormat{audio::SampleType::kSigned16, 1, 22050}));
  EXPECT_EQ(wave->frames.size(), 2205u * 2);
  EXPECT_EQ(wave->frames.data(), bytes.data() + 44);
}

TEST(Wave, AcceptsTheSupportedSampleFormatsAndSkipsOtherChunks) {
  std::vector<uint8_t> extensible = FormatBody(0xFFFE, 2, 48000, 32);
  PutU16(extensible, 22);  // extension size
  PutU16(extensible, 32);  // valid bits
  PutU32(extensible, 3);   // channel mask
  PutU16(extensible, 3);   // sub-format: float
  extensible.resize(40, 0);
  struct Case {
    std::vector<uint8_t> format;
    audio::PcmFormat expected;
  };
  const Case cases[] = {
      {FormatBody(1, 2, 8000, 8), {audio::SampleType::kUnsigned8, 2, 8000}},
      {FormatBody(1, 1, 44100, 32), {audio::SampleType::kSigned32, 1, 44100}},
      {FormatBody(3, 2, 44100, 32), {audio::SampleType::kFloat32, 2, 44100}},
      {extensible, {audio::SampleType::kFloat32, 2, 48000}},
  };
  for (const Case& c : cases) {
    // A LIST chunk of odd length before the format, and a partial frame at the end.
    std::vector<uint8_t> frames(c.expected.BytesPerFrame() * 3 + 1, 0x11);
    const auto bytes =
        Riff({Chunk("LIST", {1, 2, 3}), Chunk("fmt ", c.format), Chunk("data", frames)});
    const auto wave = audio::ParseWave(bytes);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format, c.expected);
    EXPECT_EQ(wave->frames.size(), c.expected.BytesPerFrame() * 3);
  }
}

TEST(Wave, RefusesMalformedFilesWithAReason) {
  const auto fmt = Chunk("fmt ", FormatBody(1, 1, 22050, 16));
  const auto data = Chunk("data", {1, 2, 3, 4});
  auto riffTooLong = Riff({fmt, data});
  riffTooLong[4] += 1;
  auto chunkTooLong = Riff({fmt, data});
  chunkTooLong[chunkTooLong.size() - 8] = 0xFF;  // the data chunk's length
  auto notWave = Riff({fmt, data});
  notWave[8] = 'X';
  const std::vector<uint8_t> shortFormat(14, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not WAVE", notWave},
      {"RIFF size past the end", riffTooLong},
      {"chunk past the end", chunkTooLong},
      {"no fmt", Riff({data})},
      {"no data", Riff({fmt})},
      {"empty data", Riff({fmt, Chunk("data", {})})},
      {"short fmt", Riff({Chunk("fmt ", shortFormat), data})},
      {"ADPCM", Riff({Chunk("fmt ", FormatBody(2, 1, 22050, 4)), data})},
      {"24-bit", Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 24)), data})},
      {"six channels", Riff({Chunk("fmt ", FormatBody(1, 6, 22050, 16)), data})},
      {"rate zero", Riff({Chunk("fmt ", FormatBody(1, 1, 0, 16)), data})},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(audio::ParseWave(c.bytes, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(Wave, EveryTruncationOfAValidFileIsRefused) {
  const auto bytes = SineWave(8000, 0.01);
  for (size_t size = 0; size < bytes.size(); ++size) {
    // An exact-size copy, so that a read past the end is a sanitiser error.
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(size));
    EXPECT_FALSE(audio::ParseWave(prefix)) << size;
  }
}

}  // namespace
