/*
 * Builds an effect from parsed effect source and applies it to a Device one pass at a time.
 * CreateEffect parses the bytes and calls Build, which compiles one program per distinct pair of
 * vertex and pixel functions and records each technique's passes, the render states they set, and
 * the declared samplers. Parameter writes go to every program at once, while textures wait in
 * samplers_ until a pass binds them. Callers run SetTechnique, Begin, BeginPass for each pass,
 * then End; Begin saves what the technique changes unless kDoNotSaveState is given, and End
 * restores it.
 */
#include "gfx/effect.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <utility>

#include "base/log.h"
#include "gfx/effect_source.h"

namespace gfx {

namespace {

// The sampler states a pass sets for each of its samplers, in this order.
constexpr std::array<SamplerState, 5> kSamplerStates = {
    SAMP_MINFILTER, SAMP_MAGFILTER, SAMP_MIPFILTER, SAMP_ADDRESSU, SAMP_ADDRESSV};

}  // namespace

// A declared sampler: its index in samplers_ is the texture unit BeginPass binds it to, and
// `states` follow the order of kSamplerStates.
struct Effect::Sampler {
  std::string texture;
  std::array<std::uint32_t, 5> states{};  // values for kSamplerStates
  std::shared_ptr<Texture> bound;
};

struct Effect::Pass {
  std::shared_ptr<Program> program;
  std::vector<std::pair<RenderState, std::uint32_t>> renderStates;
};

struct Effect::Technique {
  std::string name;
  std::vector<Pass> passes;
  std::vector<RenderState> touchedStates;  // every render state its passes set, once
};

Effect::Effect(Device& device, std::string name) : device_(device), name_(std::move(name)) {}

Effect::~Effect() = default;

bool Effect::Build(const detail::EffectSource& source) {
  // Parameter slots are positions in source.constants, the same list every program receives, so
  // one slot names the same constant in each program.
  parameters_ = source.constants;
  for (const detail::EffectSampler& declared : source.samplers) {
    Sampler sampler;
    sampler.texture = declared.texture;
    sampler.states = {declared.minFilter, declared.magFilter, declared.mipFilter, declared.addressU,
                      declared.addressV};
    samplers_.push_back(std::move(sampler));
  }
  ProgramDesc desc;
  desc.constants = source.constants;
  for (const detail::EffectSampler& sampler : source.samplers) {
    desc.samplers.push_back(sampler.uniform);
  }
  // Passes with the same functions share one program.
  std::map<std::pair<std::string, std::string>, std::shared_ptr<Program>> built;
  std::size_t mostStates = 0;
  for (const detail::EffectTechnique& declared : source.techniques) {
    Technique technique;
    technique.name = declared.name;
    for (std::size_t i = 0; i < declared.passes.size(); ++i) {
      const detail::EffectPass& pass = declared.passes[i];
      // Passes with the same vertex and pixel functions, in any technique, reuse the program built
      // first, whose label names that first pass. Two techniques whose only passes use the same
      // functions compile once and leave one entry in programs_.
      auto& program = built[{pass.vertexFunction, pass.pixelFunction}];
      if (!program) {
        desc.label = name_ + ": " + declared.name + " pass " + std::to_string(i);
        desc.vertexSource = detail::EffectVertexSource(source, pass);
        desc.fragmentSource = detail::EffectFragmentSource(source, pass);
        program = device_.CreateProgram(desc);
        if (!program) {
          LogLine("effect " + name_ + ": technique " + declared.name + " pass " +
                  std::to_string(i) + " does not compile; the effect is not loaded");
          // One failed compile fails the whole build; CreateEffect then drops the half-built
          // effect.
          return false;
        }
        programs_.push_back(program);
      }
      technique.passes.push_back({program, pass.renderStates});
      // Each state is kept once: pass 0 setting SRCBLEND and DESTBLEND and pass 1 setting SRCBLEND
      // and ZENABLE give three touched states.
      for (const auto& [state, value] : pass.renderStates) {
        if (std::find(technique.touchedStates.begin(), technique.touchedStates.end(), state) ==
            technique.touchedStates.end()) {
          technique.touchedStates.push_back(state);
        }
      }
    }
    mostStates = std::max(mostStates, technique.touchedStates.size());
    techniques_.push_back(std::move(technique));
  }
  // Sized for the technique that touches the most states, so SaveStates can fill it by position
  // for any technique.
  savedRenderStates_.resize(mostStates);
  return true;
}

// An unknown name returns false and keeps the current technique.
bool Effect::SetTechnique(std::string_view name) {
  for (std::size_t i = 0; i < techniques_.size(); ++i) {
    if (techniques_[i].name == name) {
      technique_ = static_cast<std::uint32_t>(i);
      return true;
    }
  }
  return false;
}

std::string_view Effect::GetTechnique() const {
  return techniques_[technique_].name;
}

int Effect::FindParameter(std::string_view name) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i].name == name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void Effect::WriteParameter(int slot, std::span<const float> values) {
  // Written into every program, since a pass of any technique may run next.
  for (const std::shared_ptr<Program>& program : programs_) {
    program->SetConstant(static_cast<std::uint32_t>(slot), values);
  }
}

