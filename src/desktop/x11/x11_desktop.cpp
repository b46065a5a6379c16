/*
 * Small EWMH and X11 helpers over a raw xcb connection, each waiting for its replies before it
 * returns. Property reads go through ReadCardinalList and ReadText. These accept a reply only when
 * its format and type match and otherwise give an empty result, which is also what an atom that
 * failed to intern yields. Replies are held in XcbReply, so they are freed on every return path.
 * The writers flush before returning, so the server sees each change at once.
 */
#include "desktop/x11/x11_desktop.h"

#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

namespace desktop {
namespace {

// Window properties are read with a bounded length: a hostile client cannot make us
// allocate more than this many 32-bit items.
constexpr uint32_t kMaxPropertyItems = 4096;

// Reads at most kMaxPropertyItems items from offset 0, and a longer list is cut there. For
// example, _NET_WORKAREA for two desktops gives 32 bytes of value, which is eight items.
std::vector<uint32_t> ReadCardinalList(xcb_connection_t* connection, xcb_window_t window,
                                       xcb_atom_t property, xcb_atom_t type) {
  if (property == XCB_ATOM_NONE)
    return {};
  const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, type, 0, kMaxPropertyItems),
      nullptr));
  // A property of another type, or one stored as 8- or 16-bit items, is treated as unset.
  if (!reply || reply->format != 32 || reply->type != type)
    return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes, so dividing by four gives the item count.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<uint32_t>(values, values + count);
}

// The limit of 256 is in 32-bit units, so at most 1024 bytes of text are read. The bytes are
// returned as stored, with no terminator expected.
std::string ReadText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t type) {
  // type is checked too, because UTF8_STRING is itself an interned atom and may be missing.
  if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE)
    return {};
  const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr));
  if (!reply || reply->format != 8 || reply->type != type)
    return {};
  const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(text, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

bool Contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom) {
  for (xcb_atom_t each : atoms) {
    if (each == atom)
      return true;
  }
  return false;
}

// The children come back in stacking order, bottom first.
std::vector<xcb_window_t> RootChildren(xcb_connection_t* connection, xcb_window_t root) {
  const XcbReply<xcb_query_tree_reply_t> reply(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!reply)
    return {};
  const xcb_window_t* children = xcb_query_tree_children(reply.get());
  return std::vector<xcb_window_t>(children,
                                   children + xcb_query_tree_children_length(reply.get()));
}

}  // namespace

bool DiscardEvents(xcb_connection_t* connection) {
  bool any = false;
  // xcb_poll_for_event reads the socket without blocking. It returns null both when nothing is
  // waiting and when the connection has failed, so the loop always ends.
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    // xcb allocates each event with malloc and hands it to the caller to free.
    std::free(event);
    any = true;
  }
  return any;
}

void DiscardQueuedEvents(xcb_connection_t* connection) {
  // This never reads the socket, so it only empties what xcb has already buffered.
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection))
    std::free(event);
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)),
                      name),
      nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

void MarkAsDesktopWindow(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_atom_t type = InternAtom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
  // Format 32 with one item: the type list holds only the desktop type.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                      InternAtom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
  const xcb_atom_t states[] = {
      InternAtom(connection, "_NET_WM_STATE_BELOW"),
      InternAtom(connection, "_NET_WM_STATE_STICKY"),
      InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
      InternAtom(connection, "_NET_WM_STATE_SKIP_PAGER"),
  };
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                      InternAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(std::size(states)), states);
  // Without a flush the properties could still sit in the buffer when the toolkit maps the window.
  xcb_flush(connection);
}

void LowerWindow(xcb_connection_t* connection, xcb_window_t window) {
  const uint32_t mode = XCB_STACK_MODE_BELOW;
  // No sibling is given, so the window goes below all of its siblings.
  xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
  xcb_flush(connection);
}

