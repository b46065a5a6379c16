#pragma once

#include "base/math.h"
#include "effects/brushes/brush.h"

// Wave brush: straight waves travel across the masked region along a direction given in
// whole degrees and displace the picture along "direction_n". The angle turns clockwise
// on screen like the drift brush's: waveDirection = (cos r, sin r) with r = 360 - angle
// degrees, in picture texture coordinates (y downwards).
class DS_WavesFX : public DS_FX_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_WavesFX";
  static constexpr int32_t kVersion = 1;
  static constexpr int64_t kEffectId = 77;

  // The constants of one frame, in the form the effect takes them.
  struct Constants {
    float direction[2];   // minus waveDirection
    float directionN[2];  // waveNormal
    float frequency;      // 1 / waveLength
    float amplitude;
    float time;  // phase × 0.08
  };

  DS_WavesFX();
  // Copies every field, then observes its own angle and side and recomputes the vectors.
  DS_WavesFX(const DS_WavesFX& other);

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
  void Render(DS_ABRender& layer) override;

  // waveDirection = (1, 0) and waveNormal = (0, 1) for side 0, (-1, 0) for any other
  // side, both turned about z by (360 - waveAngle) degrees.
  void RecomputeWaveVectors();
  Constants ComputeConstants() const;

  ControllerList& bound_controllers() { return controllers_; }

  UINTSclaleTo<float> waveAmplitude{50, 0.00025f};      // "amplitude"; 50 is 0.0125
  UINTSclaleTo<float> waveLength{50, 0.0005f, 0.001f};  // "frequency" = 1 / this
  MediaParamT<unsigned int> waveAngle{0};               // whole degrees
  MediaParamT<int> waveSide{0};                         // picks "direction_n"
  base::Vec4 waveDirection{1, 0, 0, 0};
  base::Vec4 waveNormal{0, 1, 0, 0};

 private:
  ControllerList controllers_;
};

// Underwater brush: the whole region wobbles in both axes, its frequency scaled to the
// picture's aspect. Not read from slide lists: the underwater image layer embeds one,
// reads and writes it as part of its own section, prepares it without a mask and draws it
// over its finished slide (PrepareWithoutMask, FrameMove, Apply). Its effect (88) reads
// no mask.
class DS_UnderwaterFX : public DS_FX_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_UnderwaterFX";
  static constexpr int32_t kVersion = 1;
  static constexpr int64_t kEffectId = 88;

  struct Constants {
    float frequency[2];  // (f × aspect, f) with f = 1 / waveLength
    float amplitude;
    float time;  // phase × 0.08
  };

  DS_UnderwaterFX();

  // The fields after the class header, then the "DS_FX_Constructor" section. The version
  // is not used.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  // A complete stored object: its class header (version not used), then Read.
  void ReadObject(DS_IOF_Virtual& stream);
  // The complete object: header "DS_UnderwaterFX" version 1, fields, base section.
  void Write(DS_IOF_Virtual& stream) const override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
  void Render(DS_ABRender& layer) override;

  // Resolves the effect and leaves the mask empty.
  void PrepareWithoutMask();
  // Draws the brush's pass over `layer` when its effect was resolved; nothing otherwise.
  void Apply(DS_ABRender& layer);

  // The constants for a picture of width × height pixels. A picture with a zero side
  // counts as square, so that the frequency stays finite.
  Constants ComputeConstants(uint32_t pictureWidth, uint32_t pictureHeight) const;

  UINTSclaleTo<float> waveAmplitude{50, 0.000125f};    // "amplitude"; 50 is 0.00625
  UINTSclaleTo<float> waveLength{50, 0.002f, 0.001f};  // "frequency" from 1 / this
};
