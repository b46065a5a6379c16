/*
 * Loads, saves, launches and moves three kinds of wandering sprite: fish, birds and ghosts, each
 * paired here with a stored class name and a short key. A bird or ghost record nests a complete
 * fish record after its own header, and the fish record holds the two speed limits followed by the
 * base sprite record. LaunchFish and StepFish are shared: InitSprite runs the launch and
 * UpdateSprite the step, after which birds lift slow speeds and ghosts fade and recolour. Motion
 * uses the per-frame frameDelta, while course changes are timed by lastTime against each sprite's
 * own lastChange.
 */
#include "effects/particles/fish.h"

#include <cmath>

#include "base/random.h"
#include "document/factory.h"

namespace {

// Namespace-scope objects, so each pairing with GetConstructorRegistry() is made before main runs.
const RegisterClass<DS_FishConstructor, DS_ABObj_Constructor> kFish(GetConstructorRegistry(),
                                                                    u"DS_FishConstructor", "fish");
const RegisterClass<DS_BirdConstructor, DS_ABObj_Constructor> kBird(GetConstructorRegistry(),
                                                                    u"DS_BirdConstructor", "birds");
const RegisterClass<DS_GhostConstructor, DS_ABObj_Constructor> kGhost(GetConstructorRegistry(),
                                                                      u"DS_GhostConstructor", "ghosts");

// Compared against lastTime - sprite.lastChange, so a sprite considers a new course at most about
// once a second.
constexpr double kCourseChangeSeconds = 1.0;  // real seconds between course decisions
// Example: maxSpeedX 80 gives a floor of 56 for the horizontal speed, maxSpeedY 50 a floor of 35
// for the vertical one.
constexpr float kBirdShare = 0.7f;            // birds keep at least this share of the limits

}  // namespace

// DS_FishConstructor

void DS_FishConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  // The field order must match WriteSection: x speed, y speed, then the base record.
  stream.ReadFloat(maxSpeedX);
  stream.ReadFloat(maxSpeedY);
  DS_BaseSpriteProp::ReadSection(stream);
}

void DS_FishConstructor::ReadSection(DS_IOF_Virtual& stream) {
  // The version from the header is passed on, though the fish layout ignores it.
  const ClassHeader header = ReadClassHeader(stream);
  Read(stream, header.version);
}

void DS_FishConstructor::WriteSection(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, DS_FishConstructor::kClassName, DS_FishConstructor::kVersion);
  WriteNamedFloat(stream, "max speed x", maxSpeedX);
  WriteNamedFloat(stream, "max speed y", maxSpeedY);
  DS_BaseSpriteProp::WriteSection(stream);
}

void DS_FishConstructor::LaunchFish(Sprite& sprite) {
  // Drawn in this order, vx before vy, before the position draw.
  const float vx = RandomInRange(-maxSpeedX, maxSpeedX);
  const float vy = RandomInRange(-maxSpeedY, maxSpeedY);
  sprite.position = RandomPointInArea();
  sprite.acceleration = {0.0f, 0.0f, 0.0f};
  sprite.velocity = {vx, vy, 0.0f};
  SetSpriteSize(*this, sprite, static_cast<float>(spriteSize.value()));
  UpdateSpriteColour(*this, sprite);
  // A negative halfWidth draws the texture mirrored; vx of exactly zero keeps it facing right.
  if (vx < 0.0f)
    sprite.halfWidth = -sprite.halfWidth;  // textures face right
}

