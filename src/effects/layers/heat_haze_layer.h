#pragma once

#include <cstdint>
#include <memory>

#include "document/file_link.h"
#include "document/media_param.h"
#include "effects/brushes/fire_fx.h"
#include "gfx/effect.h"
#include "scene/image_layer.h"

// Heat-haze layer: while enabled the slide is rendered into the layer's render-target
// pair and reaches the screen through a distortion effect (library effect 63) whose bump
// map (library image 62) scrolls over time, so the slide shimmers as if seen through hot
// air. It also stores, prepares and moves an embedded fire brush that it never draws.
// Stored as "DS_FlameLight".
class DS_FlameLight : public DS_2D_Light {
 public:
  static constexpr char16_t kClassName[] = u"DS_FlameLight";
  static constexpr int32_t kVersion = 2;
  static constexpr int64_t kBumpImageId = 62;
  static constexpr int64_t kEffectId = 63;
  static constexpr int64_t kFirePatternId = 7;
  static constexpr int64_t kFireNoiseId = 8;

  // What the distortion effect gets each frame.
  struct Constants {
    float strength;      // "stenght": strength × 0.05
    float offset[2];     // "Offset": (p, -p) for the speed's phase p
    float bumpScale[2];  // "bump_scale": (s, aspect × s)
  };

  DS_FlameLight();

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  // The layer redraws the whole picture every frame.
  Damage ChangedArea() const override { return Damage::Everything(); }

  // Resolves the effect and the bump map; without the effect the layer switches itself
  // off (enabled 0) and draws as a plain image layer. Then the fire brush is prepared.
  void Prepare() override;
  void OnResetDevice() override;
  // The fire brush, the camera, then the haze's phase and constants.
  void FrameMove(double seconds) override;
  void OnPictureChanged() override;
  // Ends the slide's render-target pass and draws the slide through the haze.
  void DrawBars() override;
  bool NeedsRenderTarget() const override { return enabled.value() == 1; }

  Constants ComputeConstants() const;
  // Picture height / width; 1 for a picture without width.
  static float AspectOf(uint32_t width, uint32_t height);
  // Picture height / width; 1 for a picture without width.
  float aspect() const { return aspect_; }
  bool HasEffect() const { return effect_ != nullptr; }

  MediaParamT<int> firstOption{1};  // stored, not used by the player
  MediaParamT<int> enabled{1};      // 1: through the render-target pair; 0: a plain layer
  MediaParamT<unsigned int> heightOffset{0};  // stored, not used for drawing
  DS_FireFX fire;
  DS_ImageFileLink bumpImage;
  DS_HLSLEffectFile effectLink;
  MediaSpeedParam hazeSpeed{50, 0.001f};         // 50 is 0.05 bump-map widths a second
  UINTSclaleTo<float> strength{25, 0.002f};      // 25 is 0.05
  UINTSclaleTo<float> bumpScale{88, -0.009f, 1.0f};  // repetitions across; 88 is 0.208

  ControllerList& bound_controllers() { return controllers_; }

 private:
  void UpdateHaze(double seconds);
  // The finished slide in `scene` through the effect, or copied through unchanged when
  // the effect or the bump map is missing.
  void DrawHaze(const std::shared_ptr<gfx::Texture>& scene);

  std::shared_ptr<gfx::Effect> effect_;
  std::shared_ptr<gfx::Texture> bumpTexture_;
  float aspect_ = 1.0f;
  ControllerList controllers_;
};
