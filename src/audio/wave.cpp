#include "audio/wave.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace audio {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatMsAdpcm = 2;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatALaw = 6;
constexpr uint16_t kFormatMuLaw = 7;
constexpr uint16_t kFormatImaAdpcm = 0x11;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kPlainFormatBytes = 16;
constexpr size_t kAdpcmFormatBytes = 20;  // the plain part, cbSize and samples per block
constexpr size_t kSamplesPerBlockOffset = 18;
constexpr size_t kExtensibleFormatBytes = 40;
constexpr size_t kSubFormatOffset = 24;  // the GUID's first two bytes hold the format tag
constexpr uint32_t kMaximumFramesPerSecond = 768000;
constexpr uint16_t kMaximumChannels = 8;  // what the mix-down handles
constexpr uint16_t kOutputChannels = 2;

uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
bool IsTag(const uint8_t* p, const char (&tag)[5]) {
  return std::memcmp(p, tag, 4) == 0;
}

std::optional<Wave> Fail(std::string* why, const std::string& reason) {
  if (why)
    *why = reason;
  return std::nullopt;
}

// The two chunks the decoder needs, as they lie in the file.
struct WaveChunks {
  std::span<const uint8_t> format;
  std::span<const uint8_t> data;
};

// Walks the chunks of the RIFF form; the reason on failure.
const char* FindChunks(std::span<const uint8_t> bytes, WaveChunks& chunks) {
  if (bytes.size() < kChunkHeaderBytes + 4)
    return "shorter than a RIFF header";
  if (!IsTag(bytes.data(), "RIFF") || !IsTag(bytes.data() + 8, "WAVE"))
    return "not a RIFF/WAVE file";
  const uint32_t riffSize = U32(bytes.data() + 4);
  if (riffSize < 4 || riffSize > bytes.size() - kChunkHeaderBytes)
    return "RIFF size runs past the end of the bytes (truncated file)";

  // The chunks of the form, bounded by the RIFF size.
  const std::span<const uint8_t> form = bytes.subspan(kChunkHeaderBytes + 4, riffSize - 4);
  bool hasFormat = false, hasData = false;
  size_t offset = 0;
  while (form.size() - offset >= kChunkHeaderBytes) {
    const uint8_t* header = form.data() + offset;
    const uint32_t size = U32(header + 4);
    offset += kChunkHeaderBytes;
    if (size > form.size() - offset)
      return "a chunk runs past the end of the file";
    const std::span<const uint8_t> body = form.subspan(offset, size);
    if (IsTag(header, "fmt ") && !hasFormat) {
      chunks.format = body;
      hasFormat = true;
    } else if (IsTag(header, "data") && !hasData) {
      chunks.data = body;
      hasData = true;
    }
    // Chunks are padded to even sizes; a missing pad byte at the very end is tolerated.
    offset += size + (size & 1u);
    if (offset > form.size())
      break;
  }
  if (!hasFormat)
    return "no \"fmt \" chunk";
  if (!hasData)
    return "no \"data\" chunk";
  return nullptr;
}

// Checks the "fmt " chunk before the loader sees it; sets `blockBytes` to the size of
// the smallest unit the data can be cut at, and `plainTag` to the format tag when an
// extensible chunk is to be handed on in its plain form. The reason on failure.
const char* CheckFormat(std::span<const uint8_t> body, uint32_t& blockBytes,
                        uint16_t& plainTag) {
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
    // The sub-format GUID's first two bytes are the tag; its other bytes are not checked.
    tag = U16(&body[kSubFormatOffset]);
    if (tag != kFormatPcm && tag != kFormatFloat)
      return "extensible format is neither PCM nor float";
    plainTag = tag;
  }
  if (channels == 0 || channels > kMaximumChannels)
    return "only 1 to 8 channels are supported";
  if (framesPerSecond == 0 || framesPerSecond > kMaximumFramesPerSecond)
    return "sample rate out of range";
  blockBytes = blockAlign;
  switch (tag) {
    case kFormatPcm:
      if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "PCM samples are neither 8, 16, 24 nor 32 bits";
      break;
    case kFormatFloat:
      if (bits != 32)
        return "float samples are not 32 bits";
      break;
    case kFormatALaw:
    case kFormatMuLaw:
      if (bits != 8)
        return "companded samples are not 8 bits";
      break;
    case kFormatMsAdpcm:
    case kFormatImaAdpcm: {
      if (bits != 4 || body.size() < kAdpcmFormatBytes)
        return "ADPCM format is not 4 bits with its samples per block";
      // A block starts with a header per channel (7 bytes for MS ADPCM, whose header
      // carries two samples, 4 for IMA, one sample); the rest are 4-bit samples.
      const bool ms = tag == kFormatMsAdpcm;
      const uint32_t header = (ms ? 7u : 4u) * channels;
      if (blockAlign <= header)
        return "ADPCM block alignment is too small";
      const uint32_t samples = U16(&body[kSamplesPerBlockOffset]);
      const uint32_t largest = (blockAlign - header) * 2 / channels + (ms ? 2 : 1);
      if (samples == 0 || samples > largest)
        return "ADPCM samples per block do not fit the block";
      return nullptr;
    }
    default:
      return "the sample format is not PCM, float, A-law, mu-law or ADPCM";
  }
  if (blockAlign != channels * ((bits + 7) / 8))
    return "block alignment does not match channels and bits";
  return nullptr;
}

