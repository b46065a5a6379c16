/*
 * Checks DesktopWindow on the X server, using the test's own xcb connection, which is separate
 * from Qt's. It covers the window type and state atoms set before and after mapping, and stacking
 * below other windows or just above another desktop on request. It also covers finding another
 * program's desktop window, reading the work area from root properties, and taking XDND drops as
 * local paths. The helpers read the root's top-level windows in stacking order, bottom first.
 * XdndSource plays the other program: it sends the drag messages and answers the data request from
 * its own thread.
 */
#include "desktop/desktop_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "desktop/x11/x11_desktop.h"
#include "desktop_test_support.h"

namespace desktop::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Under the xcb platform, a Qt window id is the X window id.
xcb_window_t NativeId(const DesktopWindow& window) {
  return static_cast<xcb_window_t>(window.winId());
}

// Also false for a window that is not a top-level child of the root.
bool IsViewable(xcb_window_t window) {
  for (const xtest::WindowInfo& info : xtest::TopLevelWindows(g_xvfb->connection(), g_xvfb->root()))
    if (info.id == window)
      return info.viewable;
  return false;
}

// Position in the stacking order, 0 at the bottom; -1 when not a top-level window.
int StackingIndex(xcb_window_t window) {
  const auto windows = xtest::TopLevelWindows(g_xvfb->connection(), g_xvfb->root());
  const auto found = std::find_if(windows.begin(), windows.end(),
                                  [&](const xtest::WindowInfo& info) { return info.id == window; });
  // The position in the list is the stacking position, counted from the bottom.
  return found == windows.end() ? -1 : static_cast<int>(found - windows.begin());
}

TEST(DesktopWindowTest, DesktopIsMarkedBeforeMappingAndLiesBelowOtherWindows) {
  xcb_connection_t* x = g_xvfb->connection();
  // Created and mapped before the desktop window, so any stacking below it comes from the desktop
  // marking, not from the order of creation.
  const xcb_window_t other = xtest::CreatePlainWindow(x, g_xvfb->root(), 10, 10, 50, 50, "other");
  xcb_map_window(x, other);
  xcb_flush(x);

  DesktopWindow window(WindowKind::kDesktop);
  // CreateNative makes the X window without mapping it, so the type can be checked before mapping.
  ASSERT_TRUE(window.CreateNative());
  const xcb_window_t id = NativeId(window);
  // A window manager reads the type when the window is mapped, so it must be there first.
  EXPECT_FALSE(IsViewable(id));
  EXPECT_THAT(xtest::AtomNames(x, id, "_NET_WM_WINDOW_TYPE"),
              ElementsAre("_NET_WM_WINDOW_TYPE_DESKTOP"));

  window.ShowInPlace();
  ASSERT_TRUE(WaitWithEvents([&] { return IsViewable(id) && window.isExposed(); }));
  const auto states = xtest::AtomNames(x, id, "_NET_WM_STATE");
  EXPECT_THAT(states, Contains("_NET_WM_STATE_BELOW"));
  EXPECT_THAT(states, Contains("_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_THAT(states, Contains("_NET_WM_STATE_SKIP_PAGER"));
  EXPECT_THAT(xtest::AtomNames(x, id, "_NET_WM_WINDOW_TYPE"),
              ElementsAre("_NET_WM_WINDOW_TYPE_DESKTOP"));
  // Although mapped later, the desktop window lies below the other window.
  EXPECT_LT(StackingIndex(id), StackingIndex(other));
  EXPECT_EQ(window.geometry(), QRect(0, 0, kScreenWidth, kScreenHeight));
  EXPECT_EQ(window.PixelSize(), QSize(kScreenWidth, kScreenHeight));

  xcb_destroy_window(x, other);
  xcb_flush(x);
}

TEST(DesktopWindowTest, OrdinaryWindowIsNotADesktop) {
  DesktopWindow window(WindowKind::kOrdinary);
  ASSERT_TRUE(window.CreateNative());
  window.ShowInPlace();
  const xcb_window_t id = NativeId(window);
  ASSERT_TRUE(WaitWithEvents([&] { return IsViewable(id); }));
  EXPECT_THAT(xtest::AtomNames(g_xvfb->connection(), id, "_NET_WM_WINDOW_TYPE"),
              Not(Contains("_NET_WM_WINDOW_TYPE_DESKTOP")));
  EXPECT_THAT(xtest::AtomNames(g_xvfb->connection(), id, "_NET_WM_STATE"),
              Not(Contains("_NET_WM_STATE_BELOW")));
}

TEST(DesktopWindowTest, FindsAnotherProgramsDesktopWindowButNeverItsOwn) {
  DesktopWindow window(WindowKind::kDesktop);
  ASSERT_TRUE(window.CreateNative());
  window.ShowInPlace();
  // Its own desktop window is never reported.
  EXPECT_FALSE(window.FindOtherDesktop().has_value());

  // Another program's desktop, on a connection of its own.
  xcb_connection_t* x = g_xvfb->connection();
  const xcb_window_t other =
      xtest::CreatePlainWindow(x, g_xvfb->root(), 0, 0, 40, 40, "Other desktop");
  // Marked as a desktop window so that FindOtherDesktop can report it along with its title.
  MarkAsDesktopWindow(x, other);
  xcb_map_window(x, other);
  xcb_flush(x);

  const auto found = window.FindOtherDesktop();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->id, other);
  EXPECT_EQ(found->title, QStringLiteral("Other desktop"));

  xcb_destroy_window(x, other);
  xcb_flush(x);
}

TEST(DesktopWindowTest, TheWorkAreaComesFromTheWindowManagersCurrentDesktop) {
  DesktopWindow window(WindowKind::kDesktop);
  ASSERT_TRUE(window.CreateNative());
  window.ShowInPlace();
  ASSERT_TRUE(WaitWithEvents([&] { return window.isExposed(); }));
  // Xvfb runs no window manager, so until the root carries the properties below the area is empty.
  EXPECT_TRUE(window.WorkArea().isEmpty());  // no window manager says anything

  xcb_connection_t* x = g_xvfb->connection();
  const xcb_atom_t workArea = InternAtom(x, "_NET_WORKAREA");
  const xcb_atom_t current = InternAtom(x, "_NET_CURRENT_DESKTOP");
  // Two desktops; the second is current and has a 24-pixel panel at the top.
  const uint32_t areas[] = {0, 0, 320, 240, 0, 24, 320, 216};
  const uint32_t second = 1;
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, g_xvfb->root(), workArea, XCB_ATOM_CARDINAL, 32, 8, areas);
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, g_xvfb->root(), current, XCB_ATOM_CARDINAL, 32, 1, &second);
  xcb_flush(x);
  // The new value is read with no event loop in between, so WorkArea must query the server when it
  // is called.
  EXPECT_EQ(window.WorkArea(), QRect(0, 24, 320, 216));
  // Removed so that later tests again see no work area.
  xcb_delete_property(x, g_xvfb->root(), workArea);
  xcb_delete_property(x, g_xvfb->root(), current);
  xcb_flush(x);
}

