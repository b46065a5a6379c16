#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Builds RIFF/WAVE files in memory for tests.
namespace wave_builder {

inline void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}
inline void PutTag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

// A chunk: tag, length, body and the pad byte of odd lengths.
inline std::vector<uint8_t> Chunk(const char* tag, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  PutTag(out, tag);
  PutU32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2)
    out.push_back(0);
  return out;
}

inline std::vector<uint8_t> FormatBody(uint16_t tag, uint16_t channels, uint32_t rate,
                                       uint16_t bits) {
  std::vector<uint8_t> body;
  PutU16(body, tag);
  PutU16(body, channels);
  PutU32(body, rate);
  PutU32(body, rate * channels * bits / 8);
  PutU16(body, channels * bits / 8);
  PutU16(body, bits);
  return body;
}

// A RIFF/WAVE file of the given chunks, the RIFF size covering them.
inline std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> body;
  PutTag(body, "WAVE");
  for (const auto& chunk : chunks)
    body.insert(body.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  PutU32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// 16-bit mono samples of a sine at `hertz`, `amplitude` of full scale.
inline std::vector<uint8_t> SineSamples(uint32_t rate, double seconds, double hertz,
                                        double amplitude = 0.5) {
  std::vector<uint8_t> out;
  const auto frames = static_cast<uint32_t>(rate * seconds);
  for (uint32_t i = 0; i < frames; ++i) {
    const double value = amplitude * std::sin(2.0 * 3.14159265358979 * hertz * i / rate);
    PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 32767.0))));
  }
  return out;
}

// A 16-bit mono PCM WAV of a sine.
inline std::vector<uint8_t> SineWave(uint32_t rate = 22050, double seconds = 0.25,
                                     double hertz = 440.0) {
  return Riff({Chunk("fmt ", FormatBody(1, 1, rate, 16)),
               Chunk("data", SineSamples(rate, seconds, hertz))});
}

}  // namespace wave_builder
