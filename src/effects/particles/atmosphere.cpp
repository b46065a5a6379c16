/*
 * Implements five sprite families on top of DS_ParticleSystemCtrl, each registered with the
 * constructor registry under its class name. Each family reads its own fields and then the
 * DS_BaseSpriteProp section, and writes them in the same order inside its class section.
 * InitSprite places a sprite and draws its random starting values. UpdateSprite then moves it by
 * frameDelta and recomputes its fade, colour or shape each frame. Sprites carry family state in
 * their own fields: lastChange times the random decisions, and grass keeps its root and phase in
 * velocity.
 */
#include "effects/particles/atmosphere.h"

#include <cmath>
#include <numbers>

#include "base/random.h"
#include "document/factory.h"
#include "effects/particles/sprite_math.h"

using namespace particles_detail;

namespace {

const RegisterClass<DS_FogConstructor, DS_ABObj_Constructor> kFog(GetConstructorRegistry(),
                                                                  u"DS_FogConstructor", "fog");
const RegisterClass<DS_GodRayConstructor, DS_ABObj_Constructor> kGodRay(
    GetConstructorRegistry(), u"DS_GodRayConstructor", "rays");
const RegisterClass<DS_SparkleConstructor, DS_ABObj_Constructor> kSparkle(
    GetConstructorRegistry(), u"DS_SparkleConstructor", "sparkle");
const RegisterClass<DS_LightingConstructor, DS_ABObj_Constructor> kLightning(
    GetConstructorRegistry(), u"DS_LightingConstructor", "lightning");
const RegisterClass<DS_GrassConstructor, DS_ABObj_Constructor> kGrass(GetConstructorRegistry(),
                                                                      u"DS_GrassConstructor", "grass");

constexpr double kRayCourseSeconds = 0.25;  // scaled seconds between a ray's course decisions
constexpr float kRaySpeed = 10.0f;          // largest sideways speed of a ray
constexpr float kSparkleSpeed = 25.0f;      // largest speed of a sparkle along each axis
constexpr float kFogTurnRadians = 0.004f;   // largest turn of a puff per frame
constexpr float kFlashTilt = 0.3926991f;    // 22.5 degrees either way

// One draw: odd gives -1, even gives 1.
float MirroringSign() {
  return (ds_rand() & 1) ? -1.0f : 1.0f;
}

}  // namespace

// DS_FogConstructor

DS_FogConstructor::DS_FogConstructor() {
  blinkMin = 0.2f;
  blinkMax = 1.0f;
  SetValue(transparency, 50u, nullptr);
}

void DS_FogConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadFiniteFloat(stream, maxSpeedX, "fog max speed x");
  ReadFiniteFloat(stream, maxSpeedY, "fog max speed y");
  DS_BaseSpriteProp::ReadSection(stream);
}

void DS_FogConstructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedFloat(stream, "max speed x", maxSpeedX);
  WriteNamedFloat(stream, "max speed y", maxSpeedY);
  DS_BaseSpriteProp::WriteSection(stream);
}

void DS_FogConstructor::InitSprite(Sprite& sprite) {
  sprite.position = RandomPointInArea();
  sprite.velocity.x = RandomInRange(-maxSpeedX, maxSpeedX);
  sprite.velocity.y = RandomInRange(-maxSpeedY, maxSpeedY);
  sprite.fade = UnitRandom() * 1.0f + 0.0f;
  // The turn lies within ±kFogTurnRadians: UnitRandom() = 0.75 gives 0.75 × 0.008 - 0.004 = 0.002
  // radians. UpdateSprite applies this turn again every frame.
  sprite.transform = base::MatrixRotationZ(UnitRandom() * 2.0f * kFogTurnRadians - kFogTurnRadians);
}

void DS_FogConstructor::UpdateSprite(Sprite& sprite) {
  base::Vec3& v = sprite.velocity;
  sprite.position.x += frameDelta * v.x;
  sprite.position.y += frameDelta * v.y;
  StepFade(*this, sprite, false);

  // Only the centre turns back: a puff's edges may reach past the area.
  const AreaPixels area = GetArea();
  // Each test sets a sign instead of flipping it, so a puff still outside on the next frame keeps
  // heading back in. Here bottom is the larger y.
  if (sprite.position.y > area.bottom)
    v.y = -std::fabs(v.y);
  if (sprite.position.y < area.top)
    v.y = std::fabs(v.y);
  if (sprite.position.x < area.left)
    v.x = std::fabs(v.x);
  if (sprite.position.x > area.right)
    v.x = -std::fabs(v.x);

  // Turned every frame by the same rotation, the axes would grow or shrink by its rounding
  // error each time and a puff would change size over days; they are kept unit length.
  sprite.xAxis = base::Vec3Normalize(TurnedBy(sprite.xAxis, sprite.transform));
  sprite.yAxis = base::Vec3Normalize(TurnedBy(sprite.yAxis, sprite.transform));
  UpdateSpriteColour(*this, sprite);
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_FogConstructor::Clone() const {
  return std::make_unique<DS_FogConstructor>(*this);
}

// DS_GodRayConstructor

void DS_GodRayConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadParam(stream, rayAngle);
  DS_BaseSpriteProp::ReadSection(stream);
}

