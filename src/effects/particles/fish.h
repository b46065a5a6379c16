#pragma once

#include <memory>

#include "effects/particles/particle_system.h"

// Sprites that wander inside their area at random speeds: they turn back once they have
// left it sideways, bounce off its top and bottom, and pick a new speed now and then.
// Textures face right; a sprite moving left is drawn mirrored.
class DS_FishConstructor : public DS_ParticleSystemCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_FishConstructor";
  static constexpr int32_t kVersion = 1;

  // The fields after the class header: the two speeds, then the "DS_BaseSpriteProp"
  // record. The version does not change the layout.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override { WriteSection(stream); }
  // The complete "DS_FishConstructor" record nested in the bird and ghost records.
  void ReadSection(DS_IOF_Virtual& stream);
  void WriteSection(DS_IOF_Virtual& stream) const;

  // Four draws: vx, vy, then the position (x, y) in the area.
  void InitSprite(Sprite& sprite) override;
  // Moves by the clone's frameDelta, turns at the edges; once a real second has passed
  // since the sprite's last change, one draw decides (odd) on a new course of two more.
  void UpdateSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;

  float maxSpeedX = 80.0f;  // largest horizontal speed, picture pixels per scaled second
  float maxSpeedY = 50.0f;  // largest vertical speed

 protected:
  void LaunchFish(Sprite& sprite);
  void StepFish(Sprite& sprite);
};

// Fish that never hover: at least 70 % of the horizontal speed limit after every frame,
// and a vertical drift that is downwards unless the bottom has just turned it.
class DS_BirdConstructor : public DS_FishConstructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_BirdConstructor";
  static constexpr int32_t kVersion = 1;

  // After the class header: a complete "DS_FishConstructor" record.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // The fish step, then the bird correction (one more draw when vx is slow).
  void UpdateSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;
};

// Fish that fade in and out slowly; one that has faded out comes back elsewhere.
class DS_GhostConstructor : public DS_FishConstructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_GhostConstructor";
  static constexpr int32_t kVersion = 1;

  DS_GhostConstructor();

  // After the class header: a complete "DS_FishConstructor" record.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // The fish launch, then one draw for a fade uniform in [0, 1].
  void InitSprite(Sprite& sprite) override;
  // The fish step, then the fade (respawning below the minimum) and the colour.
  void UpdateSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;
};
