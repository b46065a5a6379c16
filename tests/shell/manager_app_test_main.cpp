// ManagerApp in this process, against a private Xvfb and a throw-away home, both set up
// here before Qt starts. Listing the tests needs no X server.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "manager_app_test_support.h"

namespace shell::test {

xtest::Xvfb* g_xvfb = nullptr;

}  // namespace shell::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  auto xvfb = std::make_unique<xtest::Xvfb>(shell::test::kScreenWidth, shell::test::kScreenHeight);
  if (!xvfb->ok()) {
    std::fputs("shell_app_tests: cannot start Xvfb\n", stderr);
    return 1;
  }
  shell::test::g_xvfb = xvfb.get();
  const xtest::PlayerHome home(xvfb->display());
  for (const auto& [name, value] : home.Environment())
    ::setenv(name.c_str(), value.c_str(), 1);
  int result = 0;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    result = RUN_ALL_TESTS();
  }
  return result;
}
