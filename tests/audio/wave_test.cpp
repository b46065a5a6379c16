/*
 * Checks audio::ParseWave against RIFF/WAVE byte images built in memory with the wave_builder
 * helpers, which assemble chunks and "fmt " bodies. The accepted cases pin down how each stored
 * sample type maps to the returned PcmFormat. They also cover chunk order, 24-bit widening, mixing
 * of more than two channels and ADPCM blocks decoded to 16-bit frames. The refused cases require
 * that ParseWave return an empty result and write a non-empty reason through its optional string
 * pointer. The last test feeds every proper prefix of a valid file.
 */
#include "audio/wave.h"

#include <gtest/gtest.h>

#include <cstring>

#include "wave_builder.h"

namespace {

using namespace wave_builder;

// Bytes per stored frame of a plain format body.
uint32_t ReadFrameBytes(const std::vector<uint8_t>& format) {
  // Reads the little-endian 16-bit field at offset 12, which follows the 16-bit tag and channel
  // count and the 32-bit sample rate and byte rate; it is the stored block size, which can differ
  // from the size of a parsed output frame.
  return static_cast<uint32_t>(format[12] | (format[13] << 8));
}

// An ADPCM "fmt " body: 4 bits, the block size and samples per block; Microsoft ADPCM
// (tag 2) also carries the standard table of seven coefficient pairs.
std::vector<uint8_t> AdpcmFormatBody(uint16_t tag, uint16_t channels, uint16_t blockAlign,
                                     uint16_t samplesPerBlock) {
  std::vector<uint8_t> body;
  PutU16(body, tag);
  PutU16(body, channels);
  PutU32(body, 22050);
  // Byte rate from the block rate, in unsigned integer division: 22050 * 256 / 249 gives 22669 for
  // the IMA case below.
  PutU32(body, 22050u * blockAlign / samplesPerBlock);
  PutU16(body, blockAlign);
  // Bits per sample, which is always 4 for these ADPCM bodies.
  PutU16(body, 4);
  static constexpr int16_t kCoefficients[7][2] = {{256, 0},   {512, -256}, {0, 0},    {192, 64},
                                                 {240, 0},   {460, -208}, {392, -232}};
  // Microsoft ADPCM needs 2 bytes for samples per block, 2 for the pair count and 7 * 4 for the
  // pairs, which is 32; the other tag carries only samples per block, so 2.
  PutU16(body, tag == 2 ? 32 : 2);  // extension size
  PutU16(body, samplesPerBlock);
  if (tag == 2) {
    PutU16(body, 7);
    for (const auto& pair : kCoefficients) {
      // The casts keep the two's-complement bit pattern of the negative coefficients in the 16-bit
      // fields.
      PutU16(body, static_cast<uint16_t>(pair[0]));
      PutU16(body, static_cast<uint16_t>(pair[1]));
    }
  }
  return body;
}

TEST(Wave, ParsesFormatAndFramesOfAPcmFile) {
  // 0.1 s at 22050 Hz is 2205 mono 16-bit frames, so 4410 bytes.
  const auto bytes = SineWave(22050, 0.1);
  const auto wave = audio::ParseWave(bytes);
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->format, (audio::PcmFormat{audio::SampleType::kSigned16, 1, 22050}));
  EXPECT_EQ(wave->frames.size(), 2205u * 2);
  // Offset 44 is where the samples begin in the canonical layout: a 12-byte RIFF header, an 8-byte
  // chunk header with a 16-byte fmt body, and the 8-byte data chunk header.
  EXPECT_TRUE(std::equal(wave->frames.begin(), wave->frames.end(), bytes.begin() + 44));
}

