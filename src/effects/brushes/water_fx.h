#pragma once

#include "base/math.h"
#include "effects/brushes/brush.h"

// Water brush: a bump map, scrolled along a flow direction and slowly turned, distorts
// the picture under the mask and lights it with a tint, shadows and a highlight.
class DS_WaterFX : public DS_FX_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_WaterFX";
  static constexpr int32_t kVersion = 1;
  static constexpr int64_t kEffectId = 90;
  static constexpr int64_t kBumpMapId = 89;

  // The constants of one frame, in the form the effect takes them.
  struct Constants {
    float bampTrans[4];
    float p1[3], p2[3];
    float time;
    float direction1[2], direction2[2];
    float shadows;
    float vhalf[3];
    float color[3];
  };

  DS_WaterFX();
  // Copies every field, then observes its own flow angle and recomputes the direction.
  DS_WaterFX(const DS_WaterFX& other);

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
  // Takes the first frame of the bump-map image (none when the store has no image), then
  // the effect and mask.
  void Prepare(std::shared_ptr<gfx::Texture>& maskSlot) override;
  bool CanDraw() const override { return effect != nullptr && bumpMap != nullptr; }
  // The phase, then bumpTransform: a rotation by u = 9 × (p / 2) scaled by bumpScale.
  void FrameMove(double seconds) override;
  void Render(DS_ABRender& layer) override;

  // flowDirection = (cos a, sin a) for a = flowAngle degrees.
  void RecomputeFlowDirection();
  // The effect constants for the current phase and parameters. Always finite: "P2" falls
  // back to (1, 1, 1) where its formula has no finite value (pCoefficient 0 or past 2,
  // where it would need the root of a negative number or divide by zero).
  Constants ComputeConstants() const;

  ControllerList& bound_controllers() { return controllers_; }

  UINTSclaleTo<float> pCoefficient{20, 0.0001f};          // shapes "P1" and "P2"
  UINTSclaleTo<float> bumpScale{20, 0.001f};              // size of "BampTrans"
  UINTSclaleTo<float> flow2Scale{20, 0.00025f};           // length of "Direction2"
  UINTSclaleTo<float> flow1Divisor{20, 0.0005f, 0.001f};  // divides "Direction1"
  MediaParamT<unsigned int> flowAngle{40};                // whole degrees
  UINTSclaleTo<float> shadows{0, 0.01f};
  UINTSclaleTo<float> highlightZ{0, 0.1f};  // z of the highlight's half vector
  MediaColor tint{0xFFFFFF};                // 0x00BBGGRR bytes: red is the lowest
  DS_ImageFileLink bumpMapLink;
  std::shared_ptr<gfx::Texture> bumpMap;
  float bumpTransform[4] = {0, 0, 0, 0};
  base::Vec4 flowDirection{1, 0, 0, 0};

 private:
  ControllerList controllers_;
};
