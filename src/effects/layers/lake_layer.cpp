/*
 * Registers FakeLake2D under "lake" and turns the lower part of the picture into a mirrored,
 * shimmering lake. Prepare creates the reflection vertex buffer and tint quads and fetches the
 * bump map from the store by maskId. OnPictureChanged then builds a square resampled copy of the
 * picture and lays the geometry out in picture pixels, filling reflection_, waterCorners_ and
 * shoreCorners_ and uploading them. FrameMove only rotates bumpMatrix_. DrawPicture reads all of
 * this state to draw the picture, the reflection strip through two texture stages, and the two
 * tint quads.
 */
#include "effects/layers/lake_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/factory.h"
#include "document/resource_store.h"
#include "effects/brushes/brush.h"
#include "render/render_target.h"
#include "render/screen_layout.h"

namespace {

const RegisterClass<FakeLake2D, DS_2D_Light> kRegistration(GetLayerRegistry(), u"FakeLake2D",
                                                           "lake");

// The buffer is sized as vertices × sizeof(V), which is 6 × 28 = 168 bytes for the reflection;
// count, type and primitive count are kept for the draw.
template <class V>
void CreateBuffer(gfx::Device& device, DS_SimpleMesh<V>& mesh, int32_t vertices,
                  gfx::PrimitiveType type, int32_t primitives) {
  mesh.vertexBuffer = device.CreateVertexBuffer(static_cast<uint32_t>(vertices * sizeof(V)),
                                                gfx::USAGE_WRITEONLY, V::kFvf, gfx::POOL_MANAGED);
  mesh.vertexCount = vertices;
  mesh.primitiveType = type;
  mesh.primitiveCount = primitives;
}

}  // namespace

// Each side's top corner moves down to the horizon, and v is remapped so the strip shows the band
// above it flipped. For y0 = 1000, y1 = 0, v0 = 1, v1 = 0 and x = 0.375, the top moves to 625 with
// v 0.625 and the bottom's v becomes 0.25. That mirrors the band from 0.25 to 0.625.
QuadCorners MirrorStrip(QuadCorners corners, float x) {
  // Corners 0 (bottom) and 1 (top) on the left, 2 (bottom) and 3 (top) on the right.
  for (int bottom : {0, 2}) {
    QuadCorners::Corner& low = corners.corner[bottom];
    QuadCorners::Corner& high = corners.corner[bottom + 1];
    const float y0 = low.y, y1 = high.y, v0 = low.v, v1 = high.v;
    high.y = y0 - x * (y0 - y1);
    high.v = v1 + (1 - x) * (v0 - v1);
    low.v = v1 + (1 - 2 * x) * (v0 - v1);
  }
  return corners;
}

// Each new layer gets its own random mask key, so its bump map has its own store entry. The matrix
// starts as 0.04 times the identity, the same value FrameMove gives at angle 0.
FakeLake2D::FakeLake2D() : maskId(NewRandomGuid()) {
  reflectionMesh_.primitiveType = gfx::PT_TRIANGLELIST;
  bumpMatrix_ = {0.04f, 0.0f, 0.0f, 0.04f};
}

// Version 1 holds only the mask key, name and flag, so every parameter keeps its default.
void FakeLake2D::Read(DS_IOF_Virtual& stream, int32_t version) {
  if (version >= 2) {
    ReadParam(stream, bumpTiling);
    ReadParam(stream, speed);
    ReadParam(stream, lakeSize);
    ReadParam(stream, flattening);
    ReadParam(stream, waterStrength);
    ReadParam(stream, horizonReflection);
    ReadParamWithoutNotify(stream, waveHeight);
    ReadParamWithoutNotify(stream, shoreBand);
    ReadParamWithoutNotify(stream, reflectionLevel);
    ReadParamWithoutNotify(stream, waterColour);
  }
  maskId = ReadGuidString(stream, "lake bump map GUID");
  stream.ReadString(maskName);
  stream.ReadBool(maskFlag);
  ReadBaseSection(stream);
}

