/*
 * Manages a pair of same-sized ARGB render-target textures that are drawn into in turn, plus
 * helpers that scissor to a damage rectangle, find the drawable area of the bound target, create
 * ARGB textures and copy a texture at a new size. A pair is made with Create or CreateFromTexture
 * for each size. Then, for each pass, Begin saves the device's target, depth-stencil and scissor
 * and binds the current texture, Flip switches to the other texture and returns the one just
 * drawn, and End restores what Begin saved. No texture is current until the first Flip moves
 * index_ off -1. CopyTextureResampled stretches render targets on the GPU and resamples other
 * textures on the CPU: a box average when shrinking and bilinear sampling when enlarging.
 */
#include "render/render_target.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gfx/image.h"
#include "render/render_device.h"
#include "render/render_view.h"

void RenderTargetPair::Create(uint32_t width, uint32_t height) {
  // The size is stored before the device check, so it is set even when no textures can be made.
  width_ = width;
  height_ = height;
  // current_ and both old textures are dropped before new ones are made, so targets of an earlier
  // size never survive a resize.
  Release();
  gfx::Device* device = RenderDevice();
  if (!device)
    return;
  // Both textures share one size and format, so Flip can swap them freely.
  for (auto& texture : textures_) {
    texture = device->CreateTexture(width, height, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                    gfx::POOL_DEFAULT);
  }
  // Both start opaque black, alpha included.
  ClearOpaque(*device);
  // After a resize, the texture at the already chosen index becomes current again; while index_ is
  // still -1, current_ stays empty.
  if (index_ != -1)
    current_ = textures_[index_];
}

void RenderTargetPair::ClearOpaque(gfx::Device& device) {
  // The bound target and the scissor state are saved and put back around the clears; the scissor
  // test is turned off so each clear covers the whole texture.
  const std::shared_ptr<gfx::Surface> target = device.GetRenderTarget(0);
  const bool scissored = device.GetRenderState(gfx::RS_SCISSORTESTENABLE) != 0;
  const gfx::Rect scissor = device.GetScissorRect();
  device.SetRenderState(gfx::RS_SCISSORTESTENABLE, 0);
  for (const auto& texture : textures_) {
    if (texture) {
      device.SetRenderTarget(0, texture->GetSurfaceLevel(0));
      device.Clear(gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    }
  }
  // With no earlier target, the device stays on the last cleared texture.
  if (target)
    device.SetRenderTarget(0, target);
  device.SetRenderState(gfx::RS_SCISSORTESTENABLE, scissored ? 1 : 0);
  device.SetScissorRect(scissor);
}

void RenderTargetPair::CreateFromTexture(const std::shared_ptr<gfx::Texture>& source,
                                         uint32_t width, uint32_t height) {
  // Create sets current_ only when index_ is not -1, so before the first Flip nothing is copied.
  Create(width, height);
  gfx::Device* device = RenderDevice();
  if (!device || !source || !current_)
    return;
  // Null rectangles stretch the whole source over the whole target with linear filtering.
  device->StretchRect(source->GetSurfaceLevel(0), nullptr, current_->GetSurfaceLevel(0), nullptr,
                      gfx::TEXF_LINEAR);
}

void RenderTargetPair::Release() {
  current_.reset();
  textures_[0].reset();
  textures_[1].reset();
}

void RenderTargetPair::Begin() {
  gfx::Device* device = RenderDevice();
  if (!device)
    return;
  // Saved so End can put back exactly what was bound; Begin and End must pair, since a second
  // Begin overwrites the saved state.
  savedRenderTarget_ = device->GetRenderTarget(0);
  savedDepthStencil_ = device->GetDepthStencilSurface();
  savedScissorTest_ = device->GetRenderState(gfx::RS_SCISSORTESTENABLE) != 0;
  savedScissor_ = device->GetScissorRect();
  // With no current texture, the device keeps its own target but still loses its depth-stencil
  // surface below.
  if (current_) {
    device->SetRenderTarget(0, current_->GetSurfaceLevel(0));
    ScissorToDamage(damageBound_);
  }
  device->SetDepthStencilSurface(nullptr);
}

std::shared_ptr<gfx::Texture>& RenderTargetPair::Flip() {
  // Example: index_ -1 becomes 0, 0 becomes 1 and 1 becomes 0, so the first Flip selects texture 0
  // and returns texture 1.
  index_ = (index_ + 1) % 2;
  current_ = textures_[index_];
  if (gfx::Device* device = RenderDevice(); device && current_) {
    device->SetRenderTarget(0, current_->GetSurfaceLevel(0));
    ScissorToDamage(damageBound_);
    // The scissor is set before the clear, so the clear is limited to the same damage area the
    // drawing uses.
    device->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  }
  // Returns a reference into textures_: the texture drawn before this flip, valid until the next
  // Create or Release.
  return textures_[1 - index_];
}

void RenderTargetPair::End() {
  if (gfx::Device* device = RenderDevice()) {
    // When no target was saved, the pair's texture stays bound.
    if (savedRenderTarget_)
      device->SetRenderTarget(0, savedRenderTarget_);
    device->SetDepthStencilSurface(savedDepthStencil_);
    // The target's own scissor again (SetRenderTarget made it the whole target).
    ScissorToDamage(savedScissorTest_ ? std::optional<PixelRect>(PixelRect{
                                            savedScissor_.left, savedScissor_.top,
                                            savedScissor_.right, savedScissor_.bottom})
                                      : std::nullopt);
  }
  // Dropping the saved surfaces ends the pair's hold on them between passes.
  savedRenderTarget_.reset();
  savedDepthStencil_.reset();
}

void ScissorToDamage(const std::optional<PixelRect>& bound) {
  gfx::Device* device = RenderDevice();
  if (!device)
    return;
  // A bound turns the test on and sets its rectangle; nullopt turns the test off, changing state
  // only when it was on.
  if (bound) {
    device->SetRenderState(gfx::RS_SCISSORTESTENABLE, 1);
    device->SetScissorRect({bound->left, bound->top, bound->right, bound->bottom});
  } else if (device->GetRenderState(gfx::RS_SCISSORTESTENABLE) != 0) {
    device->SetRenderState(gfx::RS_SCISSORTESTENABLE, 0);
  }
}

gfx::Rect DrawableRect(gfx::Device& device) {
  const std::shared_ptr<gfx::Surface> target = device.GetRenderTarget(0);
  if (!target)
    return {};
  const gfx::SurfaceDesc desc = target->GetDesc();
  const gfx::Rect whole{0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)};
  if (device.GetRenderState(gfx::RS_SCISSORTESTENABLE) == 0)
    return whole;
  // A scissor may reach past the target's edges.
  const gfx::Rect scissor = device.GetScissorRect();
  // Example: a scissor of {-10, 0, 900, 700} on an 800 x 600 target gives {0, 0, 800, 600}.
  return {std::max(scissor.left, whole.left), std::max(scissor.top, whole.top),
          std::min(scissor.right, whole.right), std::min(scissor.bottom, whole.bottom)};
}

