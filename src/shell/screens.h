#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/pixel_rect.h"
#include "desktop/backend.h"

class WallpaperPlayer;

namespace gfx {
class Device;
}  // namespace gfx
namespace desktop::icons {
class DesktopIcons;
}  // namespace desktop::icons

// What the outputs show: which of the player's views each output shows (the screen plan,
// made again after any change of the outputs or of the "Screens" setting), the present of
// each frame through the backend, and, on the desktop, an icon layer on every output laid
// out for that output's own work area. Outputs that show the same picture (one size and
// one work area, per screen) share a view and with it one icon layer: it is rendered once,
// and a click on either acts on it. GUI thread; the backend, device and player outlive it.
class Screens {
 public:
  // What the icon layers need from the shell.
  struct IconHooks {
    // An untrusted launcher is about to run: true lets it.
    std::function<bool(const QString& label)> askTrust;
    // A right click on output `output`: the menu for the icons there or for the desktop.
    std::function<void(uint64_t output, bool onIcon)> menuWanted;
    // Some layer's picture changed: a frame should be drawn.
    std::function<void()> changed;
  };

  Screens(desktop::Backend& backend, gfx::Device& device, WallpaperPlayer& player);
  ~Screens();
  Screens(const Screens&) = delete;
  Screens& operator=(const Screens&) = delete;

  // Gives every output an icon layer from now on (the desktop; not a preview window). The
  // layers share the stored icon positions; the first output's layer keeps them up to date.
  void ShowIcons(IconHooks hooks);
  bool hasIcons() const { return iconHooks_ != nullptr; }

  // The outputs or the setting changed: the views are planned afresh at the next frame.
  void Replan() { planned_ = false; }
  // Plans the views when due; true when some output would show a frame.
  bool PrepareFrame();
  // The first view's size, the back buffer's (from the last plan).
  uint32_t firstViewWidth() const { return firstViewWidth_; }
  uint32_t firstViewHeight() const { return firstViewHeight_; }
  // Brings every icon layer's picture into its view's icon texture.
  void SyncIcons();
  // Shows each output its view's frame (the render loop's present).
  void Present();
  // The outputs no longer show the views' last frames (the back buffer was cleared).
  void ForgetLastFrames();

  // The backend's events about outputs.
  void OutputRemoved(desktop::Output& output);
  void OutputChanged(desktop::Output& output);
  // Input for the icon layer of the output it happened on; keys go to the layer pressed last.
  void Pointer(const desktop::PointerEvent& event);
  void Key(const desktop::KeyEvent& event);
  void Drop(const desktop::DropEvent& event);

  // The icon layer on output `output`; null when there is none.
  desktop::icons::DesktopIcons* IconsOn(uint64_t output) const;
  // The first output's icon layer; null when there is none.
  desktop::icons::DesktopIcons* firstIcons() const;

 private:
  // One entry per output: what it shows, and its icons.
  struct Screen {
    desktop::Output* output = nullptr;
    size_t view = 0;  // the player's view; 0 draws into the device's back buffer
    PixelRect part;
    // The output shows the view's last frame: what the next frame changes is its damage.
    bool showsLastFrame = false;
    // The layer this output made, unless it shares an earlier output's picture.
    std::unique_ptr<desktop::icons::DesktopIcons> ownIcons;
    desktop::icons::DesktopIcons* icons = nullptr;  // the layer shown on the output
  };

  void Plan();
  std::unique_ptr<desktop::icons::DesktopIcons> MakeIcons(uint64_t output);
  // The layer's grid follows the output's size and the work area the panels leave free.
  void PlaceIcons(Screen& screen);
  Screen* Find(uint64_t output);

  desktop::Backend& backend_;
  gfx::Device& device_;
  WallpaperPlayer& player_;
  std::unique_ptr<IconHooks> iconHooks_;  // set: the outputs have icon layers
  std::vector<Screen> screens_;
  std::vector<desktop::OutputFrame> frames_;  // Present's, kept between frames
  uint32_t firstViewWidth_ = 1, firstViewHeight_ = 1;
  bool planned_ = false;
  uint64_t keyOutput_ = 0;  // the output whose icon layer takes keys
};
