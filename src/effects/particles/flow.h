#pragma once

#include <memory>

#include "effects/particles/particle_system.h"

// Sprites that all move one way at a common speed (leaves on a stream, bubbles, snow,
// sparks): each drifts sideways by its own random amount that changes now and then, and
// larger sprites move faster. A sprite that leaves the area comes back on the other side
// when the area spans the whole picture that way, and bounces off the edge otherwise.
class DS_FlowConstructor : public DS_ParticleSystemCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_FlowConstructor";
  static constexpr int32_t kVersion = 3;

  // How sprites are turned.
  enum Orientation : int32_t {
    kUpright = 0,
    kAlongFlow = 1,
    kMirrorWhenMovingLeft = 2,
    kMirrorWhenMovingUp = 3,
  };

  DS_FlowConstructor();
  // Copies every setting and computes the vectors from them.
  DS_FlowConstructor(const DS_FlowConstructor& other);

  // The fields after the class header for a stored version (1 to 3), then the
  // "DS_BaseSpriteProp" record. `direction` is stored without notification; a flow speed
  // that is not a finite number keeps the class default.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override { WriteSection(stream); }
  // The complete "DS_FlowConstructor" record nested in the rain record.
  void ReadSection(DS_IOF_Virtual& stream);
  void WriteSection(DS_IOF_Virtual& stream) const;

  // Draws: the drift factor, then the position (x, y).
  void InitSprite(Sprite& sprite) override;
  // Moves along the flow plus the drift, wraps or bounces at the edges, turns the sprite
  // for orientations 2 and 3, and (at most `turbulence` times per scaled second) one draw
  // decides (odd) on a new drift of one more.
  void UpdateSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;

  // Turns the flow to `degrees` (counter-clockwise from the right, 90 up), with the
  // current flow speed. Bound to `direction`.
  void SetDirection(unsigned int degrees);

  const base::Vec3& flowVector() const { return flowVector_; }
  const base::Vec3& crossVector() const { return crossVector_; }

  MediaParamT<unsigned int> direction{0};  // degrees
  // Derived: largest sideways drift, picture pixels per scaled second (3 x value).
  MediaFloat<unsigned int> spread{0, 3.0f};
  // Derived: how often per scaled second a sprite may pick a new drift (value / 4).
  MediaFloat<unsigned int> turbulence{0, 0.25f};
  float flowSpeed = 0.0f;  // picture pixels per scaled second, before the sprite's scale
  MediaParamT<int> orientation{kUpright};

 protected:
  void LaunchFlow(Sprite& sprite);
  // Size, colour and, for orientations 0 and 1, the axes of a launched sprite.
  void ShapeLaunched(Sprite& sprite);
  void StepFlow(Sprite& sprite);

  base::Matrix flowRotation_ = base::Matrix::Identity();
  base::Vec3 flowVector_{};                 // (flowSpeed, 0, 0) turned by the flow
  base::Vec3 crossVector_{0.0f, 1.0f, 0.0f};  // the sideways unit direction

 private:
  void BindDirection();
};

// A flow with rain defaults (straight down, fast, streaks along the fall) whose drops fade
// and are launched again once faded out.
class DS_RainConstructor : public DS_FlowConstructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_RainConstructor";
  static constexpr int32_t kVersion = 1;

  DS_RainConstructor();

  // After the class header: a complete "DS_FlowConstructor" record.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // The flow launch, then one draw for a fade uniform in [0, 1]; along the flow the
  // streak is turned a further 270 degrees, so that a vertical streak texture falls
  // lengthwise.
  void InitSprite(Sprite& sprite) override;
  // The flow step, then the fade (launching again below the minimum) and the colour.
  void UpdateSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;

  static constexpr float kStreakRadians = 4.712389f;  // 270 degrees
  const base::Matrix streakRotation = base::MatrixRotationZ(kStreakRadians);
};
