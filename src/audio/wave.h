#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace audio {

enum class SampleType : uint8_t { kUnsigned8, kSigned16, kSigned32, kFloat32 };

// Interleaved little-endian PCM.
struct PcmFormat {
  SampleType sampleType = SampleType::kSigned16;
  uint16_t channels = 2;
  uint32_t framesPerSecond = 44100;

  uint32_t BytesPerSample() const;
  uint32_t BytesPerFrame() const { return BytesPerSample() * channels; }
  bool operator==(const PcmFormat&) const = default;
};

// A decoded RIFF/WAVE file: mono or stereo PCM and its whole sample frames.
struct Wave {
  PcmFormat format;
  std::vector<uint8_t> frames;
};

// Decodes a RIFF/WAVE file held in memory.
//
// Our own reader goes first: it walks the chunks with every length checked against the
// bytes, finds the "fmt " and "data" chunks and checks the format, so that nothing
// outside `bytes` is read and nothing is allocated beyond what they can hold. The audio
// library's WAV loader then decodes a clean copy of just those two chunks.
//
// Accepted: PCM with 8, 16, 24 or 32 bits, 32-bit float, A-law and mu-law, IMA and
// Microsoft ADPCM (plain or extensible format tags), 1 to 8 channels (more than two are
// mixed down to stereo), with a "data" chunk that holds at least one whole frame (a
// trailing partial frame is dropped). 24-bit samples become 32-bit ones, the companded
// and ADPCM ones 16-bit ones. Anything else (a truncated file, a chunk running past the
// end, an unsupported or inconsistent format, no "fmt " or "data" chunk) gives nullopt
// and, when `why` is given, a one-line reason.
std::optional<Wave> ParseWave(std::span<const uint8_t> bytes, std::string* why = nullptr);

}  // namespace audio
