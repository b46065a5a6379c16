#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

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

// A parsed RIFF/WAVE file: its format and its whole sample frames, which point into the
// parsed bytes (the caller keeps them alive).
struct Wave {
  PcmFormat format;
  std::span<const uint8_t> frames;
};

// Parses a RIFF/WAVE file held in memory. Every chunk length is checked against the
// bytes before it is used; nothing outside `bytes` is read. Accepts PCM with 8, 16 or
// 32 bits and 32-bit float (plain or extensible format tags), mono or stereo, with a
// non-empty "data" chunk of whole frames (a trailing partial frame is dropped). Anything
// else (a truncated file, a chunk running past the end, an unsupported format, no
// "fmt " or "data" chunk) gives nullopt and, when `why` is given, a one-line reason.
std::optional<Wave> ParseWave(std::span<const uint8_t> bytes, std::string* why = nullptr);

}  // namespace audio
