#pragma once

#include <memory>

#include "effects/particles/particle_system.h"

// Sprites placed at one fixed point of the picture and turned by a fixed angle: a sign, a
// lamp, a strip animation playing in place. The object's rectangle follows the sprite's
// extent and serves as its area quad and hit test.
class DS_StatObjConstructor : public DS_ParticleSystemCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_StatObjConstructor";
  static constexpr int32_t kVersion = 2;

  // A DS_SpriteArrayObj highlighted as a placed object. A constructor whose flag is 0
  // (new in an editor) is first centred on the picture and flagged.
  std::unique_ptr<DS_ABObj> CreateObject() const override;

  // The fields after the class header for a stored version (1 or 2), then the
  // "DS_BaseSpriteProp" record. Version 1 keeps the two flips here; a nested sprite record
  // of version 5 or 6 overwrites them.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override { WriteSection(stream); }
  // The complete "DS_StatObjConstructor" record nested in the flower and discharge records.
  void ReadSection(DS_IOF_Virtual& stream);
  void WriteSection(DS_IOF_Virtual& stream) const;

  // Corners from the object rectangle's edges, in picture pixels.
  QuadCorners GetAreaQuad() const override;
  // Inside the object rectangle: left <= x < right and top <= y < bottom.
  bool HitTest(float x, float y) const override;

  // No draws: the sprite goes to the point, turned by `rotation`, and the object
  // rectangle's edges (notified) are set to its extent, truncated toward zero.
  void InitSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;

  const base::Matrix& rotationMatrix() const { return rotationMatrix_; }

  // Edges follow the launched sprite; (x, y) is the point every sprite is placed at.
  MediaRectangle objectRect;
  MediaParamT<unsigned int> rotation{0};  // degrees, counter-clockwise on the screen

 protected:
  base::Matrix rotationMatrix_ = base::Matrix::Identity();  // about z by -rotation
};

// A static object whose sprite sways about the middle of its lower edge, like a flower on
// its stem. Needs `staticGeometry` 0 to move.
class DS_FlowerConstructor : public DS_StatObjConstructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_FlowerConstructor";
  static constexpr int32_t kVersion = 1;

  // After the class header: the sway amplitude (not a finite number: the default is
  // kept), then a complete "DS_StatObjConstructor" record.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Shears the sprite by sin(scaledTime + velocity.y) x swayAmplitude degrees (kept short
  // of lying flat), keeping the middle of its lower edge in place.
  void UpdateSprite(Sprite& sprite) override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;

  float swayAmplitude = 1.5f;  // degrees
  float spare = 0.0f;          // copied, neither stored nor used
};

// A static object whose texture strip jumps to a random different frame at every frame
// step: a flickering electric discharge.
class DS_DischargeConstructor : public DS_StatObjConstructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_DischargeConstructor";
  static constexpr int32_t kVersion = 1;

  // After the class header: a complete "DS_StatObjConstructor" record.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Draws until the frame differs from `index`. With fewer than two frames there is no
  // other frame: frame 0, without a draw.
  uint32_t NextFrame(uint32_t index) const override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;
};
