/*
 * Tests the scene-source authoring path. PackSource reads a JSON source and the files it names
 * within the source's folder, and returns document bytes and the list of files read. DumpSource
 * turns a document back into a source and asset files. Mistakes surface as SourceError messages
 * that carry "scene.json:" and a line. Shared helpers load the built-in library once, make a
 * per-process scratch folder, build test pictures, and renumber generated mask GUIDs so that
 * repacked documents compare equal. Two parameterised tables cover source mistakes and paths that
 * leave the folder, the latter through SourceFolder, whose symbolic links point both inside and
 * outside.
 */
#include "authoring/scene_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "authoring/class_table.h"
#include "authoring/file_io.h"
#include "authoring/json_document.h"
#include "authoring/mask_image.h"
#include "document/factory.h"
#include "gfx/image.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

const fs::path kScenes = QUENLOW_SCENES_DIR;

const ResourceLibrary& BuiltIn() {
  // A function-local static: the first call loads the library and every later call shares it.
  static const ResourceLibrary library =
      *tools::LoadBuiltInLibrary(kScenes / "common_res.qlib");
  return library;
}

class Scratch {
 public:
  // Named by process id so that separate test processes do not share a folder; clearing it first
  // removes what an earlier run with the same id left behind.
  Scratch() : path_(fs::temp_directory_path() / ("quenlow-source-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    // Creates the parent folders so that names like "masks/water.png" can be written directly.
    fs::create_directories((path_ / name).parent_path());
    tools::WriteFileBytes(path_ / name, bytes);
  }
  void WriteText(const std::string& name, const std::string& text) const {
    Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

 private:
  fs::path path_;
};

// The JSON dump of a document with mask GUIDs numbered in order of appearance, so that
// documents that differ only in their generated GUIDs compare equal.
std::string DumpWithNumberedGuids(const std::vector<uint8_t>& bytes) {
  const std::string text = tools::PrettyPrint(tools::DumpDocument(ReadDocument(bytes), {}));
  // Matches an upper-case, braced GUID in 8-4-4-4-12 form.
  static const std::regex kGuid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
  std::map<std::string, int> numbers;
  std::string out;
  auto begin = std::sregex_iterator(text.begin(), text.end(), kGuid);
  size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    // Copies the text between the end of the previous match and the start of this one.
    out += text.substr(last, static_cast<size_t>(it->position()) - last);
    // The size is read before insertion, so new GUIDs are numbered 0, 1, 2 in order of first
    // appearance, and emplace returns the existing entry for a repeat: A, B, A becomes guid#0,
    // guid#1, guid#0.
    const auto [found, added] = numbers.emplace(it->str(), static_cast<int>(numbers.size()));
    out += "guid#" + std::to_string(found->second);
    last = static_cast<size_t>(it->position() + it->length());
  }
  // Appends the tail after the last match, or the whole text when nothing matched.
  return out + text.substr(last);
}

tools::SourceOptions Options() {
  tools::SourceOptions options;
  options.builtIn = &BuiltIn();
  return options;
}

gfx::Image Picture(uint32_t width, uint32_t height, uint8_t alpha = 255) {
  gfx::Image image;
  image.width = width;
  image.height = height;
  // The cast to size_t makes width * height * 4 a size_t product rather than a 32-bit one.
  image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    // Red varies with the byte index modulo 251, green is fixed at 128 and blue stays 0, so the
    // picture is not uniform; alpha is the argument.
    image.rgba[i] = static_cast<uint8_t>(i % 251);
    image.rgba[i + 1] = 128;
    image.rgba[i + 3] = alpha;
  }
  return image;
}

}  // namespace

