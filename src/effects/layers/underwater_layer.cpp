/*
 * Registers FakeUndervater under "underwater". It reads and writes only its embedded brush, whose
 * field names get the prefix "water ", and prepares and moves that brush alongside the base layer.
 * Because NeedsRenderTarget is always true, DrawBars always ends the render-target pass and draws
 * the captured slide through the brush, or copies it unchanged.
 */
#include "effects/layers/underwater_layer.h"

#include "document/factory.h"
#include "effects/layers/prefixed_names.h"
#include "render/screen_layout.h"

namespace {
const RegisterClass<FakeUndervater, DS_2D_Light> kRegistration(GetLayerRegistry(),
                                                               u"FakeUndervater", "underwater");
}

FakeUndervater::FakeUndervater() {
  underwater.maskId = Guid{};
}

void FakeUndervater::Read(DS_IOF_Virtual& stream, int32_t version) {
  if (version <= 1) {
    uint32_t speed = 0;
    stream.ReadUInt(speed);
    SetValue(underwater.speed, speed, nullptr);
    // The first call stores the raw speed. The halved value differs from it for every speed except
    // 0, so a speed of 0 is stored only once.
    if (speed != speed >> 1)
      SetValue(underwater.speed, speed >> 1, nullptr);
  } else {
    underwater.ReadObject(stream);
  }
  ReadBaseSection(stream);
}

void FakeUndervater::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  {
    PrefixedNames named(stream, "water ");
    underwater.Write(named);
  }
  WriteFields(stream);
}

void FakeUndervater::Prepare() {
  DS_2D_Light::Prepare();
  underwater.PrepareWithoutMask();
}

void FakeUndervater::FrameMove(double seconds) {
  DS_2D_Light::FrameMove(seconds);
  underwater.FrameMove(seconds);
}

void FakeUndervater::DrawPicture(bool /*clearOnly*/) {
  DS_2D_Light::DrawPicture(false);
}

void FakeUndervater::DrawBars() {
  // The slot is filled before either branch so that both draw the captured slide.
  BackgroundSlot() = EndRenderTarget(false).current();
  if (underwater.CanDraw())
    underwater.Render(*this);
  else
    CopyBackgroundThrough(*this);
  Layout().DrawBars();
}
