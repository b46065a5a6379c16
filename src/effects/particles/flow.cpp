/*
 * Loads, saves, launches and moves flow and rain sprites, across three stored layouts of the flow
 * record. SetDirection, bound to `direction`, caches a rotation matrix plus the flow and cross
 * vectors; ShapeLaunched and StepFlow read these caches, so flowSpeed must already hold its value
 * when the direction is set. Each sprite's velocity.z holds its drift factor in [-1, 1] and its
 * acceleration holds the bounce offset; neither is used as physics. Rain builds on the flow launch
 * and step, adding a fade, a recolour and a further streak turn.
 */
#include "effects/particles/flow.h"

#include <cmath>

#include "base/random.h"
#include "document/factory.h"
#include "effects/particles/sprite_math.h"

using namespace particles_detail;

namespace {

const RegisterClass<DS_FlowConstructor, DS_ABObj_Constructor> kFlow(GetConstructorRegistry(),
                                                                    u"DS_FlowConstructor", "flow");
const RegisterClass<DS_RainConstructor, DS_ABObj_Constructor> kRain(GetConstructorRegistry(),
                                                                    u"DS_RainConstructor", "rain");

// Zero, including negative zero, counts as positive, so a sprite with no horizontal or vertical
// motion is left unmirrored.
float Sign(float value) {
  return value < 0.0f ? -1.0f : 1.0f;
}

}  // namespace

// DS_FlowConstructor

DS_FlowConstructor::DS_FlowConstructor() {
  // After this, changing `direction` through the parameter system calls SetDirection on this
  // object.
  BindDirection();
}

// The cached rotation and vectors are not in this list, so they start from their member defaults;
// binding here attaches the copy's own `direction` to the copy rather than to the source.
DS_FlowConstructor::DS_FlowConstructor(const DS_FlowConstructor& other)
    : DS_ParticleSystemCtrl(other),
      direction(other.direction),
      spread(other.spread),
      turbulence(other.turbulence),
      flowSpeed(other.flowSpeed),
      orientation(other.orientation) {
  BindDirection();
}

void DS_FlowConstructor::BindDirection() {
  Bind(direction, this, &DS_FlowConstructor::SetDirection);
}

void DS_FlowConstructor::SetDirection(unsigned int degrees) {
  // 360 - degrees in integer arithmetic, as the angle is stored.
  const auto turn = static_cast<float>(360 - static_cast<int64_t>(degrees));
  flowRotation_ = base::MatrixRotationZ(Radians(turn));
  // The flow vector has length flowSpeed; the cross vector stays a unit vector, so spread alone
  // sets the drift speed.
  flowVector_ = TurnedBy({flowSpeed, 0.0f, 0.0f}, flowRotation_);
  crossVector_ = TurnedBy({0.0f, 1.0f, 0.0f}, flowRotation_);
}

void DS_FlowConstructor::Read(DS_IOF_Virtual& stream, int32_t version) {
  ReadParamWithoutNotify(stream, direction);
  ReadParam(stream, spread);
  ReadParam(stream, turbulence);
  ReadFiniteFloat(stream, flowSpeed, "flow speed");
  // Version 1 has no orientation field and keeps the current one; version 2 stored a plain flag,
  // any nonzero value meaning along the flow.
  if (version == 2) {
    int32_t along = 0;
    stream.ReadInt(along);
    SetValue(orientation, along != 0 ? kAlongFlow : kUpright, nullptr);
  } else if (version >= 3) {
    ReadParam(stream, orientation);
  }
  // The base record closes the flow record in every version.
  DS_BaseSpriteProp::ReadSection(stream);
}

void DS_FlowConstructor::ReadSection(DS_IOF_Virtual& stream) {
  const ClassHeader header = ReadClassHeader(stream);
  Read(stream, header.version);
}