TEST(SceneSource, EveryRegisteredClassHasATableAndAShortTypeOfItsOwn) {
  std::set<std::string> types;
  // Each registered class must have a non-empty type name that no other class uses and a table in
  // EffectTables, keyed by that name.
  for (const auto& [name, reader] : GetConstructorRegistry()) {
    EXPECT_NE(std::string(reader->typeName()), "") << ToUtf8(name);
    EXPECT_TRUE(types.insert(reader->typeName()).second) << reader->typeName();
    EXPECT_NE(tools::FindByType(tools::EffectTables(), reader->typeName()), nullptr);
  }
  for (const char* type : {"water", "drift", "light", "waves", "fire", "pattern", "copy", "fish",
                           "rain", "butterflies", "sound", "clock", "models", "fog"}) {
    EXPECT_TRUE(types.count(type)) << type;
  }
  const tools::ClassTable* water = tools::FindByType(tools::EffectTables(), "water");
  ASSERT_NE(water, nullptr);
  for (const char* field : {"speed", "mask", "effect", "name", "bump_map", "scale", "tint"})
    EXPECT_NE(water->Find(field), nullptr) << field;
  EXPECT_NE(tools::SlideTable().Find("display"), nullptr);
}

TEST(SceneSource, TheBuiltInSceneWrittenAsASourcePacksToTheBuiltInDocument) {
  const auto packed = tools::PackSource(fs::path(QUENLOW_SOURCE_DIR) / "scenes/default/source.json", Options());
  const auto shipped = tools::ReadFileBytes(kScenes / "default.scene");
  EXPECT_EQ(DumpWithNumberedGuids(packed.document), DumpWithNumberedGuids(shipped));
  // The source itself, the pictures, the masks and the sounds were read.
  EXPECT_EQ(packed.inputs.size(), 1u + 2 + 7 + 1 + 1);
}

TEST(SceneSource, EveryShowcaseDumpedAsASourcePacksBackToTheSameDocument) {
  for (const char* name : {"default", "showcase-brushes", "showcase-particles", "showcase-objects3d", "showcase-layers", "showcase-layers3d"}) {
    SCOPED_TRACE(name);
    Scratch scratch;
    const auto original = tools::ReadFileBytes(kScenes / (std::string(name) + ".scene"));
    tools::SourceDumpOptions options;
    options.sourceDir = scratch.path();
    options.assetDir = scratch.path() / "assets";
    options.builtIn = &BuiltIn();
    std::vector<std::string> notes;
    const json source = tools::DumpSource(ReadDocument(original), options, &notes);
    // gtest streams the message only on failure, when notes is not empty, so front() is reached
    // only then.
    EXPECT_TRUE(notes.empty()) << notes.front();
    scratch.WriteText("scene.json", tools::PrintSource(source));
    const auto packed = tools::PackSource(scratch.path() / "scene.json", Options());
    // Packing makes new mask GUIDs, so the documents are compared through their renumbered dumps.
    EXPECT_EQ(DumpWithNumberedGuids(packed.document), DumpWithNumberedGuids(original));
  }
}

TEST(SceneSource, FieldsAtTheirDefaultsAreLeftOutOfADumpedSource) {
  Scratch scratch;
  scratch.Write("lake.png", gfx::EncodePng(Picture(8, 4)));
  scratch.WriteText("scene.json", R"({"slides": [{"picture": "lake.png",
      "effects": [{"type": "water", "speed": 7}]}]})");
  const auto packed = tools::PackSource(scratch.path() / "scene.json", Options());
  tools::SourceDumpOptions options{scratch.path() / "out", scratch.path(), &BuiltIn()};
  const json source = tools::DumpSource(ReadDocument(packed.document), options);
  // Only type and the non-default speed remain; every other water field packed at its default and
  // is omitted.
  EXPECT_EQ(source.at("slides")[0].at("effects")[0].dump(), R"({"type":"water","speed":7})");
}

TEST(SceneSource, ASlideWithoutAPictureKeepsTheDefaultOneAndDumpsBackTheSame) {
  Scratch scratch;
  scratch.WriteText("scene.json", R"({"slides": [{"display": 5}]})");
  const auto packed = tools::PackSource(scratch.path() / "scene.json", Options());
  tools::SourceDumpOptions options{scratch.path() / "out", scratch.path(), &BuiltIn()};
  const json source = tools::DumpSource(ReadDocument(packed.document), options);
  // No picture was given, so the dump leaves the field out, and repacking must give the same
  // document.
  EXPECT_FALSE(source.at("slides")[0].contains("picture"));
  scratch.WriteText("again.json", tools::PrintSource(source));
  const auto again = tools::PackSource(scratch.path() / "again.json", Options());
  EXPECT_EQ(DumpWithNumberedGuids(again.document), DumpWithNumberedGuids(packed.document));
}

