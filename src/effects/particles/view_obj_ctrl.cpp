/*
 * Keeps an object's working area as fractions of the published picture size and mirrors it in the
 * integer-pixel set areaPixels. The edges of areaPixels are bound back to setters, so an edit in
 * pixels updates the fractions. StepTime turns wall-clock seconds into clamped frame deltas and a
 * speed-scaled running clock. The random-point helpers and the area quad read the area through
 * GetArea, so they follow the current picture size.
 */
#include "effects/particles/view_obj_ctrl.h"

#include <cmath>

#include "base/random.h"

namespace {

// Longer gaps are cut down so that a stall or a seek cannot make the motion jump; rawDelta has its
// own, lower cap.
constexpr double kLongestMotionStep = 0.2;  // seconds of motion a single frame may count
constexpr float kLongestRawStep = 0.1f;     // seconds
// Speed 50 gives a factor of 1, and frames then advance scaledTime by real seconds.
constexpr float kSpeedToFactor = 0.02f;     // 1 / nominal speed

float UnitRandom() {
  return static_cast<float>(ds_rand()) / static_cast<float>(kRandMax);
}

// Rounds to the nearest integer, ties to even (the default rounding mode).
int RoundedPixels(float value) {
  return static_cast<int>(std::lrint(value));
}

void SetFraction(float& fraction, int pixels, float extent) {
  // A zero or negative picture extent leaves the fraction unchanged instead of dividing by zero.
  // E.g. 320 pixels of a 640-wide picture gives 0.5.
  if (extent > 0.0f)
    fraction = static_cast<float>(pixels) / extent;
}

}  // namespace

DS_ViewObjCtrl::DS_ViewObjCtrl() {
  // The pixels are filled before the bindings exist, so the setters cannot run during this fill.
  SyncAreaPixels();
  BindAreaPixels();
}

DS_ViewObjCtrl::DS_ViewObjCtrl(const DS_ViewObjCtrl& other)
    : DS_ABObj_Constructor(other),
      areaPixels(other.areaPixels),
      speed(other.speed),
      typeFlag(other.typeFlag),
      areaLeft(other.areaLeft),
      areaRight(other.areaRight),
      areaTop(other.areaTop),
      areaBottom(other.areaBottom) {
  // Binding again makes the copy's pixel edges call the copy's setters rather than those of other.
  SyncAreaPixels();
  BindAreaPixels();
}

void DS_ViewObjCtrl::BindAreaPixels() {
  Bind(areaPixels.left, this, &DS_ViewObjCtrl::SetAreaLeftPixels);
  Bind(areaPixels.right, this, &DS_ViewObjCtrl::SetAreaRightPixels);
  Bind(areaPixels.top, this, &DS_ViewObjCtrl::SetAreaTopPixels);
  Bind(areaPixels.bottom, this, &DS_ViewObjCtrl::SetAreaBottomPixels);
}

void DS_ViewObjCtrl::ReadSection(DS_IOF_Virtual& stream) {
  const ClassHeader header = ReadClassHeader(stream);
  // areaPixels is read before the fractions; the fractions stored after it are what GetArea uses.
  ReadParam(stream, areaPixels);
  stream.ReadFloat(areaLeft);
  stream.ReadFloat(areaRight);
  stream.ReadFloat(areaTop);
  stream.ReadFloat(areaBottom);
  stream.ReadByte(typeFlag);
  // Version 1 has no speed and keeps the current one; the base record follows in every version.
  if (header.version > 1)
    ReadParam(stream, speed);
  DS_ABObj_Constructor::ReadSection(stream);
}

void DS_ViewObjCtrl::WriteSection(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "area pixels", areaPixels);
  WriteNamedFloat(stream, "area left", areaLeft);
  WriteNamedFloat(stream, "area right", areaRight);
  WriteNamedFloat(stream, "area top", areaTop);
  WriteNamedFloat(stream, "area bottom", areaBottom);
  WriteNamedByte(stream, "type flag", typeFlag);
  WriteNamedParam(stream, "speed", speed);
  DS_ABObj_Constructor::WriteSection(stream);
}