void DS_FlowConstructor::WriteSection(DS_IOF_Virtual& stream) const {
  // Always written as the current version, so a record loaded from version 1 or 2 is saved in the
  // version 3 layout.
  ObjectSection section(stream, DS_FlowConstructor::kClassName, DS_FlowConstructor::kVersion);
  WriteNamedParam(stream, "direction", direction);
  WriteNamedParam(stream, "spread", spread);
  WriteNamedParam(stream, "turbulence", turbulence);
  WriteNamedFloat(stream, "flow speed", flowSpeed);
  WriteNamedParam(stream, "orientation", orientation);
  DS_BaseSpriteProp::WriteSection(stream);
}

void DS_FlowConstructor::LaunchFlow(Sprite& sprite) {
  const float drift = UnitRandom();
  sprite.position = RandomPointInArea();
  sprite.acceleration = {0.0f, 0.0f, 0.0f};
  // Maps a draw in [0, 1] to a drift factor in [-1, 1]: a draw of 0.75 gives 0.5.
  sprite.velocity = {0.0f, 0.0f, 2.0f * drift - 1.0f};
  ShapeLaunched(sprite);
}

void DS_FlowConstructor::ShapeLaunched(Sprite& sprite) {
  SetSpriteSize(*this, sprite, static_cast<float>(spriteSize.value()));
  UpdateSpriteColour(*this, sprite);
  if (orientation.value() == kAlongFlow) {
    sprite.xAxis = TurnedBy({1.0f, 0.0f, 0.0f}, flowRotation_);
    sprite.yAxis = TurnedBy({0.0f, 1.0f, 0.0f}, flowRotation_);
  } else if (orientation.value() == kUpright) {
    sprite.xAxis = {1.0f, 0.0f, 0.0f};
    sprite.yAxis = {0.0f, 1.0f, 0.0f};
  }
}

void DS_FlowConstructor::StepFlow(Sprite& sprite) {
  const float k = sprite.velocity.z;
  // Example with direction 0, flowSpeed 100, spread value 10 (c = 30), drift 0.5, scale 1 and no
  // offset: dx = 100 and dy = 15 pixels per scaled second.
  const float c = spread.derived();
  const float s = sprite.scale;
  base::Vec3& offset = sprite.acceleration;  // the bounce offset, see below
  const float dx = (crossVector_.x * k * c + flowVector_.x) * s + offset.x;
  const float dy = (crossVector_.y * k * c + flowVector_.y) * s + offset.y;
  sprite.position.x += frameDelta * dx;
  sprite.position.y += frameDelta * dy;

  // A bounce adds -2 x the motion as an offset, so the next steps move the sprite back;
  // the offset stays exactly twice the (reversed) motion until the opposite edge takes it
  // away again. Anything else that changes the motion (speed, direction, drift) breaks
  // the equality and clears it.
  const AreaPixels area = GetArea();
  // Absolute sizes, since the half extents may carry a sign.
  const float wrapHeight = std::fabs(sprite.halfHeight);
  const float wrapWidth = std::fabs(sprite.halfWidth);
  if (areaTop <= 0.0f && areaBottom >= 1.0f) {
    // Modulo the wrapping span: one frame of a fast flow may cross it more than once.
    if (EntirelyBelow(sprite, area) || EntirelyAbove(sprite, area)) {
      // Example: top 0, bottom 600, half height 10 give a span of 620 starting at -10, wide enough
      // for the sprite to re-enter fully hidden.
      sprite.position.y = WrapInto(sprite.position.y, area.top - wrapHeight,
                                   area.bottom - area.top + 2.0f * wrapHeight);
      // A fresh column on each wrap keeps sprites from repeating the same line.
      sprite.position.x = RandomInRange(area.left, area.right);
    }
  } else {
    // dy already includes the offset: after a bottom bounce with motion 15 the offset is -30 and
    // the next dy is -15, which keeps it; at the top it becomes -30 - (-30) = 0.
    if (offset.y != 0.0f && offset.y != 2.0f * dy)
      offset.y = 0.0f;
    if (BottomEdgeOut(sprite, area)) {
      offset.y -= 2.0f * dy;
      // Placed one pixel inside the edge so the next frame does not find the edge out again and
      // bounce twice.
      sprite.position.y = area.bottom - sprite.halfHeight - 1.0f;
    } else if (TopEdgeOut(sprite, area)) {
      offset.y -= 2.0f * dy;
      sprite.position.y = area.top + sprite.halfHeight + 1.0f;
    }
  }
  if (areaLeft <= 0.0f && areaRight >= 1.0f) {
    if (EntirelyLeft(sprite, area) || EntirelyRight(sprite, area)) {
      sprite.position.x = WrapInto(sprite.position.x, area.left - wrapWidth,
                                   area.right - area.left + 2.0f * wrapWidth);
      sprite.position.y = RandomInRange(area.top, area.bottom);
    }
  } else {
    if (offset.x != 0.0f && offset.x != 2.0f * dx)
      offset.x = 0.0f;
    if (LeftEdgeOut(sprite, area)) {
      offset.x -= 2.0f * dx;
      sprite.position.x = area.left + sprite.halfWidth + 1.0f;
    } else if (RightEdgeOut(sprite, area)) {
      offset.x -= 2.0f * dx;
      sprite.position.x = area.right - sprite.halfWidth - 1.0f;
    }
  }

  // Set every frame from the signed motion, including any bounce offset, so the sprite flips as
  // soon as a bounce reverses it.
  if (orientation.value() == kMirrorWhenMovingLeft) {
    sprite.xAxis = {Sign(dx), 0.0f, 0.0f};
    sprite.yAxis = {0.0f, 1.0f, 0.0f};
  } else if (orientation.value() == kMirrorWhenMovingUp) {
    sprite.xAxis = {1.0f, 0.0f, 0.0f};
    sprite.yAxis = {0.0f, Sign(dy), 0.0f};
  }

  // With no turbulence the limit is infinite and the drift never changes.
  if (scaledTime - sprite.lastChange > 1.0 / static_cast<double>(turbulence.derived())) {
    // Updated even when the draw keeps the drift; with a turbulence value of 8 (derived 2) a
    // sprite tries at most every 0.5 scaled seconds.
    sprite.lastChange = scaledTime;
    if (ds_rand() & 1)
      sprite.velocity.z = RandomInRange(-1.0f, 1.0f);
  }
}