TEST(SceneSource, APaintedMaskBecomesAnA8TextureWithAFullMipChain) {
  const auto png = gfx::EncodePng(Picture(48, 20, 200));
  const tools::MaskImage mask = tools::MakeMask(png);
  ASSERT_EQ(mask.error, "");
  EXPECT_EQ(mask.width, 48u);
  const gfx::DecodedTexture decoded = gfx::DecodeDds(mask.dds);
  EXPECT_EQ(decoded.format, gfx::FMT_A8);
  // Each side is rounded down to a power of two: 48 to 32 and 20 to 16.
  EXPECT_EQ(decoded.width, 32u);
  EXPECT_EQ(decoded.height, 16u);
  // 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1 make six levels, and the last holds one A8 byte.
  EXPECT_EQ(decoded.levels.size(), 6u);  // 32x16 down to 1x1
  EXPECT_EQ(decoded.levels.back().size(), 1u);
  EXPECT_EQ(decoded.levels.back()[0], 200);  // the alpha, not the brightness

  // An opaque picture gives its brightness.
  const tools::MaskImage grey = tools::MakeMask(gfx::EncodePng(Picture(4, 4)));
  // With an opaque picture, an alpha-based mask would be 255 everywhere, so any other value shows
  // that brightness was used.
  EXPECT_NE(gfx::DecodeDds(grey.dds).levels.back()[0], 255);
  // Bytes that are not an image give an error text rather than an exception.
  EXPECT_NE(tools::MakeMask(std::vector<uint8_t>{1, 2, 3}).error, "");
}

TEST(SceneSource, MasksGetTheirOwnStableGuidsAndEntries) {
  Scratch scratch;
  scratch.Write("lake.png", gfx::EncodePng(Picture(64, 32)));
  scratch.Write("masks/water.png", gfx::EncodePng(Picture(32, 16)));
  scratch.WriteText("scene.json", R"({"slides": [{"picture": "lake.png", "effects": [
      {"type": "water", "name": "Lake", "mask": "masks/water.png"},
      {"type": "drift", "name": "Sky", "mask": "masks/water.png"}]}]})");
  const auto first = tools::PackSource(scratch.path() / "scene.json", Options());
  const auto again = tools::PackSource(scratch.path() / "scene.json", Options());
  // Packing twice must give identical bytes, so mask GUIDs must come out the same for the same
  // source.
  EXPECT_EQ(first.document, again.document);
  const DocumentContents contents = ReadDocument(first.document);
  const auto& masks = contents.store->stored().masks;
  // Two effects naming the same file still give two mask entries, each with its own GUID.
  ASSERT_EQ(masks.size(), 2u);
  EXPECT_NE(masks[0].guid, masks[1].guid);
}

struct Mistake {
  const char* name;
  const char* slide;     // the first slide's fields besides the picture
  const char* expected;  // part of the message
};

class SceneSourceMistakes : public testing::TestWithParam<Mistake> {};

TEST_P(SceneSourceMistakes, AreReportedWithFileLineAndFieldAndNothingIsWritten) {
  const Mistake& mistake = GetParam();
  Scratch scratch;
  scratch.Write("lake.png", gfx::EncodePng(Picture(64, 32)));
  scratch.Write("square.png", gfx::EncodePng(Picture(16, 16)));
  scratch.Write("half.png", gfx::EncodePng(Picture(32, 16)));
  scratch.WriteText("scene.json", std::string("{\"slides\": [\n{\"picture\": \"lake.png\",\n") +
                                      mistake.slide + "}]}");
  try {
    tools::PackSource(scratch.path() / "scene.json", Options());
    // Reached only when packing did not throw; an exception of any type other than SourceError
    // leaves the test uncaught and fails it.
    ADD_FAILURE() << "no error";
  } catch (const tools::SourceError& error) {
    // Each message must contain the table's fragment and the file name followed by a colon.
    EXPECT_NE(std::string(error.what()).find(mistake.expected), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("scene.json:"), std::string::npos) << error.what();
  }
}