gfx::SurfaceDesc GetBackBufferDesc() {
  // Reads the current view's target description, so the quads follow whichever view is being
  // rendered.
  return CurrentView().TargetDesc();
}

void CreateArgbTexture(std::shared_ptr<gfx::Texture>& slot, uint32_t width, uint32_t height,
                       uint32_t usage) {
  // The slot is released first, so it ends empty when there is no device or creation returns null.
  slot.reset();
  if (gfx::Device* device = RenderDevice()) {
    slot = device->CreateTexture(width, height, 1, usage, gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
  }
}

namespace {

// The colour of an RGBA image averaged over [x0, x1) x [y0, y1) in source pixels when the
// area covers at least a pixel, else sampled bilinearly at its centre.
std::array<float, 4> SampleArea(const gfx::Image& image, float x0, float y0, float x1, float y1) {
  std::array<float, 4> sum{};
  // Coordinates are clamped to the image, so area samples and bilinear taps past the border repeat
  // the edge texels.
  const auto texel = [&](int x, int y) {
    x = std::clamp(x, 0, static_cast<int>(image.width) - 1);
    y = std::clamp(y, 0, static_cast<int>(image.height) - 1);
    return &image.rgba[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4];
  };
  // Shrinking in both axes: every source pixel the area touches counts whole and equally. Example:
  // x from 0 to 2.5 sums x 0, 1 and 2.
  if (x1 - x0 >= 1 && y1 - y0 >= 1) {
    int count = 0;
    for (int y = static_cast<int>(y0); y < static_cast<int>(std::ceil(y1)); ++y) {
      for (int x = static_cast<int>(x0); x < static_cast<int>(std::ceil(x1)); ++x, ++count) {
        const uint8_t* t = texel(x, y);
        for (int c = 0; c < 4; ++c)
          sum[c] += t[c];
      }
    }
    for (float& channel : sum)
      channel /= static_cast<float>(count);
    return sum;
  }
  // Used when either axis spans less than one pixel. The centre is moved into texel-centre space
  // by subtracting 0.5, then the four neighbours are weighted by distance. Example: cx 1.25 gives
  // ix 1 and fx 0.25, weighting texel 1 by 0.75 and texel 2 by 0.25 across x.
  const float cx = (x0 + x1) * 0.5f - 0.5f, cy = (y0 + y1) * 0.5f - 0.5f;
  const int ix = static_cast<int>(std::floor(cx)), iy = static_cast<int>(std::floor(cy));
  const float fx = cx - static_cast<float>(ix), fy = cy - static_cast<float>(iy);
  const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  const uint8_t* texels[4] = {texel(ix, iy), texel(ix + 1, iy), texel(ix, iy + 1),
                              texel(ix + 1, iy + 1)};
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 4; ++c)
      sum[c] += weights[i] * texels[i][c];
  }
  return sum;
}

