#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <string>

// Support for the icon layer's tests: an offscreen QGuiApplication (made in main), a
// generated icon theme that every test uses, and small file helpers.
namespace icons_test {

// The theme's folder; set up by main() before any test runs.
const std::filesystem::path& ThemeRoot();
// Makes the "quenlow-test" theme under `root` and makes it Qt's theme: solid shapes in
// distinct colours for folder, text-x-generic, image-x-generic, application-x-executable
// and "quenlow-launcher".
void InstallTestIconTheme(const std::filesystem::path& root);

void WriteFile(const std::filesystem::path& path, const std::string& text);
// A small picture (PNG) in one colour.
void WritePicture(const std::filesystem::path& path, int width, int height, QRgb colour);

}  // namespace icons_test