void DS_GodRayConstructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "ray angle", rayAngle);
  DS_BaseSpriteProp::WriteSection(stream);
}

float DS_GodRayConstructor::Shear() const {
  // The angle is widened to signed so that 360 - angle cannot wrap for angles above 360. For 80
  // the complement is 100; for 200 it is 160.
  const auto angle = static_cast<int64_t>(rayAngle.value());
  const int64_t complement = angle < 180 ? 180 - angle : 360 - angle;
  return ShearFactor(static_cast<float>(complement));
}

void DS_GodRayConstructor::InitSprite(Sprite& sprite) {
  sprite.acceleration = {0.0f, 0.0f, 0.0f};
  // vx lies within ±kRaySpeed: UnitRandom() = 0.25 gives 0.25 × 20 - 10 = -5.
  sprite.velocity = {UnitRandom() * 2.0f * kRaySpeed - kRaySpeed, 0.0f, 0.0f};
  const AreaPixels area = GetArea();
  // Half the area's height, measured from the top of the picture.
  sprite.position = {area.left + (area.right - area.left) * UnitRandom(),
                     (area.bottom - area.top) * 0.5f, 0.0f};
  // As tall as the picture and as wide as the sprite size, without the random scale.
  sprite.halfWidth = static_cast<float>(spriteSize.value()) * 0.5f;
  sprite.halfHeight = PublishedPictureSize().height * 0.5f;
  // The y axis leans by Shear() in x per unit of height, which gives the ray its slant.
  sprite.yAxis = {Shear(), 1.0f, 0.0f};
  sprite.fade = 0.0f + (1.0f - 0.0f) * UnitRandom();
}

void DS_GodRayConstructor::UpdateSprite(Sprite& sprite) {
  if (scaledTime - sprite.lastChange > kRayCourseSeconds) {
    // lastChange moves on whether or not the draw changes course, so decisions come at most once
    // per quarter scaled second.
    sprite.lastChange = scaledTime;
    if (ds_rand() & 1)
      sprite.velocity = {RandomInRange(-kRaySpeed, kRaySpeed), 0.0f, 0.0f};
  }
  sprite.position.x += frameDelta * sprite.velocity.x;
  sprite.position.y += frameDelta * sprite.velocity.y;
  StepFade(*this, sprite, true);
  UpdateSpriteColour(*this, sprite);
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_GodRayConstructor::Clone() const {
  return std::make_unique<DS_GodRayConstructor>(*this);
}

// DS_SparkleConstructor

void DS_SparkleConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  DS_BaseSpriteProp::ReadSection(stream);
  // Set after the base section is read, so it replaces whatever that section held.
  typeFlag = 1;
}

void DS_SparkleConstructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  DS_BaseSpriteProp::WriteSection(stream);
}

void DS_SparkleConstructor::InitSprite(Sprite& sprite) {
  const float vx = UnitRandom() * 2.0f * kSparkleSpeed - kSparkleSpeed;
  const float vy = UnitRandom() * 2.0f * kSparkleSpeed - kSparkleSpeed;
  sprite.velocity = {vx, vy, 0.0f};
  sprite.position = RandomPointInArea();
  sprite.acceleration = {0.0f, 0.0f, 0.0f};
  sprite.fade = 0.0f + (1.0f - 0.0f) * UnitRandom();
}

void DS_SparkleConstructor::UpdateSprite(Sprite& sprite) {
  sprite.position.x += frameDelta * sprite.velocity.x;
  sprite.position.y += frameDelta * sprite.velocity.y;
  StepFade(*this, sprite, true);
  UpdateSpriteColour(*this, sprite);
  // Square, from half the size when faded out to the whole size at full fade.
  const float s = static_cast<float>(spriteSize.value()) * sprite.scale * 0.5f;
  const float f = sprite.fade;
  sprite.halfWidth = 0.5f * s * (1.0f + f);
  sprite.halfHeight = 0.5f * f * sprite.halfWidth + 0.5f * s;
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_SparkleConstructor::Clone() const {
  return std::make_unique<DS_SparkleConstructor>(*this);
}

// DS_LightingConstructor

DS_LightingConstructor::DS_LightingConstructor() {
  SetValue(additive, 1, nullptr);
  typeFlag = 1;
}

void DS_LightingConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  DS_BaseSpriteProp::ReadSection(stream);
}

