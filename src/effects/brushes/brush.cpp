/*
 * Implements the shared brush machinery. A DS_FX_Constructor holds the stored parameters and
 * resolves its effect and mask from the resource store. A DS_BrushObj owns a clone of that
 * constructor and decides, frame by frame, how the clone's pass reaches the target. CreateObject
 * has to run Prepare before MeasureMask, because the mask bounds are taken from the texture that
 * Prepare has just set. Render picks one of four paths: a full pass, a pass scissored to the
 * mask's bounds, an exact background copy followed by that scissored pass, or a plain background
 * copy when the brush cannot draw. The cached bounds are keyed by the mask pointer, so replacing
 * the mask makes the next ChangedArea measure it again.
 */
#include "effects/brushes/brush.h"

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "base/log.h"
#include "document/ab_render.h"
#include "document/resource_store.h"
#include "gfx/image.h"
#include "render/quad.h"
#include "render/render_target.h"
#include "render/render_view.h"
#include "render/screen_layout.h"

namespace {

// The log says once per brush why it is skipped, not once per frame.
void LogSkipped(const DS_FX_Constructor& brush) {
  // Building the message takes string work, so it is skipped unless verbose logging is on.
  if (!IsVerbose())
    return;
  std::string reason = "a texture it needs could not be resolved";
  // A null effect replaces the default reason. When the effect is present, CanDraw failed on some
  // other resource, and the default wording covers that.
  if (!brush.effect) {
    const DS_DocResManager* store = GetResourceStore();
    reason = "its effect did not load: " +
             (store ? store->EffectFailure(brush.effectLink.value()) : "no document is loaded");
  }
  LogLine("brush \"" + ToUtf8(brush.name) + "\" (effect " + ToUtf8(brush.effectLink.path()) + " " +
          std::to_string(brush.effectLink.key()) + ") is skipped: " + reason);
}

}  // namespace

std::optional<MaskBounds> FindMaskBounds(const gfx::Texture* mask) {
  // Render targets and level-less textures give no readable texels. The caller then treats the
  // whole picture as changed.
  if (!mask || mask->IsRenderTarget() || mask->GetLevelCount() == 0)
    return std::nullopt;
  const gfx::SurfaceDesc desc = mask->GetLevelDesc(0);
  const gfx::Image image =
      gfx::ExpandToRgba(desc.format, desc.width, desc.height, mask->LevelBytes(0));
  if (image.Empty())
    return std::nullopt;
  // The minimums start at the far edge and the maximums at 0, so the first opaque texel sets all
  // four. If there is none, x0 stays width and x1 stays 0, so x0 > x1 even for a 1-texel-wide
  // mask.
  uint32_t x0 = image.width, y0 = image.height, x1 = 0, y1 = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = &image.rgba[static_cast<size_t>(y) * image.width * 4];
    for (uint32_t x = 0; x < image.width; ++x) {
      // Only the alpha byte, at offset 3 of each expanded RGBA texel, decides whether a texel
      // counts.
      if (row[x * 4 + 3] == 0)
        continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  MaskBounds bounds;
  if (x0 > x1)
    return bounds;  // nothing to change
  // Linear filtering reaches half a texel beyond a texel's centre on either side: one
  // texel more on each side covers it.
  const auto w = static_cast<float>(image.width), h = static_cast<float>(image.height);
  // For a mask 4 texels wide with only x = 1 opaque: left = (1 - 1) / 4 = 0 and right = (1 + 2) /
  // 4 = 0.75. Right adds 2 because texel x1 itself ends at x1 + 1. Both are clamped to 0..1.
  bounds.left = std::max(0.0f, (static_cast<float>(x0) - 1) / w);
  bounds.top = std::max(0.0f, (static_cast<float>(y0) - 1) / h);
  bounds.right = std::min(1.0f, (static_cast<float>(x1) + 2) / w);
  bounds.bottom = std::min(1.0f, (static_cast<float>(y1) + 2) / h);
  bounds.empty = false;
  return bounds;
}

Guid NewRandomGuid() {
  std::random_device entropy;
  std::array<uint8_t, 16> bytes{};
  // Each 32-bit draw fills four bytes, least significant first, so the loop makes four draws.
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const uint32_t word = entropy();
    for (size_t j = 0; j < 4; ++j)
      bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  Guid guid;
  // The bytes are packed big-endian into data1..data3, so the version nibble set in bytes[6] ends
  // up in the top nibble of data3.
  guid.data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
               static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  guid.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (size_t i = 0; i < 8; ++i)
    guid.data4[i] = bytes[8 + i];
  return guid;
}

void CopyBackgroundThrough(DS_ABRender& layer) {
  gfx::Device* device = layer.Device();
  if (!device)
    return;
  DS_SimpleMesh<PosTexVertex>& mesh = layer.ScreenMesh();
  // Uses the picture mesh's own world matrix, so the copy covers exactly the pixels the picture
  // does.
  layer.Layout().SetWorld(mesh.worldMatrix);
  device->SetTexture(0, layer.BackgroundSlot());
  DrawQuadMesh(*device, mesh);
}

std::shared_ptr<gfx::Texture> FirstImageFrame(const FileLinkValue& link) {
  DS_DocResManager* store = GetResourceStore();
  if (!store)
    return nullptr;
  const ImageEntry& image = store->GetImage(link);
  // Empty() is checked first, so front() is only reached on an image with at least one frame.
  // Later frames of an animated image are not used.
  return image.Empty() ? nullptr : image.frames.front().texture;
}

float ColorChannel(uint32_t color, int byte) {
  // For 0x000000FF, byte 0 gives 1.0 and bytes 1 and 2 give 0.0.
  return static_cast<float>((color >> (8 * byte)) & 0xFF) / 255.0f;
}

float PictureAspect(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0)
    return 1.0f;
  // For 1920 x 1080 this gives about 1.7778.
  return static_cast<float>(static_cast<double>(width) / height);
}

