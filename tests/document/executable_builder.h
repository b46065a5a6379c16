#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Builds Windows executables that carry a document, as the original system shipped its
// wallpapers, with the mingw-w64 binutils (windres and ld; Debian packages
// binutils-mingw-w64-i686 and binutils-mingw-w64-x86-64). Nothing in them ever runs.
namespace executable_builder {

// "i686" makes a PE32 file, "x86_64" a PE32+ one.
// `resources` are resource-script lines naming the file "document.scene", which holds
// `document`; by default the document as resource "DDS" 107. Empty, with the failing
// command in `error`, when the tools fail.
inline std::vector<uint8_t> Build(const std::vector<uint8_t>& document, const std::string& machine,
                                  std::string* error,
                                  const std::string& resources = "107 DDS \"document.scene\"\n") {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "quenlow-exe-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot make a temporary folder";
    return {};
  }
  const fs::path dir = pattern;
  {
    std::ofstream(dir / "document.scene", std::ios::binary)
        .write(reinterpret_cast<const char*>(document.data()),
               static_cast<std::streamsize>(document.size()));
    std::ofstream(dir / "wallpaper.rc") << resources;
  }
  // No C preprocessor is needed (or installed) for these scripts: cat passes them on.
  const std::string tools = machine + "-w64-mingw32-";
  const std::string command = "cd '" + dir.string() + "' && " + tools +
                              "windres --preprocessor=cat -O coff -i wallpaper.rc -o wallpaper.o "
                              "&& " +
                              tools + "ld --no-insert-timestamp -e 0 -o wallpaper.exe wallpaper.o";
  std::vector<uint8_t> bytes;
  if (std::system((command + " > /dev/null 2>&1").c_str()) == 0) {
    std::ifstream in(dir / "wallpaper.exe", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    *error = "failed: " + command;
  }
  fs::remove_all(dir);
  return bytes;
}

}  // namespace executable_builder
