#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/render_loop.h"
#include "gfx/device.h"
#include "render/quad.h"
#include "render/render_view.h"
#include "scene/slide_show.h"
#include "scene/soundtrack.h"

// The one player record: the slide show, the soundtrack playlist, and the views the show
// is rendered into, each with its desktop icon overlay. It is the render loop's callbacks:
// frame move with the player time, render, device loss and reset. Everything runs on the
// GUI thread.
//
// Views. Each frame the show is moved once, in the first view, and then rendered once per
// view, each laid out for its own size. The first view draws into the device's back
// buffer, whose size the render loop keeps; further views (AddView) draw into render
// targets of their own, without a depth buffer (the scene draws without depth testing).
class WallpaperPlayer : public RenderCallbacks {
 public:
  // `withIcons`: the player draws the desktop icons' picture (src/desktop/icons) over the
  // show, from an icon texture per view that starts transparent.
  explicit WallpaperPlayer(bool withIcons);
  ~WallpaperPlayer() override;
  WallpaperPlayer(const WallpaperPlayer&) = delete;
  WallpaperPlayer& operator=(const WallpaperPlayer&) = delete;

  // Makes `device` the render device, makes the first view (on the back buffer) with its
  // icon overlay, keeps colour writes off the back buffer's alpha. False without a device.
  bool InitRenderHost(gfx::Device* device, audio::Device* audioDevice);

  // Loads a document, prepares every slide and starts the soundtrack (silent until
  // ApplyVolume). Raises FormatError for a bad document; the player is then unchanged.
  // `continueShow`: the new show carries on with the slide the old one shows, as made
  // current at the same player time (a scene source reloaded while it plays).
  void StartPlayer(std::span<const uint8_t> document, bool continueShow = false);
  // Destroys the show and stops the soundtrack; frames then draw nothing.
  void StopPlayer();

  void OnFrameMove(double seconds) override;
  // Renders every view in turn.
  void OnFrameRender() override;
  void OnLostDevice() override;
  void OnResetDevice() override;

  // Adds a view drawing into a render target of its own, `width` x `height` pixels, in
  // the player's picture position; it lays the show out at its first frame. Returns its
  // index (the first view is 0). Needs InitRenderHost.
  size_t AddView(uint32_t width, uint32_t height);
  // A new size for a view made by AddView: a new target, and a fresh layout of that view
  // at its next frame. A zero size or the first view's index does nothing.
  void ResizeView(size_t index, uint32_t width, uint32_t height);
  // Removes a view made by AddView, with everything kept for it.
  void RemoveView(size_t index);
  size_t viewCount() const { return views_.size(); }
  // What view `index` draws into: its own target, or the device's back buffer.
  std::shared_ptr<gfx::Surface> ViewSurface(size_t index) const;

  // Volume 0..100; applied to the soundtrack and to the sound effects.
  void ApplyVolume(uint32_t volume, bool mute);
  // In every view.
  void SetPicturePosition(int32_t mode);
  // Icon smoothing: linear (true) or point (false) sampling of the icon overlay.
  void SetIconSmoothing(bool smooth) {
    iconFilter_ = smooth ? gfx::TEXF_LINEAR : gfx::TEXF_POINT;
    RedrawEverything();
  }
  void SetShowIcons(bool show) {
    showIcons_ = show;
    RedrawEverything();
  }
  // Developer switch: outline in magenta, over every frame, the rectangle each drawn
  // object says it may change (the whole view's edge for one that cannot tell).
  void SetShowDamage(bool show) {
    showDamage_ = show;
    RedrawEverything();
  }
  // Damage bounding (on by default): each frame redraws only the union of what its objects
  // may change in it and in the frame before (render-target pairs alternate, so both
  // halves stay valid), every pass scissored to it; a slide switch, a fade, a moving
  // camera, a new layout or device reset, or an object that cannot tell redraws the whole
  // view for two frames. Off: every frame redraws everything (tests compare the two).
  void SetDamageBounding(bool on) {
    damageBounding_ = on;
    RedrawEverything();
  }
  // The next two frames of every view redraw everything: something the player cannot see
  // changed.
  void RedrawEverything();
  // What the last frame of view `index` redrew, in its pixels; unset: all of it.
  std::optional<PixelRect> LastRedrawn(size_t index) const;
  bool showIcons() const { return showIcons_; }
  // The texture the icon layers write the icons shown over view `index` into (the view's
  // size; each output's icons in the part of the view it shows); null without icons.
  std::shared_ptr<gfx::Texture> iconTexture(size_t index = 0) const;

  DS_SlideShow_Light* show() const { return show_.get(); }
  Soundtrack* soundtrack() const { return soundtrack_.get(); }
  int32_t picturePosition() const { return picturePosition_; }

 private:
  // One output's view and what the player draws over the show there.
  struct View {
    explicit View(int32_t picturePosition) : render(picturePosition) {}
    RenderView render;
    std::shared_ptr<gfx::Texture> target;  // empty: the device's back buffer
    uint32_t width = 0, height = 0;        // of `target`
    std::unique_ptr<TexturedQuad> iconLayer;
    std::shared_ptr<gfx::Texture> iconTexture;
    std::vector<RhwColorQuad> outlineEdges;  // --show-damage, four per rectangle
    // Damage bounding: what the previous frame changed, and what it drew with.
    int fullFrames = 2;  // frames still to redraw whole
    PixelRect changedBefore;
    std::optional<PixelRect> lastBound;
    size_t slideIndex = 0;
    double slideStart = 0;
    float fade = 0, zoom = 1, panX = 0, panY = 0;
    uint64_t iconVersion = 0;           // of the icon texture's contents last drawn
    std::vector<PixelRect> iconsShown;  // where those contents are not transparent
  };

  void RenderInto(View& view);
  void RenderScene(View& view);
  // The rectangle this frame of `view` redraws (the view is current, the show moved);
  // unset: everything. Updates the view's damage history.
  std::optional<PixelRect> FrameBound(View& view);
  void CreateTarget(View& view);
  void CreateIconLayer(View& view);
  void DrawIcons(View& view);
  void DrawDamageOutlines(View& view);

  gfx::Device* device_ = nullptr;
  bool withIcons_;
  std::unique_ptr<DS_SlideShow_Light> show_;
  std::unique_ptr<Soundtrack> soundtrack_;
  std::vector<std::unique_ptr<View>> views_;
  int32_t picturePosition_ = 1;
  bool showIcons_;
  gfx::TextureFilter iconFilter_ = gfx::TEXF_POINT;
  bool showDamage_ = false;
  bool damageBounding_ = true;
  std::vector<Damage> damage_;  // reused every frame
};
