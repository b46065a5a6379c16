#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "desktop/x11/x11_cover.h"

// The monitors of an X display, read on a connection of our own: RandR 1.5 monitors (which
// include monitors a user made with `xrandr --setmonitor`), or the Xinerama heads when
// they list more (a Xinerama server whose RandR knows only its first screen), or else the
// whole root window. GUI thread.
namespace desktop {

struct X11Monitor {
  std::string name;  // RandR's monitor name; "xinerama-N" or "screen" otherwise
  MonitorRect rect;  // root-window pixels
  bool operator==(const X11Monitor& other) const {
    return name == other.name && rect.x == other.rect.x && rect.y == other.rect.y &&
           rect.width == other.rect.width && rect.height == other.rect.height;
  }
};

// Pure: the list to use. Monitors of no pixels are left out; with none left, the root.
std::vector<X11Monitor> ChooseMonitors(std::vector<X11Monitor> randr,
                                       std::vector<X11Monitor> xinerama, const MonitorRect& root);

// A few round trips; not for the frame path.
std::vector<X11Monitor> ReadMonitors(xcb_connection_t* connection, xcb_window_t root);

// Reads the monitors at start and again after RandR's screen, output and monitor changes
// and the root window's resizes (a burst read once, 100 ms after its last event); emits
// changed when the list differs.
class X11MonitorWatcher : public QObject {
  Q_OBJECT
 public:
  // Connects to the display in DISPLAY; without one the list is empty.
  X11MonitorWatcher();
  ~X11MonitorWatcher() override;

  const std::vector<X11Monitor>& Monitors() const { return monitors_; }
  // Reads the list again soon (the toolkit saw the screens change).
  void Reread() { settle_.start(); }
  // For tests: takes `monitors` as the display's list, as if read, until the next read.
  void Replace(std::vector<X11Monitor> monitors);

 signals:
  void changed();

 private:
  void Drain();
  void Read();
  void Take(std::vector<X11Monitor> monitors);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  std::vector<X11Monitor> monitors_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer settle_;
};

}  // namespace desktop
