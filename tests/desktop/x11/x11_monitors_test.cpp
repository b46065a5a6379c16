/*
 * Tests monitor discovery: first the pure choice between RandR and Xinerama lists with the root
 * rectangle as a fallback, then the reading of a real Xvfb server with one screen.
 */
#include "desktop/x11/x11_monitors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_test_support.h"

namespace desktop::test {
namespace {

struct Case {
  const char* what;
  std::vector<X11Monitor> randr, xinerama;
  std::vector<std::string> chosen;  // names
};

TEST(X11MonitorsTest, TheListWithMoreMonitorsWinsAndTheRootIsTheLastResort) {
  const MonitorRect root{0, 0, 512, 240};
  const X11Monitor left{"left", {0, 0, 320, 240}}, right{"right", {320, 0, 192, 240}};
  const X11Monitor head0{"xinerama-0", {0, 0, 320, 240}}, head1{"xinerama-1", {320, 0, 192, 240}};
  const X11Monitor empty{"off", {0, 0, 0, 240}};
  // When RandR knows one monitor and Xinerama knows two, the longer Xinerama list is chosen.
  // Monitors with zero width are dropped, and when none are left a single monitor named screen
  // stands for the root.
  const Case cases[] = {
      {"RandR monitors", {left, right}, {head0, head1}, {"left", "right"}},
      {"RandR knowing one Xinerama screen", {left}, {head0, head1}, {"xinerama-0", "xinerama-1"}},
      {"monitors of no pixels left out", {left, empty}, {}, {"left"}},
      {"nothing known: the root", {empty}, {}, {"screen"}},
  };
  for (const Case& c : cases) {
    const std::vector<X11Monitor> chosen = ChooseMonitors(c.randr, c.xinerama, root);
    std::vector<std::string> names;
    for (const X11Monitor& monitor : chosen)
      names.push_back(monitor.name);
    EXPECT_EQ(names, c.chosen) << c.what;
  }
  // The fallback monitor takes the root's size, here 512 pixels wide.
  EXPECT_EQ(ChooseMonitors({}, {}, root).front().rect.width, 512);
}

TEST(X11MonitorsTest, OneScreenOfXvfbIsOneMonitorOverTheRoot) {
  const std::vector<X11Monitor> monitors =
      ReadMonitors(g_xvfb->connection(), g_xvfb->root());
  // Xvfb started with one screen yields one monitor exactly as large as that screen.
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].rect.width, kScreenWidth);
  EXPECT_EQ(monitors[0].rect.height, kScreenHeight);
}

}  // namespace
}  // namespace desktop::test