void DS_LightingConstructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  DS_BaseSpriteProp::WriteSection(stream);
}

void DS_LightingConstructor::InitSprite(Sprite& sprite) {
  // The size is set first because the position is inset by the half sizes it gives, which keeps
  // the whole flash inside the area.
  SetSpriteSize(*this, sprite, static_cast<float>(spriteSize.value()));
  sprite.position = RandomPointInAreaInset(sprite.halfWidth, sprite.halfHeight);
  // The tilt lies within ±kFlashTilt: UnitRandom() = 0.5 gives no tilt, and 1 gives the full 22.5
  // degrees.
  const base::Matrix tilt = base::MatrixRotationZ(UnitRandom() * 2.0f * kFlashTilt - kFlashTilt);
  sprite.xAxis = TurnedBy({MirroringSign(), 0.0f, 0.0f}, tilt);
  sprite.yAxis = TurnedBy({0.0f, 1.0f, 0.0f}, tilt);
  // The sprite starts dark; UpdateSprite decides when it first lights.
  sprite.fade = 0.0f;
}

void DS_LightingConstructor::UpdateSprite(Sprite& sprite) {
  // fade is compared exactly with 0. The clamp below stores exactly 0, so a flash that has died
  // away counts as dark here.
  if (sprite.fade == 0.0f) {
    if (scaledTime - sprite.lastChange > kDarkSeconds) {
      sprite.lastChange = scaledTime;
      if (ds_rand() & 1) {
        InitSprite(sprite);  // a new place, angle and mirroring
        // This comes after InitSprite, which sets fade to 0, so the flash is lit only after the
        // call.
        sprite.fade = 1.0f;
      }
    }
  } else {
    // At a frameDelta of 1/60 this takes away 0.1 per frame, so a flash that is not re-lit goes
    // dark after about ten frames.
    sprite.fade -= frameDelta * kDecayPerSecond;
    if (scaledTime - sprite.lastChange > kReflashSeconds) {
      sprite.lastChange = scaledTime;
      if (ds_rand() & 1)
        sprite.fade = 1.0f;
    }
  }
  if (sprite.fade < 0.0f) {
    sprite.fade = 0.0f;
    // Restarting the clock here makes the dark wait count from the moment the flash went out.
    sprite.lastChange = scaledTime;
  }
  UpdateSpriteColour(*this, sprite);
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_LightingConstructor::Clone() const {
  return std::make_unique<DS_LightingConstructor>(*this);
}

// DS_GrassConstructor

void DS_GrassConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadFiniteFloat(stream, bendAmplitude, "grass bend amplitude");
  DS_BaseSpriteProp::ReadSection(stream);
}

void DS_GrassConstructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedFloat(stream, "bend amplitude", bendAmplitude);
  DS_BaseSpriteProp::WriteSection(stream);
}

void DS_GrassConstructor::InitSprite(Sprite& sprite) {
  const AreaPixels area = GetArea();
  const float root = area.left + (area.right - area.left) * UnitRandom();
  sprite.position.x = root;
  sprite.position.y = area.bottom - sprite.halfHeight;  // standing on the bottom edge
  // Velocity does not move a blade. Its z keeps the root x and its y keeps the phase; UpdateSprite
  // reads both back.
  sprite.velocity.z = root;
  sprite.velocity.y = UnitRandom() * 1.5707964f;  // phase in [0, pi / 2]
  sprite.xAxis = {MirroringSign(), 0.0f, 0.0f};
}

void DS_GrassConstructor::UpdateSprite(Sprite& sprite) {
  // The wave travels across the picture; without a picture width it stands still.
  const float width = PublishedPictureSize().width;
  // This uses last frame's position.x, already shifted by the bend, so the wave phase follows the
  // blade's centre.
  const double across =
      width > 0.0f ? 2.0 * std::numbers::pi * (sprite.position.x / width) : 0.0;
  const auto wave = static_cast<float>(std::sin(scaledTime + sprite.velocity.y + across));
  // With an amplitude of 3 and a wave of 1, the blade leans to 93 degrees and ShearFactor gets 87.
  // A wave of 0 gives 90 for both.
  const float angle = wave * bendAmplitude + 90.0f;
  const float k = ShearFactor(180.0f - angle);
  sprite.yAxis = {k, 1.0f, 0.0f};
  // The centre is recomputed from the stored root each frame instead of being moved from its last
  // value, so the offset does not build up over frames.
  sprite.position.x = sprite.velocity.z - sprite.halfHeight * k;  // the foot stays on its root
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_GrassConstructor::Clone() const {
  return std::make_unique<DS_GrassConstructor>(*this);
}
