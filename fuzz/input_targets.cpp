/*
 * Runs each reader of outside input once over fuzzed bytes and aborts through Require when a
 * result breaks what that reader promises. The image, effect and wave checks return quietly when
 * the reader yields nothing. The mesh check has no such exit and checks whatever LoadXMesh
 * returns. The executable check treats a FormatError from the document lookup as a refusal.
 */
#include "input_targets.h"

#include <cstdlib>
#include <span>

#include "audio/wave.h"
#include "base/format_error.h"
#include "document/wallpaper_executable.h"
#include "gfx/effect.h"
#include "gfx/image.h"
#include "gfx/mesh.h"
#include "gfx/recording_device.h"

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

// True only when part's range lies wholly inside whole's. For a 10-byte whole, a part starting at
// data+10 with size 0 passes, but size 1 there fails.
bool Within(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

void CheckImageBytes(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const gfx::DecodedTexture decoded = gfx::DecodeImageFile(bytes);
  if (decoded.Empty())
    return;
  Require(decoded.width > 0 && decoded.height > 0);
  // The first level must hold exactly RowPitch times RowCount bytes, so a buffer sized from header
  // fields that disagree with the format is caught.
  Require(decoded.levels[0].size() == size_t{gfx::RowPitch(decoded.format, decoded.width)} *
                                          gfx::RowCount(decoded.format, decoded.height));
  gfx::RecordingDevice device;
  // Bytes that decoded above must also make a texture through the device path, with the recording
  // device standing in for a GPU.
  Require(gfx::CreateTextureFromFileInMemory(device, bytes, 0) != nullptr);
}

void CheckEffectBytes(const uint8_t* data, size_t size) {
  gfx::RecordingDevice device;
  const auto effect = gfx::CreateEffect(device, std::span(data, size), "fuzz");
  if (!effect)
    return;
  for (const char* technique : {"Main", "MainFX"}) {
    effect->SetTechnique(technique);
    effect->SetFloat("Scale", 1.0f);
    uint32_t passes = 0;
    // A technique that fails Begin is skipped, but once Begin reports a pass count, every pass
    // below it must begin.
    if (!effect->Begin(&passes))
      continue;
    for (uint32_t pass = 0; pass < passes; ++pass) {
      Require(effect->BeginPass(pass));
      effect->EndPass();
    }
    effect->End();
  }
}

void CheckWaveBytes(const uint8_t* data, size_t size) {
  const auto wave = audio::ParseWave(std::span(data, size));
  if (!wave)
    return;
  Require(wave->format.channels == 1 || wave->format.channels == 2);
  // The frame bytes must be non-empty and a whole number of frames.
  Require(!wave->frames.empty() && wave->frames.size() % wave->format.BytesPerFrame() == 0);
}

void CheckXMeshBytes(const uint8_t* data, size_t size) {
  const gfx::MeshData mesh = gfx::LoadXMesh(std::span(data, size), "fuzz");
  // Indices must form whole triangles, and each must name an existing vertex.
  Require(mesh.indices.size() % 3 == 0);
  for (const auto index : mesh.indices)
    Require(index < mesh.vertices.size());
}

void CheckExecutableBytes(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  // Any resource the directory reader finds must be a range inside the input, not past its end.
  if (const auto found = FindExecutableResource(bytes, u"DDS", 107))
    Require(Within(*found, bytes));
  try {
    Require(Within(DocumentBytesOf(bytes), bytes));
  } catch (const FormatError&) {
  }
}
