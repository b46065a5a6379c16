// ManagerApp in this process on the null backend: no display at all, Qt's offscreen
// platform and a throw-away home, set up here before Qt starts.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "x_session.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  xtest::PlayerHome home("");
  home.environment()["QT_QPA_PLATFORM"] = "offscreen";
  for (const auto& [name, value] : home.Environment())
    ::setenv(name.c_str(), value.c_str(), 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  int result = 0;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    result = RUN_ALL_TESTS();
  }
  return result;
}
