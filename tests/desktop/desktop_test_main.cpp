// The desktop tests run in-process against a private Xvfb, started here before Qt so
// that Qt's xcb platform connects to it. Listing the tests needs no X server.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "desktop_test_support.h"

namespace desktop::test {

xtest::Xvfb* g_xvfb = nullptr;

}  // namespace desktop::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  auto xvfb =
      std::make_unique<xtest::Xvfb>(desktop::test::kScreenWidth, desktop::test::kScreenHeight);
  if (!xvfb->ok()) {
    std::fputs("desktop_tests: cannot start Xvfb\n", stderr);
    return 1;
  }
  desktop::test::g_xvfb = xvfb.get();
  ::setenv("DISPLAY", xvfb->display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::unsetenv("WAYLAND_DISPLAY");  // the X11 desktop under test, even inside a Wayland session
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  int result = 0;
  {
    QGuiApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
