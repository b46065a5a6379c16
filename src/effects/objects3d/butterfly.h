#pragma once

// Butterflies: a body and two flapping wings flying about an area with a small random
// decision-maker (turns, banks, speed changes, climbs with flapping wings, glides down).

#include <memory>
#include <vector>

#include "base/math.h"
#include "effects/objects3d/object_ctrl.h"

// A value that moves linearly from `current` towards `target` at `rate` per scaled second.
struct ApproachValue {
  float current = 0.0f;
  float target = 0.0f;
  float rate = 0.0f;

  // Moves by dt × rate while current differs from target, stopping at the target.
  void Step(float dt);
  // A new target; a rate of 0 keeps the stored speed. The rate's sign then points from
  // current to target (positive when current < target).
  void SetTarget(float newTarget, float newRate);
};

class DS_ButterflyConstructor : public DS_3D_Obj_Ctrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_ButterflyConstructor";
  static constexpr int32_t kVersion = 2;

  // Body texture 6, body 68 and wings 69 of the built-in library, model size 100, type
  // flag 1. The wing texture (`texture`) is empty.
  DS_ButterflyConstructor();
  DS_ButterflyConstructor(const DS_ButterflyConstructor&) = default;

  // After the class header: body texture and mesh (links, without notification), the two
  // auxiliary values, the wing scale from version 2, then the "DS_3D_Obj_Ctrl" record. A
  // wing scale that is not a finite number reads as 1.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Record 0 the body (solid), record 1 the wings (translucent).
  void LoadMeshes(std::vector<MeshRecord>& meshes) override;
  // Wing nodes to record 1, roots to record 0, in root order.
  void AttachInstances(const std::vector<std::unique_ptr<InstanceNode>>& roots,
                       std::vector<MeshRecord>& meshes) override;
  // A root (scale 0.5, turned 90° about y) animated by an AC_Butterfly, with the left and
  // then the right wing node (scale `wingScale`). Three draws: position x, y and heading.
  std::unique_ptr<InstanceNode> CreateInstance() override;
  std::unique_ptr<DS_3D_Obj_Ctrl> Clone() const override;

  DS_ImageFileLink bodyTexture{u"common_res.dll", 6};
  DS_MeshFile bodyMesh{u"common_res.dll", 68};
  UINTSclaleTo<float> auxValueA{50};  // stored and copied; playback never reads it
  UINTSclaleTo<float> auxValueB{50};  // stored and copied; playback never reads it
  float wingScale = 1.0f;             // uniform scale of both wings, read at instance creation
};

// The animation of a wing node: the butterfly sets its rotation and face winding.
class AC_ButterflyWing : public DS_AnimationBase {
 public:
  // worldMatrix = localMatrix × wingMatrix; the node's winding = frontFlag.
  void Animate(DS_Frame& frame) override;

  base::Matrix wingMatrix = base::Matrix::Identity();
  int32_t frontFlag = 1;
};

// The animation of a butterfly's root node: flight, wing beat and decisions. Positions are
// picture pixels, speeds picture pixels per scaled second, angles degrees. The wings are
// owned by the wing nodes; this animation only steers them.
class AC_Butterfly : public DS_AnimationBase {
 public:
  // Draws the start: a point of the area (x, y), then the heading.
  AC_Butterfly(DS_ButterflyConstructor& properties, AC_ButterflyWing* leftWing,
               AC_ButterflyWing* rightWing);
  AC_Butterfly(const AC_Butterfly&) = delete;
  AC_Butterfly& operator=(const AC_Butterfly&) = delete;

  // One frame on the clone's clock (frameDelta, scaledTime); see docs/objects3d.md.
  void Animate(DS_Frame& frame) override;
  // sizeMatrix = uniform scaling by size / 100; bound to the model size.
  void ApplyModelSize(unsigned int size);

  ControllerList& bound_controllers() { return controllers_; }

  DS_ButterflyConstructor* properties;
  AC_ButterflyWing* leftWing;
  AC_ButterflyWing* rightWing;
  float flapAngle = 0.0f;
  float flapRate = 100.0f;  // degrees per scaled second / 7
  float flapMax = 55.0f;
  float flapMin = -55.0f;
  base::Vec3 position;
  ApproachValue verticalSpeed{50.0f, 50.0f, 250.0f};  // positive downwards
  ApproachValue heading;                              // about the vertical model axis
  ApproachValue bank{0.0f, 0.0f, 50.0f};              // roll about the depth axis
  ApproachValue forwardSpeed{50.0f, 50.0f, 350.0f};   // along the heading
  base::Matrix tiltMatrix;
  base::Matrix mirrorMatrix = base::MatrixScaling(-1.0f, 1.0f, 1.0f);
  base::Matrix sizeMatrix = base::Matrix::Identity();
  int32_t mode = 0;           // 0 flapping flight, 1 gliding descent
  int32_t requestedMode = 0;  // the mode being changed to
  double lastDecision = 0.0;  // the clone's scaledTime at the last random decision

 private:
  void ChangeMode();
  void Decide();

  ControllerList controllers_;  // the model-size binding
};
