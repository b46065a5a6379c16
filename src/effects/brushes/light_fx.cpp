/*
 * Implements the light brush and registers it with the constructor registry as "DS_LightFX" /
 * "light". Read and Write carry the intensity and blink mode ahead of the base section, in the
 * same order. Each Render sets the effect's "multiplier" from Multiplier at the current phase,
 * then draws through ApplyBrush.
 */
#include "effects/brushes/light_fx.h"

#include <cmath>

#include "document/factory.h"
#include "document/resource_library.h"
#include "effects/brushes/noise.h"

namespace {

const RegisterClass<DS_LightFX, DS_ABObj_Constructor> kRegistration(GetConstructorRegistry(),
                                                                    u"DS_LightFX", "light");

}  // namespace

DS_LightFX::DS_LightFX() {
  StoreWithoutNotify(effectLink, {kBuiltInLibraryName, kEffectId});
  SetValue(speed, 40u, nullptr);
}

void DS_LightFX::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadParam(stream, intensity);
  ReadParamWithoutNotify(stream, blinkMode);
  ReadSection(stream);
}

void DS_LightFX::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "intensity", intensity);
  WriteNamedParam(stream, "blink mode", blinkMode);
  WriteSection(stream);
}

std::unique_ptr<DS_FX_Constructor> DS_LightFX::Clone() const {
  return std::make_unique<DS_LightFX>(*this);
}

float DS_LightFX::Multiplier() const {
  const float phase = Phase();
  double b = 0.0;
  if (blinkMode.value() >= kFlicker) {
    b = (FractalNoise1D(static_cast<double>(phase) * 10.0, 75.0, 0.5, 2) + 1.0) * 0.5;
  } else {
    const float angle = phase * 0.2f;
    // At phase 0 the sine is 0, so b = 0.5; with the default intensity 0.4 the multiplier is 0.2.
    b = (std::sin(static_cast<double>(angle)) + 1.0) * 0.5;
    // On/off thresholds the same sine curve. It is lit while 0.2 p lies in (0, π) of each 2π turn:
    // about 15.7 of every 31.4 units of phase.
    if (blinkMode.value() == kOnOff)
      b = b > 0.5 ? 1.0 : 0.0;
  }
  return static_cast<float>(static_cast<double>(intensity.derived()) * b);
}

void DS_LightFX::Render(DS_ABRender& layer) {
  effect->SetFloat("multiplier", Multiplier());
  ApplyBrush(layer);
}
