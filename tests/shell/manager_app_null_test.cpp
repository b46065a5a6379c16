// The application shell in this process on the null backend, where nothing needs a window:
// a remembered wallpaper that no longer opens, switching the running show to another
// document, what is remembered, the whole frame after the machine wakes, and pausing while
// the desktop is covered, and the desktop icons on every output, seen on what the outputs
// are shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/icons/desktop_icons.h"
#include "desktop/null_backend.h"
#include "shell/screens.h"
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

// Waits until every output has shown a few more frames and the last changed nothing.
bool WaitUntilSettled(desktop::NullBackend& backend) {
  const std::vector<gfx::Rect> nothing{{0, 0, 1, 1}};  // the least a swap can say
  std::vector<uint64_t> before;
  for (const desktop::Output* output : backend.Outputs())
    before.push_back(backend.FramesShown(*output));
  return xtest::WaitUntil(
      [&] {
        QApplication::processEvents();
        const std::vector<desktop::Output*> outputs = backend.Outputs();
        for (size_t index = 0; index < outputs.size(); ++index) {
          if (backend.FramesShown(*outputs[index]) < before[index] + 3 ||
              backend.LastDamage(*outputs[index]) != nothing)
            return false;
        }
        return true;
      },
      10s);
}

// The bounding box of the pixels that differ between two pictures of one output; empty
// when none do.
QRect Differences(const gfx::Image& a, const gfx::Image& b) {
  QRect bounds;
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y))
        bounds |= QRect(static_cast<int>(x), static_cast<int>(y), 1, 1);
    }
  }
  return bounds;
}

// Two outputs of different shapes, per screen and spanning: each shows the desktop
// folder's icons laid out down its own columns, the short wide one wrapping into more
// columns than the tall narrow one, whose icons reach below the other's height.
class DesktopIconsOnEveryOutput : public ManagerAppTest,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(DesktopIconsOnEveryOutput, EachOutputShowsTheIconsLaidOutForItsOwnArea) {
  constexpr uint32_t kWideWidth = 320, kWideHeight = 200, kTallWidth = 200, kTallHeight = 400;
  const std::filesystem::path desk =
      std::filesystem::path(std::getenv("HOME")) / "Desktop";
  std::filesystem::create_directories(desk);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
    std::ofstream(desk / name) << name;
  ui::SetSpanScreens(GetParam());
  ui::SetSleepTime(4);

  ShellOptions options{kStill, false};
  options.backend = "null";
  options.nullOutputs = {{kWideWidth, kWideHeight}, {kTallWidth, kTallHeight}};
  ManagerApp manager(options);
  ASSERT_TRUE(manager.Start());
  desktop::NullBackend& backend = NullBackendOf(manager);
  const std::vector<desktop::Output*> outputs = backend.Outputs();
  ASSERT_EQ(outputs.size(), 2u);

  // Each output's layer: its own grid, six cells 96 pixels square down its columns.
  for (const desktop::Output* output : outputs) {
    desktop::icons::DesktopIcons* icons = manager.screens()->IconsOn(output->Id());
    ASSERT_NE(icons, nullptr);
    const desktop::OutputGeometry size = output->Geometry();
    const QRect area(0, 0, static_cast<int>(size.pixelWidth), static_cast<int>(size.pixelHeight));
    EXPECT_EQ(icons->model().grid().workArea, area);
    ASSERT_EQ(icons->model().entries().size(), 6u);
  }
  EXPECT_NE(manager.screens()->IconsOn(outputs[0]->Id()),
            manager.screens()->IconsOn(outputs[1]->Id()));

  ASSERT_TRUE(WaitUntilSettled(backend));
  std::vector<gfx::Image> withIcons(2), without(2);
  for (size_t index = 0; index < 2; ++index)
    ASSERT_TRUE(backend.ReadOutput(*outputs[index], &withIcons[index]));
  manager.ShowDesktopIcons(false);
  ASSERT_TRUE(WaitUntilSettled(backend));
  for (size_t index = 0; index < 2; ++index)
    ASSERT_TRUE(backend.ReadOutput(*outputs[index], &without[index]));

  // Wide: two rows of three columns, past the tall output's width.
  const QRect wide = Differences(withIcons[0], without[0]);
  EXPECT_FALSE(wide.isEmpty()) << "no icons on the first output";
  EXPECT_GT(wide.right(), 2 * 96);
  EXPECT_LT(wide.bottom(), 2 * 96);
  // Tall: four rows down the first column, below the wide output's height.
  const QRect tall = Differences(withIcons[1], without[1]);
  EXPECT_FALSE(tall.isEmpty()) << "no icons on the second output";
  EXPECT_GT(tall.bottom(), 3 * 96);
  EXPECT_LT(tall.right(), 2 * 96);
  manager.Close();
  std::filesystem::remove_all(desk);
}

INSTANTIATE_TEST_SUITE_P(PerScreenAndSpanning, DesktopIconsOnEveryOutput, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Spanning" : "PerScreen";
                         });

}  // namespace
}  // namespace shell::test