void Effect::SetFloat(std::string_view name, float value) {
  const int slot = FindParameter(name);
  if (slot >= 0) {
    WriteParameter(slot, {&value, 1});
  }
}

void Effect::SetFloatArray(std::string_view name, const float* values, std::uint32_t count) {
  const int slot = FindParameter(name);
  if (slot >= 0 && values != nullptr) {
    WriteParameter(slot, {values, count});
  }
}

void Effect::SetMatrix(std::string_view name, const base::Matrix& matrix) {
  const int slot = FindParameter(name);
  // Only a kMat4 parameter takes a matrix; its 16 floats go in m's own order, starting at m[0][0].
  if (slot >= 0 && parameters_[static_cast<std::size_t>(slot)].type == ConstantType::kMat4) {
    WriteParameter(slot, {&matrix.m[0][0], 16});
  }
}

// Only stores the texture for every sampler reading that name; the device sees it at the next
// BeginPass.
void Effect::SetTexture(std::string_view name, const std::shared_ptr<Texture>& texture) {
  for (Sampler& sampler : samplers_) {
    if (sampler.texture == name) {
      sampler.bound = texture;
    }
  }
}

// Render states are saved by position in touchedStates, so RestoreStates must be given the same
// technique. Textures and sampler states are saved only for units 0 up to samplers_.size() - 1.
void Effect::SaveStates(const Technique& technique) {
  for (std::size_t i = 0; i < technique.touchedStates.size(); ++i) {
    savedRenderStates_[i] = device_.GetRenderState(technique.touchedStates[i]);
  }
  for (std::uint32_t unit = 0; unit < samplers_.size(); ++unit) {
    savedTextures_[unit] = device_.GetTexture(unit);
    for (std::size_t s = 0; s < kSamplerStates.size(); ++s) {
      savedSamplerStates_[unit][s] = device_.GetSamplerState(unit, kSamplerStates[s]);
    }
  }
  savedProgram_ = device_.GetProgram();
}

void Effect::RestoreStates(const Technique& technique) {
  for (std::size_t i = 0; i < technique.touchedStates.size(); ++i) {
    device_.SetRenderState(technique.touchedStates[i], savedRenderStates_[i]);
  }
  for (std::uint32_t unit = 0; unit < samplers_.size(); ++unit) {
    device_.SetTexture(unit, savedTextures_[unit]);
    // Dropping the saved references keeps the effect from holding textures and the program alive
    // between End and the next Begin.
    savedTextures_[unit].reset();
    for (std::size_t s = 0; s < kSamplerStates.size(); ++s) {
      device_.SetSamplerState(unit, kSamplerStates[s], savedSamplerStates_[unit][s]);
    }
  }
  device_.SetProgram(savedProgram_);
  savedProgram_.reset();
}

bool Effect::Begin(std::uint32_t* passes, std::uint32_t flags) {
  assert(!begun_);
  const Technique& technique = techniques_[technique_];
  if (passes != nullptr) {
    *passes = static_cast<std::uint32_t>(technique.passes.size());
  }
  // The technique is fixed here, so a SetTechnique before End changes neither the passes BeginPass
  // runs nor what End restores.
  begunTechnique_ = technique_;
  // Without saving, End restores nothing, and the last pass's states stay on the device.
  saving_ = (flags & kDoNotSaveState) == 0;
  if (saving_) {
    SaveStates(technique);
  }
  begun_ = true;
  return true;
}

bool Effect::BeginPass(std::uint32_t pass) {
  const Technique& technique = techniques_[begunTechnique_];
  if (!begun_ || pass >= technique.passes.size()) {
    return false;
  }
  const Pass& p = technique.passes[pass];
  // Each pass sets its program, its render states and every sampler, so passes can follow one
  // another with no EndPass work in between. Render states a pass does not set keep the previous
  // pass's values.
  device_.SetProgram(p.program);
  for (const auto& [state, value] : p.renderStates) {
    device_.SetRenderState(state, value);
  }
  for (std::uint32_t unit = 0; unit < samplers_.size(); ++unit) {
    const Sampler& sampler = samplers_[unit];
    device_.SetTexture(unit, sampler.bound);
    for (std::size_t s = 0; s < kSamplerStates.size(); ++s) {
      device_.SetSamplerState(unit, kSamplerStates[s], sampler.states[s]);
    }
  }
  return true;
}

void Effect::EndPass() {}

void Effect::End() {
  if (!begun_) {
    return;
  }
  if (saving_) {
    RestoreStates(techniques_[begunTechnique_]);
  }
  begun_ = false;
}

std::shared_ptr<Effect> CreateEffect(Device& device, std::span<const std::uint8_t> bytes,
                                     std::string_view name) {
  detail::EffectSource source;
  std::string error;
  if (!detail::ParseEffectSource(bytes, &source, &error)) {
    LogLine("effect " + std::string(name) + ": " + error);
    return nullptr;
  }
  auto effect = std::make_shared<Effect>(device, std::string(name));
  if (!effect->Build(source)) {
    return nullptr;
  }
  return effect;
}

}  // namespace gfx
