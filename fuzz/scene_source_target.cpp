#include "scene_source_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/embedded_resources.h"
#include "authoring/file_io.h"
#include "authoring/mask_image.h"
#include "authoring/scene_source.h"
#include "document/resource_library.h"
#include "gfx/image.h"

namespace fs = std::filesystem;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

// A picture whose bytes differ with `seed`, so that the secret one outside the folder is
// told apart from the ones inside wherever its bytes turn up.
std::vector<uint8_t> Png(uint32_t width, uint32_t height, uint8_t seed, bool grey) {
  gfx::Image image;
  image.width = width;
  image.height = height;
  image.rgba.resize(size_t{width} * height * 4);
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const auto value = static_cast<uint8_t>(seed + i * 13);
    image.rgba[i] = value;
    image.rgba[i + 1] = grey ? value : static_cast<uint8_t>(value ^ 0x5A);
    image.rgba[i + 2] = grey ? value : static_cast<uint8_t>(value + seed);
    image.rgba[i + 3] = 255;
  }
  return gfx::EncodePng(image);
}

std::vector<uint8_t> Dds(uint32_t width, uint32_t height, uint8_t seed) {
  std::vector<std::vector<uint8_t>> levels;
  for (uint32_t w = width, h = height;; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
    std::vector<uint8_t> level(size_t{w} * h);
    for (size_t i = 0; i < level.size(); ++i)
      level[i] = static_cast<uint8_t>(seed + i * 29);
    levels.push_back(std::move(level));
    if (w == 1 && h == 1)
      break;
  }
  return tools::WriteA8Dds(width, height, levels);
}

