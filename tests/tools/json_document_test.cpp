/*
 * Checks that scene documents and their JSON sources turn into each other without loss, both in
 * process and through the quenlow-dump and quenlow-pack programs. DumpDocument turns a parsed
 * document into JSON, writing payload files to extractDir and naming them relative to payloadBase;
 * PackDocument takes such JSON plus a folder to resolve payload paths against and returns the
 * document bytes. PackLibrary and DumpLibrary do the same for resource lists, and a list of
 * sources can be packed into one library. A malformed source is refused with SceneSourceError,
 * while content the document layer rejects gives FormatError. The command-line tests run the built
 * programs through popen inside a per-process scratch folder.
 */
#include "json_document.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/format_error.h"
#include "document/resource_library.h"
#include "executable_builder.h"
#include "file_io.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Holds a .scene and a .json for each name in kValidFixtures, plus unknown_class.scene.
const fs::path kDocuments = fs::path(QUENLOW_TEST_DATA_DIR) / "documents";
// Each name must have both name.scene and name.json in kDocuments, since the round-trip test reads
// the first and the source test reads both.
const char* const kValidFixtures[] = {
    "empty",   "two_slides", "sounds",       "render_two_slides", "particles",
    "brushes", "objects3d",  "more_brushes", "particle_families", "views",
    "still",   "layers3d"};

// A temporary folder named after the process id, emptied when built and removed when destroyed;
// every instance in one process shares that path, so only one may be alive at a time.
class ScratchDir {
 public:
  ScratchDir()
      : path_(fs::temp_directory_path() / ("quenlow-tools-" + std::to_string(::getpid()))) {
    // Clears anything left by an earlier process that had the same id.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct CommandResult {
  int status;
  std::string output;
};

// Runs the command through the shell with stderr joined to stdout; status stays -1 when popen
// fails, and otherwise is the wait status from pclose, nonzero when the program exits nonzero.
CommandResult RunCommand(const std::string& command) {
  CommandResult result{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return result;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe))
    result.output += buffer;
  result.status = pclose(pipe);
  return result;
}

// Dumps every fixture twice, with inline limits 0 and 1 << 20 (1048576), and packs each dump back
// to the exact original bytes.
TEST(JsonDocument, DumpThenPackReproducesEveryFixtureByteForByte) {
  for (const char* name : kValidFixtures) {
    SCOPED_TRACE(name);
    const auto original = tools::ReadFileBytes(kDocuments / (std::string(name) + ".scene"));
    for (size_t inlineLimit : {size_t{0}, size_t{1} << 20}) {
      // A fresh scratch folder for each limit, so files from the first pass cannot satisfy the
      // second.
      ScratchDir scratch;
      tools::DumpOptions options;
      options.extractDir = scratch.path();
      // With extractDir equal to payloadBase, the payload paths in the JSON are relative to the
      // same folder that PackDocument is given below.
      options.payloadBase = scratch.path();
      options.inlineLimit = inlineLimit;
      const json dumped = tools::DumpDocument(ReadDocument(original), options);
      // Through text, as the tools pass it on.
      const json reparsed = json::parse(tools::PrettyPrint(dumped));
      // Packing against the scratch folder must yield the original bytes, not just an equivalent
      // document.
      EXPECT_EQ(tools::PackDocument(reparsed, scratch.path()), original);
    }
  }
}

TEST(JsonDocument, SourcesPackToTheCommittedFixtures) {
  for (const char* name : kValidFixtures) {
    SCOPED_TRACE(name);
    std::ifstream in(kDocuments / (std::string(name) + ".json"));
    // The committed sources resolve their payload paths against kDocuments, the folder they sit
    // in.
    const auto packed = tools::PackDocument(json::parse(in), kDocuments);
    EXPECT_EQ(packed, tools::ReadFileBytes(kDocuments / (std::string(name) + ".scene")));
  }
}

TEST(JsonDocument, SummarisedPayloadCannotBePacked) {
  const auto original = tools::ReadFileBytes(kDocuments / "two_slides.scene");
  // Default options give no extract folder, so payloads appear only as summaries, which the test
  // expects to carry an fnv1a entry instead of data.
  const json summary = tools::DumpDocument(ReadDocument(original), {});
  EXPECT_NE(summary.dump().find("fnv1a"), std::string::npos);
  // A summary holds no payload data, so packing it must throw SceneSourceError rather than produce
  // bytes.
  EXPECT_THROW(tools::PackDocument(summary, kDocuments), tools::SceneSourceError);
}

