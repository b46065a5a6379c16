#pragma once

// An analogue clock showing the computer's local time: a dial and an hour and a minute
// hand, all three drawn from one model (face in the model's x-z plane, about 100 units
// across, centred on the origin, 12 o'clock towards +z).

#include <memory>
#include <vector>

#include "base/math.h"
#include "effects/objects3d/object_ctrl.h"

// Hours (0-23), minutes and seconds of the local time.
struct ClockTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
};
// Fills `out` with the current local time; false when it cannot be had.
using LocalTimeSource = bool (*)(ClockTime& out);
// Replaces the wall clock that clock hands read (tests set the time with it); null
// restores the system's local time.
void SetLocalTimeSource(LocalTimeSource source);
bool ReadLocalTime(ClockTime& out);

class DS_ClockConstructor : public DS_3D_Obj_Ctrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_ClockConstructor";
  static constexpr int32_t kVersion = 1;

  // Dial texture 71, clock model 70 and hands texture 72 of the built-in library; a
  // square of 400 picture pixels centred on the published picture (W / 2, H / 2).
  DS_ClockConstructor();
  // Copies every setting; the copy remembers no mesh records and binds its own texture.
  DS_ClockConstructor(const DS_ClockConstructor& other);

  // After the class header: the square (six ints), the hands texture (without
  // notification), then the "DS_3D_Obj_Ctrl" record. The version is not consulted.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Record 0 the dial, record 1 the hands, both from `mesh` and both translucent.
  void LoadMeshes(std::vector<MeshRecord>& meshes) override;
  // Roots to record 0; each root's hands (hour, minute) go before the earlier ones in
  // record 1.
  void AttachInstances(const std::vector<std::unique_ptr<InstanceNode>>& roots,
                       std::vector<MeshRecord>& meshes) override;
  // The dial (AC_Static) with the hour and the minute hand (AC_ClockArrow).
  std::unique_ptr<InstanceNode> CreateInstance() override;
  int HighlightMode(int flag) const override;
  std::unique_ptr<DS_3D_Obj_Ctrl> Clone() const override;
  // The square of dialRect, in picture pixels.
  QuadCorners GetAreaQuad() const override;
  // A point in picture pixels inside the square, edges included.
  bool HitTest(float x, float y) const override;

  // Reloads the dial's mesh record after the dial texture changed (bound to `texture`).
  void ReloadDial();

  // Left, right, top, bottom in picture pixels; x and y the dial centre.
  MediaRectangle dialRect;
  DS_ImageFileLink handsTexture{u"common_res.dll", 72};
  std::vector<MeshRecord>* meshRecords = nullptr;  // the live object's, set by LoadMeshes
};

// Holds a dial at its centre and size on the picture.
class AC_Static : public DS_AnimationBase {
 public:
  explicit AC_Static(DS_ClockConstructor& clock);
  AC_Static(const AC_Static&) = delete;
  AC_Static& operator=(const AC_Static&) = delete;

  // worldMatrix = localMatrix × scaleMatrix × translationMatrix.
  void Animate(DS_Frame& frame) override;
  // The square becomes `size` wide around the centre (stored without notification) and
  // the dial is scaled by `size`. Bound to the clock's model size.
  void ApplyModelSize(unsigned int size);
  // Snaps the square back around its (possibly moved) centre. Bound to dialRect.
  void RecentreDial();

  ControllerList& bound_controllers() { return controllers_; }

  DS_ClockConstructor* clock;
  base::Matrix scaleMatrix = base::Matrix::Identity();
  base::Matrix translationMatrix = base::Matrix::Identity();

 private:
  void SquareAroundCentre(unsigned int size);

  ControllerList controllers_;
};

// Turns a hand to the local time: worldMatrix = localMatrix × RotationY(angle).
class AC_ClockArrow : public DS_AnimationBase {
 public:
  explicit AC_ClockArrow(bool isHourHand) : hourHand(isHourHand) {}

  // When the local time cannot be had the hand keeps its last good angle (12 o'clock
  // before the first).
  void Animate(DS_Frame& frame) override;
  // Degrees clockwise from 12 o'clock for a time.
  static float HourDegrees(const ClockTime& time);
  static float MinuteDegrees(const ClockTime& time);

  bool hourHand;
  float angle = 0.0f;  // radians of the last good reading
};
