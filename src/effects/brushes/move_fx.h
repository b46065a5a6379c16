#pragma once

#include "base/math.h"
#include "effects/brushes/brush.h"

// A brush with a direction on the picture given as whole degrees. The stored angle turns
// clockwise on screen: direction = (cos r, sin r) with r = 360 - angle degrees, in picture
// texture coordinates (y downwards). Abstract.
class DS_DirectionBased : public DS_FX_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_DirectionBased";
  static constexpr int32_t kVersion = 1;

  DS_DirectionBased();
  // Copies every field, then observes its own angle and recomputes the direction.
  DS_DirectionBased(const DS_DirectionBased& other);

  // direction = (1, 0, 0, 0) turned about z by (360 - angle) degrees.
  void RecomputeDirection();

  // The "DS_DirectionBased" section, then the "DS_FX_Constructor" section. The angle is
  // stored without notification: the direction follows only in a copy (the live clone).
  void ReadSection(DS_IOF_Virtual& stream);
  void WriteSection(DS_IOF_Virtual& stream) const;

  ControllerList& bound_controllers() { return controllers_; }

  UINTSclaleTo<float> amplitude{0};    // size of the offset
  MediaParamT<unsigned int> angle{0};  // whole degrees
  base::Vec4 direction{1, 0, 0, 0};

 private:
  ControllerList controllers_;
};

// Drift brush: sways the masked region back and forth along its direction; the effect
// offsets the picture's texture coordinates by "Direction" inside the mask.
class DS_MoveFX : public DS_DirectionBased {
 public:
  static constexpr char16_t kClassName[] = u"DS_MoveFX";
  static constexpr int32_t kVersion = 1;
  static constexpr int64_t kEffectId = 91;

  enum DriftMode : int32_t { kSway = 0, kIrregular = 1 };  // other values sway

  DS_MoveFX();

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
  // The phase, then drift = direction × amplitude × a, with a = sin(p), or
  // FractalNoise1D(50 p, 75, 0.5, 1) in irregular mode.
  void FrameMove(double seconds) override;
  void Render(DS_ABRender& layer) override;

  MediaParamT<int> driftMode{kSway};
  float drift[2] = {0, 0};  // texture-coordinate offset of the current frame
};