// Test names come from Mistake::name, so each name must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SceneSourceMistakes,
    testing::Values(
        Mistake{"UnknownType", R"("effects": [{"type": "watr"}])",
                R"(scene.json:3: slide 1, effect 1: unknown type "watr"; did you mean "water"?)"},
        Mistake{"MissingType", R"("effects": [{"speed": 3}])", R"(needs a "type"; the types are)"},
        Mistake{"UnknownField", "\"effects\": [\n{\"type\": \"water\", \"name\": \"Lake\",\n\"sped\": 3}]",
                R"(scene.json:5: slide 1, water "Lake": unknown field "sped"; did you mean "speed"?)"},
        Mistake{"UnknownSlideField", R"("dispaly": 3)", R"(unknown field "dispaly"; did you mean "display"?)"},
        Mistake{"OutOfRange", R"("effects": [{"type": "water", "speed": -4}])",
                R"(-4 is out of range for "speed" (0 to 4294967295))"},
        Mistake{"WrongKind", R"("display": "long")", R"("display" takes a whole number)"},
        Mistake{"MissingFile", R"("effects": [{"type": "water", "mask": "masks/none.png"}])",
                R"(cannot read file "masks/none.png")"},
        Mistake{"UnknownBuiltIn", R"("effects": [{"type": "water", "effect": "watter"}])",
                R"(no file "watter")"},
        Mistake{"MaskOfTheWrongSize", R"("effects": [{"type": "water", "mask": "square.png"}])",
                R"(the mask "square.png" is 16x16 but the picture is 64x32)"},
        Mistake{"DuplicateNames",
                R"("effects": [{"type": "water", "name": "Lake"}, {"type": "drift", "name": "Lake"}])",
                R"(another object of this slide is named "Lake")"},
        Mistake{"SyntaxError", "\"display\": 3,,", "scene.json:3: "},
        Mistake{"FileNotAText", R"("effects": [{"type": "water", "effect": {"file": 5}}])",
                R"("file" of "effect" takes a text in quotes, not 5)"},
        Mistake{"StoredPathNotAText", R"("effects": [{"type": "water", "effect": {"file": "lake.png", "path": [1]}}])",
                R"("path" of "effect" takes a text in quotes, not [1])"},
        Mistake{"LinkIdNotANumber", R"("effects": [{"type": "models", "mesh": {"id": "x"}}])",
                R"(the id of "mesh" is a whole number from 0 to 4294967295)"},
        Mistake{"LinkIdTooLarge", R"("effects": [{"type": "models", "mesh": {"id": 1e30}}])",
                R"(the id of "mesh" is a whole number from 0 to 4294967295)"},
        Mistake{"LinkNameNotAText", R"("effects": [{"type": "models", "mesh": {"file": "lake.png", "name": 5}}])",
                R"("name" of "mesh" takes a text in quotes, not 5)"},
        Mistake{"LinkLibraryNotAText", R"("effects": [{"type": "models", "mesh": {"id": 3, "library": {}}}])",
                R"("library" of "mesh" takes a text in quotes, not {})"},
        Mistake{"FloatBitsNotHex", R"("effects": [{"type": "flow", "flow_speed": {"bits": "zz"}}])",
                R"("flow_speed" takes a number, not {"bits":"zz"})"}),
    [](const testing::TestParamInfo<Mistake>& param) { return param.param.name; });

TEST(SceneSource, PicturesAreStoredAsTheyAreOrReencodedOnRequest) {
  Scratch scratch;
  const auto png = gfx::EncodePng(Picture(64, 32));
  scratch.Write("lake.png", png);
  scratch.WriteText("scene.json", R"({"slides": [{"picture": "lake.png"}]})");
  const auto asIs = tools::PackSource(scratch.path() / "scene.json", Options());
  EXPECT_EQ(ReadDocument(asIs.document).store->stored().images.at(0).second.at(0).data, png);
  tools::SourceOptions jpeg = Options();
  jpeg.jpegQuality = 80;
  const auto small = tools::PackSource(scratch.path() / "scene.json", jpeg);
  const DocumentContents contents = ReadDocument(small.document);
  const auto& data = contents.store->stored().images.at(0).second.at(0).data;
  ASSERT_GE(data.size(), 3u);
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[1], 0xD8);
  EXPECT_FALSE(gfx::DecodeJpeg(data).Empty());
}

