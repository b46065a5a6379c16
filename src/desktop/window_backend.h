#pragma once

#include <QRect>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/backend.h"
#include "desktop/desktop_window.h"
#include "desktop/session_watcher.h"
#include "desktop/swap_chains.h"
#include "desktop/window_context.h"
#include "desktop/x11/x11_cover.h"
#include "desktop/x11/x11_monitors.h"

namespace desktop {

// A backend of one Qt window and its OpenGL context: the X11 desktop window
// (WindowKind::kDesktop, covering the virtual screen, one output per monitor, each its
// rectangle of the window) or the preview window of --window (WindowKind::kOrdinary, any
// Qt platform, one output).
class WindowBackend final : public Backend {
 public:
  explicit WindowBackend(WindowKind kind);
  // The context goes before its window.
  ~WindowBackend() override;

  const char* Name() const override;
  bool Start(BackendEvents& events, std::string* failure) override;
  gfx::ContextProvider& Context() override { return *context_; }
  std::vector<Output*> Outputs() override;
  void Present(gfx::Device& device, std::span<const OutputFrame> frames) override;
  void Show() override;
  void Hide() override;
  void SetTitle(const std::string& title) override;
  bool DesktopVisible() const override;
  std::optional<OtherDesktop> FindOtherDesktop() const override;
  PixelRect WorkArea(const Output& output) const override;
  void SetAboveOtherDesktop(bool above) override;

  // For tests: the window behind the one output.
  DesktopWindow* window() const { return window_.get(); }
  // For tests: the desktop's monitor list (null for the preview window).
  X11MonitorWatcher* monitors() const { return monitors_.get(); }

 private:
  class WindowOutput;

  std::vector<std::unique_ptr<WindowOutput>> OutputsNow();
  void WatchMonitors();
  // The desktop window over the bounding box of the monitors.
  void FitMonitors();
  // Monitors added, removed or moved: the outputs afresh, and the shell told.
  void FollowMonitors();
  // The output's rectangle of the window, device pixels, top row first.
  QRect PixelsOf(const WindowOutput& output) const;
  // The output under a point of the window, the point made the output's own; null in a gap
  // between monitors.
  WindowOutput* OutputAt(double& x, double& y) const;
  void Connect();
  // The desktop window: watch the monitors for windows, screen saver and power state.
  void WatchCover();
  void ReportVisibility();

  WindowKind kind_;
  BackendEvents* events_ = nullptr;
  std::unique_ptr<DesktopWindow> window_;
  std::unique_ptr<WindowContext> context_;
  SwapChainSlot chain_;                      // of the window
  std::vector<gfx::PresentRegion> regions_;  // a present's, kept between frames
  std::vector<gfx::Rect> damage_;            // likewise
  std::vector<std::unique_ptr<WindowOutput>> outputs_;
  uint64_t nextId_ = 1;
  std::unique_ptr<X11MonitorWatcher> monitors_;
  std::unique_ptr<X11CoverWatcher> cover_;
  std::unique_ptr<SessionWatcher> session_;
  bool reportedVisible_ = false;
};

}  // namespace desktop
