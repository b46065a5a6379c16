#pragma once

#include <cstdint>

#include "document/ab_obj.h"
#include "document/media_param.h"
#include "render/picture_size.h"
#include "render/quad.h"


// An object's area in picture pixels (x to the right, y downwards).
struct AreaPixels {
  float left = 0, right = 0, top = 0, bottom = 0;
};

// What every particle system and 3D object has: an area on the layer's picture (kept as
// fractions of the picture size, mirrored in whole pixels by `areaPixels`), a speed and a
// private clock. Copies (the private copy a live object owns) take every setting, start
// their clock from zero and bind their own pixel edges.
class DS_ViewObjCtrl : public DS_ABObj_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_ViewObjCtrl";
  static constexpr int32_t kVersion = 2;
  static constexpr uint32_t kNominalSpeed = 50;

  DS_ViewObjCtrl();
  DS_ViewObjCtrl(const DS_ViewObjCtrl& other);
  DS_ViewObjCtrl& operator=(const DS_ViewObjCtrl&) = delete;
  ~DS_ViewObjCtrl() override = default;

  // The "DS_ViewObjCtrl" record: header, pixel area, fractions, type flag, speed (from
  // version 2), then the "DS_ABObj_Constructor" record.
  void ReadSection(DS_IOF_Virtual& stream);
  void WriteSection(DS_IOF_Virtual& stream) const;

  // Advances the private clock to player time `seconds`, once per frame before anything
  // moves. A step counts its size whichever way the clock went, at most 0.2 s of motion
  // (0.1 s of raw time); the speed scales it (50 nominal, 0 frozen).
  void StepTime(double seconds);

  // The four pixel edges from the fractions and the published picture size, each rounded
  // to the nearest integer and set (with notification) only when it differs.
  void SyncAreaPixels();
  // Edges in picture pixels from the fractions and the published size.
  float GetAreaLeftPixels() const;
  float GetAreaRightPixels() const;
  float GetAreaTopPixels() const;
  float GetAreaBottomPixels() const;
  AreaPixels GetArea() const;
  // Store pixel / picture size as the fraction. While no picture size is published the
  // fraction is kept (a division by zero would destroy the area).
  void SetAreaLeftPixels(int pixels);
  void SetAreaRightPixels(int pixels);
  void SetAreaTopPixels(int pixels);
  void SetAreaBottomPixels(int pixels);

  // A point of the area; two draws of ds_rand(), x first. z is 0.
  base::Vec3 RandomPointInArea() const;
  // A point where a sprite of half size hw x hh lies inside the area; two draws, x first.
  base::Vec3 RandomPointInAreaInset(float hw, float hh) const;
  // The area as corners 0 (L, B), 1 (L, T), 2 (R, B), 3 (R, T) in picture pixels.
  virtual QuadCorners GetAreaQuad() const;
  virtual bool HitTest(float x, float y) const;

  ControllerList& bound_controllers() { return controllers_; }

  MediaRectangle areaPixels;                       // left, right, top, bottom in picture pixels
  MediaParamT<unsigned int> speed{kNominalSpeed};  // clock rate: speed / 50 × real time
  uint8_t typeFlag = 0;                            // stored and copied; playback ignores it
  float areaLeft = 0.0f, areaRight = 1.0f;         // fractions of the picture width
  float areaTop = 0.0f, areaBottom = 1.0f;         // fractions of the picture height
  float frameDelta = 0.0f;                         // scaled seconds of the last step
  // Seconds. Kept in double so that motion and strip animation stay smooth when the
  // player runs for weeks.
  double scaledTime = 0.0;  // the object's own animation clock
  float rawDelta = 0.0f;    // real seconds of the last step, at most 0.1
  double lastTime = 0.0;    // player seconds of the last step

 private:
  void BindAreaPixels();

  ControllerList controllers_;
};