TEST(DesktopWindowTest, AboveAnotherDesktopWhileAskedAndBackAtTheBottomAfter) {
  xcb_connection_t* x = g_xvfb->connection();
  const xcb_window_t other = xtest::CreatePlainWindow(x, g_xvfb->root(), 0, 0, 40, 40, "Files");
  MarkAsDesktopWindow(x, other);
  xcb_map_window(x, other);
  xcb_flush(x);
  DesktopWindow window(WindowKind::kDesktop);
  ASSERT_TRUE(window.CreateNative());
  window.SetAboveOtherDesktop(true);  // before showing: applied when shown
  window.ShowInPlace();
  ASSERT_TRUE(WaitWithEvents([&] { return IsViewable(NativeId(window)); }));
  // Directly above the other desktop, one place higher in the stacking order.
  EXPECT_TRUE(WaitWithEvents([&] { return StackingIndex(NativeId(window)) == StackingIndex(other) + 1; }));
  window.SetAboveOtherDesktop(false);
  // With the request dropped, it returns to the very bottom.
  EXPECT_TRUE(WaitWithEvents([&] { return StackingIndex(NativeId(window)) == 0; }));
  xcb_destroy_window(x, other);
  xcb_flush(x);
}

// Another program dragging files onto the window, speaking XDND (version 5) on the test's
// own connection: enter, position, drop. A thread of its own answers the target's
// messages and its request for the text/uri-list, since the toolkit waits for that data
// inside its event handling.
class XdndSource {
 public:
  XdndSource(xcb_connection_t* x, std::string uris) : x_(x), uris_(std::move(uris)) {
    // The source window owns XdndSelection, so the target's request for the dragged data comes to
    // this connection.
    source_ = xtest::CreatePlainWindow(x, g_xvfb->root(), 0, 0, 1, 1, "drag source");
    uriList_ = InternAtom(x, "text/uri-list");
    status_ = InternAtom(x, "XdndStatus");
    finished_ = InternAtom(x, "XdndFinished");
    xcb_set_selection_owner(x, source_, InternAtom(x, "XdndSelection"), XCB_CURRENT_TIME);
    xcb_flush(x);
    // Started last, once the atoms the thread compares against are set.
    server_ = std::thread([this] { Serve(); });
  }
  ~XdndSource() {
    // The thread is stopped and joined before its window is destroyed.
    stop_ = true;
    server_.join();
    xcb_destroy_window(x_, source_);
    xcb_flush(x_);
  }

