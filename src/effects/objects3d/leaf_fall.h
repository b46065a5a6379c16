#pragma once

// Drifting objects: the settings that steer a drift across the picture (leaves carried
// by wind or water) and the animations of the drifting instance nodes.

#include <cstdint>

#include "base/math.h"
#include "document/media_param.h"
#include "render/frame.h"

// The player time, in seconds, that drifting objects move by: one value for the whole
// process, set by every 3D object array before it moves its nodes. Render thread only.
double StreamTime();
void SetStreamTime(double seconds);

// How the objects of a 3D object array drift, sway and tumble. Sizes in picture pixels.
struct DriftSettings {
  // Stores `degrees` (0 to the right, 90 upwards, 270 downwards; taken as an unsigned
  // 32-bit number, as stored) and its unit vectors in picture coordinates (y down).
  void SetDriftAngle(int32_t degrees);

  MediaParamT<unsigned int> objectSize{0};            // diameter; also the wrap-around margin
  int32_t driftAngle = 0;                             // degrees
  base::Vec4 driftDirection{1.0f, 0.0f, 0.0f, 0.0f};  // (cos a, -sin a)
  base::Vec4 driftSide{0.0f, -1.0f, 0.0f, 0.0f};      // (-sin a, -cos a)
  MediaParamT<unsigned int> driftSpeed{50};           // also scales the interval of sway changes
  MediaParamT<unsigned int> swayAmount{0};            // sideways sway (× 0.02) and swing speed
  MediaParamT<unsigned int> swayChangeRate{0};        // how often a new sway may be picked; 0 never
  MediaParamT<unsigned int> tumbleSpeed{100};         // speed of the tumbling
};

// Moves a position over the picture in the drift direction and wraps it around beyond
// the edges. The settings are read live every frame.
class DS_SreamAnim : public DS_AnimationBase {
 public:
  // Four draws: x0 and y0 on the published picture, the sway, the speed factor.
  explicit DS_SreamAnim(const DriftSettings& settings);

  // One drift step on StreamTime(); does not write the frame's matrices.
  void Animate(DS_Frame& frame) override;

  base::Matrix placement;  // translation row: the position in picture pixels
  float sway = 0.0f;       // sideways sway factor, -1..1
  double lastSwayTime = 0.0;
  float speedFactor = 0.0f;  // the object's own share of the drift speed
  double previousTime = 0.0;
  float stepDelta = 0.0f;  // seconds of this frame's step, at most 0.2
  const DriftSettings* settings;
};

// A drifting object that tumbles about three axes and swings about a pivot 50 picture
// pixels away, scaled so that its bounding sphere is objectSize across.
class DS_LeafFallAnim : public DS_SreamAnim {
 public:
  // One rate and angle per motion, in degrees.
  struct Motion {
    float rate = 0.0f;
    float angle = 0.0f;
  };

  // The drift's four draws, then three per tumble and three per swing motion.
  explicit DS_LeafFallAnim(const DriftSettings& settings);

  // The drift step, then the motions; worldMatrix = localMatrix × the object's matrix. The
  // frame's boundsValue is the model's bounding radius: a radius that is not positive
  // gives an invisible object.
  void Animate(DS_Frame& frame) override;

  Motion tumbleX, tumbleY, tumbleZ;  // driven by tumbleSpeed
  Motion swingY, swingX;             // driven by swayAmount
};
