/*
 * Implements the water brush and registers it as "DS_WaterFX" / "water". Both constructors bind
 * RecomputeFlowDirection to the flow angle and call it once. Prepare takes the bump map before the
 * base preparation. FrameMove turns the bump transform with the phase, and Render sets every
 * constant from ComputeConstants by name before ApplyBrush. Read and Write list the same nine
 * parameters in the same order, ahead of the base section.
 */
#include "effects/brushes/water_fx.h"

#include <cmath>

#include "document/factory.h"
#include "document/resource_library.h"

namespace {

const RegisterClass<DS_WaterFX, DS_ABObj_Constructor> kRegistration(GetConstructorRegistry(),
                                                                    u"DS_WaterFX", "water");

constexpr double kPi = 3.1415927;

// The middle element of "P2" for the coefficient A: h = (sqrt(q) + q) / (q - 1) with
// q = 2 / A - 1. Where that has no finite value, 1, the limit for A towards 0.
float P2Middle(float a) {
  // The default coefficient 0.002 gives q = 999 and h = (31.6 + 999) / 998 ≈ 1.033. A coefficient
  // of 0 makes q infinite and h NaN, so the result is 1.
  const float q = 2.0f / a - 1.0f;
  const float h = (std::sqrt(q) + q) / (q - 1.0f);
  return std::isfinite(h) ? h : 1.0f;
}

}  // namespace

DS_WaterFX::DS_WaterFX() : bumpMapLink(kBuiltInLibraryName, kBumpMapId) {
  StoreWithoutNotify(effectLink, {kBuiltInLibraryName, kEffectId});
  speed.SetScale(0.02f);
  SetValue(speed, 50u, nullptr);
  // Speed 50 at scale 0.02 gives a derived speed of 1.
  SetValue(scale, 30u, nullptr);
  Bind2(flowAngle, this, &DS_WaterFX::RecomputeFlowDirection);
  RecomputeFlowDirection();
}

DS_WaterFX::DS_WaterFX(const DS_WaterFX& other)
    : DS_FX_Constructor(other),
      pCoefficient(other.pCoefficient),
      bumpScale(other.bumpScale),
      flow2Scale(other.flow2Scale),
      flow1Divisor(other.flow1Divisor),
      flowAngle(other.flowAngle),
      shadows(other.shadows),
      highlightZ(other.highlightZ),
      tint(other.tint),
      bumpMapLink(other.bumpMapLink),
      bumpMap(other.bumpMap),
      flowDirection(other.flowDirection) {
  // A plain array cannot be copied in the initializer list, so it is copied element by element
  // here.
  for (int i = 0; i < 4; ++i)
    bumpTransform[i] = other.bumpTransform[i];
  Bind2(flowAngle, this, &DS_WaterFX::RecomputeFlowDirection);
  RecomputeFlowDirection();
}

void DS_WaterFX::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadParam(stream, pCoefficient);
  ReadParam(stream, bumpScale);
  ReadParam(stream, flow2Scale);
  ReadParam(stream, flow1Divisor);
  ReadParamWithoutNotify(stream, flowAngle);
  ReadParam(stream, shadows);
  ReadParam(stream, highlightZ);
  ReadParamWithoutNotify(stream, tint);
  ReadParam(stream, bumpMapLink);
  ReadSection(stream);
}

void DS_WaterFX::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "p coefficient", pCoefficient);
  WriteNamedParam(stream, "bump scale", bumpScale);
  WriteNamedParam(stream, "flow 2 scale", flow2Scale);
  WriteNamedParam(stream, "flow 1 divisor", flow1Divisor);
  WriteNamedParam(stream, "flow angle", flowAngle);
  WriteNamedParam(stream, "shadows", shadows);
  WriteNamedParam(stream, "highlight z", highlightZ);
  WriteNamedParam(stream, "tint", tint);
  WriteNamedParam(stream, "bump map", bumpMapLink);
  WriteSection(stream);
}

