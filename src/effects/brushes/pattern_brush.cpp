/*
 * Implements the pattern brush and its variant that wraps the same data in an extra class header;
 * both are registered with the constructor registry. Prepare loads the pattern image's textures
 * and frame durations. FrameMove steps frameIndex by phase, and Render binds CurrentFrame together
 * with the tiling constants from ComputeConstants, which also refresh tilesX and tilesY for the
 * layer's picture size. Write and ReadFields must keep the same field order, and the variant
 * reuses both.
 */
#include "effects/brushes/pattern_brush.h"

#include "base/math.h"
#include "document/factory.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "document/ab_render.h"

namespace {

const RegisterClass<DS_PatternBrush, DS_ABObj_Constructor> kRegistration(GetConstructorRegistry(),
                                                                         u"DS_PatternBrush", "pattern");
const RegisterClass<DS_PatternBrushC, DS_ABObj_Constructor> kRegistrationC(GetConstructorRegistry(),
                                                                           u"DS_PatternBrushC", "pattern-c");

constexpr double kPi = 3.1415927;

// True when the file name's extension (from its last "." on) is ".dll", in any case.
bool NamesLibrary(const ds_string& path) {
  const size_t dot = path.rfind(u'.');
  // The name must end exactly four characters after its last dot: "a.DLL" matches, while "a.dlls"
  // and a name without a dot do not.
  if (dot == ds_string::npos || path.size() - dot != 4)
    return false;
  const char16_t* expected = u".dll";
  for (size_t i = 0; i < 4; ++i) {
    char16_t c = path[dot + i];
    // Only ASCII capitals are folded to lower case.
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != expected[i])
      return false;
  }
  return true;
}

}  // namespace

// DS_PatternBrush

DS_PatternBrush::DS_PatternBrush() {
  StoreWithoutNotify(effectLink, {kBuiltInLibraryName, kEffectId});
  speed.SetScale(0.02f);
  // Speed 50 at scale 0.02 gives a derived speed of 1.
  SetValue(speed, 50u, nullptr);
}

void DS_PatternBrush::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  // The plain brush has no header to skip here, unlike DS_PatternBrushC::Read.
  ReadFields(stream);
}

void DS_PatternBrush::ReadFields(DS_IOF_Virtual& stream) {
  ReadParam(stream, patternLink);
  ReadParamWithoutNotify(stream, flipY);
  ReadParamWithoutNotify(stream, flipX);
  ReadParamWithoutNotify(stream, rotation);
  ReadParam(stream, tileScale);
  ReadParam(stream, offsetX);
  ReadParam(stream, offsetY);
  ReadSection(stream);
}

void DS_PatternBrush::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "pattern", patternLink);
  WriteNamedParam(stream, "flip y", flipY);
  WriteNamedParam(stream, "flip x", flipX);
  WriteNamedParam(stream, "rotation", rotation);
  WriteNamedParam(stream, "tile scale", tileScale);
  WriteNamedParam(stream, "offset x", offsetX);
  WriteNamedParam(stream, "offset y", offsetY);
  WriteSection(stream);
}

std::unique_ptr<DS_FX_Constructor> DS_PatternBrush::Clone() const {
  return std::make_unique<DS_PatternBrush>(*this);
}

void DS_PatternBrush::Prepare(std::shared_ptr<gfx::Texture>& maskSlot) {
  DS_FX_Constructor::Prepare(maskSlot);
  LoadPatternFrames();
}

void DS_PatternBrush::LoadPatternFrames() {
  // Everything is reset first, so that without a store the brush is left with no frames and a zero
  // size, which CanDraw rejects.
  frames.clear();
  frameDurations.clear();
  patternWidth = patternHeight = 0;
  patternAspect = 1.0f;
  frameIndex = 0;
  DS_DocResManager* store = GetResourceStore();
  if (!store)
    return;
  const FileLinkValue& link = patternLink.value();
  const ImageEntry& image =
      NamesLibrary(link.path) ? store->GetImageSequence(link) : store->GetImage(link);
  // The textures and durations are copied out of the store's entry, so the brush does not keep the
  // reference.
  frames.reserve(image.frames.size());
  for (const TextureRecord& frame : image.frames)
    frames.push_back(frame.texture);
  frameDurations = image.values;
  patternWidth = image.width;
  patternHeight = image.height;
  patternAspect = image.aspect;
}

