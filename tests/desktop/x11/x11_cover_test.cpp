// Whether a window covers the desktop, read from what the windows of other programs say
// about themselves (EWMH state) and where they are. No window manager here: the windows
// stay where and as large as they were made, and the root's children are the clients.

#include "desktop/x11/x11_cover.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "desktop_test_support.h"

namespace desktop {
namespace {

using test::g_xvfb;
using test::kScreenHeight;
using test::kScreenWidth;

// The second argument is 0, so the server creates the atom if it does not know the name yet. The
// reply is malloc'd by xcb and released with free. Returns 0 when no reply arrives.
xcb_atom_t Atom(xcb_connection_t* x, const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      x, xcb_intern_atom(x, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : 0;
  std::free(reply);
  return atom;
}

// Describes one window of another program: its place and size, the atom names to write into
// _NET_WM_STATE, whether to map it, and a border width applied only when nonzero.
struct Window {
  int x, y, width, height;
  std::vector<std::string> states;
  bool mapped = true;
  uint32_t border = 0;
};

// The window is a direct child of the root, as a client is without a window manager. _NET_WM_STATE
// is written even for an empty list, so the property exists with zero items.
xcb_window_t Make(const Window& window) {
  xcb_connection_t* x = g_xvfb->connection();
  const xcb_window_t id = xtest::CreatePlainWindow(x, g_xvfb->root(), window.x, window.y,
                                                   window.width, window.height, "other");
  std::vector<xcb_atom_t> atoms;
  for (const std::string& state : window.states)
    atoms.push_back(Atom(x, state));
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, Atom(x, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(atoms.size()), atoms.data());
  if (window.border != 0)
    xcb_configure_window(x, id, XCB_CONFIG_WINDOW_BORDER_WIDTH, &window.border);
  if (window.mapped)
    xcb_map_window(x, id);
  // The input-focus query waits for a reply, so every request sent before it has been handled by
  // the server when Make returns, and the cover check sees the window as made.
  std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));  // round trip
  return id;
}

TEST(X11CoverTest, EveryMonitorMustHaveAWindowOverIt) {
  const MonitorRect whole{0, 0, kScreenWidth, kScreenHeight};
  const MonitorRect left{0, 0, kScreenWidth / 2, kScreenHeight};
  const MonitorRect right{kScreenWidth / 2, 0, kScreenWidth / 2, kScreenHeight};
  struct Case {
    const char* what;
    std::vector<Window> windows;
    std::vector<MonitorRect> monitors;
    bool covered;
  };
  // In the border case the window is kScreenWidth - 4 wide, and a 2-pixel border on each side adds
  // 4, so its outer edges meet the screen's. In the last two-monitor case the 30 x 30 fullscreen
  // window lies inside the right monitor and counts for it, while the plain half-width window
  // covers the left one. With no monitors at all, the answer is false.
  const std::vector<Case> cases = {
      {"nothing", {}, {whole}, false},
      {"a window over the whole screen", {{0, 0, kScreenWidth, kScreenHeight, {}}}, {whole}, true},
      {"a small window", {{10, 10, 100, 80, {}}}, {whole}, false},
      {"a window whose border reaches the edges",
       {{0, 0, kScreenWidth - 4, kScreenHeight - 4, {}, true, 2}},
       {whole},
       true},
      {"a small fullscreen one (its manager will grow it)",
       {{10, 10, 200, 200, {"_NET_WM_STATE_FULLSCREEN"}}},
       {whole},
       true},
      {"maximised both ways",
       {{10, 10, 200, 200, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}}},
       {whole},
       true},
      {"maximised one way only",
       {{10, 10, 200, 200, {"_NET_WM_STATE_MAXIMIZED_VERT"}}},
       {whole},
       false},
      {"hidden (minimised)",
       {{0, 0, kScreenWidth, kScreenHeight, {"_NET_WM_STATE_HIDDEN"}}},
       {whole},
       false},
      {"not mapped", {{0, 0, kScreenWidth, kScreenHeight, {}, false}}, {whole}, false},
      {"one of two monitors", {{0, 0, kScreenWidth / 2, kScreenHeight, {}}}, {left, right}, false},
      {"both of two monitors",
       {{0, 0, kScreenWidth / 2, kScreenHeight, {}},
        {kScreenWidth - 40, 0, 30, 30, {"_NET_WM_STATE_FULLSCREEN"}}},
       {left, right},
       true},
      {"no monitor", {{0, 0, kScreenWidth, kScreenHeight, {}}}, {}, false},
  };
  xcb_connection_t* x = g_xvfb->connection();
  for (const Case& c : cases) {
    std::vector<xcb_window_t> made;
    for (const Window& window : c.windows)
      made.push_back(Make(window));
    // Passing 0 as the last argument leaves every window eligible to cover.
    EXPECT_EQ(EveryMonitorCovered(x, g_xvfb->root(), c.monitors, 0), c.covered) << c.what;
    // The player's own window never counts.
    if (made.size() == 1 && c.covered) {
      // Only single-window cases that were covered are rechecked, so naming that one window leaves
      // nothing else that could cover the monitors.
      EXPECT_FALSE(EveryMonitorCovered(x, g_xvfb->root(), c.monitors, made.front())) << c.what;
    }
    // Each case's windows are destroyed and the requests flushed before the next case, so they do
    // not linger among the root's children.
    for (xcb_window_t window : made)
      xcb_destroy_window(x, window);
    xcb_flush(x);
  }
}

