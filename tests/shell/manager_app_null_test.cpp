// The application shell in this process on the null backend, where nothing needs a window:
// a remembered wallpaper that no longer opens, switching the running show to another
// document, what is remembered, the whole frame after the machine wakes, and pausing while
// the desktop is covered, seen on what the outputs are shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/null_backend.h"
#include "manager_app_fixture.h"

namespace shell::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr uint32_t kOutputWidth = 160, kOutputHeight = 120;

// `options` played on one small offscreen output.
ShellOptions OnNull(ShellOptions options = {}) {
  options.backend = "null";
  options.nullOutputs = {{kOutputWidth, kOutputHeight}};
  return options;
}

desktop::NullBackend& NullBackendOf(const ManagerApp& manager) {
  return dynamic_cast<desktop::NullBackend&>(*manager.backend());
}

TEST_F(ManagerAppTest, ARememberedWallpaperThatNoLongerOpensGivesWayToTheBuiltInScene) {
  const QString gone = Path(kDataDir / "documents" / "no-such-wallpaper.scene");
  ui::SetWallpaper(gone);
  ui::ResetSettingsCache();  // as at a new start

  ManagerApp manager(OnNull());
  ::testing::internal::CaptureStderr();
  const bool started = manager.Start();
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started) << stderrText;
  EXPECT_TRUE(manager.PlayingDocument().isEmpty());
  // Without a system tray (as here) the notice goes to standard error.
  EXPECT_THAT(stderrText, HasSubstr("Cannot open “" + gone.toStdString() +
                                    "”. The built-in wallpaper plays instead."));
  // Still the user's choice: the file may come back.
  ui::ResetSettingsCache();
  EXPECT_EQ(ui::GetWallpaper(), gone);
  manager.Close();
}

TEST_F(ManagerAppTest, ARememberedWallpaperPlaysAtTheStart) {
  const QString document = Path(kDataDir / "documents" / "two_slides.scene");
  ui::SetWallpaper(document);
  ui::ResetSettingsCache();
  ManagerApp manager(OnNull());
  ASSERT_TRUE(manager.Start());
  EXPECT_EQ(manager.PlayingDocument(), document);
  manager.Close();
}

TEST_F(ManagerAppTest, SwitchingPlaysTheNewDocumentAndAFailedSwitchKeepsTheShow) {
  const std::filesystem::path bad = std::filesystem::temp_directory_path() /
                                    ("quenlow-bad-" + std::to_string(::getpid()) + ".scene");
  std::ofstream(bad, std::ios::binary) << "not a scene document";
  const QString good = Path(kDataDir / "documents" / "two_slides.scene");

  ManagerApp manager(OnNull());
  ASSERT_TRUE(manager.Start());
  EXPECT_TRUE(manager.PlayingDocument().isEmpty());

  EXPECT_TRUE(manager.PlayDocument(good));
  EXPECT_EQ(manager.PlayingDocument(), good);
  EXPECT_FALSE(manager.PlayDocument(Path(bad)));
  EXPECT_FALSE(manager.PlayDocument(Path(kDataDir / "documents")));  // a folder
  EXPECT_EQ(manager.PlayingDocument(), good);
  EXPECT_TRUE(manager.PlayDocument(QString()));
  EXPECT_TRUE(manager.PlayingDocument().isEmpty());

  // Handed over by another start: played and remembered like a choice from the menu.
  EXPECT_TRUE(manager.HandleOpenRequest(good.toStdString()));
  EXPECT_EQ(manager.PlayingDocument(), good);
  ui::ResetSettingsCache();
  EXPECT_EQ(ui::GetWallpaper(), good);
  EXPECT_EQ(ui::GetRecentWallpapers(), QStringList{good});

  // A suspended player opens nothing until it is resumed, nor does a closing one.
  manager.SuspendPlayer();
  EXPECT_FALSE(manager.HandleOpenRequest(bad));
  EXPECT_FALSE(manager.PlayDocument(QString()));
  manager.ResumePlayer();
  manager.Close();
  EXPECT_FALSE(manager.PlayDocument(good));
  std::filesystem::remove(bad);
}

TEST_F(ManagerAppTest, ADocumentNamedAtTheStartIsRememberedUnlessItIsAPreview) {
  const std::filesystem::path document = kDataDir / "documents" / "two_slides.scene";
  {
    ManagerApp preview(OnNull(ShellOptions{document, true}));
    ASSERT_TRUE(preview.Start());
    EXPECT_EQ(preview.PlayingDocument(), Path(document));
    preview.Close();
  }
  ui::ResetSettingsCache();
  EXPECT_TRUE(ui::GetWallpaper().isEmpty());
  {
    ManagerApp desktop(OnNull(ShellOptions{document, false}));
    ASSERT_TRUE(desktop.Start());
    desktop.Close();
  }
  ui::ResetSettingsCache();
  EXPECT_EQ(ui::GetWallpaper(), Path(document));
}

TEST_F(ManagerAppTest, AfterSleepTheFirstFrameIsWhole) {
  ui::SetSleepTime(4);  // 150 ms frames: the whole ones are seen before a bounded one follows
  ManagerApp manager(OnNull(ShellOptions{kStill, true}));
  ASSERT_TRUE(manager.Start());
  ASSERT_TRUE(WaitForFrames(manager, true));

  manager.PauseForSleep();
  manager.WakeFromSleep();
  EXPECT_TRUE(WaitForFrames(manager, false));
  manager.Close();
}

// What the output is shown: a still picture changes nothing once drawn, nothing is shown
// while the covered desktop pauses, and the frame shown when it is uncovered is whole.
TEST_F(ManagerAppTest, ACoveredDesktopPausesAndIsShownWholeWhenUncovered) {
  ui::SetSleepTime(4);
  ManagerApp manager(OnNull(ShellOptions{kStill, false}));
  ASSERT_TRUE(manager.Start());
  desktop::NullBackend& backend = NullBackendOf(manager);
  const desktop::Output& output = *backend.Outputs().front();
  const std::vector<gfx::Rect> nothing{{0, 0, 1, 1}};  // the least a swap can say
  ASSERT_TRUE(xtest::WaitUntil(
      [&] {
        QApplication::processEvents();
        return backend.LastDamage(output) == nothing;
      },
      5s));
  gfx::Image shown;
  ASSERT_TRUE(backend.ReadOutput(output, &shown));
  EXPECT_EQ(shown.width, kOutputWidth);
  EXPECT_NE(shown.Pixel(kOutputWidth / 2, kOutputHeight / 2), 0xFF000000u) << "no picture";

  manager.SetPauseWhenCovered(true);
  backend.SetCovered(true);
  ASSERT_TRUE(xtest::WaitUntil([&] {
    QApplication::processEvents();
    return !backend.DesktopVisible();
  }, 5s));
  const uint64_t framesBefore = backend.FramesShown(output);
  xtest::WaitUntil([] {
    QApplication::processEvents();
    return false;
  }, 600ms);
  EXPECT_EQ(backend.FramesShown(output), framesBefore) << "frames while paused";

  backend.SetCovered(false);
  ASSERT_TRUE(xtest::WaitUntil(
      [&] {
        QApplication::processEvents();
        return backend.FramesShown(output) > framesBefore;
      },
      5s));
  const std::vector<gfx::Rect> whole{{0, 0, kOutputWidth, kOutputHeight}};
  EXPECT_EQ(backend.LastDamage(output), whole) << "not a whole frame";
  manager.Close();
}

}  // namespace
}  // namespace shell::test