  // Drops at (x, y) of the root on `target`; true when the target accepted the position
  // and said it finished.
  bool Drop(xcb_window_t target, int x, int y) {
    // XdndEnter carries the source window, the protocol version 5 in the top byte of the second
    // word, and text/uri-list as the first offered type.
    Send(target, "XdndEnter", {source_, 5u << 24, uriList_, 0, 0});
    // The root position is packed with x in the high 16 bits and y in the low 16.
    Send(target, "XdndPosition", {source_, 0, static_cast<uint32_t>(x << 16 | y), XCB_CURRENT_TIME,
                                  InternAtom(x_, "XdndActionCopy")});
    // Bit 0 of the status's second word says whether the target accepts the drop here.
    if (!WaitWithEvents([&] { return statuses_ > 0; }) || !accepted_)
      return false;
    Send(target, "XdndDrop", {source_, 0, XCB_CURRENT_TIME, 0, 0});
    // Set by the serving thread when XdndFinished arrives.
    return WaitWithEvents([&] { return finished_seen_.load(); });
  }

 private:
  void Send(xcb_window_t target, const char* type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = InternAtom(x_, type);
    std::copy(data.begin(), data.end(), message.data.data32);
    // With an empty event mask, the event goes to the client that created the target window.
    xcb_send_event(x_, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(x_);
  }

  void Serve() {
    // Polling without blocking lets the loop see stop_ within about 2 ms.
    while (!stop_) {
      xcb_generic_event_t* event = xcb_poll_for_event(x_);
      if (event == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      // The top bit only marks events delivered through SendEvent, so it is cleared before the
      // type is compared.
      const uint8_t kind = event->response_type & 0x7F;
      if (kind == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == status_) {
          accepted_ = (message->data.data32[1] & 1) != 0;
          ++statuses_;
        } else if (message->type == finished_) {
          finished_seen_ = true;
        }
      } else if (kind == XCB_SELECTION_REQUEST) {
        const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        // Every selection request is answered with the whole uri list, as 8-bit data of the type
        // requested. The requestor is then notified that the property is ready.
        xcb_change_property(x_, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                            request->target, 8, static_cast<uint32_t>(uris_.size()), uris_.data());
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = request->property;
        xcb_send_event(x_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(x_);
      }
      // Events returned by xcb are freed by the caller.
      free(event);
    }
  }

  xcb_connection_t* x_;
  std::string uris_;
  xcb_window_t source_ = 0;
  xcb_atom_t uriList_ = 0, status_ = 0, finished_ = 0;
  // These flags are shared between the serving thread and the thread that waits in Drop.
  std::atomic<bool> stop_{false}, accepted_{false}, finished_seen_{false};
  std::atomic<int> statuses_{0};
  std::thread server_;
};

TEST(DesktopWindowTest, FilesDroppedByAnotherProgramArriveAsLocalPaths) {
  DesktopWindow window(WindowKind::kDesktop);
  ASSERT_TRUE(window.CreateNative());
  window.ShowInPlace();
  ASSERT_TRUE(WaitWithEvents([&] { return window.isExposed(); }));
  std::vector<DropEvent> drops;
  QObject::connect(&window, &DesktopWindow::dropped,
                   [&drops](const DropEvent& event) { drops.push_back(event); });

  // The list is CRLF-separated. Only file URIs become paths, and %20 is decoded to a space.
  XdndSource source(g_xvfb->connection(),
                    "file:///tmp/one%20two.txt\r\nhttps://example.org/not-a-file\r\n"
                    "file:///tmp/three\r\n");
  ASSERT_TRUE(source.Drop(NativeId(window), 100, 60));
  ASSERT_TRUE(WaitWithEvents([&] { return !drops.empty(); }));
  EXPECT_THAT(drops[0].paths, ElementsAre("/tmp/one two.txt", "/tmp/three"));
  // The window fills the screen from (0, 0), so root coordinates equal window coordinates.
  EXPECT_DOUBLE_EQ(drops[0].x, 100);
  EXPECT_DOUBLE_EQ(drops[0].y, 60);
  // The drag offered only XdndActionCopy, so the drop is not a move.
  EXPECT_FALSE(drops[0].move);
}

}  // namespace
}  // namespace desktop::test
