// Runs the interface tests under the offscreen platform with a temporary home, so the
// real user's settings and autostart folder are never touched.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/autorun.h"
#include "ui/browser.h"
#include "ui/settings.h"
#include "ui/ui_strings.h"
#include "ui_test_support.h"

namespace ui::test {

// One recorder for the whole run, built on first use. main registers it as the URL handler, and
// tests read and clear its opened list.
UrlRecorder& UrlRecorder::Instance() {
  static UrlRecorder recorder;
  return recorder;
}

// A failed expectation marks the current test as failed, but the address is still returned.
QString UrlRecorder::OwnPage(std::string_view relative) {
  const QString address = OwnPageAddress(relative);
  // The tests run from the build tree, which holds the pages in share/quenlow.
  EXPECT_TRUE(address.startsWith(u"file:///") &&
              address.endsWith(QStringLiteral("/share/quenlow/") + QString::fromUtf8(relative)))
      << address.toStdString();
  return address;
}

namespace {

// Each call opens a fresh user-scope native store under fixed names. main points that path into
// the temporary home.
QSettings Store() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tessivo"),
                   QStringLiteral("Lorimbe"));
}

// The cleared store is synced to disk before the caches are reset.
void ClearEverything() {
  QSettings store = Store();
  store.clear();
  store.sync();
  QFile::remove(AutorunEntryPath());
  ResetSettingsCache();
  SetUiLangId(kLangEnglish);
  UrlRecorder::Instance().opened.clear();
}

}  // namespace

// Clearing in both SetUp and TearDown keeps a test that fails halfway from leaking state into the
// next one.
void UiTest::SetUp() {
  ClearEverything();
}
void UiTest::TearDown() {
  ClearEverything();
}

// Syncing makes the value visible to the separate QSettings objects the code under test opens.
void UiTest::StoreRaw(std::u16string_view name, const QVariant& value) {
  QSettings store = Store();
  store.setValue(QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())), value);
  store.sync();
}

// A fresh QSettings object reads the stored value, not the settings caches.
QVariant UiTest::ReadRaw(std::u16string_view name) {
  return Store().value(QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace ui::test

int main(int argc, char** argv) {
  QTemporaryDir home;  // needs no application object
  if (!home.isValid()) {
    return 1;
  }
  // The four folders must exist before the variables below point at them.
  for (const char* folder : {"config", "data", "cache", "runtime"}) {
    QDir(home.path()).mkpath(QString::fromLatin1(folder));
  }
  const QByteArray root = home.path().toLocal8Bit();
  // All variables are set before QApplication is constructed, so that Qt resolves its paths from
  // them.
  setenv("HOME", root.constData(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
  // Owner-only access for the runtime folder.
  QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");

  QApplication app(argc, argv);
  // Keeps the application alive when a test closes its last window.
  QApplication::setQuitOnLastWindowClosed(false);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     home.path() + QStringLiteral("/config"));
  // Routes every openUrl for these schemes to the recorder's Open slot.
  for (const char* scheme : {"http", "https", "file"}) {
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &ui::test::UrlRecorder::Instance(),
                                    "Open");
  }
  // Guard against a Qt that ignores the variables above.
  if (!QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           .startsWith(home.path())) {
    // Aborts before any test can write into the real configuration.
    return 1;
  }

  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Handlers are removed while the application object still exists.
  for (const char* scheme : {"http", "https", "file"}) {
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  return result;
}