// DS_FX_Constructor

DS_FX_Constructor::DS_FX_Constructor() : maskId(NewRandomGuid()) {}

std::unique_ptr<DS_ABObj> DS_FX_Constructor::CreateObject() const {
  std::unique_ptr<DS_FX_Constructor> clone = Clone();
  // The reference is taken before the move. Moving the unique_ptr changes only the owner, not the
  // object, so `brush` stays valid after the object takes the clone.
  DS_FX_Constructor& brush = *clone;
  auto object = std::make_unique<DS_BrushObj>(std::move(clone));
  // With a store, Prepare gets the store's own mask slot for this GUID. Without one, it gets a
  // local empty pointer, so the mask stays empty.
  if (DS_DocResManager* store = GetResourceStore()) {
    brush.Prepare(store->GetMaskTexture(brush.maskId));
  } else {
    std::shared_ptr<gfx::Texture> noMask;
    brush.Prepare(noMask);
  }
  if (!brush.CanDraw())
    LogSkipped(brush);
  // This must follow Prepare: it measures the mask that Prepare has just set.
  object->MeasureMask();
  return object;
}

void DS_FX_Constructor::Renew() {
  mask.reset();
  maskId = NewRandomGuid();
  maskName.clear();
  maskFlag = true;
}

void DS_FX_Constructor::Prepare(std::shared_ptr<gfx::Texture>& maskSlot) {
  DS_DocResManager* store = GetResourceStore();
  // The effect is looked up again on every Prepare. A failed lookup leaves it null, which makes
  // CanDraw false.
  effect = store ? store->GetEffect(effectLink.value()) : nullptr;
  SetMask(maskSlot);
}

void DS_FX_Constructor::FrameMove(double seconds) {
  speed.Advance(seconds);
}

PictureRect DS_FX_Constructor::DrawnArea(uint32_t width, uint32_t height) const {
  return {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
}

void DS_FX_Constructor::ApplyBrush(DS_ABRender& layer) {
  // A brush without an effect issues no draw at all.
  if (!effect)
    return;
  // A stored scale of 0 would divide by zero: it counts as 1, like a missing picture's
  // aspect, so that the effect never sees an infinity.
  const float aspect = PictureAspect(layer.PictureWidth(), layer.PictureHeight());
  const float s = scale.derived() != 0.0f ? scale.derived() : 1.0f;
  // With the stored scale of 50 (derived 1.0) and a 1920 x 1080 picture, Scale is (1.778, 1). A
  // stored 100 (derived 2.0) halves both, giving (0.889, 0.5).
  const float textureScale[2] = {aspect / s, 1.0f / s};
  effect->SetFloatArray("Scale", textureScale, 2);
  effect->SetTechnique(IsChained() ? "MainFX" : "Main");
  effect->SetTexture("Mask", mask);
  effect->SetTexture("Background", layer.BackgroundSlot());
  layer.DrawMeshWithEffect(ViewOf(layer.ScreenMesh()), effect.get());
}

void DS_FX_Constructor::ReadSection(DS_IOF_Virtual& stream) {
  // Fields are read in the same order WriteSection writes them. A reordering on either side would
  // shift every later field.
  const ClassHeader header = ReadClassHeader(stream);
  ReadParam(stream, speed);
  ReadParamWithoutNotify(stream, chained);
  maskId = ReadGuidString(stream, "brush mask GUID");
  stream.ReadString(maskName);
  stream.ReadBool(maskFlag);
  ReadParam(stream, effectLink);
  // Version-1 sections have no scale, so it keeps its default of 50.
  if (header.version > 1)
    ReadParam(stream, scale);
  DS_ABObj_Constructor::ReadSection(stream);
}

void DS_FX_Constructor::WriteSection(DS_IOF_Virtual& stream) const {
  // The section object lives until the function returns, so the base section below is written
  // while this section is still open.
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "speed", speed);
  WriteNamedParam(stream, "chained", chained);
  WriteNamedString(stream, "mask id", maskId.ToString());
  WriteNamedString(stream, "mask name", maskName);
  WriteNamedBool(stream, "mask flag", maskFlag);
  WriteNamedParam(stream, "effect", effectLink);
  // Scale is always written, since this writer produces kVersion 2, whose reader expects scale
  // after the effect link.
  WriteNamedParam(stream, "scale", scale);
  DS_ABObj_Constructor::WriteSection(stream);
}