void DS_FishConstructor::StepFish(Sprite& sprite) {
  const float dt = frameDelta;
  base::Vec3& v = sprite.velocity;
  // Only x and y move; velocity.z and acceleration play no part in the fish step.
  sprite.position.x += dt * v.x;
  sprite.position.y += dt * v.y;

  const AreaPixels area = GetArea();
  // Sideways the sprite turns only once it is out of sight, so it swims off and back.
  if (EntirelyLeft(sprite, area)) {
    // fabs rather than a sign flip, so frames spent still off the side keep the same heading
    // instead of flipping back and forth.
    v.x = std::fabs(v.x);
    sprite.halfWidth = std::fabs(sprite.halfWidth);
  } else if (EntirelyRight(sprite, area)) {
    v.x = -std::fabs(v.x);
    sprite.halfWidth = -std::fabs(sprite.halfWidth);
  }
  // Vertically the sprite turns as soon as one edge is out; a top edge out means moving with a
  // positive v.y brings it back in.
  if (TopEdgeOut(sprite, area))
    v.y = std::fabs(v.y);
  else if (BottomEdgeOut(sprite, area))
    v.y = -std::fabs(v.y);

  if (lastTime - sprite.lastChange > kCourseChangeSeconds) {
    // Updated even when the draw below keeps the course, so half the decisions leave the speed
    // unchanged.
    sprite.lastChange = lastTime;
    if (ds_rand() & 1) {
      // A new speed in the same direction, so the sprite keeps facing its way.
      v.x = std::copysign(std::fabs(RandomInRange(-maxSpeedX, maxSpeedX)), v.x);
      // The vertical speed may change sign freely, as it does not affect the facing.
      v.y = RandomInRange(-maxSpeedY, maxSpeedY);
      v.z = 0.0f;
    }
  }
}

void DS_FishConstructor::InitSprite(Sprite& sprite) {
  LaunchFish(sprite);
}

void DS_FishConstructor::UpdateSprite(Sprite& sprite) {
  StepFish(sprite);
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_FishConstructor::Clone() const {
  return std::make_unique<DS_FishConstructor>(*this);
}

// DS_BirdConstructor

void DS_BirdConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  // The bird header has been read by the caller; ReadSection then reads the nested fish header and
  // its fields.
  DS_FishConstructor::ReadSection(stream);
}

void DS_BirdConstructor::Write(DS_IOF_Virtual& stream) const {
  // The bird header, then the whole fish record with its own header inside it.
  ObjectSection section(stream, kClassName, kVersion);
  DS_FishConstructor::WriteSection(stream);
}

void DS_BirdConstructor::UpdateSprite(Sprite& sprite) {
  StepFish(sprite);
  base::Vec3& v = sprite.velocity;
  // A slow v.y becomes slowY plus 0.3/0.7 of itself: with maxSpeedY 50, v.y 10 becomes about 39.3
  // and v.y -10 about 30.7, so the result always lies between 20 and 50, downwards.
  const float slowY = kBirdShare * maxSpeedY;
  if (std::fabs(v.y) < slowY)
    v.y = slowY + v.y * 0.3f / kBirdShare;
  const float slowX = kBirdShare * maxSpeedX;
  // With maxSpeedX 80 a vx of -30 becomes a draw in [56, 80] with a negative sign; the sign is
  // kept, so the mirroring set by StepFish still holds.
  if (std::fabs(v.x) < slowX)
    v.x = std::copysign(RandomInRange(slowX, maxSpeedX), v.x);
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_BirdConstructor::Clone() const {
  return std::make_unique<DS_BirdConstructor>(*this);
}

// DS_GhostConstructor

DS_GhostConstructor::DS_GhostConstructor() {
  // Ghosts default slower than fish, and with equal scale limits every ghost has the same scale.
  maxSpeedX = 50.0f;
  blinkSpeed = 0.66f;
  scaleMin = 1.0f;
  scaleMax = 1.0f;
  SetValue(transparency, 50u, nullptr);
}

void DS_GhostConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  DS_FishConstructor::ReadSection(stream);
}

void DS_GhostConstructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  DS_FishConstructor::WriteSection(stream);
}

void DS_GhostConstructor::InitSprite(Sprite& sprite) {
  LaunchFish(sprite);
  // ds_rand() divided by kRandMax puts the starting fade between 0 and 1, so ghosts begin at
  // different points of their fade.
  sprite.fade = static_cast<float>(ds_rand()) / static_cast<float>(kRandMax) * 1.0f + 0.0f;
}

void DS_GhostConstructor::UpdateSprite(Sprite& sprite) {
  StepFish(sprite);
  StepFade(*this, sprite, true);
  // Colour is recomputed after StepFade so it reads the fade set this frame.
  UpdateSpriteColour(*this, sprite);
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_GhostConstructor::Clone() const {
  return std::make_unique<DS_GhostConstructor>(*this);
}
