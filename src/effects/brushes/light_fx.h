#pragma once

#include "effects/brushes/brush.h"

// Light brush: the masked region pulses in brightness (a lamp, a flickering window, a
// blinking sign). Effect "multiplier" = intensity × b for a blink curve b of the phase.
class DS_LightFX : public DS_FX_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_LightFX";
  static constexpr int32_t kVersion = 1;
  static constexpr int64_t kEffectId = 76;

  enum BlinkMode : int32_t { kSmooth = 0, kOnOff = 1, kFlicker = 2 };  // 2 and above flicker

  DS_LightFX();

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
  void Render(DS_ABRender& layer) override;

  // The brightness factor at the current phase p: smooth (sin(0.2 p) + 1) / 2, on/off
  // (1 above one half, else 0) or flicker (FractalNoise1D(10 p, 75, 0.5, 2) + 1) / 2, the
  // last unclamped (-0.25 .. 1.25); times the intensity. Negative modes are smooth.
  float Multiplier() const;

  UINTSclaleTo<float> intensity{40, 0.01f};  // peak multiplier; 40 is 0.4
  MediaParamT<int> blinkMode{kSmooth};
};