void FakeLake2D::Write(DS_IOF_Virtual& stream) const {
  // The bump map travels as the store's mask entry under maskId: the document writer
  // saves the store's masks, so the layer writes only the key.
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "bump tiling", bumpTiling);
  WriteNamedParam(stream, "speed", speed);
  WriteNamedParam(stream, "lake size", lakeSize);
  WriteNamedParam(stream, "flattening", flattening);
  WriteNamedParam(stream, "water strength", waterStrength);
  WriteNamedParam(stream, "horizon reflection", horizonReflection);
  WriteNamedParam(stream, "wave height", waveHeight);
  WriteNamedParam(stream, "shore band", shoreBand);
  WriteNamedParam(stream, "reflection level", reflectionLevel);
  WriteNamedParam(stream, "water colour", waterColour);
  WriteNamedString(stream, "mask id", maskId.ToString());
  WriteNamedString(stream, "mask name", maskName);
  WriteNamedBool(stream, "mask flag", maskFlag);
  WriteFields(stream);
}

float FakeLake2D::NearAlpha() const {
  return waterStrength.derived();
}

float FakeLake2D::HorizonAlpha() const {
  return waterStrength.derived() * (1 - horizonReflection.derived());
}

// Swaps the lowest and third bytes and drops the top byte, so the default 0x408000 becomes
// 0x008040.
uint32_t FakeLake2D::DeviceRgb(uint32_t colorref) {
  return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

uint32_t FakeLake2D::ReflectionSide(int32_t level) {
  // Level 1 gives 256, level 9 is held to 4 and gives 2048, and a negative level gives 128.
  return 128u << std::clamp(level, 0, kMaxReflectionLevel);
}

void FakeLake2D::Prepare() {
  DS_2D_Light::Prepare();
  if (gfx::Device* device = Device()) {
    CreateBuffer(*device, reflectionMesh_, 6, gfx::PT_TRIANGLELIST, 2);
    // The tint quads start on a strip of the back-buffer quad; LayoutFor, reached through
    // OnPictureChanged below, replaces their corners with picture-pixel ones.
    const QuadCorners none = MirrorStrip(MakeBackBufferQuad(), LakeFraction());
    const uint32_t rgb = DeviceRgb(waterColour.value());
    CreatePosColorQuad(waterQuad_, rgb, none);
    CreatePosColorQuad(shoreQuad_, rgb, none);
  }
  if (DS_DocResManager* store = GetResourceStore())
    bumpMap_ = store->GetMaskTexture(maskId);
  OnPictureChanged();
}

void FakeLake2D::OnPictureChanged() {
  DS_2D_Light::OnPictureChanged();
  MakeReflectionSource();
  LayoutFor(PictureWidth(), PictureHeight());
}

void FakeLake2D::MakeReflectionSource() {
  const std::shared_ptr<gfx::Texture>& pictureTexture = PictureTexture();
  const uint32_t side = ReflectionSide(reflectionLevel.value());
  // The copy is square whatever the picture's shape, and it is null when there is no picture
  // texture.
  reflectionSource_ =
      pictureTexture ? CopyTextureResampled(side, side, pictureTexture, gfx::FMT_UNKNOWN) : nullptr;
}

void FakeLake2D::LayoutFor(uint32_t width, uint32_t height) {
  // Corners 0 to 3 are bottom-left, top-left, bottom-right and top-right in picture pixels, with y
  // growing downwards, so the strip's bottom edge stays at the picture's height.
  QuadCorners corners;
  InitQuadCorners(corners);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  corners.corner[0].x = 0, corners.corner[0].y = h;
  corners.corner[1].x = 0, corners.corner[1].y = 0;
  corners.corner[2].x = w, corners.corner[2].y = h;
  corners.corner[3].x = w, corners.corner[3].y = 0;
  const QuadCorners strip = MirrorStrip(corners, LakeFraction());
  SetReflectionCorners(strip);
  SetBumpTiling(bumpTiling.derived());
  PlaceWaterQuads(strip, height);
  UploadReflection();
  UploadTints();
}

void FakeLake2D::SetReflectionCorners(const QuadCorners& strip) {
  // These form two triangles: top-left, bottom-left, bottom-right, then top-left, bottom-right,
  // top-right.
  static constexpr int kCornerOfVertex[6] = {1, 0, 2, 1, 2, 3};
  for (int i = 0; i < 6; ++i) {
    const QuadCorners::Corner& c = strip.corner[kCornerOfVertex[i]];
    LakeVertex& v = reflection_[static_cast<size_t>(i)];
    v.x = c.x, v.y = c.y, v.z = 0;
    v.u1 = c.u, v.v1 = c.v;
  }
}

void FakeLake2D::SetBumpTiling(float s) {
  // Per vertex in that order, bump coordinates run from (0.01, 0.01) at the top-left to (s, s) at
  // the bottom-right; the default tiling of 100 gives s = 1.
  const float bump[6][2] = {{0.01f, 0.01f}, {0.01f, s}, {s, s}, {0.01f, 0.01f}, {s, s}, {s, 0.01f}};
  for (size_t i = 0; i < 6; ++i) {
    reflection_[i].u0 = bump[i][0];
    reflection_[i].v0 = bump[i][1];
  }
}

void FakeLake2D::PlaceWaterQuads(const QuadCorners& strip, uint32_t height) {
  waterCorners_ = strip;
  // The shore band scales with the lake's height; a lake that covers nothing, or a
  // picture without height, has none (instead of a division by zero).
  const float fraction = LakeFraction();
  int32_t k = 0;
  if (fraction > 0 && height > 0) {
    // For the strip LayoutFor builds, the band works out to shoreBand pixels. With height 1000,
    // fraction 0.375 and the default 7: 375 / 1000 × 7 / 0.375 = 7. The clamp keeps the float
    // inside int32 range before the cast.
    const float band = (strip.corner[2].y - strip.corner[1].y) / static_cast<float>(height) *
                       static_cast<float>(shoreBand.value()) / fraction;
    k = static_cast<int32_t>(std::clamp(band, -1e6f, 1e6f));
  }
  // The shore quad spans the strip's width, truncated to whole pixels, from k pixels above the
  // horizon down to the horizon.
  const float width = std::trunc(strip.corner[3].x - strip.corner[0].x);
  const float left = strip.corner[0].x, top = strip.corner[1].y;
  shoreCorners_ = strip;
  shoreCorners_.corner[0].x = left, shoreCorners_.corner[0].y = top - static_cast<float>(k);
  shoreCorners_.corner[1].x = left, shoreCorners_.corner[1].y = top;
  shoreCorners_.corner[2].x = left + width, shoreCorners_.corner[2].y = top - static_cast<float>(k);
  shoreCorners_.corner[3].x = left + width, shoreCorners_.corner[3].y = top;
}

void FakeLake2D::UploadReflection() {
  // With no device at Prepare there is no buffer, and a failed lock skips the upload; offsets 0, 0
  // lock the whole buffer for all six vertices.
  if (!reflectionMesh_.vertexBuffer)
    return;
  void* data = nullptr;
  if (!reflectionMesh_.vertexBuffer->Lock(0, 0, &data))
    return;
  std::memcpy(data, reflection_.data(), sizeof reflection_);
  reflectionMesh_.vertexBuffer->Unlock();
}

void FakeLake2D::UploadTints() {
  const uint32_t rgb = DeviceRgb(waterColour.value());
  // With the defaults, a is 31 × 0.008 = 0.248 and b is 0.248 × (1 − 0.58) ≈ 0.104.
  const float a = NearAlpha(), b = HorizonAlpha();
  SetPosColorQuadCorners(waterQuad_, waterCorners_);
  SetPosColorQuadRgb(waterQuad_, rgb);
  SetPosColorQuadAlphas(waterQuad_, a, a, b, b);
  SetPosColorQuadCorners(shoreQuad_, shoreCorners_);
  SetPosColorQuadRgb(shoreQuad_, rgb);
  // The shore gets zero alpha on two corners and the horizon alpha on the other two, so it fades
  // in towards the water's horizon tint.
  SetPosColorQuadAlphas(shoreQuad_, 0, 0, b, b);
}

void FakeLake2D::OnResetDevice() {
  DS_2D_Light::OnResetDevice();
  gfx::Device* device = Device();
  if (!device)
    return;
  device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
  // Both stages get linear filtering and mirrored addressing. SetupBumpStages clamps stage 0 for
  // the bump draw, and DrawPicture restores mirroring afterwards.
  for (uint32_t sampler : {0u, 1u}) {
    device->SetSamplerState(sampler, gfx::SAMP_MINFILTER, gfx::TEXF_LINEAR);
    device->SetSamplerState(sampler, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
    device->SetSamplerState(sampler, gfx::SAMP_ADDRESSU, gfx::TADDRESS_MIRROR);
    device->SetSamplerState(sampler, gfx::SAMP_ADDRESSV, gfx::TADDRESS_MIRROR);
  }
}

void FakeLake2D::FrameMove(double seconds) {
  DS_2D_Light::FrameMove(seconds);
  speed.Advance(seconds);
  // The phase times 4.5 is the angle in radians. The matrix is a rotation by that angle scaled by
  // 0.04, the displacement scale of the bump lookup.
  const float angle = speed.Phase() * 0.5f * 9.0f;
  const float c = 0.04f * std::cos(angle), s = std::sin(angle);
  bumpMatrix_ = {c, -0.04f * s, 0.04f * s, c};
}

void FakeLake2D::SetupBumpStages(gfx::Device& device) {
  device.SetSamplerState(0, gfx::SAMP_ADDRESSU, gfx::TADDRESS_CLAMP);
  device.SetSamplerState(0, gfx::SAMP_ADDRESSV, gfx::TADDRESS_CLAMP);
  device.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 1);
  if (!bumpMap_) {
    // Without a bump map the strip shows the mirrored picture without shimmer.
    device.SetTexture(0, reflectionSource_);
    device.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 1);
    device.SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    device.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    device.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    return;
  }
  // Stage 0 reads the bump map with coordinate set 0 and offsets stage 1's lookup of the
  // reflection source through the rotated matrix, which produces the shimmer.
  device.SetTexture(0, bumpMap_);
  device.SetTextureStageState(0, gfx::TSS_BUMPENVMAT00, gfx::FloatBits(bumpMatrix_[0]));
  device.SetTextureStageState(0, gfx::TSS_BUMPENVMAT01, gfx::FloatBits(bumpMatrix_[1]));
  device.SetTextureStageState(0, gfx::TSS_BUMPENVMAT10, gfx::FloatBits(bumpMatrix_[2]));
  device.SetTextureStageState(0, gfx::TSS_BUMPENVMAT11, gfx::FloatBits(bumpMatrix_[3]));
  device.SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device.SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
  device.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_BUMPENVMAP);
  device.SetTexture(1, reflectionSource_);
  device.SetTextureStageState(1, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
}