void DS_ViewObjCtrl::StepTime(double seconds) {
  // fabs makes a backward jump count as a forward step of the same size. E.g. from 1.0 to 1.5 s:
  // rawDelta 0.1, motion 0.2, and with speed 50 frameDelta is 0.2 x 50 x 0.02 = 0.2.
  const double step = std::fabs(seconds - lastTime);
  rawDelta = step > kLongestRawStep ? kLongestRawStep : static_cast<float>(step);
  const float motion = static_cast<float>(step > kLongestMotionStep ? kLongestMotionStep : step);
  frameDelta = motion * static_cast<float>(speed.value()) * kSpeedToFactor;
  scaledTime += frameDelta;
  lastTime = seconds;
}

void DS_ViewObjCtrl::SyncAreaPixels() {
  const AreaPixels area = GetArea();
  // lrint rounds ties to even, so 12.5 becomes 12 and 13.5 becomes 14.
  SetValue(areaPixels.left, RoundedPixels(area.left), nullptr);
  SetValue(areaPixels.right, RoundedPixels(area.right), nullptr);
  SetValue(areaPixels.top, RoundedPixels(area.top), nullptr);
  SetValue(areaPixels.bottom, RoundedPixels(area.bottom), nullptr);
}

float DS_ViewObjCtrl::GetAreaLeftPixels() const {
  return areaLeft * PublishedPictureSize().width;
}
float DS_ViewObjCtrl::GetAreaRightPixels() const {
  return areaRight * PublishedPictureSize().width;
}
float DS_ViewObjCtrl::GetAreaTopPixels() const {
  return areaTop * PublishedPictureSize().height;
}
float DS_ViewObjCtrl::GetAreaBottomPixels() const {
  return areaBottom * PublishedPictureSize().height;
}

AreaPixels DS_ViewObjCtrl::GetArea() const {
  const PictureSize size = PublishedPictureSize();
  return {areaLeft * size.width, areaRight * size.width, areaTop * size.height,
          areaBottom * size.height};
}

void DS_ViewObjCtrl::SetAreaLeftPixels(int pixels) {
  SetFraction(areaLeft, pixels, PublishedPictureSize().width);
}
void DS_ViewObjCtrl::SetAreaRightPixels(int pixels) {
  SetFraction(areaRight, pixels, PublishedPictureSize().width);
}
void DS_ViewObjCtrl::SetAreaTopPixels(int pixels) {
  SetFraction(areaTop, pixels, PublishedPictureSize().height);
}
void DS_ViewObjCtrl::SetAreaBottomPixels(int pixels) {
  SetFraction(areaBottom, pixels, PublishedPictureSize().height);
}

base::Vec3 DS_ViewObjCtrl::RandomPointInArea() const {
  const AreaPixels area = GetArea();
  const float x = area.left + (area.right - area.left) * UnitRandom();
  const float y = area.top + (area.bottom - area.top) * UnitRandom();
  return {x, y, 0.0f};
}

base::Vec3 DS_ViewObjCtrl::RandomPointInAreaInset(float hw, float hh) const {
  const AreaPixels area = GetArea();
  // Each edge moves inward by the half-size, so a sprite of that size centred at the point stays
  // inside. E.g. area 0..100 with hw 10 gives x in 10..90. In a narrower area left exceeds right,
  // and the point still falls between the two.
  const float left = area.left + hw, right = area.right - hw;
  const float top = area.top + hh, bottom = area.bottom - hh;
  const float x = left + (right - left) * UnitRandom();
  const float y = top + (bottom - top) * UnitRandom();
  return {x, y, 0.0f};
}

QuadCorners DS_ViewObjCtrl::GetAreaQuad() const {
  const AreaPixels area = GetArea();
  return RectangleCorners(area.left, area.top, area.right, area.bottom);
}

// An area object never takes a point hit; DS_StatObjConstructor overrides this.
bool DS_ViewObjCtrl::HitTest(float, float) const {
  return false;
}