// DS_BrushObj

DS_BrushObj::DS_BrushObj(std::unique_ptr<DS_FX_Constructor> clone)
    : DS_ABObj(std::move(clone)), brush_(static_cast<DS_FX_Constructor*>(this->implementation())) {}

void DS_BrushObj::Render(DS_ABRender& layer) {
  // A brush that cannot draw still lets a chained one pass its background through, so later passes
  // in the chain keep the picture.
  if (!brush_->CanDraw()) {
    if (brush_->IsChained())
      CopyBackgroundThrough(layer);
  } else if (!layer.View().boundDraws()) {
    brush_->Render(layer);
  } else if (brush_->IsChained()) {
    RenderChainedWithinMask(layer);
  } else {
    RenderWithinMask(layer);
  }
}

void DS_BrushObj::MakeOpaque(gfx::Device& device, const gfx::Rect& rect) {
  const QuadCorners corners =
      RectangleCorners(static_cast<float>(rect.left), static_cast<float>(rect.top),
                       static_cast<float>(rect.right), static_cast<float>(rect.bottom));
  // The quad is created on the first call and only moved on later calls.
  if (!opaqueQuad_) {
    opaqueQuad_ = std::make_unique<RhwColorQuad>();
    CreateRhwColorQuad(*opaqueQuad_, 0xFF000000u, corners);
  } else {
    SetRhwColorQuadCorners(*opaqueQuad_, corners);
  }
  // Alpha blending and the write mask are saved here and restored after the draw, so the caller's
  // state survives.
  const uint32_t blending = device.GetRenderState(gfx::RS_ALPHABLENDENABLE);
  const uint32_t writes = device.GetRenderState(gfx::RS_COLORWRITEENABLE);
  device.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
  device.SetRenderState(gfx::RS_COLORWRITEENABLE, gfx::COLORWRITEENABLE_ALPHA);
  // Alpha now comes from the quad's diffuse colour 0xFF000000, so only alpha 0xFF is written. The
  // colour channels stay masked off.
  device.SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
  DrawQuadMesh(device, *opaqueQuad_);
  device.SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
  device.SetRenderState(gfx::RS_COLORWRITEENABLE, writes);
  device.SetRenderState(gfx::RS_ALPHABLENDENABLE, blending);
}

bool DS_BrushObj::CopyBackgroundExactly(DS_ABRender& layer) {
  gfx::Device* device = layer.Device();
  const std::shared_ptr<gfx::Texture>& background = layer.BackgroundSlot();
  if (!device || !background)
    return false;
  const std::shared_ptr<gfx::Surface> target = device->GetRenderTarget(0);
  if (!target)
    return false;
  const gfx::SurfaceDesc to = target->GetDesc();
  const gfx::SurfaceDesc from = background->GetLevelDesc(0);
  // A texel-for-texel copy needs equal sizes and a picture that fills the view. Otherwise the copy
  // would scale or misplace the background, and the caller draws a full pass instead.
  if (from.width != to.width || from.height != to.height ||
      !layer.Layout().PictureFillsView(layer.ScreenMesh().worldMatrix, layer.PictureWidth(),
                                        layer.PictureHeight()))
    return false;
  const gfx::Rect rect = DrawableRect(*device);
  // Source and destination use the same rectangle with point filtering, so each texel lands on its
  // own pixel unchanged.
  if (!device->StretchRect(background->GetSurfaceLevel(0), &rect, target, &rect,
                           gfx::TEXF_POINT))
    return false;
  // The effect writes an opaque alpha; the copy took the background's. With alpha writes
  // off (the player's) every target's alpha is the opaque one of its clears, the
  // background's too, and the copy changed nothing there.
  if ((device->GetRenderState(gfx::RS_COLORWRITEENABLE) & gfx::COLORWRITEENABLE_ALPHA) != 0)
    MakeOpaque(*device, rect);
  return true;
}

