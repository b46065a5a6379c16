#pragma once

#include <array>
#include <cstdint>

#include "effects/brushes/brush.h"

// Background copy brush: paints, inside its mask, the layer's background taken from
// another place of the picture. Its effect samples "Background" shifted by "offset"
// (picture texture coordinates). The shift does not animate.
class DS_BackgroundCopy : public DS_FX_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_BackgroundCopy";
  static constexpr int32_t kVersion = 1;
  static constexpr int64_t kEffectId = 75;

  DS_BackgroundCopy();

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
  void Render(DS_ABRender& layer) override;

  // "offset" for a picture of width × height pixels: the shift (sourceRect's x and y, in
  // picture pixels) over the picture's size, plus one whole picture along each wrapped
  // axis. An axis of zero size shifts by nothing, so that the offset stays finite.
  std::array<float, 2> ComputeOffset(uint32_t pictureWidth, uint32_t pictureHeight) const;

  MediaRectangle sourceRect;  // x and y: the shift in picture pixels
  MediaParamT<int> wrapY{0};  // non-zero adds one picture height to the shift
  MediaParamT<int> wrapX{0};  // non-zero adds one picture width
};
