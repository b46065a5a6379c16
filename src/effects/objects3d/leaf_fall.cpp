#include "effects/objects3d/leaf_fall.h"

#include <cmath>

#include "base/random.h"
#include "effects/particles/particle_system.h"
#include "render/picture_size.h"

namespace {

constexpr double kLongestStep = 0.2;  // seconds of motion a single frame may count
constexpr float kSwingPivot = 50.0f;  // picture pixels from the pivot, not scaled
constexpr double kPi = 3.1415927f;    // float pi, widened, as the angles are converted

double& StreamTimeValue() {
  static double seconds = 0.0;
  return seconds;
}

// s = rand(), magnitude = 7 + 3 × rand() / 32767; negative when s is odd.
DS_LeafFallAnim::Motion TumbleMotion() {
  const int sign = ds_rand();
  const float magnitude = RandomInRange(7.0f, 10.0f);
  const float rate = (sign & 1) ? -magnitude : magnitude;
  return {rate, rate};
}

// k = rand() mod 2, s = rand(), magnitude = 3 + 4 × rand() / 32767: half the swings are 0.
DS_LeafFallAnim::Motion SwingMotion() {
  const int k = ds_rand() % 2;
  const int sign = ds_rand();
  const float magnitude = RandomInRange(3.0f, 7.0f);
  float rate = magnitude * static_cast<float>(k);
  if (sign & 1)
    rate = -rate;
  return {rate, rate};
}

float Radians(float degrees) {
  return static_cast<float>((static_cast<double>(degrees) + degrees) * kPi / 360.0);
}

// Angles are kept within a turn: the rotation is the same, and a float that grew over
// weeks of play would lose the small steps.
void Advance(DS_LeafFallAnim::Motion& motion, float step) {
  motion.angle = std::fmod(motion.angle + motion.rate * step, 360.0f);
}

}  // namespace

double StreamTime() {
  return StreamTimeValue();
}

void SetStreamTime(double seconds) {
  StreamTimeValue() = seconds;
}

// DriftSettings

void DriftSettings::SetDriftAngle(int32_t degrees) {
  driftAngle = degrees;
  const auto asStored = static_cast<float>(static_cast<uint32_t>(degrees));
  const auto side = static_cast<float>(static_cast<uint32_t>(degrees) + 90u);
  const float pi = 3.1415927f;
  const base::Vec4 unit{1.0f, 0.0f, 0.0f, 0.0f};
  driftDirection = base::Vec4Transform(unit, base::MatrixRotationZ(asStored * pi / 180.0f));
  driftSide = base::Vec4Transform(unit, base::MatrixRotationZ(side * pi / 180.0f));
  // Picture y grows downwards.
  driftDirection.y = -driftDirection.y;
  driftSide.y = -driftSide.y;
}

// DS_SreamAnim

DS_SreamAnim::DS_SreamAnim(const DriftSettings& driftSettings) : settings(&driftSettings) {
  const PictureSize picture = PublishedPictureSize();
  const float x0 = RandomInRange(0.0f, picture.width);
  const float y0 = RandomInRange(0.0f, picture.height);
  placement = base::MatrixTranslation(x0, y0, 0.0f);
  sway = RandomInRange(-1.0f, 1.0f);
  speedFactor = RandomInRange(0.07f, 0.13f);
}

void DS_SreamAnim::Animate(DS_Frame&) {
  const double now = StreamTime();
  const double step = std::fabs(now - previousTime);
  previousTime = now;
  stepDelta = static_cast<float>(step > kLongestStep ? kLongestStep : step);

  const DriftSettings& s = *settings;
  const PictureSize picture = PublishedPictureSize();
  const float half = static_cast<float>(s.objectSize.value()) * 0.5f;
  const float w = static_cast<float>(s.swayAmount.value()) * 0.02f * sway;
  const float vx = s.driftDirection.x + s.driftSide.x * w;
  const float vy = s.driftDirection.y + s.driftSide.y * w;
  const float v = static_cast<float>(s.driftSpeed.value()) * speedFactor * stepDelta * 50.0f;
  const float dx = v * vx;
  const float dy = v * vy;

  // Beyond an edge in the direction of motion the object comes back at the opposite
  // edge, at a random place along it, and does not move this frame.
  float& x = placement(3, 0);
  float& y = placement(3, 1);
  if (dy > 0.0f && y > picture.height + half) {
    x = RandomInRange(0.0f, picture.width);
    y = -half;
  } else if (dy < 0.0f && y < -half) {
    x = RandomInRange(0.0f, picture.width);
    y = picture.height + half;
  } else if (dx > 0.0f && x > picture.width + half) {
    x = -half;
    y = RandomInRange(0.0f, picture.height);
  } else if (dx < 0.0f && x < -half) {
    x = picture.width + half;
    y = RandomInRange(0.0f, picture.height);
  } else {
    x += dx;
    y += dy;
  }

  // In floating point a change rate of 0 makes the interval infinite: never.
  const double interval = 100.0f / static_cast<float>(s.swayChangeRate.value());
  if ((now - lastSwayTime) * static_cast<float>(s.driftSpeed.value()) * 0.1 > interval) {
    lastSwayTime = now;
    if (ds_rand() & 1)
      sway = RandomInRange(-1.0f, 1.0f);
  }
}

// DS_LeafFallAnim

DS_LeafFallAnim::DS_LeafFallAnim(const DriftSettings& driftSettings) : DS_SreamAnim(driftSettings) {
  tumbleX = TumbleMotion();
  tumbleY = TumbleMotion();
  tumbleZ = TumbleMotion();
  swingY = SwingMotion();
  swingX = SwingMotion();
}

void DS_LeafFallAnim::Animate(DS_Frame& frame) {
  DS_SreamAnim::Animate(frame);
  const DriftSettings& s = *settings;
  const float radius = frame.boundsValue;
  // A model without extent (or with a nonsense radius) is drawn at no size at all rather
  // than at an infinite one.
  const float scale = radius > 0.0f && std::isfinite(radius)
                          ? static_cast<float>(s.objectSize.value()) * 0.5f / radius
                          : 0.0f;
  const float tumble = stepDelta * static_cast<float>(s.tumbleSpeed.value()) * 0.4f;
  const float swing = stepDelta * static_cast<float>(s.swayAmount.value()) * 0.4f;
  for (Motion* motion : {&tumbleX, &tumbleY, &tumbleZ})
    Advance(*motion, tumble);
  for (Motion* motion : {&swingY, &swingX})
    Advance(*motion, swing);

  const base::Matrix m = base::MatrixScaling(scale, scale, scale) *
                         base::MatrixRotationX(Radians(tumbleX.angle)) *
                         base::MatrixRotationZ(Radians(tumbleZ.angle)) *
                         base::MatrixRotationY(Radians(tumbleY.angle)) *
                         (base::MatrixTranslation(0.0f, 0.0f, kSwingPivot) *
                          base::MatrixRotationY(Radians(swingY.angle))) *
                         base::MatrixRotationX(Radians(swingX.angle)) * placement;
  frame.worldMatrix = frame.localMatrix * m;
}
