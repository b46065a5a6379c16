/*
 * Decides whether any part of an X desktop can be seen, and reports changes. Each free function
 * answers one question with blocking round trips on the connection it is given.
 * EveryMonitorCovered walks the client windows, skips those that cannot hide anything, and marks
 * each monitor that a remaining window covers. X11CoverWatcher owns a separate xcb connection and
 * wakes on its socket (Drain) and on a 500 ms timer. Evaluate ORs the three answers and emits
 * hiddenChanged only when the result differs from hidden_.
 */
#include "desktop/x11/x11_cover.h"

#include <xcb/dpms.h>
#include <xcb/screensaver.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/log.h"
#include "desktop/x11/x11_desktop.h"

namespace desktop {
namespace {

constexpr int kPollMs = 500;  // DPMS has no events

// XCB_ATOM_NONE means interning failed, and it is never counted as present, so a missing atom
// cannot match.
bool Contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom) {
  return atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// The managed clients bottom first; the root's children where no window manager lists them.
std::vector<xcb_window_t> ClientWindows(xcb_connection_t* connection, xcb_window_t root) {
  // The stacking list is tried first and the plain client list second. Either serves, since only
  // the set of windows matters to the caller.
  for (const char* list : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
    const xcb_atom_t atom = InternAtom(connection, list);
    if (atom == XCB_ATOM_NONE)
      continue;
    // Bounded: a hostile client cannot make us read more than this many windows.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom, XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    // The property is used only when it holds 32-bit window IDs. An empty or mistyped list falls
    // through to the next atom, and finally to the root's children.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_WINDOW &&
        xcb_get_property_value_length(reply.get()) > 0) {
      const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
      // The value length is in bytes, so every four bytes make one window ID.
      return {windows, windows + xcb_get_property_value_length(reply.get()) / 4};
    }
  }
  const XcbReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!tree)
    return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return {children, children + xcb_query_tree_children_length(tree.get())};
}

struct Placed {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// Where a client lies with everything around it: its top-level ancestor (the window
// manager's frame, title bar included, or the client itself), border included.
std::optional<Placed> OuterGeometry(xcb_connection_t* connection, xcb_window_t root,
                                    xcb_window_t window) {
  xcb_window_t top = window;
  // Climbs parents until the next one is the root, so the geometry below is read relative to the
  // root. A failed query stops the climb at the last window reached.
  for (int depth = 0; depth < 8; ++depth) {  // frames nest a level or two
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, top), nullptr));
    if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE)
      break;
    top = tree->parent;
  }
  const XcbReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, top), nullptr));
  if (!geometry)
    return std::nullopt;
  // The border lies outside width and height on both sides: an 800x600 frame with border 1 takes
  // 802x602.
  const int32_t border = 2 * geometry->border_width;
  return Placed{geometry->x, geometry->y, geometry->width + border, geometry->height + border};
}

bool Spans(const Placed& window, const MonitorRect& monitor) {
  // The window must reach all four edges. Window {-2,-2,1924,1084} spans monitor {0,0,1920,1080};
  // {0,30,1920,1050} does not, because its top is below the monitor's.
  return window.x <= monitor.x && window.y <= monitor.y &&
         window.x + window.width >= monitor.x + monitor.width &&
         window.y + window.height >= monitor.y + monitor.height;
}

bool CentreOn(const Placed& window, const MonitorRect& monitor) {
  // Right and bottom edges are exclusive, so a centre on a shared edge counts for one monitor
  // only. Centre x 1920 lies on the monitor starting at x 1920, not on {0,0,1920,...}.
  const int32_t cx = window.x + window.width / 2, cy = window.y + window.height / 2;
  return cx >= monitor.x && cx < monitor.x + monitor.width && cy >= monitor.y &&
         cy < monitor.y + monitor.height;
}

}  // namespace