TEST(Wave, AcceptsTheSupportedSampleFormatsAndSkipsOtherChunks) {
  // Extensible tag 0xFFFE: its 22-byte extension holds valid bits (2), the channel mask (4) and a
  // 16-byte sub-format, whose first two bytes carry the format code.
  std::vector<uint8_t> extensible = FormatBody(0xFFFE, 2, 48000, 32);
  PutU16(extensible, 22);  // extension size
  PutU16(extensible, 32);  // valid bits
  PutU32(extensible, 3);   // channel mask
  PutU16(extensible, 3);   // sub-format: float
  // 16 base bytes plus 2 for the size and 22 for the extension make 40; the zero padding fills the
  // rest of the sub-format.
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
      // 24-bit samples widen to 32 bits; companded ones become 16-bit.
      {FormatBody(1, 2, 44100, 24), {audio::SampleType::kSigned32, 2, 44100}},
      {FormatBody(6, 2, 8000, 8), {audio::SampleType::kSigned16, 2, 8000}},
      {FormatBody(7, 2, 11025, 8), {audio::SampleType::kSigned16, 2, 11025}},
  };
  for (const Case& c : cases) {
    // A LIST chunk of odd length before the format, and a partial frame at the end.
    const uint32_t storedFrameBytes = ReadFrameBytes(c.format);
    // Three stored frames and one stray byte. The check below counts output frames of the expected
    // format, so a companded stereo body stored at one byte per sample must come out twice as
    // large, and the stray byte must be dropped.
    std::vector<uint8_t> frames(storedFrameBytes * 3 + 1, 0x11);
    const auto bytes =
        Riff({Chunk("LIST", {1, 2, 3}), Chunk("fmt ", c.format), Chunk("data", frames)});
    std::string why;
    const auto wave = audio::ParseWave(bytes, &why);
    ASSERT_TRUE(wave) << why;
    EXPECT_EQ(wave->format, c.expected);
    EXPECT_EQ(wave->frames.size(), c.expected.BytesPerFrame() * 3);
  }
}

TEST(Wave, DataBeforeTheFormatChunkIsFound) {
  const auto samples = SineSamples(8000, 0.01, 440);
  const auto bytes = Riff({Chunk("data", samples), Chunk("fmt ", FormatBody(1, 1, 8000, 16))});
  const auto wave = audio::ParseWave(bytes);
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->frames, samples);
}

TEST(Wave, TwentyFourBitSamplesKeepTheirValue) {
  // Two mono frames: +0.5 and -0.25 of full scale.
  const std::vector<uint8_t> samples = {0x00, 0x00, 0x40, 0x00, 0x00, 0xE0};
  const auto wave = audio::ParseWave(Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 24)),
                                           Chunk("data", samples)}));
  ASSERT_TRUE(wave);
  ASSERT_EQ(wave->frames.size(), 8u);
  int32_t first = 0, second = 0;
  std::memcpy(&first, wave->frames.data(), 4);
  std::memcpy(&second, wave->frames.data() + 4, 4);
  // Widening places the 24 bits in the top of a 32-bit sample, so 0x400000 becomes 0x40000000 and
  // the sign is kept.
  EXPECT_EQ(first, 0x40000000);
  EXPECT_EQ(second, static_cast<int32_t>(0xE0000000u));
}

TEST(Wave, MoreThanTwoChannelsAreMixedDownToStereo) {
  // 5.1 at 16 bits: only the front left channel carries a signal.
  std::vector<uint8_t> samples;
  // 64 frames, each holding six 16-bit channels, so 12 bytes per frame.
  for (int frame = 0; frame < 64; ++frame) {
    PutU16(samples, 12000);
    for (int channel = 1; channel < 6; ++channel)
      PutU16(samples, 0);
  }
  const auto wave =
      audio::ParseWave(Riff({Chunk("fmt ", FormatBody(1, 6, 48000, 16)), Chunk("data", samples)}));
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->format, (audio::PcmFormat{audio::SampleType::kSigned16, 2, 48000}));
  // Output is stereo 16-bit, 4 bytes per frame, so 64 * 4 bytes.
  ASSERT_EQ(wave->frames.size(), 64u * 4);
  int16_t left = 0, right = 0;
  // Reads frame 32, away from the edges. Left is only bounded from below because the mix gain is
  // not fixed here; right must be exactly zero since every other channel is silent.
  std::memcpy(&left, &wave->frames[32 * 4], 2);
  std::memcpy(&right, &wave->frames[32 * 4 + 2], 2);
  EXPECT_GT(left, 1000);
  EXPECT_EQ(right, 0);
}

