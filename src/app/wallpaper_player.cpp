#include "app/wallpaper_player.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/free_memory.h"
#include "base/render_phase.h"
#include "document/resource_store.h"
#include "effects/sound/wav_sound.h"
#include "render/render_device.h"
#include "render/render_target.h"
#include "scene/document_loader.h"

WallpaperPlayer::WallpaperPlayer(bool withIcons) : withIcons_(withIcons), showIcons_(withIcons) {}

WallpaperPlayer::~WallpaperPlayer() {
  StopPlayer();
  views_.clear();
  // The device may go after the player; textures made on it must not outlive it in the
  // shared library cache.
  if (device_)
    ForgetLibraryTextures(device_);
  if (device_ && RenderDevice() == device_)
    SetRenderDevice(nullptr);
}

bool WallpaperPlayer::InitRenderHost(gfx::Device* device, audio::Device* audioDevice) {
  if (!device)
    return false;
  device_ = device;
  SetRenderDevice(device);
  soundtrack_ = std::make_unique<Soundtrack>(audioDevice);
  views_.clear();
  views_.push_back(std::make_unique<View>(picturePosition_));
  {
    CurrentViewScope scope(views_.front()->render);
    CreateIconLayer(*views_.front());
  }
  device->SetRenderState(gfx::RS_COLORWRITEENABLE, gfx::COLORWRITEENABLE_RED |
                                                       gfx::COLORWRITEENABLE_GREEN |
                                                       gfx::COLORWRITEENABLE_BLUE);
  return true;
}

void WallpaperPlayer::CreateTarget(View& view) {
  view.target.reset();
  if (device_ && view.width != 0 && view.height != 0) {
    view.target = device_->CreateTexture(view.width, view.height, 1, gfx::USAGE_RENDERTARGET,
                                         gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
  }
  view.render.SetTarget(view.target ? view.target->GetSurfaceLevel(0) : nullptr);
}

namespace {

// A new icon texture shows nothing until the icon layer fills it.
void ClearToTransparent(gfx::Texture* texture) {
  gfx::LockedRect locked;
  if (texture == nullptr || !texture->LockRect(0, &locked))
    return;
  const gfx::SurfaceDesc level = texture->GetLevelDesc(0);
  auto* row = static_cast<uint8_t*>(locked.bits);
  for (uint32_t y = 0; y < level.height; ++y, row += locked.pitch)
    std::memset(row, 0, size_t{level.width} * 4);
  texture->UnlockRect(0);
}

// Where an icon picture shows: around its texels with alpha above zero, one rectangle for
// each run of neighbouring 32-pixel columns that hold some, so that icons along the left
// and the right edge make two narrow rectangles. Transparent texels leave the show as it
// is under the overlay's blending, and the overlay maps texels onto pixels one for one, so
// even smoothing reads each texel alone, at its centre.
std::vector<PixelRect> ShownTexels(const gfx::Texture& texture) {
  constexpr int32_t kColumns = 32;
  const gfx::SurfaceDesc level = texture.GetLevelDesc(0);
  const auto width = static_cast<int32_t>(level.width), height = static_cast<int32_t>(level.height);
  const std::vector<uint8_t>& bytes = texture.LevelBytes(0);
  if (texture.GetFormat() != gfx::FMT_A8R8G8B8 ||
      bytes.size() < size_t{level.width} * level.height * 4)
    return {{0, 0, width, height}};
  std::vector<PixelRect> inColumns(static_cast<size_t>((width + kColumns - 1) / kColumns));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* alpha = bytes.data() + static_cast<size_t>(y) * level.width * 4 + 3;
    for (int32_t left = 0; left < width; left += kColumns) {
      const int32_t right = std::min(left + kColumns, width);
      int32_t first = left;
      while (first < right && alpha[first * 4] == 0)
        ++first;
      if (first == right)
        continue;
      int32_t last = right - 1;
      while (alpha[last * 4] == 0)
        --last;
      PixelRect& shown = inColumns[static_cast<size_t>(left / kColumns)];
      shown = Union(shown, {first, y, last + 1, y + 1});
    }
  }
  std::vector<PixelRect> runs;
  PixelRect run;
  for (const PixelRect& shown : inColumns) {
    if (shown.Empty() && !run.Empty())
      runs.push_back(std::exchange(run, PixelRect{}));
    run = Union(run, shown);
  }
  if (!run.Empty())
    runs.push_back(run);
  return runs;
}

}  // namespace

