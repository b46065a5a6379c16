#include "desktop/desktop_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/x11_desktop.h"
#include "desktop_test_support.h"

namespace desktop::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

xcb_window_t NativeId(const DesktopWindow& window) {
  return static_cast<xcb_window_t>(window.winId());
}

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
  return found == windows.end() ? -1 : static_cast<int>(found - windows.begin());
}

TEST(DesktopWindowTest, DesktopIsMarkedBeforeMappingAndLiesBelowOtherWindows) {
  xcb_connection_t* x = g_xvfb->connection();
  const xcb_window_t other = xtest::CreatePlainWindow(x, g_xvfb->root(), 10, 10, 50, 50, "other");
  xcb_map_window(x, other);
  xcb_flush(x);

  DesktopWindow window(WindowKind::kDesktop);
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
  EXPECT_FALSE(window.FindOtherDesktop().has_value());

  // Another program's desktop, on a connection of its own.
  xcb_connection_t* x = g_xvfb->connection();
  const xcb_window_t other =
      xtest::CreatePlainWindow(x, g_xvfb->root(), 0, 0, 40, 40, "Other desktop");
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
  EXPECT_EQ(window.WorkArea(), QRect(0, 24, 320, 216));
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
  EXPECT_TRUE(WaitWithEvents([&] { return StackingIndex(NativeId(window)) == StackingIndex(other) + 1; }));
  window.SetAboveOtherDesktop(false);
  EXPECT_TRUE(WaitWithEvents([&] { return StackingIndex(NativeId(window)) == 0; }));
  xcb_destroy_window(x, other);
  xcb_flush(x);
}

}  // namespace
}  // namespace desktop::test
