#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "document/file_link.h"
#include "document/stream.h"
#include "effects/particles/view_obj_ctrl.h"

struct Sprite;

// The look every sprite-based object shares: how many sprites, their size, opacity,
// tint, blending, blinking, random scale, the sprite texture (one image, an animated
// image or a horizontal strip of frames) with an optional overlay, and the strip
// animation. Abstract: the families place and move the sprites.
class DS_BaseSpriteProp : public DS_ViewObjCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_BaseSpriteProp";
  static constexpr int32_t kVersion = 6;
  static constexpr int32_t kTextureSourceSequence = 1;

  DS_BaseSpriteProp() = default;
  DS_BaseSpriteProp(const DS_BaseSpriteProp&) = default;
  DS_BaseSpriteProp& operator=(const DS_BaseSpriteProp&) = delete;
  ~DS_BaseSpriteProp() override = default;

  // The "DS_BaseSpriteProp" record, versions 1 to 6 (later versions read as 6): header,
  // the nested "DS_ViewObjCtrl" record, then the sprite fields of the stored version.
  // Version 1 keeps its texture references in the legacy fields below.
  void ReadSection(DS_IOF_Virtual& stream);
  // Always version 6. A constructor whose legacy references are still pending writes
  // the links they convert to without a resource store (see LegacyLink).
  void WriteSection(DS_IOF_Virtual& stream) const;

  // Places and launches a new sprite; the base does nothing.
  virtual void InitSprite(Sprite& sprite);
  // Moves a sprite once per frame; the base does nothing.
  virtual void UpdateSprite(Sprite& sprite);
  // The strip frame after `index`: (index + 1) mod frameCount, a frameCount of 0 counting
  // as 1.
  virtual uint32_t NextFrame(uint32_t index) const;

  // Opacity 0..255 from the transparency in percent: trunc(255 - 2.55 x transparency),
  // clamped so that a transparency above 100 gives 0 instead of wrapping.
  uint8_t opacity() const;
  // frameCount, with 0 counted as 1.
  uint32_t StripFrames() const { return frameCount == 0 ? 1 : frameCount; }

  // Converts version-1 texture references into `texture` and `overlayTexture` when
  // `texture` is still empty, then forgets them. With a resource store installed the
  // records are registered there (RegisterImage); without one they become plain links.
  void ConvertLegacyTextures();
  bool HasPendingLegacyTextures() const { return !legacyFrames.empty() || legacyOverlay; }

  MediaParamT<unsigned int> count{1};       // number of sprites
  MediaParamT<unsigned int> spriteSize{0};  // picture pixels along the longer side
  // Percent; its derived byte is the unclamped opacity, see opacity().
  UINTSclaleTo<unsigned char> transparency{0, -2.55f, 255.0f};
  // Non-zero: sprites without an overlay blend additively; with an overlay, exactly 1
  // makes the overlay pass additive.
  MediaParamT<int> additive{0};
  MediaColor color{0xFFFFFFu};  // COLORREF tint, red in the low byte
  float blinkSpeed = 0.0f;      // fade units per scaled second
  float blinkMin = 0.0f, blinkMax = 1.0f;
  float scaleMin = 1.0f, scaleMax = 1.0f;
  DS_ImageFileLink texture;
  DS_ImageFileLink overlayTexture;
  uint32_t auxCount = 1;         // stored and copied; playback ignores it
  float auxRate = 0.0f;          // stored and copied; playback ignores it
  uint32_t frameCount = 1;       // columns of the texture strip
  float framesPerSecond = 0.0f;  // strip frames per scaled second
  uint8_t animateFrames = 0;     // 1: the texture is an animated strip
  int32_t textureSource = 0;     // 1: resolve `texture` as an image sequence
  MediaParamT<int> flipVertical{0};
  MediaParamT<int> flipHorizontal{0};
  MediaParamT<int> staticGeometry{0};  // non-zero: rebuild vertices only on a frame change

  // Version-1 texture references, each stored as a resource-link record.
  std::vector<ResourceLink> legacyFrames;
  std::optional<ResourceLink> legacyOverlay;
  std::vector<float> legacyFrameTimes;
};

// The link a legacy record converts to without a resource store: a library record names
// its library resource, any other record its file name.
FileLinkValue LegacyLink(const ResourceLink& record);
