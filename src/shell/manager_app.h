#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/document_file.h"
#include "app/frame_clock.h"
#include "desktop/backend.h"
#include "desktop/session_watcher.h"
#include "shell/frame_pacer.h"
#include "shell/frame_stats.h"
#include "shell/instance_request.h"
#include "ui/player_control.h"

class DocumentSession;
class RenderLoop;
class Screens;
class WallpaperPlayer;

namespace gfx {
class GlDevice;
}  // namespace gfx
namespace ui {
class ManagerUi;
}  // namespace ui

// What the desktop player was started with.
struct ShellOptions {
  // --document FILE; when absent, the wallpaper chosen last (the built-in scene when
  // none is, or when it no longer opens).
  std::optional<std::filesystem::path> document;
  bool ordinaryWindow = false;  // --window: not on the desktop, and nothing remembered
  // Reads a document file by path; raises on failure. ReadDocumentFile unless a test
  // needs a file that fails in another way.
  std::function<std::vector<uint8_t>(const std::filesystem::path&)> readDocument = ReadDocumentFile;
  bool showDamage = false;  // --show-damage
  bool fullFrames = false;  // --full-frames
  bool stats = false;       // --stats
  // --watch: a scene source given as the document is packed and played again whenever it
  // or a file it names changes, and its errors are shown in the window's title.
  bool watch = false;
  std::string backend{};                           // --backend; empty: the first that can run
  std::vector<desktop::OutputSize> nullOutputs{};  // --null-outputs
};

// The running player: owns the desktop backend (chosen from its table; the surfaces and
// the OpenGL context), the device on it, the player, what the outputs show (Screens: the
// views, presenting, the icon layers), the document (DocumentSession: opening, --watch),
// the tray and dialog; it paces frames on the player clock and pauses them. It knows no
// window system: everything about surfaces goes through desktop::Backend. One per
// process, on the GUI thread; a QApplication must exist.
class ManagerApp : public QObject, public ui::PlayerControl, private desktop::BackendEvents {
  Q_OBJECT

 public:
  explicit ManagerApp(ShellOptions options);
  ~ManagerApp() override;
  ManagerApp(const ManagerApp&) = delete;
  ManagerApp& operator=(const ManagerApp&) = delete;

  // The start sequence: settings, sound output, window, device and render host, effect
  // libraries, document, picture position, icon smoothing, volume, placement, Settings
  // dialog, tray icon, frame timer. On failure everything built so far is taken down
  // again (no window, no tray icon), the reason has been reported, and false comes back:
  // a bad --document shows "Cannot open file: Wrong file format.", any other exception
  // its own message. A remembered wallpaper that no longer opens is no failure: the
  // built-in scene plays and the user is told.
  bool Start();

  // A request from another instance or the command line.
  void HandleRequest(InstanceRequest request);
  // A document handed over by another start: played and remembered as if chosen from the
  // menu. False when it does not open, or while the player is suspended.
  bool HandleOpenRequest(const std::filesystem::path& document);

  // Destroys the show, pauses time and rendering, removes the tray icon, hides the window.
  void SuspendPlayer();
  // Brings the window and tray icon back and lets time run; the show is not loaded again.
  void ResumePlayer();
  // The machine is about to sleep: time and rendering pause, as while nobody sees the
  // desktop, until it wakes.
  void PauseForSleep();
  // The machine woke (also from a sleep that was not announced): what the GPU and the
  // compositor kept may be gone, so every view is redrawn whole, and time runs on from
  // where it stood.
  void WakeFromSleep();
  // Ends the player: shutdown follows when the event loop returns.
  void Close();

  // ui::PlayerControl
  void SetPicturePosition(int32_t position) override;
  void ApplyVolume(int32_t volume, bool muted) override;
  void SetIconSmoothing(bool on) override;
  bool AreDesktopIconsVisible() const override { return desktopIconsVisible_; }
  void ShowDesktopIcons(bool show) override;
  void FrameIntervalChanged(uint32_t intervalMs) override;
  void SetPauseWhenCovered(bool on) override;
  void SetHalveOnBattery(bool on) override;
  void ScreensChanged() override;
  bool PlayDocument(const QString& path) override;
  QString PlayingDocument() const override;
  void Quit() override { Close(); }

