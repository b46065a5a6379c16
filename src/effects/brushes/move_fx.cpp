/*
 * Implements a brush base that keeps a unit direction in step with its angle parameter, and the
 * drift brush built on it. Both base constructors bind RecomputeDirection to angle changes and
 * also call it once. The base section carries amplitude and angle ahead of the generic brush
 * section. The drift brush turns the phase into an offset along that direction in each FrameMove,
 * and Render passes that offset to the effect as "Direction".
 */
#include "effects/brushes/move_fx.h"

#include <cmath>

#include "document/factory.h"
#include "document/resource_library.h"
#include "effects/brushes/noise.h"

namespace {

const RegisterClass<DS_MoveFX, DS_ABObj_Constructor> kRegistration(GetConstructorRegistry(),
                                                                   u"DS_MoveFX", "drift");

constexpr double kPi = 3.1415927;

}  // namespace

// DS_DirectionBased

DS_DirectionBased::DS_DirectionBased() {
  Bind2(angle, this, &DS_DirectionBased::RecomputeDirection);
  // The direct call sets direction for the starting angle, which the binding has not reported.
  RecomputeDirection();
}

DS_DirectionBased::DS_DirectionBased(const DS_DirectionBased& other)
    : DS_FX_Constructor(other),
      amplitude(other.amplitude),
      angle(other.angle),
      direction(other.direction) {
  Bind2(angle, this, &DS_DirectionBased::RecomputeDirection);
  RecomputeDirection();
}

void DS_DirectionBased::RecomputeDirection() {
  // Double arithmetic: an angle above 360 gives a negative turn, which simply wraps.
  const auto radians =
      static_cast<float>((360.0 - static_cast<double>(angle.value())) * kPi / 180.0);
  // For angle 90 the turn is 270 degrees, giving direction (0, -1), which points up in y-down
  // texture coordinates.
  direction = base::Vec4Transform({1, 0, 0, 0}, base::MatrixRotationZ(radians));
}

void DS_DirectionBased::ReadSection(DS_IOF_Virtual& stream) {
  ReadClassHeader(stream);  // the version is not used
  ReadParam(stream, amplitude);
  ReadParamWithoutNotify(stream, angle);
  DS_FX_Constructor::ReadSection(stream);
}

void DS_DirectionBased::WriteSection(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "amplitude", amplitude);
  WriteNamedParam(stream, "angle", angle);
  DS_FX_Constructor::WriteSection(stream);
}

// DS_MoveFX

DS_MoveFX::DS_MoveFX() {
  StoreWithoutNotify(effectLink, {kBuiltInLibraryName, kEffectId});
  // With these scales the default 50 gives speed 50 × 0.02 = 1 and amplitude 50 × 0.0002 = 0.01
  // texture units.
  speed.SetScale(0.02f);
  SetValue(speed, 50u, nullptr);
  amplitude.SetScale(0.0002f);
  SetValue(amplitude, 50u, nullptr);
}

void DS_MoveFX::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadParamWithoutNotify(stream, driftMode);
  ReadSection(stream);
}

void DS_MoveFX::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "drift mode", driftMode);
  WriteSection(stream);
}

std::unique_ptr<DS_FX_Constructor> DS_MoveFX::Clone() const {
  return std::make_unique<DS_MoveFX>(*this);
}

void DS_MoveFX::FrameMove(double seconds) {
  DS_FX_Constructor::FrameMove(seconds);
  const float phase = Phase();
  // With the defaults and angle 0, sway mode moves drift x between -0.01 and 0.01 as sin(p) runs
  // through its period.
  const double a = driftMode.value() == kIrregular
                       ? FractalNoise1D(static_cast<double>(phase) * 50.0, 75.0, 0.5, 1)
                       : std::sin(static_cast<double>(phase));
  const auto b = static_cast<float>(a * static_cast<double>(amplitude.derived()));
  // Only x and y are kept, because the effect takes two floats.
  drift[0] = direction.x * b;
  drift[1] = direction.y * b;
}

void DS_MoveFX::Render(DS_ABRender& layer) {
  effect->SetFloatArray("Direction", drift, 2);
  ApplyBrush(layer);
}