TEST(X11CoverTest, ScreenSaverAndPowerAreReadWithoutComplaint) {
  // Xvfb starts with the screen saver off and the display on (it has no DPMS extension,
  // which reads as powered up).
  xcb_connection_t* x = g_xvfb->connection();
  EXPECT_FALSE(ScreenSaverActive(x, g_xvfb->root()));
  EXPECT_FALSE(DisplayPoweredDown(x));
}

TEST(X11CoverTest, TheWatcherSaysWhenTheScreenSaverComesAndGoes) {
  xcb_connection_t* x = g_xvfb->connection();
  // The watcher is given the same 0 as the direct calls above and one monitor over the whole
  // screen before anything changes.
  X11CoverWatcher watcher(0);
  std::vector<bool> reported;
  QObject::connect(&watcher, &X11CoverWatcher::hiddenChanged,
                   [&](bool hidden) { reported.push_back(hidden); });
  watcher.SetMonitors({{0, 0, kScreenWidth, kScreenHeight}});
  // Forcing the saver on must make the watcher report hidden; the result is polled with
  // WaitWithEvents rather than read at once.
  xcb_force_screen_saver(x, XCB_SCREEN_SAVER_ACTIVE);
  xcb_flush(x);
  EXPECT_TRUE(test::WaitWithEvents([&] { return watcher.Hidden(); }));
  EXPECT_TRUE(ScreenSaverActive(x, g_xvfb->root()));
  xcb_force_screen_saver(x, XCB_SCREEN_SAVER_RESET);
  xcb_flush(x);
  EXPECT_TRUE(test::WaitWithEvents([&] { return !watcher.Hidden(); }));
  // Exactly one report per change, in order: hidden when the saver starts and shown when it is
  // reset, with no repeats of the same state.
  EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

TEST(X11CoverTest, TheWatcherSaysWhenAWindowCoversAndUncoversTheScreen) {
  X11CoverWatcher watcher(0);
  std::vector<bool> reported;
  QObject::connect(&watcher, &X11CoverWatcher::hiddenChanged,
                   [&](bool hidden) { reported.push_back(hidden); });
  watcher.SetMonitors({{0, 0, kScreenWidth, kScreenHeight}});
  // With no other window over the single monitor, the watcher starts shown.
  EXPECT_FALSE(watcher.Hidden());
  // Make maps the window and does a round trip, so the watcher can only learn of it from the
  // server.
  const xcb_window_t cover = Make({0, 0, kScreenWidth, kScreenHeight, {}});
  EXPECT_TRUE(test::WaitWithEvents([&] { return watcher.Hidden(); }));
  xcb_destroy_window(g_xvfb->connection(), cover);
  xcb_flush(g_xvfb->connection());
  EXPECT_TRUE(test::WaitWithEvents([&] { return !watcher.Hidden(); }));
  // Destroying the cover must bring exactly one change back to shown, after the one change to
  // hidden.
  EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace desktop