TEST(Wave, AdpcmBlocksDecodeToSixteenBitFrames) {
  struct Case {
    const char* what;
    std::vector<uint8_t> format;
    size_t headerBytes;  // per block and channel
    uint32_t framesPerBlock;
  };
  // Samples per 256-byte stereo block. IMA: 256 - 2 * 4 = 248 data bytes hold 496 nibbles, 248 per
  // channel, plus one header sample each, giving 249. Microsoft: 256 - 2 * 7 = 242 bytes give 484
  // nibbles, 242 per channel, plus two header samples each, giving 244.
  const Case cases[] = {
      {"IMA", AdpcmFormatBody(0x11, 2, 256, 249), 4, 249},
      {"Microsoft", AdpcmFormatBody(2, 2, 256, 244), 7, 244},
  };
  for (const Case& c : cases) {
    // Two silent blocks: headers of zero (Microsoft: predictor 0, delta 16), zero nibbles.
    std::vector<uint8_t> data(2 * 256, 0);
    if (c.headerBytes == 7) {
      for (size_t block = 0; block < 2; ++block) {
        // The stereo Microsoft header stores both 1-byte predictors first, then each channel's
        // 16-bit delta, so offsets 2 and 4 are the low bytes of the two deltas.
        data[block * 256 + 2] = 16;  // first channel's delta, after both predictor bytes
        data[block * 256 + 4] = 16;
      }
    }
    std::string why;
    const auto wave =
        audio::ParseWave(Riff({Chunk("fmt ", c.format), Chunk("data", data)}), &why);
    ASSERT_TRUE(wave) << c.what << ": " << why;
    EXPECT_EQ(wave->format, (audio::PcmFormat{audio::SampleType::kSigned16, 2, 22050})) << c.what;
    // Two blocks of framesPerBlock stereo 16-bit frames at 4 bytes each.
    EXPECT_EQ(wave->frames.size(), 2u * c.framesPerBlock * 4) << c.what;
  }
}

TEST(Wave, RefusesMalformedFilesWithAReason) {
  const auto fmt = Chunk("fmt ", FormatBody(1, 1, 22050, 16));
  const auto data = Chunk("data", {1, 2, 3, 4});
  auto riffTooLong = Riff({fmt, data});
  // Offset 4 holds the RIFF size; raising it by one claims a byte the buffer lacks.
  riffTooLong[4] += 1;
  auto chunkTooLong = Riff({fmt, data});
  // The data chunk comes last with a 4-byte body, so its length field starts 8 bytes before the
  // end; setting its low byte to 0xFF makes the chunk run past the buffer.
  chunkTooLong[chunkTooLong.size() - 8] = 0xFF;  // the data chunk's length
  auto notWave = Riff({fmt, data});
  // Offset 8 holds the form type, which must read WAVE.
  notWave[8] = 'X';
  // 14 bytes is shorter than the 16-byte PCM format body.
  const std::vector<uint8_t> shortFormat(14, 0);
  const std::vector<uint8_t> adpcmBlock(256, 0);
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
      {"ADPCM without its block fields", Riff({Chunk("fmt ", FormatBody(2, 1, 22050, 4)), data})},
      {"ADPCM block too small for its samples",
       Riff({Chunk("fmt ", AdpcmFormatBody(0x11, 1, 256, 506)), Chunk("data", adpcmBlock)})},
      {"ADPCM data shorter than a block",
       Riff({Chunk("fmt ", AdpcmFormatBody(0x11, 1, 256, 505)), data})},
      {"12-bit", Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 12)), data})},
      {"64-bit float", Riff({Chunk("fmt ", FormatBody(3, 1, 22050, 64)), data})},
      {"nine channels", Riff({Chunk("fmt ", FormatBody(1, 9, 22050, 16)), data})},
      {"GSM", Riff({Chunk("fmt ", FormatBody(0x31, 1, 22050, 16)), data})},
      {"rate zero", Riff({Chunk("fmt ", FormatBody(1, 1, 0, 16)), data})},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(audio::ParseWave(c.bytes, &why)) << c.what;
    // Every refusal must also explain itself.
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(Wave, EveryTruncationOfAValidFileIsRefused) {
  const auto bytes = SineWave(8000, 0.01);
  // Every size from 0 up to one byte short of the whole file must be refused.
  for (size_t size = 0; size < bytes.size(); ++size) {
    // An exact-size copy, so that a read past the end is a sanitiser error.
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(size));
    EXPECT_FALSE(audio::ParseWave(prefix)) << size;
  }
}

}  // namespace
