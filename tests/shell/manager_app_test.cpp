// The application shell in this process on a real X11 desktop (Xvfb): what a failing start
// leaves behind on the screen, the stacking beside another desktop window, and the whole
// frame when the desktop shows again after a window covered it. What needs no window runs
// on the null backend (manager_app_null_test.cpp).
#include "shell/manager_app.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/wallpaper_player.h"
#include "base/log.h"
#include "manager_app_fixture.h"
#include "manager_app_test_support.h"
#include "ui/settings.h"

namespace shell::test {
namespace {

using ::testing::HasSubstr;

// Our windows the X server still has mapped.
int ViewableQuenlowWindows() {
  QApplication::processEvents();
  int count = 0;
  for (const auto& window : xtest::TopLevelWindows(g_xvfb->connection(), g_xvfb->root()))
    count += window.viewable && window.title == "Quenlow" ? 1 : 0;
  return count;
}

TEST_F(ManagerAppTest, AnyExceptionDuringTheStartShowsItsMessageAndLeavesNothingBehind) {
  ShellOptions options;
  options.document = "/wallpapers/lake.scene";
  options.readDocument = [](const std::filesystem::path&) -> std::vector<uint8_t> {
    throw std::runtime_error("the disk is on fire");
  };
  ManagerApp manager(options);

  // The error box is modal: take its text and close it as a user would.
  QString shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&shown] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->close();
    }
  });
  closer.start(20);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(manager.Start());
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  closer.stop();

  EXPECT_EQ(shown, QStringLiteral("The player could not start: the disk is on fire"));
  EXPECT_THAT(stderrText, HasSubstr("the disk is on fire"));
  EXPECT_EQ(manager.managerUi(), nullptr);  // no tray icon, no dialog
  for (const QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(widget->isVisible()) << widget->windowTitle().toStdString();
  EXPECT_EQ(ViewableQuenlowWindows(), 0);
  EXPECT_TRUE(ui::GetWallpaper().isEmpty());
}

}  // namespace
}  // namespace shell::test

namespace shell::test {
namespace {

using namespace std::chrono_literals;

// Index of a top-level window in the stacking order, bottom first; -1 when not there.
int StackingIndex(xcb_window_t window) {
  QApplication::processEvents();
  const auto windows = xtest::TopLevelWindows(g_xvfb->connection(), g_xvfb->root());
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].id == window)
      return static_cast<int>(i);
  }
  return -1;
}

xcb_window_t ViewableQuenlowWindow() {
  QApplication::processEvents();
  for (const auto& window : xtest::TopLevelWindows(g_xvfb->connection(), g_xvfb->root())) {
    if (window.viewable && window.title == "Quenlow")
      return window.id;
  }
  return 0;
}

// Another program's desktop window, as a file manager would make it.
xcb_window_t MapOtherDesktopWindow() {
  xcb_connection_t* x = g_xvfb->connection();
  const xcb_window_t other =
      xtest::CreatePlainWindow(x, g_xvfb->root(), 0, 0, kScreenWidth, kScreenHeight, "files");
  auto atom = [x](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return value;
  };
  const xcb_atom_t desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, other, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                      32, 1, &desktopType);
  xcb_map_window(x, other);
  xcb_flush(x);
  return other;
}

TEST_F(ManagerAppTest, ShownIconsPutOurDesktopAboveAnotherDesktopWindowAndSaySoOnce) {
  const xcb_window_t other = MapOtherDesktopWindow();
  ManagerApp manager(ShellOptions{});
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(manager.Start());
  ASSERT_TRUE(xtest::WaitUntil([] { return ViewableQuenlowWindow() != 0; }, 10s));
  const xcb_window_t ours = ViewableQuenlowWindow();
  EXPECT_TRUE(xtest::WaitUntil([&] { return StackingIndex(ours) > StackingIndex(other); }, 5s));

  manager.ShowDesktopIcons(false);  // hidden icons: the bottom, as without icons
  EXPECT_TRUE(xtest::WaitUntil([&] { return StackingIndex(ours) < StackingIndex(other); }, 5s));
  manager.ShowDesktopIcons(true);
  EXPECT_TRUE(xtest::WaitUntil([&] { return StackingIndex(ours) > StackingIndex(other); }, 5s));
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string notice = "Another program draws a desktop (“files”)";
  ASSERT_NE(said.find(notice), std::string::npos) << said;
  EXPECT_EQ(said.find(notice, said.find(notice) + 1), std::string::npos) << said;  // once
  manager.Close();
  xcb_destroy_window(g_xvfb->connection(), other);
  xcb_flush(g_xvfb->connection());
}

// The player's log lines while it lives (they may come from any thread).
class LogCapture {
 public:
  LogCapture() : wasVerbose_(IsVerbose()) {
    SetVerbose(true);
    SetLogSink([this](std::string_view line) {
      const std::lock_guard<std::mutex> guard(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() {
    SetLogSink({});
    SetVerbose(wasVerbose_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Runs the event loop until `line` is written, for a few seconds at most.
  bool WaitFor(const std::string& line) {
    return xtest::WaitUntil(
        [&] {
          QApplication::processEvents();
          const std::lock_guard<std::mutex> guard(mutex_);
          return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
        },
        5s);
  }
  void Clear() {
    const std::lock_guard<std::mutex> guard(mutex_);
    lines_.clear();
  }

 private:
  bool wasVerbose_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The desktop hidden and shown again, as when the display powers down and up: the
// first frame it shows is whole, whether or not frames paused meanwhile.
TEST_F(ManagerAppTest, TheDesktopShowsAgainWithAWholeFrame) {
  LogCapture log;
  ui::SetSleepTime(4);
  ManagerApp manager(ShellOptions{kStill, false});
  ASSERT_TRUE(manager.Start());
  xcb_connection_t* x = g_xvfb->connection();
  for (const bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "paused while hidden" : "frames while hidden");
    manager.SetPauseWhenCovered(pause);
    EXPECT_TRUE(WaitForFrames(manager, true));
    log.Clear();
    const xcb_window_t cover =
        xtest::CreatePlainWindow(x, g_xvfb->root(), 0, 0, kScreenWidth, kScreenHeight, "cover");
    xcb_map_window(x, cover);
    xcb_flush(x);
    EXPECT_TRUE(log.WaitFor("desktop: nobody can see the desktop: rendering pauses"));
    xcb_destroy_window(x, cover);
    xcb_flush(x);
    EXPECT_TRUE(log.WaitFor("desktop: the desktop shows again: rendering goes on"));
    EXPECT_TRUE(WaitForFrames(manager, false));
  }
  manager.Close();
}

}  // namespace
}  // namespace shell::test
