// The icon layer's tests run on Qt's offscreen platform with a generated icon theme and
// a throw-away home, so nothing depends on the machine's desktop or themes.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>

#include <cstdlib>
#include <fstream>

#include "icons_test_support.h"
#include "x_session.h"

namespace icons_test {

namespace {
std::filesystem::path themeRoot;
}  // namespace

const std::filesystem::path& ThemeRoot() {
  return themeRoot;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void WritePicture(const std::filesystem::path& path, int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  image.save(QFile::decodeName(QByteArray::fromStdString(path.native())), "PNG");
}

namespace {

void WriteThemeIcon(const std::filesystem::path& folder, const char* name, QColor colour,
                    bool round) {
  std::filesystem::create_directories(folder);
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  if (round)
    painter.drawEllipse(QRect(6, 6, 36, 36));
  else
    painter.drawRect(QRect(8, 4, 32, 40));
  painter.end();
  image.save(QFile::decodeName(QByteArray::fromStdString((folder / (std::string(name) + ".png")).native())),
             "PNG");
}

}  // namespace

void InstallTestIconTheme(const std::filesystem::path& root) {
  const std::filesystem::path theme = root / "quenlow-test";
  WriteFile(theme / "index.theme",
            "[Icon Theme]\nName=Quenlow test\nDirectories=48x48/places,48x48/mimetypes,48x48/apps\n\n"
            "[48x48/places]\nSize=48\nContext=Places\nType=Fixed\n\n"
            "[48x48/mimetypes]\nSize=48\nContext=MimeTypes\nType=Fixed\n\n"
            "[48x48/apps]\nSize=48\nContext=Applications\nType=Fixed\n");
  WriteThemeIcon(theme / "48x48/places", "folder", QColor(70, 110, 220), false);
  WriteThemeIcon(theme / "48x48/mimetypes", "text-x-generic", QColor(200, 200, 200), false);
  WriteThemeIcon(theme / "48x48/mimetypes", "image-x-generic", QColor(220, 160, 40), false);
  WriteThemeIcon(theme / "48x48/apps", "application-x-executable", QColor(60, 180, 90), true);
  WriteThemeIcon(theme / "48x48/apps", "quenlow-launcher", QColor(200, 60, 160), true);
  QIcon::setThemeSearchPaths({QFile::decodeName(QByteArray::fromStdString(root.native()))});
  QIcon::setThemeName(QStringLiteral("quenlow-test"));
  QIcon::setFallbackThemeName(QStringLiteral("quenlow-test"));
}

}  // namespace icons_test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  static xtest::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home.path() / ".local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home.path() / ".cache").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  QGuiApplication app(argc, argv);
  icons_test::themeRoot = home.path() / "icons";
  icons_test::InstallTestIconTheme(icons_test::themeRoot);
  return RUN_ALL_TESTS();
}