// The icon texture and the quad showing it over the whole view; the view is current.
void WallpaperPlayer::CreateIconLayer(View& view) {
  if (!withIcons_)
    return;
  if (!view.iconLayer)
    view.iconLayer = std::make_unique<TexturedQuad>();
  if (!view.iconTexture) {
    const gfx::SurfaceDesc backBuffer = GetBackBufferDesc();
    if (device_ && backBuffer.width != 0) {
      view.iconTexture =
          device_->CreateTexture(backBuffer.width, backBuffer.height, 1, gfx::USAGE_DYNAMIC,
                                 gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
      ClearToTransparent(view.iconTexture.get());
      view.iconVersion = 0;  // a version no texture has: looked at before it is drawn
    }
  }
  CreateTexturedQuad(*view.iconLayer, view.iconTexture, MakeBackBufferQuad());
}

size_t WallpaperPlayer::AddView(uint32_t width, uint32_t height) {
  auto view = std::make_unique<View>(picturePosition_);
  view->width = width;
  view->height = height;
  CreateTarget(*view);
  {
    CurrentViewScope scope(view->render);
    CreateIconLayer(*view);
    if (show_)
      show_->SetPicturePosition(picturePosition_);
  }
  views_.push_back(std::move(view));
  return views_.size() - 1;
}

void WallpaperPlayer::ResizeView(size_t index, uint32_t width, uint32_t height) {
  if (index == 0 || index >= views_.size() || width == 0 || height == 0)
    return;
  View& view = *views_[index];
  view.width = width;
  view.height = height;
  CreateTarget(view);
  view.iconTexture.reset();
  view.fullFrames = 2;
  CurrentViewScope scope(view.render);
  CreateIconLayer(view);
}

void WallpaperPlayer::RemoveView(size_t index) {
  if (index == 0 || index >= views_.size())
    return;
  views_.erase(views_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::shared_ptr<gfx::Surface> WallpaperPlayer::ViewSurface(size_t index) const {
  if (index >= views_.size() || !device_)
    return nullptr;
  const View& view = *views_[index];
  return view.target ? view.target->GetSurfaceLevel(0) : device_->GetBackBuffer();
}

std::shared_ptr<gfx::Texture> WallpaperPlayer::iconTexture(size_t index) const {
  return index < views_.size() ? views_[index]->iconTexture : nullptr;
}

void WallpaperPlayer::StartPlayer(std::span<const uint8_t> document, bool continueShow) {
  std::unique_ptr<DS_SlideShow_Light> show = LoadDocument(document);
  if (continueShow && show_ && show_->currentSlide)
    show->ContinueAt(show_->currentIndex(), show_->slideStart());
  StopPlayer();
  show_ = std::move(show);
  if (!views_.empty()) {
    CurrentViewScope scope(views_.front()->render);
    show_->PrepareShow();
  } else {
    show_->PrepareShow();
  }
  SetPicturePosition(picturePosition_);
  RedrawEverything();
  if (soundtrack_)
    soundtrack_->PrepareSoundtrack(show_->soundtrack);
  ReturnFreedMemory();  // the last document's
}

void WallpaperPlayer::StopPlayer() {
  if (soundtrack_)
    soundtrack_->Release();
  show_.reset();
}

void WallpaperPlayer::OnFrameMove(double seconds) {
  if (soundtrack_)
    soundtrack_->PollEvents();
  if (!show_ || views_.empty())
    return;
  CurrentViewScope scope(views_.front()->render);
  const uint64_t activations = show_->activations();
  show_->FrameMove(seconds);
  if (show_->activations() != activations)
    ReturnFreedMemory();
}

void WallpaperPlayer::OnFrameRender() {
  if (!device_ || !show_)
    return;
  for (const auto& view : views_)
    RenderInto(*view);
}

void WallpaperPlayer::RenderInto(View& view) {
  CurrentViewScope scope(view.render);
  const base::RenderPhase phase;  // the show moved; this view draws it as it is
  if (!view.target) {
    const std::shared_ptr<gfx::Surface> backBuffer = device_->GetBackBuffer();
    if (backBuffer && device_->GetRenderTarget(0) != backBuffer)
      device_->SetRenderTarget(0, backBuffer);
    RenderScene(view);
    return;
  }
  // A view of its own draws into its target without a depth buffer (the back buffer's
  // would clip it to its own size); the back buffer's target and depth come back after.
  const std::shared_ptr<gfx::Surface> savedTarget = device_->GetRenderTarget(0);
  const std::shared_ptr<gfx::Surface> savedDepth = device_->GetDepthStencilSurface();
  device_->SetRenderTarget(0, view.target->GetSurfaceLevel(0));
  device_->SetDepthStencilSurface(nullptr);
  RenderScene(view);
  device_->SetRenderTarget(0, savedTarget);
  device_->SetDepthStencilSurface(savedDepth);
}

void WallpaperPlayer::RenderScene(View& view) {
  if (!device_->BeginScene())
    return;
  const std::optional<PixelRect> bound = FrameBound(view);
  view.render.SetDamageBound(bound);
  view.render.SetBoundDraws(damageBounding_);
  ScissorToDamage(bound);
  device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  show_->Render();
  DrawIcons(view);
  if (showDamage_)
    DrawDamageOutlines(view);
  ScissorToDamage(std::nullopt);
  view.render.SetDamageBound(std::nullopt);
  device_->EndScene();
}

std::optional<PixelRect> WallpaperPlayer::FrameBound(View& view) {
  const gfx::SurfaceDesc target = GetBackBufferDesc();
  bool everything = !damageBounding_ || showDamage_ || !show_->currentSlide;
  PixelRect changed;
  if (show_->currentSlide) {
    // What the objects cannot report: the whole view moves or changes colour.
    const DS_2D_Light& layer = *show_->currentSlide->layer;
    everything = everything || view.slideIndex != show_->currentIndex() ||
                 view.slideStart != show_->slideStart() || view.fade != show_->fadeAlpha() ||
                 view.zoom != layer.cameraZoom() || view.panX != layer.cameraPanX() ||
                 view.panY != layer.cameraPanY();
    view.slideIndex = show_->currentIndex();
    view.slideStart = show_->slideStart();
    view.fade = show_->fadeAlpha();
    view.zoom = layer.cameraZoom();
    view.panX = layer.cameraPanX();
    view.panY = layer.cameraPanY();
  }
  // The icon layer rewrote the icons it draws over the show.
  if (view.iconTexture && showIcons_) {
    const uint64_t version = view.iconTexture->ContentVersion();
    if (version != view.iconVersion) {
      everything = true;
      view.iconsShown = ShownTexels(*view.iconTexture);
    }
    view.iconVersion = version;
  }
  // Asked on whole frames too: a particle system measures what it draws only once asked.
  if (damageBounding_ && show_->currentSlide) {
    show_->CollectDamage(damage_);
    for (const Damage& damage : damage_) {
      if (damage.everything) {
        everything = true;
        break;
      }
      changed = Union(changed, damage.In(target.width, target.height));
    }
  }
  // A whole redraw reaches both halves of every render-target pair only over two frames.
  if (everything)
    view.fullFrames = 2;
  const bool whole = view.fullFrames > 0;
  if (whole)
    --view.fullFrames;
  view.lastBound = std::nullopt;
  if (!whole) {
    // Passes through the render-target pair are read back with bilinear filtering: a
    // changed texel reaches a pixel beyond the objects' own rectangles.
    constexpr int32_t kFilterReach = 2;  // pixels
    const PixelRect both = Union(changed, view.changedBefore);
    view.lastBound = both.Empty()
                         ? PixelRect{}
                         : Damage::Within({both.left - kFilterReach, both.top - kFilterReach,
                                           both.right + kFilterReach, both.bottom + kFilterReach})
                               .In(target.width, target.height);
  }
  view.changedBefore = changed;
  return view.lastBound;
}

void WallpaperPlayer::RedrawEverything() {
  for (const auto& view : views_)
    view->fullFrames = 2;
}

std::optional<PixelRect> WallpaperPlayer::LastRedrawn(size_t index) const {
  return index < views_.size() ? views_[index]->lastBound : std::nullopt;
}

void WallpaperPlayer::DrawDamageOutlines(View& view) {
  constexpr uint32_t kMagenta = 0xFFFF00FFu;
  if (!show_->currentSlide)
    return;
  show_->CollectDamage(damage_);
  const gfx::SurfaceDesc target = GetBackBufferDesc();
  size_t edge = 0;
  for (const Damage& damage : damage_) {
    const PixelRect r = damage.In(target.width, target.height);
    if (r.Empty())
      continue;
    const auto x0 = static_cast<float>(r.left), y0 = static_cast<float>(r.top);
    const auto x1 = static_cast<float>(r.right), y1 = static_cast<float>(r.bottom);
    for (const QuadCorners& corners :
         {RectangleCorners(x0, y0, x1, y0 + 1), RectangleCorners(x0, y1 - 1, x1, y1),
          RectangleCorners(x0, y0, x0 + 1, y1), RectangleCorners(x1 - 1, y0, x1, y1)}) {
      if (edge == view.outlineEdges.size()) {
        view.outlineEdges.emplace_back();
        CreateRhwColorQuad(view.outlineEdges.back(), kMagenta, corners);
      } else {
        SetRhwColorQuadCorners(view.outlineEdges[edge], corners);
      }
      show_->currentSlide->layer->DrawColorQuad(view.outlineEdges[edge++]);
    }
  }
}

void WallpaperPlayer::DrawIcons(View& view) {
  if (!view.iconLayer || !showIcons_ || !show_->currentSlide)
    return;
  DS_2D_Light& layer = *show_->currentSlide->layer;
  device_->SetSamplerState(0, gfx::SAMP_MINFILTER, iconFilter_);
  device_->SetSamplerState(0, gfx::SAMP_MAGFILTER, iconFilter_);
  if (!damageBounding_) {
    layer.DrawIconOverlay(*view.iconLayer);
  } else {
    // The overlay covers the view, but mostly with nothing: it is drawn only where icons
    // show. A whole-view pass costs as much as a brush on a software rasteriser.
    const gfx::Rect drawable = DrawableRect(*device_);
    const PixelRect bound{drawable.left, drawable.top, drawable.right, drawable.bottom};
    for (const PixelRect& shown : view.iconsShown) {
      const PixelRect where = Intersection(shown, bound);
      if (where.Empty())
        continue;
      ScissorToDamage(where);
      layer.DrawIconOverlay(*view.iconLayer);
    }
    ScissorToDamage(view.lastBound);
  }
  device_->SetSamplerState(0, gfx::SAMP_MINFILTER, gfx::TEXF_LINEAR);
  device_->SetSamplerState(0, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
}

void WallpaperPlayer::OnLostDevice() {
  for (const auto& view : views_) {
    if (view->iconLayer)
      view->iconLayer->texture.reset();
    view->iconTexture.reset();
    if (view->target) {
      view->target.reset();  // default pool: made again after the reset
      view->render.SetTarget(nullptr);
    }
  }
  if (show_ && !views_.empty()) {
    CurrentViewScope scope(views_.front()->render);
    show_->OnLostDevice();
  }
}

void WallpaperPlayer::OnResetDevice() {
  RedrawEverything();
  for (size_t i = 0; i < views_.size(); ++i) {
    View& view = *views_[i];
    if (i > 0)
      CreateTarget(view);
    // The back buffer may have a new size: the overlay covers its view again.
    CurrentViewScope scope(view.render);
    CreateIconLayer(view);
  }
  if (show_ && !views_.empty()) {
    CurrentViewScope scope(views_.front()->render);
    const base::RenderPhase phase;  // a new layout of the first view: the show stays
    show_->OnResetDevice();
  }
}

void WallpaperPlayer::ApplyVolume(uint32_t volume, bool mute) {
  if (soundtrack_)
    soundtrack_->SetSoundtrackVolume(volume, mute);
  SetSoundOutputVolume(volume, mute);
}

void WallpaperPlayer::SetPicturePosition(int32_t mode) {
  picturePosition_ = mode;
  RedrawEverything();
  if (!show_)
    return;
  for (const auto& view : views_) {
    CurrentViewScope scope(view->render);
    show_->SetPicturePosition(mode);
  }
}