// 16-bit mono PCM at 8 kHz.
std::vector<uint8_t> Wave(uint8_t seed) {
  std::vector<uint8_t> samples(32);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<uint8_t>(seed + i * 7);
  auto u32 = [](uint32_t v) {
    return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  };
  std::vector<uint8_t> out;
  auto put = [&](std::string_view text) { out.insert(out.end(), text.begin(), text.end()); };
  auto putBytes = [&](const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
  put("RIFF");
  putBytes(u32(static_cast<uint32_t>(36 + samples.size())));
  put("WAVEfmt ");
  putBytes(u32(16));
  putBytes({1, 0, 1, 0});  // PCM, one channel
  putBytes(u32(8000));
  putBytes(u32(16000));
  putBytes({2, 0, 16, 0});  // block align, bits per sample
  put("data");
  putBytes(u32(static_cast<uint32_t>(samples.size())));
  putBytes(samples);
  return out;
}

// The folder the fuzzed source lies in, and what lies around it:
//   scene/                 the source's folder (the source itself is never on disk)
//     picture.png alias.png->picture.png sub/up.png->../picture.png
//     masks/mask.png masks/mask.dds sound.wav
//     escape.png escape.dds escape.wav (links to ../outside/secret.*)
//     outside->../outside  absolute.png->ROOT/outside/secret.png  loop->loop  pipe (a FIFO)
//   outside/               secret.png secret.dds secret.wav
//   scene-sibling/         secret.png (a folder whose name starts with the source folder's)
// It has a fixed name, so that a source naming ROOT/outside/secret.png by its absolute path
// replays the same on every run; it is built under a name of its own and renamed into
// place, so that fuzzers started together never see half of it.
struct Folder {
  fs::path root;
  fs::path sourceFile;
  fs::path sourceDir;  // canonical
  std::vector<std::vector<uint8_t>> secrets;
};

void Build(const fs::path& at, const fs::path& root, const Folder& folder) {
  const std::vector<uint8_t> secretPng = folder.secrets[0], secretDds = folder.secrets[1],
                             secretWave = folder.secrets[2];
  fs::create_directories(at / "scene/masks");
  fs::create_directories(at / "scene/sub");
  fs::create_directories(at / "outside");
  fs::create_directories(at / "scene-sibling");
  tools::WriteFileBytes(at / "scene/picture.png", Png(8, 4, 1, false));
  tools::WriteFileBytes(at / "scene/masks/mask.png", Png(4, 2, 2, true));
  tools::WriteFileBytes(at / "scene/masks/mask.dds", Dds(4, 2, 3));
  tools::WriteFileBytes(at / "scene/sound.wav", Wave(4));
  tools::WriteFileBytes(at / "outside/secret.png", secretPng);
  tools::WriteFileBytes(at / "outside/secret.dds", secretDds);
  tools::WriteFileBytes(at / "outside/secret.wav", secretWave);
  tools::WriteFileBytes(at / "scene-sibling/secret.png", secretPng);
  fs::create_symlink("picture.png", at / "scene/alias.png");
  fs::create_symlink("../picture.png", at / "scene/sub/up.png");
  fs::create_symlink("../outside/secret.png", at / "scene/escape.png");
  fs::create_symlink("../outside/secret.dds", at / "scene/escape.dds");
  fs::create_symlink("../outside/secret.wav", at / "scene/escape.wav");
  fs::create_directory_symlink("../outside", at / "scene/outside");
  fs::create_symlink(root / "outside/secret.png", at / "scene/absolute.png");
  fs::create_symlink("loop", at / "scene/loop");
  if (::mkfifo((at / "scene/pipe").c_str(), 0600) != 0)
    std::abort();
}

const Folder& TheFolder() {
  static const Folder folder = [] {
    Folder out;
    out.root = fs::temp_directory_path() / "quenlow-scene-source-fuzz-1";
    out.sourceFile = out.root / "scene/scene.json";
    out.secrets = {Png(8, 4, 101, false), Dds(4, 2, 102), Wave(103)};
    if (!fs::exists(out.root / "scene")) {
      const fs::path building = out.root.string() + "." + std::to_string(::getpid());
      fs::remove_all(building);
      Build(building, out.root, out);
      std::error_code taken;  // another fuzzer was first: its folder is the same
      fs::rename(building, out.root, taken);
      fs::remove_all(building);
    }
    out.sourceDir = fs::canonical(out.root / "scene");
    return out;
  }();
  return folder;
}

const ResourceLibrary& BuiltInNames() {
  static const ResourceLibrary library = ResourceLibrary::Parse(EmbeddedEffectLibraryBytes());
  return library;
}

bool Contains(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& part) {
  return std::search(whole.begin(), whole.end(),
                     std::boyer_moore_horspool_searcher(part.begin(), part.end())) != whole.end();
}

bool InsideSourceDir(const fs::path& file, const Folder& folder) {
  const fs::path resolved = fs::weakly_canonical(file);
  const auto [dirEnd, fileAt] =
      std::mismatch(folder.sourceDir.begin(), folder.sourceDir.end(), resolved.begin(), resolved.end());
  return dirEnd == folder.sourceDir.end() && fileAt != resolved.end();
}

// A packed source: it read only files inside its folder, and nothing from outside is in it.
void CheckPacked(const tools::PackedSource& packed, const Folder& folder) {
  Require(!packed.inputs.empty() && packed.inputs.front() == folder.sourceFile);
  for (size_t i = 1; i < packed.inputs.size(); ++i)
    Require(InsideSourceDir(packed.inputs[i], folder));
  for (const std::vector<uint8_t>& secret : folder.secrets)
    Require(!Contains(packed.document, secret));
}

}  // namespace

void CheckSceneSourceBytes(const uint8_t* data, size_t size) {
  const Folder& folder = TheFolder();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tools::SourceOptions options;
  options.builtIn = &BuiltInNames();
  tools::PackedSource packed;
  try {
    packed = tools::PackSourceText(text, folder.sourceFile, options);
  } catch (const tools::SourceError&) {
    return;
  }
  CheckPacked(packed, folder);
  // The same source packs to the same bytes (masks get the same GUIDs), and with its
  // pictures re-encoded as JPEG (every picture of the folder decodes).
  Require(tools::PackSourceText(text, folder.sourceFile, options).document == packed.document);
  options.jpegQuality = 50;
  CheckPacked(tools::PackSourceText(text, folder.sourceFile, options), folder);
}
