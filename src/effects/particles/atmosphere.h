#pragma once

#include <memory>

#include "effects/particles/particle_system.h"

// Small particle families that add atmosphere to a picture: fog, god rays, sparkles,
// lightning and grass. Each record is its own fields after the class header, then the
// "DS_BaseSpriteProp" record. In the notes on draws, "a decision" is one draw whose
// oddness decides.

// Soft puffs that drift slowly, bounce inside the area on their centres, fade in and
// out between the blink bounds and turn slowly.
class DS_FogConstructor : public DS_ParticleSystemCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_FogConstructor";
  static constexpr int32_t kVersion = 1;

  DS_FogConstructor();

  // The two speeds (a speed that is not a finite number keeps the default), then the
  // sprite record.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Draws: position (x, y), vx, vy, fade, turning angle.
  void InitSprite(Sprite& sprite) override;
  // No draws. The puff turns by its angle once per frame, whatever the frame's length.
  void UpdateSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;

  float maxSpeedX = 40.0f;  // picture pixels per scaled second
  float maxSpeedY = 40.0f;
};

// Slanted shafts of light as tall as the picture that slide sideways, fade, and are
// launched again once faded out.
class DS_GodRayConstructor : public DS_ParticleSystemCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_GodRayConstructor";
  static constexpr int32_t kVersion = 1;

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Draws: vx, x, fade.
  void InitSprite(Sprite& sprite) override;
  // Every quarter of a scaled second a decision, and when odd one draw for a new vx.
  void UpdateSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;

  // The shear of a ray of `rayAngle`: 1 / tan(180 - a) below 180 degrees, 1 / tan(360 -
  // a) from there (about -0.176 for the default 80), kept short of lying flat.
  float Shear() const;

  MediaParamT<unsigned int> rayAngle{80};  // slant in degrees; 90 is vertical
};

// Glints that drift, pulse in brightness and size (half size when faded out), and are
// launched again when they vanish. The reader sets `typeFlag` to 1.
class DS_SparkleConstructor : public DS_ParticleSystemCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_SparkleConstructor";
  static constexpr int32_t kVersion = 1;

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Draws: vx, vy, position (x, y), fade.
  void InitSprite(Sprite& sprite) override;
  void UpdateSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;
};

// Lightning flashes at random places and angles inside the area: a flash lights up fully,
// dies away at 6 fade units per scaled second unless re-flashed (a decision every 0.15
// scaled seconds while lit), and after going dark waits at least a scaled second before
// each further chance (a decision per second).
class DS_LightingConstructor : public DS_ParticleSystemCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_LightingConstructor";
  static constexpr int32_t kVersion = 1;

  DS_LightingConstructor();

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Draws: position (x, y) with the flash inside the area, angle, mirroring decision.
  void InitSprite(Sprite& sprite) override;
  void UpdateSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;

  static constexpr float kDecayPerSecond = 6.0f;
  static constexpr double kDarkSeconds = 1.0;
  static constexpr double kReflashSeconds = 0.15;
};

// Blades standing on the bottom edge of the area that bend in a wave travelling across
// the picture.
class DS_GrassConstructor : public DS_ParticleSystemCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_GrassConstructor";
  static constexpr int32_t kVersion = 1;

  // The bend amplitude (not a finite number: the default is kept), then the sprite record.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Draws: root x, phase, mirroring decision.
  void InitSprite(Sprite& sprite) override;
  // Bends the blade about its foot; no draws.
  void UpdateSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;

  float bendAmplitude = 3.0f;  // largest bend in degrees
};