void DS_FlowConstructor::InitSprite(Sprite& sprite) {
  LaunchFlow(sprite);
}

void DS_FlowConstructor::UpdateSprite(Sprite& sprite) {
  StepFlow(sprite);
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_FlowConstructor::Clone() const {
  return std::make_unique<DS_FlowConstructor>(*this);
}

// DS_RainConstructor

DS_RainConstructor::DS_RainConstructor() {
  flowSpeed = 2000.0f;
  SetValue(direction, 270u, nullptr);  // after the speed: the binding turns the vectors
  SetValue(orientation, kAlongFlow, nullptr);
  // As the speed is multiplied by the sprite's scale, scales between these limits make drops fall
  // between 1000 and 2000 pixels per scaled second.
  scaleMin = 0.5f;
  scaleMax = 1.0f;
}

void DS_RainConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  DS_FlowConstructor::ReadSection(stream);
}

void DS_RainConstructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  DS_FlowConstructor::WriteSection(stream);
}

void DS_RainConstructor::InitSprite(Sprite& sprite) {
  LaunchFlow(sprite);
  sprite.fade = UnitRandom() * 1.0f + 0.0f;
  // Run again after the fade is set so the colour takes it into account, and to reset the axes so
  // the streak turn below is applied to plain flow axes.
  ShapeLaunched(sprite);
  if (orientation.value() == kAlongFlow) {
    // Turning both axes together keeps them perpendicular.
    sprite.xAxis = TurnedBy(sprite.xAxis, streakRotation);
    sprite.yAxis = TurnedBy(sprite.yAxis, streakRotation);
  }
}

void DS_RainConstructor::UpdateSprite(Sprite& sprite) {
  StepFlow(sprite);
  StepFade(*this, sprite, true);
  // Colour follows StepFade so it uses this frame's fade.
  UpdateSpriteColour(*this, sprite);
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_RainConstructor::Clone() const {
  // Goes through the flow copy constructor, which rebinds `direction` to the new object.
  return std::make_unique<DS_RainConstructor>(*this);
}