void FakeLake2D::DrawTint(gfx::Device& device, const PosColorQuad& quad) {
  DrawQuadMesh(device, quad);
}

void FakeLake2D::DrawPicture(bool /*clearOnly*/) {
  gfx::Device* device = Device();
  if (!device)
    return;
  // Only the depth buffer is cleared before the base draw; colour is left alone.
  device->Clear(gfx::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  DS_2D_Light::DrawPicture(false);  // also the layout's transforms and the picture's world
  // The strip needs a lake, a picture with non-zero width and height, and the buffer made in
  // Prepare.
  if (!HasLake() || PictureWidth() == 0 || PictureHeight() == 0 || !reflectionMesh_.vertexBuffer)
    return;
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
  SetupBumpStages(*device);
  device->SetProgram(nullptr);
  device->SetFVF(LakeVertex::kFvf);
  device->SetStreamSource(0, reflectionMesh_.vertexBuffer, 0, sizeof(LakeVertex));
  device->DrawPrimitive(gfx::PT_TRIANGLELIST, 0, 2);
  // Back to the layer's single textured stage.
  device->SetTexture(1, nullptr);
  device->SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
  device->SetSamplerState(0, gfx::SAMP_ADDRESSU, gfx::TADDRESS_MIRROR);
  device->SetSamplerState(0, gfx::SAMP_ADDRESSV, gfx::TADDRESS_MIRROR);
  // The tints take colour and alpha from their vertices.
  device->SetTexture(0, nullptr);
  // Blending is on only for the tints, which are drawn after the reflection so they lie over it;
  // afterwards the stage arguments go back to texture.
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
  DrawTint(*device, waterQuad_);
  DrawTint(*device, shoreQuad_);
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
}
