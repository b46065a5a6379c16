/*
 * Implements the waves brush, which is registered with the constructor registry, and an underwater
 * variant. Both turn a wave amplitude and length into the effect's frequency, amplitude and time.
 * The waves brush also keeps a wave direction and a wave normal in step with its angle and side,
 * through bindings set in both constructors. The underwater variant has no direction. It reads its
 * own header in ReadObject, renders only through Apply when CanDraw allows, and can be prepared
 * with an empty mask slot.
 */
#include "effects/brushes/waves_fx.h"

#include "document/factory.h"
#include "document/resource_library.h"
#include "document/ab_render.h"

namespace {

const RegisterClass<DS_WavesFX, DS_ABObj_Constructor> kRegistration(GetConstructorRegistry(),
                                                                    u"DS_WavesFX", "waves");

constexpr double kPi = 3.1415927;
// The effect time is the phase scaled by this factor, in both brushes.
constexpr float kTimePerPhase = 0.08f;

}  // namespace

// DS_WavesFX

DS_WavesFX::DS_WavesFX() {
  StoreWithoutNotify(effectLink, {kBuiltInLibraryName, kEffectId});
  // Default speed 25.
  SetValue(speed, 25u, nullptr);
  Bind2(waveAngle, this, &DS_WavesFX::RecomputeWaveVectors);
  // The side also feeds RecomputeWaveVectors, because it chooses the vector the normal is turned
  // from.
  Bind2(waveSide, this, &DS_WavesFX::RecomputeWaveVectors);
  RecomputeWaveVectors();
}

DS_WavesFX::DS_WavesFX(const DS_WavesFX& other)
    : DS_FX_Constructor(other),
      waveAmplitude(other.waveAmplitude),
      waveLength(other.waveLength),
      waveAngle(other.waveAngle),
      waveSide(other.waveSide),
      waveDirection(other.waveDirection),
      waveNormal(other.waveNormal) {
  Bind2(waveAngle, this, &DS_WavesFX::RecomputeWaveVectors);
  Bind2(waveSide, this, &DS_WavesFX::RecomputeWaveVectors);
  RecomputeWaveVectors();
}

void DS_WavesFX::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadParam(stream, waveAmplitude);
  ReadParam(stream, waveLength);
  ReadParamWithoutNotify(stream, waveAngle);
  ReadParamWithoutNotify(stream, waveSide);
  ReadSection(stream);
}

void DS_WavesFX::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "wave amplitude", waveAmplitude);
  WriteNamedParam(stream, "wave length", waveLength);
  WriteNamedParam(stream, "wave angle", waveAngle);
  WriteNamedParam(stream, "wave side", waveSide);
  WriteSection(stream);
}

std::unique_ptr<DS_FX_Constructor> DS_WavesFX::Clone() const {
  return std::make_unique<DS_WavesFX>(*this);
}

void DS_WavesFX::RecomputeWaveVectors() {
  // Double arithmetic: an angle above 360 gives a negative turn, which simply wraps.
  const auto radians =
      static_cast<float>((360.0 - static_cast<double>(waveAngle.value())) * kPi / 180.0);
  const base::Matrix turn = base::MatrixRotationZ(radians);
  waveDirection = base::Vec4Transform({1, 0, 0, 0}, turn);
  waveNormal = base::Vec4Transform(
      waveSide.value() == 0 ? base::Vec4{0, 1, 0, 0} : base::Vec4{-1, 0, 0, 0}, turn);
}

DS_WavesFX::Constants DS_WavesFX::ComputeConstants() const {
  Constants k{};
  // The effect gets the direction negated and the normal as it is.
  k.direction[0] = -waveDirection.x;
  k.direction[1] = -waveDirection.y;
  k.directionN[0] = waveNormal.x;
  k.directionN[1] = waveNormal.y;
  // waveLength is at least its offset 0.001, so the reciprocal is always finite.
  k.frequency = 1.0f / waveLength.derived();
  k.amplitude = waveAmplitude.derived();
  // Phase 10 gives time 0.8.
  k.time = Phase() * kTimePerPhase;
  return k;
}

void DS_WavesFX::Render(DS_ABRender& layer) {
  const Constants k = ComputeConstants();
  effect->SetFloatArray("direction", k.direction, 2);
  effect->SetFloatArray("direction_n", k.directionN, 2);
  effect->SetFloat("frequency", k.frequency);
  effect->SetFloat("amplitude", k.amplitude);
  effect->SetFloat("time", k.time);
  ApplyBrush(layer);
}

// DS_UnderwaterFX

DS_UnderwaterFX::DS_UnderwaterFX() {
  StoreWithoutNotify(effectLink, {kBuiltInLibraryName, kEffectId});
  SetValue(speed, 25u, nullptr);
}

void DS_UnderwaterFX::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadParam(stream, waveAmplitude);
  ReadParam(stream, waveLength);
  ReadSection(stream);
}

void DS_UnderwaterFX::ReadObject(DS_IOF_Virtual& stream) {
  // ReadObject consumes the class header itself, so Read must be given a stream already past it;
  // Read ignores the version it is passed.
  const ClassHeader header = ReadClassHeader(stream);
  Read(stream, header.version);
}

void DS_UnderwaterFX::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "wave amplitude", waveAmplitude);
  WriteNamedParam(stream, "wave length", waveLength);
  WriteSection(stream);
}

std::unique_ptr<DS_FX_Constructor> DS_UnderwaterFX::Clone() const {
  return std::make_unique<DS_UnderwaterFX>(*this);
}

void DS_UnderwaterFX::PrepareWithoutMask() {
  // Prepare takes a non-const reference, so the empty mask needs a named variable.
  std::shared_ptr<gfx::Texture> noMask;
  Prepare(noMask);
}

void DS_UnderwaterFX::Apply(DS_ABRender& layer) {
  // Render sets constants on the effect without checking, so Apply runs it only when CanDraw
  // holds.
  if (CanDraw())
    Render(layer);
}

DS_UnderwaterFX::Constants DS_UnderwaterFX::ComputeConstants(uint32_t pictureWidth,
                                                             uint32_t pictureHeight) const {
  Constants k{};
  const float aspect = PictureAspect(pictureWidth, pictureHeight);
  const float f = 1.0f / waveLength.derived();
  // Only the horizontal frequency is multiplied by PictureAspect of the layer size. A derived wave
  // length of 0.1 gives f = 10.
  k.frequency[0] = f * aspect;
  k.frequency[1] = f;
  k.amplitude = waveAmplitude.derived();
  k.time = Phase() * kTimePerPhase;
  return k;
}

void DS_UnderwaterFX::Render(DS_ABRender& layer) {
  const Constants k = ComputeConstants(layer.PictureWidth(), layer.PictureHeight());
  effect->SetFloatArray("frequency", k.frequency, 2);
  effect->SetFloat("amplitude", k.amplitude);
  effect->SetFloat("time", k.time);
  ApplyBrush(layer);
}
