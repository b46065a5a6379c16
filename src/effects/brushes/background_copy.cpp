/*
 * Stores a source rectangle and two wrap flags, reading and writing them in the same order. At
 * render time it turns them into the effect's "offset" parameter before applying the brush.
 */
#include "effects/brushes/background_copy.h"

#include "document/factory.h"
#include "document/resource_library.h"
#include "document/ab_render.h"

namespace {

const RegisterClass<DS_BackgroundCopy, DS_ABObj_Constructor> kRegistration(GetConstructorRegistry(),
                                                                           u"DS_BackgroundCopy", "copy");

// Turns a pixel shift into a fraction of the picture, dividing in double. For example, a shift of
// 100 over a width of 400 gives 0.25.
float ShiftOver(int32_t shift, uint32_t size) {
  return size == 0 ? 0.0f : static_cast<float>(static_cast<double>(shift) / size);
}

}  // namespace

DS_BackgroundCopy::DS_BackgroundCopy() {
  StoreWithoutNotify(effectLink, {kBuiltInLibraryName, kEffectId});
}

// Fields are read in the order Write writes them, with the base section last.
void DS_BackgroundCopy::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadParam(stream, sourceRect);
  ReadParamWithoutNotify(stream, wrapY);
  ReadParamWithoutNotify(stream, wrapX);
  ReadSection(stream);
}

void DS_BackgroundCopy::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "source rectangle", sourceRect);
  WriteNamedParam(stream, "wrap y", wrapY);
  WriteNamedParam(stream, "wrap x", wrapX);
  WriteSection(stream);
}

std::unique_ptr<DS_FX_Constructor> DS_BackgroundCopy::Clone() const {
  return std::make_unique<DS_BackgroundCopy>(*this);
}

// For example, x = 100 on a picture 400 pixels wide with wrapX set gives 0.25 + 1 = 1.25.
std::array<float, 2> DS_BackgroundCopy::ComputeOffset(uint32_t pictureWidth,
                                                      uint32_t pictureHeight) const {
  std::array<float, 2> offset = {ShiftOver(sourceRect.x.value(), pictureWidth),
                                 ShiftOver(sourceRect.y.value(), pictureHeight)};
  if (wrapY.value() != 0)
    offset[1] += 1.0f;
  if (wrapX.value() != 0)
    offset[0] += 1.0f;
  return offset;
}

void DS_BackgroundCopy::Render(DS_ABRender& layer) {
  const std::array<float, 2> offset = ComputeOffset(layer.PictureWidth(), layer.PictureHeight());
  effect->SetFloatArray("offset", offset.data(), 2);
  ApplyBrush(layer);
}