// A RIFF/WAVE file of just the two chunks, the data cut to whole blocks; an extensible
// format (`plainTag` set) in its plain 16-byte form.
std::vector<uint8_t> CleanCopy(const WaveChunks& chunks, uint32_t blockBytes, uint16_t plainTag) {
  std::vector<uint8_t> format(chunks.format.begin(), chunks.format.end());
  if (plainTag != 0) {
    format.resize(kPlainFormatBytes);
    format[0] = static_cast<uint8_t>(plainTag);
    format[1] = static_cast<uint8_t>(plainTag >> 8);
  }
  const size_t dataBytes = chunks.data.size() - chunks.data.size() % blockBytes;
  std::vector<uint8_t> out;
  out.reserve(4 * kChunkHeaderBytes + format.size() + dataBytes + 1);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  PutU32(out, 0);  // set below
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(out, static_cast<uint32_t>(format.size()));
  out.insert(out.end(), format.begin(), format.end());
  if (format.size() % 2)
    out.push_back(0);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutU32(out, static_cast<uint32_t>(dataBytes));
  out.insert(out.end(), chunks.data.begin(), chunks.data.begin() + static_cast<long>(dataBytes));
  const auto riffSize = static_cast<uint32_t>(out.size() - kChunkHeaderBytes);
  for (size_t i = 0; i < 4; ++i)
    out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
  return out;
}

std::optional<SampleType> SampleTypeOf(SDL_AudioFormat format) {
  switch (format) {
    case AUDIO_U8:
      return SampleType::kUnsigned8;
    case AUDIO_S16LSB:
      return SampleType::kSigned16;
    case AUDIO_S32LSB:
      return SampleType::kSigned32;
    case AUDIO_F32LSB:
      return SampleType::kFloat32;
    default:
      return std::nullopt;
  }
}

// Mixes `wave` down to stereo with the audio library's channel matrices.
bool MixDownToStereo(Wave& wave, SDL_AudioFormat format, std::string* why) {
  SDL_AudioCVT cvt;
  const int rate = static_cast<int>(wave.format.framesPerSecond);
  if (SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(wave.format.channels), rate, format,
                        kOutputChannels, rate) < 0) {
    if (why)
      *why = std::string("cannot mix the channels down: ") + SDL_GetError();
    return false;
  }
  const size_t original = wave.frames.size();
  wave.frames.resize(original * static_cast<size_t>(std::max(cvt.len_mult, 1)));
  cvt.buf = wave.frames.data();
  cvt.len = static_cast<int>(original);
  if (SDL_ConvertAudio(&cvt) != 0) {
    if (why)
      *why = std::string("cannot mix the channels down: ") + SDL_GetError();
    return false;
  }
  wave.frames.resize(static_cast<size_t>(cvt.len_cvt));
  wave.format.channels = kOutputChannels;
  return true;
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
  WaveChunks chunks;
  if (const char* reason = FindChunks(bytes, chunks))
    return Fail(why, reason);
  uint32_t blockBytes = 0;
  uint16_t plainTag = 0;
  if (const char* reason = CheckFormat(chunks.format, blockBytes, plainTag))
    return Fail(why, reason);
  if (chunks.data.size() < blockBytes)
    return Fail(why, "\"data\" chunk holds no whole frame");

  if (bytes.size() > static_cast<size_t>(INT32_MAX) / 2)
    return Fail(why, "larger than 1 GB");
  const std::vector<uint8_t> clean = CleanCopy(chunks, blockBytes, plainTag);
  SDL_AudioSpec loaded;
  Uint8* samples = nullptr;
  Uint32 length = 0;
  SDL_RWops* source = SDL_RWFromConstMem(clean.data(), static_cast<int>(clean.size()));
  if (!SDL_LoadWAV_RW(source, 1, &loaded, &samples, &length))
    return Fail(why, std::string("the WAV loader refused it: ") + SDL_GetError());
  Wave wave;
  wave.frames.assign(samples, samples + length);
  SDL_FreeWAV(samples);
  const auto sampleType = SampleTypeOf(loaded.format);
  if (!sampleType || loaded.channels == 0)
    return Fail(why, "the WAV loader gave an unexpected sample format");
  wave.format = {*sampleType, loaded.channels, static_cast<uint32_t>(loaded.freq)};
  wave.frames.resize(wave.frames.size() - wave.frames.size() % wave.format.BytesPerFrame());
  if (wave.format.channels > kOutputChannels && !MixDownToStereo(wave, loaded.format, why))
    return std::nullopt;
  if (wave.frames.empty())
    return Fail(why, "\"data\" chunk holds no whole frame");
  return wave;
}

}  // namespace audio
