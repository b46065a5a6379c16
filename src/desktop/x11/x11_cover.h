#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

// Whether anyone can see the desktop of an X display: a window over every monitor
// (EWMH stacking, state and geometry), the screen saver on (MIT-SCREEN-SAVER), the display
// powered down (DPMS). Read on a connection of its own, so that the toolkit's event
// handling is left alone.
namespace desktop {

// A monitor in root-window pixels.
struct MonitorRect {
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
};

// True when every monitor has a client window over it: a viewable, not hidden window
// other than `own` and other than desktop and dock windows that either spans the whole
// monitor (with its frame and border) or is fullscreen or maximised both ways with its
// centre on the monitor. False with no monitor.
bool EveryMonitorCovered(xcb_connection_t* connection, xcb_window_t root,
                         std::span<const MonitorRect> monitors, xcb_window_t own);
// The screen saver is showing (false without the extension).
bool ScreenSaverActive(xcb_connection_t* connection, xcb_window_t root);
// DPMS is enabled and the display is in standby, suspend or off (false without it).
bool DisplayPoweredDown(xcb_connection_t* connection);

// Watches one X display: re-reads the cover state when windows are mapped, moved,
// restacked or change state, when the screen saver starts or stops, and every half second
// (DPMS sends no events). Emits hiddenChanged when the answer changes. GUI thread.
class X11CoverWatcher : public QObject {
  Q_OBJECT
 public:
  // Connects to the display in DISPLAY; without one, Hidden() stays false.
  explicit X11CoverWatcher(xcb_window_t own);
  ~X11CoverWatcher() override;

  // The monitors to watch (root pixels); the answer is re-read at once.
  void SetMonitors(std::vector<MonitorRect> monitors);
  bool Hidden() const { return hidden_; }

 signals:
  void hiddenChanged(bool hidden);

 private:
  void Drain();
  void Evaluate();

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_window_t own_;
  std::vector<MonitorRect> monitors_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer poll_;
  bool hidden_ = false;
};

}  // namespace desktop
