#include "app/wallpaper_player.h"

#include "effects/sound/wav_sound.h"
#include "render/render_device.h"
#include "render/render_target.h"
#include "scene/document_loader.h"

WallpaperPlayer::WallpaperPlayer(bool withIcons) : showIcons_(withIcons) {
  if (withIcons)
    iconLayer_ = std::make_unique<TexturedQuad>();
}

WallpaperPlayer::~WallpaperPlayer() {
  StopPlayer();
  if (RenderDevice() == device_)
    SetRenderDevice(nullptr);
}

bool WallpaperPlayer::InitRenderHost(gfx::Device* device, audio::Device* audioDevice) {
  if (!device)
    return false;
  device_ = device;
  SetRenderDevice(device);
  soundtrack_ = std::make_unique<Soundtrack>(audioDevice);
  if (iconLayer_) {
    CreateIconTexture();
    CreateTexturedQuad(*iconLayer_, iconTexture_, MakeBackBufferQuad());
  }
  device->SetRenderState(gfx::RS_COLORWRITEENABLE, gfx::COLORWRITEENABLE_RED |
                                                       gfx::COLORWRITEENABLE_GREEN |
                                                       gfx::COLORWRITEENABLE_BLUE);
  return true;
}

void WallpaperPlayer::CreateIconTexture() {
  iconTexture_.reset();
  const gfx::SurfaceDesc backBuffer = GetBackBufferDesc();
  if (!device_ || backBuffer.width == 0)
    return;
  iconTexture_ = device_->CreateTexture(backBuffer.width, backBuffer.height, 1, gfx::USAGE_DYNAMIC,
                                        gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
}

void WallpaperPlayer::StartPlayer(std::span<const uint8_t> document) {
  std::unique_ptr<DS_SlideShow_Light> show = LoadDocument(document);
  StopPlayer();
  show_ = std::move(show);
  show_->PrepareShow();
  show_->SetPicturePosition(picturePosition_);
  if (soundtrack_)
    soundtrack_->PrepareSoundtrack(show_->soundtrack);
}

void WallpaperPlayer::StopPlayer() {
  if (soundtrack_)
    soundtrack_->Release();
  show_.reset();
}

void WallpaperPlayer::OnFrameMove(double seconds) {
  if (soundtrack_)
    soundtrack_->PollEvents();
  if (show_)
    show_->FrameMove(seconds);
}

void WallpaperPlayer::OnFrameRender() {
  if (!device_ || !show_)
    return;
  if (!device_->BeginScene())
    return;
  device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  show_->Render();
  if (iconLayer_ && showIcons_ && show_->currentSlide) {
    device_->SetSamplerState(0, gfx::SAMP_MINFILTER, iconFilter_);
    device_->SetSamplerState(0, gfx::SAMP_MAGFILTER, iconFilter_);
    show_->currentSlide->layer->DrawIconOverlay(*iconLayer_);
    device_->SetSamplerState(0, gfx::SAMP_MINFILTER, gfx::TEXF_LINEAR);
    device_->SetSamplerState(0, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
  }
  device_->EndScene();
}

void WallpaperPlayer::OnLostDevice() {
  if (iconLayer_)
    iconLayer_->texture.reset();
  iconTexture_.reset();
  if (show_)
    show_->OnLostDevice();
}

void WallpaperPlayer::OnResetDevice() {
  if (iconLayer_) {
    if (!iconTexture_)
      CreateIconTexture();
    // The back buffer may have a new size: the overlay covers it again.
    CreateTexturedQuad(*iconLayer_, iconTexture_, MakeBackBufferQuad());
  }
  if (show_)
    show_->OnResetDevice();
}

void WallpaperPlayer::ApplyVolume(uint32_t volume, bool mute) {
  if (soundtrack_)
    soundtrack_->SetSoundtrackVolume(volume, mute);
  SetSoundOutputVolume(volume, mute);
}

void WallpaperPlayer::SetPicturePosition(int32_t mode) {
  picturePosition_ = mode;
  if (show_)
    show_->SetPicturePosition(mode);
}