bool DS_PatternBrush::CanDraw() const {
  return effect && patternWidth != 0 && patternHeight != 0 && !frames.empty();
}

void DS_PatternBrush::FrameMove(double seconds) {
  DS_FX_Constructor::FrameMove(seconds);
  const float p = Phase();
  // If the phase has gone back below frameStart, the frame's start moves to it, so the elapsed
  // phase is never negative.
  if (p - frameStart < 0.0f)
    frameStart = p;
  if (frameDurations.empty())
    return;
  // frameIndex stays below the duration count: it starts at 0 and wraps by that count.
  if (frameDurations[frameIndex % frameDurations.size()] < p - frameStart) {
    frameStart = p;
    frameIndex = static_cast<uint32_t>((frameIndex + 1) % frameDurations.size());
  }
}

std::shared_ptr<gfx::Texture> DS_PatternBrush::CurrentFrame() const {
  if (frames.empty())
    return nullptr;
  return frames[frameIndex % frames.size()];
}

DS_PatternBrush::Constants DS_PatternBrush::ComputeConstants(uint32_t pictureWidth,
                                                             uint32_t pictureHeight) {
  const float s = tileScale.derived() != 0.0f ? tileScale.derived() : 1.0f;
  const auto width = static_cast<float>(patternWidth), height = static_cast<float>(patternHeight);
  // For an 800 × 600 picture and a 200 × 100 pattern at tile scale 1, tilesX is 4 and tilesY is 6.
  // At tile scale 2 they are 2 and 3.
  tilesX = static_cast<float>(pictureWidth) / (width * s);
  tilesY = static_cast<float>(pictureHeight) / (height * s);
  Constants k{};
  // For the 200 × 100 pattern, scale is (2, 1).
  k.scale[0] = width / height;
  k.scale[1] = 1.0f;
  k.offset[0] = offsetX.derived();
  k.offset[1] = offsetY.derived();
  // A negative tile count mirrors the pattern coordinates along that axis.
  const float sx = flipX.value() != 0 ? -tilesX : tilesX;
  const float sy = flipY.value() != 0 ? -tilesY : tilesY;
  const auto radians = static_cast<float>(static_cast<double>(rotation.value()) * kPi / 180.0);
  const base::Matrix m = base::MatrixScaling(sx, sy, 1) * base::MatrixRotationZ(radians);
  // These are the upper-left 2 × 2 entries of the product. With rotation 0 they are (sx, 0, 0,
  // sy).
  k.coordTransf[0] = m.m[0][0];
  k.coordTransf[1] = m.m[0][1];
  k.coordTransf[2] = m.m[1][0];
  k.coordTransf[3] = m.m[1][1];
  return k;
}

void DS_PatternBrush::Render(DS_ABRender& layer) {
  effect->SetTexture("Pattern", CurrentFrame());
  const Constants k = ComputeConstants(layer.PictureWidth(), layer.PictureHeight());
  effect->SetFloatArray("scale", k.scale, 2);
  effect->SetFloatArray("offset", k.offset, 2);
  effect->SetFloatArray("coord_transf", k.coordTransf, 4);
  ApplyBrush(layer);
}

// DS_PatternBrushC

void DS_PatternBrushC::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadClassHeader(stream);  // the "DS_PatternBrush" header, not used
  ReadFields(stream);
}

void DS_PatternBrushC::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  // The section object lives until the return, so a complete "DS_PatternBrush" section is written
  // inside this class's section. That is the layout Read expects when it skips the inner header
  // before ReadFields.
  DS_PatternBrush::Write(stream);
}

std::unique_ptr<DS_FX_Constructor> DS_PatternBrushC::Clone() const {
  return std::make_unique<DS_PatternBrushC>(*this);
}