TEST(JsonDocument, SourceThatIsNotADocumentIsRefused) {
  std::ifstream in(kDocuments / "empty.json");
  json source = json::parse(in);
  // A slide list that claims a slide of an unknown class.
  source["show"]["fields"][0]["items"].push_back(
      json{{"class", "NoSuchSlide"}, {"version", 1}, {"fields", json::array()}});
  // The JSON shape is acceptable, so the refusal comes from the document layer as FormatError.
  EXPECT_THROW(tools::PackDocument(source, kDocuments), FormatError);

  json missing = json::parse(R"({"signature": "x"})");
  // Without a show object the source is rejected as a source, with SceneSourceError.
  EXPECT_THROW(tools::PackDocument(missing, kDocuments), tools::SceneSourceError);
}

TEST(JsonDocument, UnknownClassFixtureFailsCleanly) {
  const auto bytes = tools::ReadFileBytes(kDocuments / "unknown_class.scene");
  // Reading the raw bytes, with no JSON involved, already throws FormatError.
  EXPECT_THROW(ReadDocument(bytes), FormatError);
}

TEST(JsonDocument, LibraryPacksFromItsListAndDumpsBack) {
  ScratchDir scratch;
  tools::WriteFileBytes(scratch.path() / "light.fx", {1, 2, 3});
  tools::WriteFileBytes(scratch.path() / "bump.png", {0x89, 'P', 'N', 'G'});
  const json source = json::parse(R"({"resources": [
      {"id": 76, "type": "RCDATA", "file": "light.fx"},
      {"id": 89, "type": "DDS", "file": "bump.png"}]})");
  // Each entry's file is read relative to the scratch folder, so the library holds 3 bytes under
  // RCDATA 76 and 4 bytes under DDS 89.
  const auto bytes = tools::PackLibrary(source, scratch.path());
  const ResourceLibrary library = ResourceLibrary::Parse(bytes);
  EXPECT_EQ(library.Find(ResourceLibrary::kRcData, 76).size(), 3u);
  EXPECT_EQ(library.Find(ResourceLibrary::kDds, 89).size(), 4u);

  tools::DumpOptions options;
  options.extractDir = scratch.path() / "extracted";
  // The dump writes into extracted and names its files relative to that same folder, so the pack
  // below resolves against it.
  options.payloadBase = *options.extractDir;
  // Created up front so the dump has a folder to write its payload files into.
  std::filesystem::create_directories(*options.extractDir);
  const json dumped = tools::DumpLibrary(bytes, options);
  // Dumping and packing again must give the library bytes unchanged.
  EXPECT_EQ(tools::PackLibrary(dumped, *options.extractDir), bytes);

  const json badType =
      json::parse(R"({"resources": [{"id": 1, "type": "EXE", "file": "light.fx"}]})");
  // EXE is not one of the accepted types, and a file that does not exist is refused too; both
  // throw SceneSourceError.
  EXPECT_THROW(tools::PackLibrary(badType, scratch.path()), tools::SceneSourceError);
  const json missing = json::parse(R"({"resources": [{"id": 1, "type": "DDS", "file": "nope"}]})");
  EXPECT_THROW(tools::PackLibrary(missing, scratch.path()), tools::SceneSourceError);

  // Families keep their ids in lists of their own; one id of one type in two lists would
  // shadow the other entry, so it is refused. The same id under another type is not a clash.
  const json image = json::parse(R"({"resources": [{"id": 76, "type": "DDS", "file": "bump.png"}]})");
  // The first source has RCDATA 76 and DDS 89, the second DDS 76: id 76 occurs twice but under two
  // types, so packing succeeds.
  EXPECT_NO_THROW(tools::PackLibrary({{source, scratch.path()}, {image, scratch.path()}}));
  // The same list twice puts DDS 76 in the library two times, which must throw.
  EXPECT_THROW(tools::PackLibrary({{image, scratch.path()}, {image, scratch.path()}}),
               tools::SceneSourceError);
}