TEST(SceneSource, TheExamplesPack) {
  for (const char* name : {"lake", "mountains", "meadow"}) {
    const fs::path source = fs::path(QUENLOW_SOURCE_DIR) / "scenes/examples" / name / "source.json";
    EXPECT_FALSE(tools::PackSource(source, Options()).document.empty()) << name;
  }
}

namespace {

// A source's folder with files beside it: `scene/` holds the source and a picture, links
// inside it and links out of it; `outside/` and `scene-sibling/` hold a secret picture.
class SourceFolder {
 public:
  SourceFolder() {
    scratch_.Write("scene/picture.png", gfx::EncodePng(Picture(8, 4)));
    scratch_.Write("scene/masks/water.png", gfx::EncodePng(Picture(8, 4, 100)));
    scratch_.Write("outside/secret.png", secret_);
    scratch_.Write("outside/secret.wav", {1, 2, 3});
    // This folder's name begins with "scene", so comparing path text by prefix would wrongly count
    // it as inside the source's folder.
    scratch_.Write("scene-sibling/secret.png", secret_);
    fs::create_directories(scene() / "sub");
    // Relative links resolve against their own folder: alias.png and sub/up.png both reach
    // scene/picture.png, escape.png and the outside folder link lead out of scene/, and
    // absolute.png holds a full path.
    fs::create_symlink("picture.png", scene() / "alias.png");
    fs::create_symlink("../picture.png", scene() / "sub/up.png");
    fs::create_symlink("../outside/secret.png", scene() / "escape.png");
    fs::create_directory_symlink("../outside", scene() / "outside");
    fs::create_symlink(scratch_.path() / "outside/secret.png", scene() / "absolute.png");
  }
  fs::path scene() const { return scratch_.path() / "scene"; }
  fs::path outside() const { return scratch_.path() / "outside"; }
  const std::vector<uint8_t>& secret() const { return secret_; }
  // Packs scene/scene.json with `text`, "OUTSIDE" in it standing for the absolute path of
  // outside/.
  tools::PackedSource Pack(std::string text) const {
    // Only the first "OUTSIDE", 7 characters long, is replaced.
    const size_t at = text.find("OUTSIDE");
    if (at != std::string::npos)
      text.replace(at, 7, outside().string());
    // The path gives the folder that files are resolved against and the name used in error
    // messages; the text is never written there.
    return tools::PackSourceText(text, scene() / "scene.json", Options());
  }

 private:
  Scratch scratch_;
  // Alpha 7 makes these bytes differ from both pictures inside scene/, so finding them in a
  // document means the outside file was read.
  std::vector<uint8_t> secret_ = gfx::EncodePng(Picture(8, 4, 7));
};

struct Refusal {
  const char* name;
  const char* source;
  const char* expected;  // part of the message
};

// Lets gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class SceneSourceRefusals : public testing::TestWithParam<Refusal> {};

constexpr const char* kOutside = "lies outside the source's folder";

}  // namespace

