#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// EWMH plumbing for the desktop window, on a raw xcb connection. Every call is a few
// round trips; none belongs on the frame path.
namespace desktop {

// A reply or event from xcb, which the caller frees with free().
struct XcbFree {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Reads and drops every event waiting on the connection; true when there was one.
bool DiscardEvents(xcb_connection_t* connection);
// Drops the events already read off the connection, such as those queued behind replies.
void DiscardQueuedEvents(xcb_connection_t* connection);

// Marks an unmapped window as the desktop: window type _NET_WM_WINDOW_TYPE_DESKTOP, and
// the states below, sticky, skip taskbar and skip pager. Replaces whatever type and
// state the toolkit set. Window managers read these when the window is mapped, so call
// it after the native window exists and before it is shown.
void MarkAsDesktopWindow(xcb_connection_t* connection, xcb_window_t window);

// Puts `window` at the bottom of the stacking order among its siblings.
void LowerWindow(xcb_connection_t* connection, xcb_window_t window);

// The atoms of a window's _NET_WM_WINDOW_TYPE or _NET_WM_STATE (empty when unset).
std::vector<xcb_atom_t> WindowTypes(xcb_connection_t* connection, xcb_window_t window);
std::vector<xcb_atom_t> WindowStates(xcb_connection_t* connection, xcb_window_t window);
// The atom of `name`, interned when missing; XCB_ATOM_NONE on a broken connection.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name);

// A desktop-type window that belongs to another program: among the window manager's
// client list and the root window's children, the first one other than `own` whose
// window type is the desktop. Empty when there is none.
std::optional<xcb_window_t> FindOtherDesktopWindow(xcb_connection_t* connection, xcb_window_t root,
                                                   xcb_window_t own);

// The work area of the current desktop (_NET_WORKAREA at _NET_CURRENT_DESKTOP): x, y,
// width, height in root pixels; empty when the window manager publishes none.
std::optional<std::array<int32_t, 4>> WorkArea(xcb_connection_t* connection, xcb_window_t root);

// Puts `window` just above `sibling`, another top-level window: through the window manager
// (_NET_RESTACK_WINDOW) when one runs, else directly.
void RestackAbove(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                  xcb_window_t sibling);

// The window's title (_NET_WM_NAME, else WM_NAME); empty when it has none.
std::string WindowTitle(xcb_connection_t* connection, xcb_window_t window);

}  // namespace desktop
