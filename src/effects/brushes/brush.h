#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "document/ab_obj.h"
#include "document/file_link.h"
#include "document/guid.h"
#include "document/media_param.h"
#include "gfx/device.h"
#include "gfx/effect.h"
#include "render/quad.h"

class DS_ABRender;

// Brushes: effect objects that run a pixel-shader effect over the region of an image
// layer's picture that a mask selects. The effect ("Main": drawn over the current target
// with the mask as alpha; "MainFX": the whole picture redrawn, masked region changed)
// comes from the resource store by link; the mask from the store by the brush's GUID.
// docs/brushes.md describes the effects' constants. Render thread only.

// A rectangle of picture pixels (y down).
struct PictureRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// The stored part shared by every brush, and the work each frame.
class DS_FX_Constructor : public DS_ABObj_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_FX_Constructor";
  static constexpr int32_t kVersion = 2;

  // A new random mask GUID, so that a new brush never shares another's mask.
  DS_FX_Constructor();
  // Parameters and links copied; mask and effect shared.
  DS_FX_Constructor(const DS_FX_Constructor&) = default;
  DS_FX_Constructor& operator=(const DS_FX_Constructor&) = delete;
  ~DS_FX_Constructor() override = default;

  // A DS_BrushObj owning a Clone() whose effect and mask were resolved from the
  // process-wide resource store (both stay empty without a store).
  std::unique_ptr<DS_ABObj> CreateObject() const override;
  // Forgets the mask: a new random GUID, empty name, flag set.
  void Renew() override;

  // Resolves the effect from `effectLink`, then takes the mask from `maskSlot`.
  virtual void Prepare(std::shared_ptr<gfx::Texture>& maskSlot);
  // The authoring tool's outline hook; brushes draw no outline.
  virtual void DrawOutlineHook(void* /*target*/) {}
  std::shared_ptr<gfx::Texture>& MaskSlot() { return mask; }
  // Advances the phase to player time `seconds` (see MediaSpeedParam::Advance).
  virtual void FrameMove(double seconds);
  // Sets the effect's constants and draws the brush's pass over `layer`. Called only when
  // CanDraw() is true.
  virtual void Render(DS_ABRender& layer) = 0;
  void SetMask(const std::shared_ptr<gfx::Texture>& texture) { mask = texture; }
  virtual std::unique_ptr<DS_FX_Constructor> Clone() const = 0;
  // False when a resource the pass needs could not be resolved (the effect, for the water
  // brush also its bump map); the brush's pass is then skipped.
  virtual bool CanDraw() const { return effect != nullptr; }
  // The picture pixels the brush's pass draws over before its mask, on a picture of
  // `width` x `height`: the picture quad, unless the brush draws geometry of its own.
  virtual PictureRect DrawnArea(uint32_t width, uint32_t height) const;

  // The last step of every Render: "Scale" = (aspect / s, 1 / s) for the picture's aspect
  // and the derived `scale` s, the technique ("MainFX" when chained, else "Main"), the
  // "Mask" and "Background" textures, then one draw of the layer's picture quad through
  // the effect's passes.
  void ApplyBrush(DS_ABRender& layer);

  // The "DS_FX_Constructor" section (header, fields, then the "DS_ABObj_Constructor"
  // section). Version 1 has no scale field. A mask GUID that does not parse reads as the
  // null GUID.
  void ReadSection(DS_IOF_Virtual& stream);
  void WriteSection(DS_IOF_Virtual& stream) const;

  float Phase() const { return speed.Phase(); }
  bool IsChained() const { return chained.value() != 0; }

  MediaSpeedParam speed{0};     // its phase drives every animation of the brush
  MediaParamT<int> chained{0};  // non-zero: reads the scene so far, redraws the picture
  DS_HLSLEffectFile effectLink;
  UINTSclaleTo<float> scale{50, 0.02f};  // divides the effect's texture scale; 50 is 1.0
  Guid maskId;
  ds_string maskName;
  bool maskFlag = true;
  std::shared_ptr<gfx::Texture> mask;
  std::shared_ptr<gfx::Effect> effect;
};

// Where a mask lets a brush change the picture, in texture coordinates (0..1, y down):
// the texels with a non-zero alpha, widened by one texel for linear filtering. Empty when
// every texel is zero.
struct MaskBounds {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true;
};
// Empty optional when the mask's texels cannot be read (no mask, a render target).
std::optional<MaskBounds> FindMaskBounds(const gfx::Texture* mask);

// The live brush: it owns the clone that does the work.
class DS_BrushObj : public DS_ABObj {
 public:
  explicit DS_BrushObj(std::unique_ptr<DS_FX_Constructor> clone);

  // The brush's pass. A brush that cannot draw draws nothing, except a chained one, which
  // copies its "Background" unchanged so that the chain's later passes keep the picture.
  void Render(DS_ABRender& layer) override;
  void DrawOutline(void* target, int mode) override;
  void FrameMove(double seconds) override;
  void SyncArea() override {}
  void SetActive(bool) override {}
  bool NeedsSceneTexture() const override { return brush_->IsChained(); }
  // The bounds of the mask's non-zero texels (found once per mask) within the area the
  // brush draws over, placed through the layout; nothing when the brush cannot draw; the
  // whole area when its mask cannot be read (an absent mask samples as opaque).
  Damage ChangedArea(DS_ABRender& layer) const override;
  // Finds the mask's non-zero bounds: CreateObject calls it once the mask is resolved,
  // ChangedArea again only when the mask was replaced since.
  void MeasureMask() const;
  void Hook7(intptr_t) override {}
  bool HitTest(float, float) const override { return false; }

  DS_FX_Constructor& brush() const { return *brush_; }

 private:
  // A blended brush draws only within its mask's bounds: outside them its alpha is zero.
  void RenderWithinMask(DS_ABRender& layer);
  // A chained pass leaves its background as it is outside the mask: there the background
  // is copied texel for texel, and the effect drawn only within the mask's bounds.
  void RenderChainedWithinMask(DS_ABRender& layer);
  // Copies the background into the drawable part of the target when the picture quad maps
  // it there texel for texel; false (nothing drawn) when it does not.
  bool CopyBackgroundExactly(DS_ABRender& layer);
  // Sets the alpha of `rect` of the target to opaque, leaving its colour.
  void MakeOpaque(gfx::Device& device, const gfx::Rect& rect);

  DS_FX_Constructor* brush_;  // the implementation, typed
  // The mask's non-zero bounds in texture coordinates, and which mask they were found in.
  mutable const gfx::Texture* boundsMask_ = nullptr;
  mutable std::optional<MaskBounds> maskBounds_;
  std::unique_ptr<RhwColorQuad> opaqueQuad_;  // made at the first copy
};

// Draws the layer's picture quad with the texture in its BackgroundSlot through the
// fixed-function stage the layer set up: what a chained pass must leave in its target
// when it changes only part of the picture, or nothing.
void CopyBackgroundThrough(DS_ABRender& layer);

// The texture of the first frame of the image behind `link` in the process-wide store;
// empty without a store or when the image has no frame.
std::shared_ptr<gfx::Texture> FirstImageFrame(const FileLinkValue& link);

// Byte `byte` (0 the least significant: red of a 0x00BBGGRR colour word) of `color`, over
// 255.
float ColorChannel(uint32_t color, int byte);

// The picture's aspect, width / height (divided in double, rounded to float); a picture
// with a zero side counts as square, so that effects never see an infinity.
float PictureAspect(uint32_t width, uint32_t height);

// A new version-4 GUID from the system's entropy source (not the show's random sequence,
// whose draws other objects depend on).
Guid NewRandomGuid();