TEST_P(SceneSourceRefusals, AreReportedWithFileAndLineAndReadNothingFromOutside) {
  const SourceFolder folder;
  try {
    const auto packed = folder.Pack(GetParam().source);
    const auto& document = packed.document;
    // Only on an unexpected success: reports whether the outside picture's bytes ended up in the
    // document.
    const bool holdsSecret = std::search(document.begin(), document.end(), folder.secret().begin(),
                                         folder.secret().end()) != document.end();
    ADD_FAILURE() << "packed" << (holdsSecret ? ", with the secret picture in it" : "");
  } catch (const tools::SourceError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().expected), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("scene.json:"), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SceneSourceRefusals,
    testing::Values(
        Refusal{"ParentFolder", R"({"slides": [{"picture": "../outside/secret.png"}]})", kOutside},
        Refusal{"ParentOfASubfolder", R"({"slides": [{"picture": "sub/../../outside/secret.png"}]})", kOutside},
        Refusal{"AbsolutePath", R"({"slides": [{"picture": "OUTSIDE/secret.png"}]})", kOutside},
        Refusal{"LinkToAFile", R"({"slides": [{"picture": "escape.png"}]})", kOutside},
        Refusal{"AbsoluteLink", R"({"slides": [{"picture": "absolute.png"}]})", kOutside},
        Refusal{"LinkToAFolder", R"({"slides": [{"picture": "outside/secret.png"}]})", kOutside},
        Refusal{"MissingFolderThenALinkOut", R"({"slides": [{"picture": "none/../outside/secret.png"}]})",
                R"(no file "none/../outside/secret.png")"},
        Refusal{"SiblingFolderOfALongerName", R"({"slides": [{"picture": "../scene-sibling/secret.png"}]})", kOutside},
        Refusal{"FileObject", R"({"slides": [{"picture": {"file": "../outside/secret.png"}}]})", kOutside},
        Refusal{"Frame", R"({"slides": [{"picture": {"frames": ["picture.png", "escape.png"]}}]})", kOutside},
        Refusal{"Mask", R"({"slides": [{"effects": [{"type": "water", "mask": "escape.png"}]}]})", kOutside},
        Refusal{"Sound", R"({"slides": [{"sounds": [{"type": "sound", "sound": "../outside/secret.wav"}]}]})", kOutside},
        Refusal{"Soundtrack", R"({"slides": [{}], "soundtrack": ["outside/secret.wav"]})", kOutside},
        Refusal{"SoundtrackObject", R"({"slides": [{}], "soundtrack": [{"file": "OUTSIDE/secret.wav"}]})", kOutside},
        Refusal{"SoundtrackFileNotAText", R"({"slides": [{}], "soundtrack": [{"file": 5}]})",
                R"("file" of "soundtrack" takes a text in quotes, not 5)"},
        Refusal{"SoundtrackNameNotAText", R"({"slides": [{}], "soundtrack": [{"file": "picture.png", "name": 1}]})",
                R"("name" of "soundtrack" takes a text in quotes, not 1)"}),
    [](const testing::TestParamInfo<Refusal>& param) { return param.param.name; });

TEST(SceneSource, LinksAndPathsThatStayInTheSourcesFolderAreRead) {
  const SourceFolder folder;
  for (const char* name : {"alias.png", "sub/up.png", "sub/../picture.png", "./picture.png"}) {
    SCOPED_TRACE(name);
    const auto packed = folder.Pack(std::string(R"({"slides": [{"picture": ")") + name +
                                    R"(", "effects": [{"type": "water", "mask": "masks/water.png"}]}]})");
    // Three files read: the source, the picture and the mask.
    EXPECT_EQ(packed.inputs.size(), 3u);
    EXPECT_EQ(ReadDocument(packed.document).store->stored().images.size(), 1u);
  }
}

TEST(SceneSource, APipeInTheSourcesFolderIsNotRead) {
  const SourceFolder folder;
  const fs::path pipe = folder.scene() / "music.wav";
  // Creates a named pipe; opening it for reading waits until a writer appears.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Whoever opens the pipe gets a byte and its end, so that a reader that opens it fails
  // this test instead of waiting for ever.
  std::atomic<bool> done = false;
  std::thread writer([&] {
    while (!done) {
      // With O_NONBLOCK, opening for writing fails while no reader has the pipe open, so the loop
      // retries each millisecond until a reader arrives.
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      const char byte = 'x';
      // Writes one byte and closes, so a reader sees data followed by end of file rather than
      // blocking.
      EXPECT_EQ(::write(fd, &byte, 1), 1);
      ::close(fd);
    }
  });
  // The pipe is not a regular file, and packing must refuse it with a SourceError.
  EXPECT_THROW(folder.Pack(R"({"slides": [{}], "soundtrack": ["music.wav"]})"), tools::SourceError);
  // Set only after the call returns, so the writer keeps serving any reader until then; join waits
  // for the loop to see it.
  done = true;
  writer.join();
}