std::vector<xcb_atom_t> WindowTypes(xcb_connection_t* connection, xcb_window_t window) {
  return ReadCardinalList(connection, window, InternAtom(connection, "_NET_WM_WINDOW_TYPE"),
                          XCB_ATOM_ATOM);
}

std::vector<xcb_atom_t> WindowStates(xcb_connection_t* connection, xcb_window_t window) {
  return ReadCardinalList(connection, window, InternAtom(connection, "_NET_WM_STATE"),
                          XCB_ATOM_ATOM);
}

std::optional<xcb_window_t> FindOtherDesktopWindow(xcb_connection_t* connection, xcb_window_t root,
                                                   xcb_window_t own) {
  const xcb_atom_t desktopType = InternAtom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
  // Managed clients are listed by the window manager (reparented ones included); an
  // unmanaged desktop, or one under no window manager at all, is a child of the root.
  std::vector<xcb_window_t> candidates = ReadCardinalList(
      connection, root, InternAtom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  const std::vector<xcb_window_t> children = RootChildren(connection, root);
  candidates.insert(candidates.end(), children.begin(), children.end());
  // Managed clients are checked first, then root children. A window in both lists is checked
  // twice, which changes nothing because the first match returns.
  for (xcb_window_t window : candidates) {
    if (window != own && Contains(WindowTypes(connection, window), desktopType))
      return window;
  }
  return std::nullopt;
}

std::optional<std::array<int32_t, 4>> WorkArea(xcb_connection_t* connection, xcb_window_t root) {
  const std::vector<uint32_t> areas = ReadCardinalList(
      connection, root, InternAtom(connection, "_NET_WORKAREA"), XCB_ATOM_CARDINAL);
  const std::vector<uint32_t> current = ReadCardinalList(
      connection, root, InternAtom(connection, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
  // Without _NET_CURRENT_DESKTOP the first desktop is used.
  size_t desktop = current.empty() ? 0 : current.front();
  if (areas.size() < 4)
    return std::nullopt;
  // An index past the published areas falls back to the first. With eight values (two desktops),
  // current desktop 5 gives 5 >= 2 and so desktop 0, while current desktop 1 uses values 4 to 7.
  if (desktop >= areas.size() / 4)
    desktop = 0;
  const uint32_t* area = &areas[desktop * 4];
  // The values are CARDINAL, and the cast keeps them unchanged for any value below 2^31.
  return std::array<int32_t, 4>{static_cast<int32_t>(area[0]), static_cast<int32_t>(area[1]),
                                static_cast<int32_t>(area[2]), static_cast<int32_t>(area[3])};
}

void RestackAbove(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                  xcb_window_t sibling) {
  // An EWMH window manager sets _NET_SUPPORTING_WM_CHECK on the root, and its presence alone
  // decides which path is taken.
  const bool managed =
      !ReadCardinalList(connection, root, InternAtom(connection, "_NET_SUPPORTING_WM_CHECK"),
                        XCB_ATOM_WINDOW)
           .empty();
  if (managed) {
    // Source 2: a pager or other tool acting for the user, which window managers obey.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = InternAtom(connection, "_NET_RESTACK_WINDOW");
    message.data.data32[0] = 2;
    message.data.data32[1] = sibling;
    message.data.data32[2] = XCB_STACK_MODE_ABOVE;
    // EWMH requests reach the window manager as client messages sent to the root with these masks.
    // Propagate is 0 because the root has no parent.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  } else {
    // The X protocol takes values in the order of their mask bits, so the sibling comes before the
    // stack mode.
    const uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection, window,
                         XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  }
  xcb_flush(connection);
}

std::string WindowTitle(xcb_connection_t* connection, xcb_window_t window) {
  std::string title = ReadText(connection, window, InternAtom(connection, "_NET_WM_NAME"),
                               InternAtom(connection, "UTF8_STRING"));
  // The legacy WM_NAME of type STRING is tried only when the UTF-8 title is absent or empty.
  if (title.empty())
    title = ReadText(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
  return title;
}

}  // namespace desktop
