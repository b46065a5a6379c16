#pragma once

#include <QString>

#include <cstdint>

// What the tray menu and the Settings dialog ask of the running player. The
// application shell implements it; the interface changes settings only through the
// settings store and then tells the player here. Every call comes on the GUI thread.
namespace ui {

class PlayerControl {
 public:
  virtual ~PlayerControl() = default;

  // Picture position 0 stretch, 1 fit, 2 fill: stored in the player and handed to the
  // slide show when one exists, which lays its picture out again.
  virtual void SetPicturePosition(int32_t position) = 0;

  // Volume 0..100 and mute for the soundtrack and the sound-effect output (whose level
  // is SoundEffectLevel(volume, muted) in hundredths of a decibel).
  virtual void ApplyVolume(int32_t volume, bool muted) = 0;

  // Icon layer sampling: linear when on, nearest when off.
  virtual void SetIconSmoothing(bool on) = 0;

  // Rendering pauses while nobody can see the desktop (on), or goes on (off).
  virtual void SetPauseWhenCovered(bool on) { static_cast<void>(on); }
  // On battery the frame interval doubles (on), or stays (off).
  virtual void SetHalveOnBattery(bool on) { static_cast<void>(on); }

  // The desktop icon layer: whether it is shown, and showing or hiding it.
  virtual bool AreDesktopIconsVisible() const = 0;
  virtual void ShowDesktopIcons(bool show) = 0;

  // The "Sleep time" setting changed; the next frame interval is `interval_ms`
  // milliseconds. A shell that reads FrameIntervalMs() on every arming may ignore it.
  virtual void FrameIntervalChanged(uint32_t interval_ms) { static_cast<void>(interval_ms); }

  // The "Screens" setting changed: the views are laid out afresh for the screens.
  virtual void ScreensChanged() {}

  // Plays the scene document or wallpaper program at `path` (an absolute path; empty
  // for the built-in scene) instead of the show on screen: the old show and its music
  // stop, the new show starts with the current picture position and volume. False, with
  // the old show playing on, when the file does not open (the reason is in the verbose
  // log). Settings are not touched; remembering the choice is the caller's.
  virtual bool PlayDocument(const QString& path) = 0;
  // The file playing now; empty for the built-in scene.
  virtual QString PlayingDocument() const = 0;

  // The Exit command: close the player; shutdown follows in the shell.
  virtual void Quit() = 0;
};

}  // namespace ui
