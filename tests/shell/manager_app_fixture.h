#pragma once

// What the ManagerApp tests share, on a real desktop (Xvfb) or on the null backend: a clean
// settings store around each test, the test documents, and waiting for frames.
#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/wallpaper_player.h"
#include "shell/manager_app.h"
#include "ui/settings.h"
#include "x_session.h"

namespace shell::test {

inline const std::filesystem::path kDataDir = QUENLOW_TEST_DATA_DIR;
// A picture that stands still: once its first frames are drawn, a frame redraws nothing.
inline const std::filesystem::path kStill = kDataDir / "documents" / "still.scene";

class ManagerAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    ui::SetShowDialog(false);  // the dialog would only cover the window
  }
  void TearDown() override { ClearSettings(); }

  static void ClearSettings() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tessivo"),
                    QStringLiteral("Lorimbe"));
    store.clear();
    store.sync();
    ui::ResetSettingsCache();
  }

  static QString Path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
  }
};

// Runs frames until the first view's last one was bounded by damage (`bounded`) or whole.
inline bool WaitForFrames(const ManagerApp& manager, bool bounded) {
  using namespace std::chrono_literals;
  return xtest::WaitUntil(
      [&] {
        QApplication::processEvents();
        return manager.player()->LastRedrawn(0).has_value() == bounded;
      },
      5s);
}

}  // namespace shell::test
