#include "audio/wave.h"

#include <cstring>

namespace audio {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kPlainFormatBytes = 16;
constexpr size_t kExtensibleFormatBytes = 40;
constexpr size_t kSubFormatOffset = 24;  // the GUID's first two bytes hold the format tag
constexpr uint32_t kMaximumFramesPerSecond = 768000;

uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
bool IsTag(const uint8_t* p, const char (&tag)[5]) {
  return std::memcmp(p, tag, 4) == 0;
}

std::optional<Wave> Fail(std::string* why, const char* reason) {
  if (why)
    *why = reason;
  return std::nullopt;
}

std::optional<SampleType> SampleTypeOf(uint16_t tag, uint16_t bits) {
  if (tag == kFormatPcm) {
    switch (bits) {
      case 8:
        return SampleType::kUnsigned8;
      case 16:
        return SampleType::kSigned16;
      case 32:
        return SampleType::kSigned32;
      default:
        return std::nullopt;
    }
  }
  if (tag == kFormatFloat && bits == 32)
    return SampleType::kFloat32;
  return std::nullopt;
}

// Reads a "fmt " chunk body into `format`; the reason on failure.
const char* ReadFormat(std::span<const uint8_t> body, PcmFormat& format) {
  if (body.size() < kPlainFormatBytes)
    return "\"fmt \" chunk shorter than 16 bytes";
  uint16_t tag = U16(&body[0]);
  const uint16_t channels = U16(&body[2]);
  const uint32_t framesPerSecond = U32(&body[4]);
  const uint16_t blockAlign = U16(&body[12]);
  const uint16_t bits = U16(&body[14]);
  if (tag == kFormatExtensible) {
    if (body.size() < kExtensibleFormatBytes)
      return "extensible \"fmt \" chunk shorter than 40 bytes";
    tag = U16(&body[kSubFormatOffset]);
  }
  const auto sampleType = SampleTypeOf(tag, bits);
  if (!sampleType)
    return "sample format is neither 8/16/32-bit PCM nor 32-bit float";
  if (channels != 1 && channels != 2)
    return "only mono and stereo are supported";
  if (framesPerSecond == 0 || framesPerSecond > kMaximumFramesPerSecond)
    return "sample rate out of range";
  format = {*sampleType, channels, framesPerSecond};
  if (blockAlign != format.BytesPerFrame())
    return "block alignment does not match channels and bits";
  return nullptr;
}

}  // namespace

uint32_t PcmFormat::BytesPerSample() const {
  switch (sampleType) {
    case SampleType::kUnsigned8:
      return 1;
    case SampleType::kSigned16:
      return 2;
    case SampleType::kSigned32:
    case SampleType::kFloat32:
      return 4;
  }
  return 0;
}

std::optional<Wave> ParseWave(std::span<const uint8_t> bytes, std::string* why) {
  if (bytes.size() < kChunkHeaderBytes + 4)
    return Fail(why, "shorter than a RIFF header");
  if (!IsTag(bytes.data(), "RIFF") || !IsTag(bytes.data() + 8, "WAVE"))
    return Fail(why, "not a RIFF/WAVE file");
  const uint32_t riffSize = U32(bytes.data() + 4);
  if (riffSize < 4 || riffSize > bytes.size() - kChunkHeaderBytes)
    return Fail(why, "RIFF size runs past the end of the bytes (truncated file)");

  // The chunks of the form, bounded by the RIFF size.
  const std::span<const uint8_t> form = bytes.subspan(kChunkHeaderBytes + 4, riffSize - 4);
  std::optional<PcmFormat> format;
  std::span<const uint8_t> data;
  bool hasData = false;
  size_t offset = 0;
  while (form.size() - offset >= kChunkHeaderBytes) {
    const uint8_t* header = form.data() + offset;
    const uint32_t size = U32(header + 4);
    offset += kChunkHeaderBytes;
    if (size > form.size() - offset)
      return Fail(why, "a chunk runs past the end of the file");
    const std::span<const uint8_t> body = form.subspan(offset, size);
    if (IsTag(header, "fmt ") && !format) {
      PcmFormat parsed;
      if (const char* reason = ReadFormat(body, parsed))
        return Fail(why, reason);
      format = parsed;
    } else if (IsTag(header, "data") && !hasData) {
      data = body;
      hasData = true;
    }
    // Chunks are padded to even sizes; a missing pad byte at the very end is tolerated.
    offset += size + (size & 1u);
    if (offset > form.size())
      break;
  }
  if (!format)
    return Fail(why, "no \"fmt \" chunk");
  if (!hasData)
    return Fail(why, "no \"data\" chunk");
  const size_t wholeFrames = data.size() / format->BytesPerFrame();
  if (wholeFrames == 0)
    return Fail(why, "\"data\" chunk holds no whole frame");
  return Wave{*format, data.first(wholeFrames * format->BytesPerFrame())};
}

}  // namespace audio