// Writes one texel of an RGBA colour in `format`'s memory layout.
void StoreTexel(gfx::Format format, const std::array<float, 4>& rgba, uint8_t* out) {
  const auto byte = [](float v) {
    // Adding 0.5 and clamping before truncation rounds to the nearest byte and keeps the result
    // within 0..255.
    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
  };
  switch (format) {
    case gfx::FMT_A8:
      out[0] = byte(rgba[3]);
      break;
    case gfx::FMT_L8:
      // L8 keeps the red channel.
      out[0] = byte(rgba[0]);
      break;
    default:  // A8R8G8B8 and X8R8G8B8: B, G, R, A in memory
      out[0] = byte(rgba[2]);
      out[1] = byte(rgba[1]);
      out[2] = byte(rgba[0]);
      // X8R8G8B8 gets 255 in its unused byte.
      out[3] = format == gfx::FMT_X8R8G8B8 ? 255 : byte(rgba[3]);
  }
}

bool CanStore(gfx::Format format) {
  // Only these formats can be written by StoreTexel; CopyTextureResampled turns any other format
  // into A8R8G8B8.
  return format == gfx::FMT_A8 || format == gfx::FMT_L8 || format == gfx::FMT_A8R8G8B8 ||
         format == gfx::FMT_X8R8G8B8;
}

// Fills level 0 of `copy` with `source`'s level 0 resampled on the CPU.
void ResampleInto(const gfx::Texture& source, gfx::Texture& copy) {
  const gfx::SurfaceDesc from = source.GetLevelDesc(0);
  const gfx::SurfaceDesc to = copy.GetLevelDesc(0);
  // Level 0 is first expanded to 8-bit RGBA, so any format that ExpandToRgba reads can be
  // resampled.
  const gfx::Image image =
      gfx::ExpandToRgba(from.format, from.width, from.height, source.LevelBytes(0));
  gfx::LockedRect rect;
  // An empty expansion or a failed lock leaves the copy unwritten.
  if (image.Empty() || !copy.LockRect(0, &rect))
    return;
  // Bytes per texel, taken as the pitch of a one-texel row.
  const uint32_t texelBytes = gfx::RowPitch(to.format, 1);
  // Source pixels per target pixel. Example: 1024 to 256 gives 4, so target x 1 covers source [4,
  // 8).
  const float sx = static_cast<float>(from.width) / static_cast<float>(to.width);
  const float sy = static_cast<float>(from.height) / static_cast<float>(to.height);
  for (uint32_t y = 0; y < to.height; ++y) {
    uint8_t* row =
        static_cast<uint8_t*>(rect.bits) + static_cast<size_t>(y) * static_cast<size_t>(rect.pitch);
    for (uint32_t x = 0; x < to.width; ++x) {
      const auto colour =
          SampleArea(image, static_cast<float>(x) * sx, static_cast<float>(y) * sy,
                     static_cast<float>(x + 1) * sx, static_cast<float>(y + 1) * sy);
      StoreTexel(to.format, colour, row + static_cast<size_t>(x) * texelBytes);
    }
  }
  copy.UnlockRect(0);
}

}  // namespace

// The height comes before the width in the parameters.
std::shared_ptr<gfx::Texture> CopyTextureResampled(uint32_t height, uint32_t width,
                                                   const std::shared_ptr<gfx::Texture>& source,
                                                   gfx::Format format) {
  gfx::Device* device = RenderDevice();
  // A missing source or device, or a zero size, gives null.
  if (!source || !device || width == 0 || height == 0)
    return nullptr;
  // Rendered copies ignore `format` and are always A8R8G8B8 render targets.
  if (source->IsRenderTarget()) {
    // A rendered picture has no memory copy: the GPU resamples it into another target.
    auto copy = device->CreateTexture(width, height, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                      gfx::POOL_DEFAULT);
    if (copy) {
      device->StretchRect(source->GetSurfaceLevel(0), nullptr, copy->GetSurfaceLevel(0), nullptr,
                          gfx::TEXF_LINEAR);
    }
    return copy;
  }
  // FMT_UNKNOWN keeps the source's format.
  if (format == gfx::FMT_UNKNOWN)
    format = source->GetFormat();
  if (!CanStore(format))
    format = gfx::FMT_A8R8G8B8;
  // A managed texture created with level count 0; ResampleInto fills only its level 0.
  auto copy = device->CreateTexture(width, height, 0, gfx::USAGE_NONE, format, gfx::POOL_MANAGED);
  if (copy)
    ResampleInto(*source, *copy);
  return copy;
}