  // The tray icon, its menu and the Settings dialog; null before the start completes.
  ui::ManagerUi* managerUi() const { return ui_.get(); }
  // The player record; null before the start.
  const WallpaperPlayer* player() const { return player_.get(); }
  // The desktop backend (tests reach the null backend's outputs); null before the start.
  desktop::Backend* backend() const { return backend_.get(); }
  // What the outputs show; null before the start.
  Screens* screens() const { return screens_.get(); }

 signals:
  // Close() was called: the owner stops listening for other instances and quits.
  void closing();

 private:
  // desktop::BackendEvents
  void OutputAdded(desktop::Output& output) override;
  void OutputRemoved(desktop::Output& output) override;
  void OutputChanged(desktop::Output& output) override;
  void FrameWanted(desktop::Output& output) override;
  void DesktopVisibilityChanged(bool visible) override;
  void Pointer(const desktop::PointerEvent& event) override;
  void Key(const desktop::KeyEvent& event) override;
  void Drop(const desktop::DropEvent& event) override;

  bool StartSequence();
  bool CreateBackendAndDevice();
  void ReportOtherDesktop() const;
  // The desktop icon layers (not for --window): the desktop folder's icons over the show,
  // on every output.
  void CreateDesktopIcons();
  bool AskToTrustLauncher(const QString& label) const;
  void TellAboutOtherDesktop();
  // The context menu for the icons on `output`, or for the desktop there.
  void ShowDesktopMenu(uint64_t output, bool onIcon);
  // A frame for changed icons, once the events now queued are handled.
  void QueueRender();
  void TearDown();

  void ArmFrameTimer();
  void OnFrameTimer();
  void FrameTick();
  void RenderNow();
  void ClearBackBuffer();
  // Pauses player time and rendering while the machine sleeps, and while nobody can see
  // the desktop when the setting says so, as a suspend does but with the surfaces and
  // music left alone; resumes at once, with a frame, when neither holds.
  void ApplyPause();
  // Follows the login manager's word that the machine sleeps and wakes.
  void WatchSleep();
  // The frame interval now, in seconds: the "Sleep time" one, doubled on battery when the
  // setting says so.
  double FrameIntervalSeconds() const;
  void PrintStats();

  ShellOptions options_;
  FrameClock clock_;
  FramePacer pacer_;
  QTimer frameTimer_;
  bool suspended_ = false;
  bool closed_ = false;
  bool desktopIconsVisible_ = true;
  bool pauseWhenCovered_ = true;
  bool sleeping_ = false;
  bool paused_ = false;  // by ApplyPause
  bool halveOnBattery_ = false;
  bool onBattery_ = false;
  std::unique_ptr<desktop::SessionWatcher> power_;  // battery, for halving the frame rate
  std::unique_ptr<desktop::SessionWatcher> sleep_;  // the machine's sleep and wake
  QTimer musicTimer_;  // moves the playlist on while frames are paused
  FrameStats stats_;
  QTimer statsTimer_;
  double statsWall_ = 0, statsCpu_ = 0;

  // Built in this order by Start and taken down in the reverse order.
  std::unique_ptr<desktop::Backend> backend_;
  std::unique_ptr<gfx::GlDevice> device_;
  std::unique_ptr<WallpaperPlayer> player_;
  std::unique_ptr<Screens> screens_;
  std::unique_ptr<RenderLoop> loop_;
  std::unique_ptr<DocumentSession> session_;
  std::unique_ptr<ui::ManagerUi> ui_;
  bool renderQueued_ = false;         // a frame for changed icons is on its way
  bool toldAboutOtherDesktop_ = false;
};

// Shows the start error to the user: a message box with caption "Quenlow" when the
// platform has a display, and always a line on standard error.
void ReportStartError(const char* message);
