#pragma once

#include <cstdint>
#include <memory>

#include "app/render_loop.h"
#include "gfx/device.h"
#include "render/quad.h"
#include "scene/slide_show.h"
#include "scene/soundtrack.h"

// The one player record: the slide show, the soundtrack playlist and the desktop icon
// overlay. It is the render loop's callbacks: frame move with the player time, render,
// device loss and reset. Everything runs on the GUI thread.
class WallpaperPlayer : public RenderCallbacks {
 public:
  // `withIcons`: the player draws a captured picture of the desktop icons over the show.
  explicit WallpaperPlayer(bool withIcons);
  ~WallpaperPlayer() override;
  WallpaperPlayer(const WallpaperPlayer&) = delete;
  WallpaperPlayer& operator=(const WallpaperPlayer&) = delete;

  // Makes `device` the render device, creates the icon overlay, keeps colour writes off
  // the back buffer's alpha. False without a device.
  bool InitRenderHost(gfx::Device* device, audio::Device* audioDevice);

  // Loads a document, prepares every slide and starts the soundtrack (silent until
  // ApplyVolume). Raises FormatError for a bad document; the player is then unchanged.
  void StartPlayer(std::span<const uint8_t> document);
  // Destroys the show and stops the soundtrack; frames then draw nothing.
  void StopPlayer();

  void OnFrameMove(double seconds) override;
  void OnFrameRender() override;
  void OnLostDevice() override;
  void OnResetDevice() override;

  // Volume 0..100; applied to the soundtrack and to the sound effects.
  void ApplyVolume(uint32_t volume, bool mute);
  void SetPicturePosition(int32_t mode);
  // Icon smoothing: linear (true) or point (false) sampling of the icon overlay.
  void SetIconSmoothing(bool smooth) { iconFilter_ = smooth ? gfx::TEXF_LINEAR : gfx::TEXF_POINT; }
  void SetShowIcons(bool show) { showIcons_ = show; }
  bool showIcons() const { return showIcons_; }
  // The texture the icon layer writes the captured icons into; null without icons.
  std::shared_ptr<gfx::Texture> iconTexture() const { return iconTexture_; }

  DS_SlideShow_Light* show() const { return show_.get(); }
  Soundtrack* soundtrack() const { return soundtrack_.get(); }
  int32_t picturePosition() const { return picturePosition_; }

 private:
  void CreateIconTexture();

  gfx::Device* device_ = nullptr;
  std::unique_ptr<DS_SlideShow_Light> show_;
  std::unique_ptr<Soundtrack> soundtrack_;
  std::unique_ptr<TexturedQuad> iconLayer_;
  std::shared_ptr<gfx::Texture> iconTexture_;
  int32_t picturePosition_ = 1;
  bool showIcons_;
  gfx::TextureFilter iconFilter_ = gfx::TEXF_POINT;
};