// The same round trips as the in-process tests, through the built quenlow-dump and quenlow-pack
// programs and their exit status.
TEST(Tools, DumpAndPackFromTheCommandLine) {
  ScratchDir scratch;
  const std::string dump = QUENLOW_DUMP_PATH;
  const std::string pack = QUENLOW_PACK_PATH;
  const fs::path source = scratch.path() / "scene.json";
  const fs::path rebuilt = scratch.path() / "rebuilt.scene";
  const fs::path fixture = kDocuments / "two_slides.scene";

  // Printed: payload paths are relative to the current directory, where the JSON goes.
  const CommandResult dumped =
      RunCommand("cd " + scratch.path().string() + " && " + dump + " --extract payloads " +
                 fixture.string() + " > scene.json");
  // ASSERT keeps pack from running when the dump failed.
  ASSERT_EQ(dumped.status, 0) << dumped.output;
  // Pack runs from the test's working directory with relative payload paths, and must still
  // rebuild the fixture byte for byte.
  const CommandResult packed = RunCommand(pack + " " + source.string() + " -o " + rebuilt.string());
  ASSERT_EQ(packed.status, 0) << packed.output;
  EXPECT_EQ(tools::ReadFileBytes(rebuilt), tools::ReadFileBytes(fixture));

  // Written with -o elsewhere than the payloads: paths are relative to that file.
  const fs::path elsewhere = scratch.path() / "sources" / "deeper" / "scene.json";
  fs::create_directories(elsewhere.parent_path());
  // Payloads go outside the folder of the JSON file, so the written paths must climb out of
  // sources/deeper.
  const CommandResult written = RunCommand(dump + " --extract " +
                                           (scratch.path() / "other-payloads").string() + " -o " +
                                           elsewhere.string() + " " + fixture.string());
  ASSERT_EQ(written.status, 0) << written.output;
  // With -o nothing is printed, on stdout or stderr.
  EXPECT_TRUE(written.output.empty()) << written.output;
  EXPECT_NE(tools::ReadFileBytes(elsewhere).size(), 0u);
  // From / the working directory cannot help; only the paths relative to the JSON file can.
  const CommandResult repacked = RunCommand("cd / && " + pack + " " + elsewhere.string() +
                                            " -o " + rebuilt.string());
  ASSERT_EQ(repacked.status, 0) << repacked.output;
  EXPECT_EQ(tools::ReadFileBytes(rebuilt), tools::ReadFileBytes(fixture));

  // An unknown class must give a nonzero exit and FormatError's user message.
  const CommandResult bad = RunCommand(dump + " " + (kDocuments / "unknown_class.scene").string());
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.output.find(FormatError::kUserMessage), std::string::npos) << bad.output;

  // Outline mode must exit 0 and report the two slides of the fixture.
  const CommandResult outline = RunCommand(dump + " --outline " + fixture.string());
  EXPECT_EQ(outline.status, 0);
  EXPECT_NE(outline.output.find("2 slides"), std::string::npos) << outline.output;
}

// Wraps the fixture in an i686 wallpaper executable and expects dump to print the same text for
// the executable as for the bare document.
TEST(Tools, DumpReadsTheDocumentInsideAWallpaperExecutable) {
  ScratchDir scratch;
  const fs::path fixture = kDocuments / "two_slides.scene";
  std::string error;
  const auto exe = executable_builder::Build(tools::ReadFileBytes(fixture), "i686", &error);
  // An empty result means the build failed, and error says why.
  ASSERT_FALSE(exe.empty()) << error;
  tools::WriteFileBytes(scratch.path() / "wallpaper.exe", exe);
  const std::string dump = QUENLOW_DUMP_PATH;
  const CommandResult fromExe =
      RunCommand(dump + " --inline 100000000 " + (scratch.path() / "wallpaper.exe").string());
  ASSERT_EQ(fromExe.status, 0) << fromExe.output;
  // Both runs get the same inline value, so any difference in output comes from where the document
  // was read.
  EXPECT_EQ(fromExe.output, RunCommand(dump + " --inline 100000000 " + fixture.string()).output);
}

}  // namespace
