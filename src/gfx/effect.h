#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/math.h"
#include "gfx/device.h"

// Effects: GLSL text with a header of `#pragma` lines that declares samplers, techniques
// and passes (docs/effect-format.md). An effect drives a Device only through the Device
// interface, so it draws on GlDevice and records on RecordingDevice alike.

namespace gfx {

namespace detail {
struct EffectSource;
}

class Effect {
 public:
  // Begin flag: do not save the states that the passes change, so End restores nothing.
  static constexpr std::uint32_t kDoNotSaveState = 1;

  // Use CreateEffect.
  Effect(Device& device, std::string name);
  ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  // Chooses the technique that Begin draws; the first declared one is chosen at load.
  // An unknown name keeps the current technique and returns false.
  bool SetTechnique(std::string_view name);
  std::string_view GetTechnique() const;

  // Constants by uniform name. A name the effect does not declare, or a call that does
  // not fit the uniform's type (a matrix for a float, a float for a sampler), does
  // nothing. SetFloat writes the first float of the uniform; SetFloatArray writes up to
  // `count` floats from the first on (an array uniform's elements follow each other);
  // SetMatrix needs a mat4. Values last until changed, whatever the technique; nothing
  // allocates and nothing compiles.
  void SetFloat(std::string_view name, float value);
  void SetFloatArray(std::string_view name, const float* values, std::uint32_t count);
  void SetMatrix(std::string_view name, const base::Matrix& matrix);
  // By the texture name the samplers declare (`texture=`); an empty pointer unbinds.
  void SetTexture(std::string_view name, const std::shared_ptr<Texture>& texture);

  // Starts drawing the current technique: *passes receives its pass count. Unless flags
  // hold kDoNotSaveState, the render states, textures, sampler states and program that
  // the passes change are saved and End restores them.
  bool Begin(std::uint32_t* passes, std::uint32_t flags = 0);
  // Sets the pass's program, render states, textures and sampler states on the device.
  // False for a pass number out of range or outside Begin/End.
  bool BeginPass(std::uint32_t pass);
  void EndPass();
  void End();

  // Device loss: programs, constants and textures survive a reset on this platform, so
  // both only keep the calling order of the original interface.
  void OnLostDevice() {}
  void OnResetDevice() {}

  const std::string& Name() const { return name_; }

 private:
  friend std::shared_ptr<Effect> CreateEffect(Device&, std::span<const std::uint8_t>,
                                              std::string_view);
  struct Pass;
  struct Technique;
  struct Sampler;

  bool Build(const detail::EffectSource& source);
  int FindParameter(std::string_view name) const;
  void WriteParameter(int slot, std::span<const float> values);
  void SaveStates(const Technique& technique);
  void RestoreStates(const Technique& technique);

  Device& device_;
  std::string name_;
  std::vector<ProgramConstant> parameters_;  // slot i of every program
  std::vector<std::shared_ptr<Program>> programs_;
  std::vector<Sampler> samplers_;  // unit i is samplers_[i]
  std::vector<Technique> techniques_;
  std::uint32_t technique_ = 0;
  std::uint32_t begunTechnique_ = 0;  // SetTechnique between Begin and End waits for End
  bool begun_ = false;
  bool saving_ = false;

  // What Begin saved, sized at load.
  std::vector<std::uint32_t> savedRenderStates_;
  std::array<std::shared_ptr<Texture>, kMaxSamplers> savedTextures_;
  std::array<std::array<std::uint32_t, 5>, kMaxSamplers> savedSamplerStates_{};
  std::shared_ptr<Program> savedProgram_;
};

// Whether `bytes` are a compiled Direct3D effect (they start with 01 09 FF FE), which
// this layer cannot use.
bool IsCompiledDirect3DEffect(std::span<const std::uint8_t> bytes);

// Builds an effect from its text. Empty, with the reason in the verbose log ("effect
// <name>: line 4: ..."), when the bytes are not an effect text (compiled Direct3D effect
// bytes, starting 01 09 FF FE, are named as such), the header is malformed, or a pass
// does not compile. Every pass program is compiled here, none later. `name` only labels
// diagnostics. The device must outlive the effect.
std::shared_ptr<Effect> CreateEffect(Device& device, std::span<const std::uint8_t> bytes,
                                     std::string_view name = "effect");

}  // namespace gfx