std::unique_ptr<DS_FX_Constructor> DS_WaterFX::Clone() const {
  return std::make_unique<DS_WaterFX>(*this);
}

void DS_WaterFX::Prepare(std::shared_ptr<gfx::Texture>& maskSlot) {
  // CanDraw needs this texture as well as the effect, so a bump-map link that yields no image
  // leaves the brush undrawn.
  bumpMap = FirstImageFrame(bumpMapLink.value());
  DS_FX_Constructor::Prepare(maskSlot);
}

void DS_WaterFX::RecomputeFlowDirection() {
  const auto radians = static_cast<float>(static_cast<double>(flowAngle.value()) * kPi / 180.0);
  // The angle is used as it stands, not as 360 minus the angle as in the drift brush: flowAngle 90
  // gives (0, 1).
  flowDirection = base::Vec4Transform({1, 0, 0, 0}, base::MatrixRotationZ(radians));
}

void DS_WaterFX::FrameMove(double seconds) {
  DS_FX_Constructor::FrameMove(seconds);
  const float half = Phase() * 0.5f;
  // The rotation angle is 4.5 radians per unit of phase. The default bumpScale 20 × 0.001 = 0.02
  // sets the matrix size.
  const float u = half * 9.0f;
  const float b = bumpScale.derived();
  const float c = std::cos(u), s = std::sin(u);
  // Row-major [c, -s; s, c] scaled by b.
  bumpTransform[0] = b * c;
  bumpTransform[1] = -b * s;
  bumpTransform[2] = b * s;
  bumpTransform[3] = b * c;
}

DS_WaterFX::Constants DS_WaterFX::ComputeConstants() const {
  Constants k{};
  for (int i = 0; i < 4; ++i)
    k.bampTrans[i] = bumpTransform[i];
  const float a = pCoefficient.derived();
  // With the default coefficient 0.002, P1 is (-0.998, -1, -0.998).
  k.p1[0] = a - 1.0f;
  k.p1[1] = -1.0f;
  k.p1[2] = a - 1.0f;
  k.p2[0] = 1.0f;
  k.p2[1] = P2Middle(a);
  k.p2[2] = 1.0f;
  k.time = 2.0f * Phase();
  // Both flow vectors point against flowDirection: Direction1 has length 0.5 / flow1Divisor, and
  // Direction2 has length 0.5 × flow2Scale, 0.0025 by default.
  const float flow1 = 0.5f / flow1Divisor.derived();
  const float flow2 = 0.5f * flow2Scale.derived();
  k.direction1[0] = -flowDirection.x * flow1;
  k.direction1[1] = -flowDirection.y * flow1;
  k.direction2[0] = -flowDirection.x * flow2;
  k.direction2[1] = -flowDirection.y * flow2;
  k.shadows = shadows.derived();
  // With highlightZ 0 the half vector is (1, 2, 0) / √5 ≈ (0.447, 0.894, 0).
  const base::Vec3 half = base::Vec3Normalize({1.0f, 2.0f, highlightZ.derived()});
  k.vhalf[0] = half.x;
  k.vhalf[1] = half.y;
  k.vhalf[2] = half.z;
  for (int i = 0; i < 3; ++i)
    k.color[i] = ColorChannel(tint.value(), i);
  return k;
}

void DS_WaterFX::Render(DS_ABRender& layer) {
  const Constants k = ComputeConstants();
  effect->SetTexture("BumpMap", bumpMap);
  effect->SetFloatArray("BampTrans", k.bampTrans, 4);
  effect->SetFloatArray("P1", k.p1, 3);
  effect->SetFloatArray("P2", k.p2, 3);
  effect->SetFloat("Time", k.time);
  effect->SetFloatArray("Direction1", k.direction1, 2);
  effect->SetFloatArray("Direction2", k.direction2, 2);
  effect->SetFloat("Shadows", k.shadows);
  effect->SetFloatArray("Vhalf", k.vhalf, 3);
  effect->SetFloatArray("Color", k.color, 3);
  ApplyBrush(layer);
}