void DS_BrushObj::RenderChainedWithinMask(DS_ABRender& layer) {
  // If the whole picture changes anyway, or the exact copy cannot be made, the full chained pass
  // is drawn instead.
  if (ChangedArea(layer).everything || !CopyBackgroundExactly(layer)) {
    brush_->Render(layer);
    return;
  }
  RenderWithinMask(layer);
}

void DS_BrushObj::RenderWithinMask(DS_ABRender& layer) {
  gfx::Device* device = layer.Device();
  const Damage area = ChangedArea(layer);  // placed in the target being drawn
  if (!device || area.everything) {
    brush_->Render(layer);
    return;
  }
  // The mask is read with bilinear filtering: a texel reaches a pixel beyond its bounds.
  constexpr int32_t kFilterReach = 2;  // pixels
  const gfx::SurfaceDesc target = GetBackBufferDesc();
  // Converts the damage to back-buffer pixels. An empty result means the mask lets nothing change,
  // so nothing is drawn.
  PixelRect within = area.In(target.width, target.height);
  if (within.Empty())
    return;
  // A damage span of 100..200 becomes 98..202, so filtered texels near the edge are still drawn.
  within = {within.left - kFilterReach, within.top - kFilterReach, within.right + kFilterReach,
            within.bottom + kFilterReach};
  const bool scissored = device->GetRenderState(gfx::RS_SCISSORTESTENABLE) != 0;
  const gfx::Rect saved = device->GetScissorRect();
  // An existing scissor is intersected rather than replaced, so the pass never draws outside the
  // caller's clip.
  if (scissored)
    within = {std::max(within.left, saved.left), std::max(within.top, saved.top),
              std::min(within.right, saved.right), std::min(within.bottom, saved.bottom)};
  if (within.Empty())
    return;
  device->SetRenderState(gfx::RS_SCISSORTESTENABLE, 1);
  device->SetScissorRect({within.left, within.top, within.right, within.bottom});
  brush_->Render(layer);
  // Restores the caller's state: its own rectangle if it had a scissor, otherwise the scissor test
  // switched back off.
  if (scissored)
    device->SetScissorRect(saved);
  else
    device->SetRenderState(gfx::RS_SCISSORTESTENABLE, 0);
}

Damage DS_BrushObj::ChangedArea(DS_ABRender& layer) const {
  // A brush that cannot draw draws nothing, or, chained, copies its background unchanged.
  if (!brush_->CanDraw())
    return Damage::Nothing();
  // Comparing pointers detects a replaced mask. Bounds are measured again only then, not on every
  // frame.
  if (boundsMask_ != brush_->mask.get())
    MeasureMask();
  MaskBounds bounds{0, 0, 1, 1, false};  // an unreadable mask: all of the picture
  if (maskBounds_)
    bounds = *maskBounds_;
  if (bounds.empty)
    return Damage::Nothing();
  // The mask is sampled at the picture's texture coordinates (fractions of the picture)
  // with clamped addressing: a bound on the picture's border reaches on past it, as far
  // as the brush draws.
  const uint32_t width = layer.PictureWidth(), height = layer.PictureHeight();
  const PictureRect drawn = brush_->DrawnArea(width, height);
  const auto w = static_cast<float>(width), h = static_cast<float>(height);
  // With a picture 400 wide and bounds.left 0.25, left is max(drawn.left, 100). A bound of exactly
  // 0 keeps drawn.left, even a negative one from geometry that extends past the picture.
  const float left = bounds.left <= 0 ? drawn.left : std::max(drawn.left, bounds.left * w);
  const float top = bounds.top <= 0 ? drawn.top : std::max(drawn.top, bounds.top * h);
  const float right = bounds.right >= 1 ? drawn.right : std::min(drawn.right, bounds.right * w);
  const float bottom =
      bounds.bottom >= 1 ? drawn.bottom : std::min(drawn.bottom, bounds.bottom * h);
  // This also catches a mask area that lies entirely outside what the brush draws.
  if (!(left < right && top < bottom))
    return Damage::Nothing();
  return Damage::Within(layer.Layout().PictureRectToView(layer.ScreenMesh().worldMatrix, left,
                                                         top, right, bottom));
}

void DS_BrushObj::MeasureMask() const {
  // The pointer is recorded together with the bounds, which lets ChangedArea tell when they are
  // stale. Both members are mutable so that const ChangedArea can refresh them.
  boundsMask_ = brush_->mask.get();
  maskBounds_ = FindMaskBounds(boundsMask_);
}

void DS_BrushObj::DrawOutline(void* target, int /*mode*/) {
  brush_->DrawOutlineHook(target);
}

void DS_BrushObj::FrameMove(double seconds) {
  // Forwards to the clone, which advances the phase its Render reads.
  brush_->FrameMove(seconds);
}