bool EveryMonitorCovered(xcb_connection_t* connection, xcb_window_t root,
                         std::span<const MonitorRect> monitors, xcb_window_t own) {
  // With no monitor, all_of below would be true, so the empty case is answered false first.
  if (monitors.empty())
    return false;
  // Atoms are interned once per call, not per window. Any that fail become XCB_ATOM_NONE and then
  // never match.
  const xcb_atom_t desktopType = InternAtom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
  const xcb_atom_t dockType = InternAtom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
  const xcb_atom_t hidden = InternAtom(connection, "_NET_WM_STATE_HIDDEN");
  const xcb_atom_t fullscreen = InternAtom(connection, "_NET_WM_STATE_FULLSCREEN");
  const xcb_atom_t maxVert = InternAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
  const xcb_atom_t maxHorz = InternAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
  std::vector<bool> covered(monitors.size(), false);
  for (xcb_window_t window : ClientWindows(connection, root)) {
    if (window == own)
      continue;
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    // Unmapped windows, windows with an unmapped ancestor and input-only windows draw nothing, so
    // they hide nothing.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
      continue;
    const std::vector<xcb_atom_t> types = WindowTypes(connection, window);
    // Desktop and dock windows are the background and the panels themselves, never something over
    // the desktop.
    if (Contains(types, desktopType) || Contains(types, dockType))
      continue;
    const std::vector<xcb_atom_t> states = WindowStates(connection, window);
    if (Contains(states, hidden))
      continue;
    const std::optional<Placed> placed = OuterGeometry(connection, root, window);
    if (!placed)
      continue;
    // A maximised window usually leaves panels visible, so it fails Spans. When it is fullscreen
    // or maximised both ways, it counts if its centre is on the monitor: {0,30,1920,1050} has
    // centre (960,555) on {0,0,1920,1080}.
    const bool full =
        Contains(states, fullscreen) || (Contains(states, maxVert) && Contains(states, maxHorz));
    for (size_t i = 0; i < monitors.size(); ++i) {
      if (Spans(*placed, monitors[i]) || (full && CentreOn(*placed, monitors[i])))
        covered[i] = true;
    }
  }
  // Each monitor needs its own cover. One window across two monitors marks both.
  return std::all_of(covered.begin(), covered.end(), [](bool each) { return each; });
}

bool ScreenSaverActive(xcb_connection_t* connection, xcb_window_t root) {
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection, &xcb_screensaver_id);
  // Without the extension no saver state can be known, so the saver counts as off.
  if (!extension || !extension->present)
    return false;
  const XcbReply<xcb_screensaver_query_info_reply_t> info(xcb_screensaver_query_info_reply(
      connection, xcb_screensaver_query_info(connection, root), nullptr));
  return info && info->state == XCB_SCREENSAVER_STATE_ON;
}

bool DisplayPoweredDown(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_dpms_id);
  if (!extension || !extension->present)
    return false;
  const XcbReply<xcb_dpms_info_reply_t> info(
      xcb_dpms_info_reply(connection, xcb_dpms_info(connection), nullptr));
  // state is zero when DPMS is disabled, and then the power level is not consulted.
  return info && info->state != 0 && info->power_level != XCB_DPMS_DPMS_MODE_ON;
}

X11CoverWatcher::X11CoverWatcher(xcb_window_t own) : own_(own) {
  // A null name opens the display named in DISPLAY. On failure xcb returns an error object rather
  // than null, and that object still has to be disconnected.
  connection_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection_)) {
    LogLine("desktop: no X connection to watch whether the desktop is covered");
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return;
  }
  // Only the first screen's root is watched.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  // Frames and clients mapped, moved and restacked; the client lists and the active window.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  // This sets the event mask for this connection only; other clients' selections on the root are
  // unaffected.
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  const xcb_query_extension_reply_t* saver =
      xcb_get_extension_data(connection_, &xcb_screensaver_id);
  if (saver && saver->present)
    xcb_screensaver_select_input(connection_, root_, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
  // Flushes the selections so the server starts sending events before the socket is watched.
  xcb_flush(connection_);
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                QSocketNotifier::Read);
  // Event contents are ignored: any readable data leads to a full re-evaluation in Drain.
  connect(notifier_.get(), &QSocketNotifier::activated, this, &X11CoverWatcher::Drain);
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &X11CoverWatcher::Evaluate);
  poll_.start();
}

X11CoverWatcher::~X11CoverWatcher() {
  // The notifier watches the connection's socket, so it is removed before xcb_disconnect closes
  // that descriptor.
  notifier_.reset();
  if (connection_)
    xcb_disconnect(connection_);
}

void X11CoverWatcher::SetMonitors(std::vector<MonitorRect> monitors) {
  monitors_ = std::move(monitors);
  // Every later Evaluate uses the stored list. Re-reading now reports a new layout without waiting
  // for the timer.
  Evaluate();
}

void X11CoverWatcher::Drain() {
  if (!connection_)
    return;
  // Only a drain that found events re-evaluates, so a wakeup with nothing read costs no round
  // trips.
  if (DiscardEvents(connection_))
    Evaluate();
}

void X11CoverWatcher::Evaluate() {
  if (!connection_)
    return;
  // The checks short-circuit: when every monitor is covered, the saver and DPMS are not queried.
  const bool hidden = EveryMonitorCovered(connection_, root_, monitors_, own_) ||
                      ScreenSaverActive(connection_, root_) || DisplayPoweredDown(connection_);
  // Events already read while waiting for replies would not make the socket readable again.
  // Dropping them leaves xcb's queue empty for the next Drain.
  DiscardQueuedEvents(connection_);  // replies may have queued events behind them
  // hidden_ starts false, so a first answer of false emits nothing.
  if (hidden != hidden_) {
    hidden_ = hidden;
    LogLine(hidden ? "desktop: nobody can see the desktop: rendering pauses"
                   : "desktop: the desktop shows again: rendering goes on");
    emit hiddenChanged(hidden);
  }
}

}  // namespace desktop
