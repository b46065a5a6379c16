/*
 * Finds the monitor layout of an X display and keeps it current. ReadMonitors queries RandR 1.5
 * monitors and Xinerama heads, and ChooseMonitors picks one list or falls back to the whole root
 * window. X11MonitorWatcher reads once at construction on a connection of its own. After that,
 * root and RandR change events start a 100 ms wait before reading again. It emits changed only
 * when the new list differs from the one it holds.
 */
#include "desktop/x11/x11_monitors.h"

#include <xcb/randr.h>
#include <xcb/xinerama.h>

#include <cstdlib>

#include "base/log.h"
#include "desktop/x11/x11_desktop.h"

namespace desktop {
namespace {

constexpr int kSettleMs = 100;

bool HasPixels(const X11Monitor& monitor) {
  // A zero-size monitor, such as one reported for a disabled output, could never be covered, so it
  // is dropped.
  return monitor.rect.width > 0 && monitor.rect.height > 0;
}

// RandR names monitors by atom. Resolving a name costs one more round trip per monitor and gives
// an empty name on failure.
std::string AtomName(xcb_connection_t* connection, xcb_atom_t atom) {
  const XcbReply<xcb_get_atom_name_reply_t> reply(
      xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
  if (!reply)
    return {};
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
}

bool HasRandrMonitors(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
  if (!extension || !extension->present)
    return false;
  const XcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
      connection, xcb_randr_query_version(connection, 1, 5), nullptr));
  return version && (version->major_version > 1 ||
                     (version->major_version == 1 && version->minor_version >= 5));
}

std::vector<X11Monitor> RandrMonitors(xcb_connection_t* connection, xcb_window_t root) {
  std::vector<X11Monitor> monitors;
  if (!HasRandrMonitors(connection))
    return monitors;
  const XcbReply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
      connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
  if (!reply)
    return monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t& info = *it.data;
    monitors.push_back(
        {AtomName(connection, info.name), {info.x, info.y, info.width, info.height}});
  }
  return monitors;
}

std::vector<X11Monitor> XineramaHeads(xcb_connection_t* connection) {
  std::vector<X11Monitor> heads;
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection, &xcb_xinerama_id);
  if (!extension || !extension->present)
    return heads;
  const XcbReply<xcb_xinerama_is_active_reply_t> active(
      xcb_xinerama_is_active_reply(connection, xcb_xinerama_is_active(connection), nullptr));
  // An inactive Xinerama yields no heads.
  if (!active || !active->state)
    return heads;
  const XcbReply<xcb_xinerama_query_screens_reply_t> reply(xcb_xinerama_query_screens_reply(
      connection, xcb_xinerama_query_screens(connection), nullptr));
  if (!reply)
    return heads;
  const xcb_xinerama_screen_info_t* info = xcb_xinerama_query_screens_screen_info(reply.get());
  const int count = xcb_xinerama_query_screens_screen_info_length(reply.get());
  for (int index = 0; index < count; ++index) {
    heads.push_back(
        {"xinerama-" + std::to_string(index),
         {info[index].x_org, info[index].y_org, info[index].width, info[index].height}});
  }
  return heads;
}

}  // namespace

std::vector<X11Monitor> ChooseMonitors(std::vector<X11Monitor> randr,
                                       std::vector<X11Monitor> xinerama, const MonitorRect& root) {
  std::erase_if(randr, [](const X11Monitor& monitor) { return !HasPixels(monitor); });
  std::erase_if(xinerama, [](const X11Monitor& monitor) { return !HasPixels(monitor); });
  // RandR wins unless Xinerama reports more heads. One RandR monitor spanning two screens loses to
  // two Xinerama heads, and on a tie RandR is kept.
  if (!randr.empty() && randr.size() >= xinerama.size())
    return randr;
  if (!xinerama.empty())
    return xinerama;
  // When neither source gives a usable monitor, the whole root is one monitor named screen.
  return {{"screen", root}};
}

std::vector<X11Monitor> ReadMonitors(xcb_connection_t* connection, xcb_window_t root) {
  MonitorRect whole;
  const XcbReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, root), nullptr));
  // If the root geometry cannot be read, whole keeps its zero defaults.
  if (geometry)
    whole = {0, 0, geometry->width, geometry->height};
  return ChooseMonitors(RandrMonitors(connection, root), XineramaHeads(connection), whole);
}

X11MonitorWatcher::X11MonitorWatcher() {
  connection_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection_)) {
    LogLine("desktop: no X connection to read the monitors");
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return;
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;  // the root resized
  // Root ConfigureNotify events arrive through this mask when the screen size changes.
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
  // Without RandR the watcher still sees root resizes, and Xinerama heads are re-read on those.
  if (randr && randr->present)
    xcb_randr_select_input(connection_, root_,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
  xcb_flush(connection_);
  // The first list is stored without emitting changed.
  monitors_ = ReadMonitors(connection_, root_);
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &X11MonitorWatcher::Drain);
  // The timer is single-shot and every Drain with events restarts it. A burst of events during a
  // mode change therefore leads to one Read, 100 ms after the last event.
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, &X11MonitorWatcher::Read);
}

X11MonitorWatcher::~X11MonitorWatcher() {
  // The notifier goes first because it watches the socket that xcb_disconnect closes.
  notifier_.reset();
  if (connection_)
    xcb_disconnect(connection_);
}

void X11MonitorWatcher::Drain() {
  if (!connection_)
    return;
  if (DiscardEvents(connection_))
    settle_.start();
}

void X11MonitorWatcher::Read() {
  if (!connection_)
    return;
  std::vector<X11Monitor> monitors = ReadMonitors(connection_, root_);
  DiscardQueuedEvents(connection_);  // replies may have queued events behind them
  Take(std::move(monitors));
}

void X11MonitorWatcher::Replace(std::vector<X11Monitor> monitors) {
  // Lists passed in from outside go through the same comparison, so one equal to the held list
  // emits nothing.
  Take(std::move(monitors));
}

void X11MonitorWatcher::Take(std::vector<X11Monitor> monitors) {
  // An unchanged layout, such as after a burst of events that moved nothing, is neither logged nor
  // signalled.
  if (monitors == monitors_)
    return;
  monitors_ = std::move(monitors);
  LogLine("desktop: " + std::to_string(monitors_.size()) + " monitor(s)");
  emit changed();
}

}  // namespace desktop
