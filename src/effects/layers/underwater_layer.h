#pragma once

#include <cstdint>

#include "effects/brushes/waves_fx.h"
#include "scene/image_layer.h"

// Underwater layer: the whole slide (picture and live objects) is rendered into the
// layer's render-target pair, then drawn to the screen through an embedded underwater
// brush, so everything wobbles as if seen under water. Stored as "FakeUndervater" (the
// name is spelled so in documents).
class FakeUndervater : public DS_2D_Light {
 public:
  static constexpr char16_t kClassName[] = u"FakeUndervater";
  static constexpr int32_t kVersion = 2;

  // The embedded brush has no mask, so its mask GUID stays null (not a random one that
  // would make every new layer differ).
  FakeUndervater();

  // Version 1 holds only the brush's speed, which it halves (50 reads as 25, 1 as 0);
  // version 2 a complete "DS_UnderwaterFX" object. Then the "DS_2D_Light" section.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  // The layer redraws the whole picture every frame.
  Damage ChangedArea() const override { return Damage::Everything(); }

  // The base preparation, then the brush's effect (no mask).
  void Prepare() override;
  // The camera, then the brush's phase.
  void FrameMove(double seconds) override;
  // The plain picture (the clear-only form is not used by this layer).
  void DrawPicture(bool clearOnly) override;
  // Ends the slide's render-target pass and draws the finished slide through the brush;
  // without the brush's effect the slide is copied through unchanged, so the screen never
  // stays black.
  void DrawBars() override;
  bool NeedsRenderTarget() const override { return true; }

  DS_UnderwaterFX underwater;
};
