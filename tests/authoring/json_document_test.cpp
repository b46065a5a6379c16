/*
 * Checks the JSON form of scene documents and resource libraries. DumpDocument turns what
 * ReadDocument decoded into ordered JSON, and PackDocument turns that JSON back into document
 * bytes, reading payload files from a base folder. The fixtures under the test data folder must
 * survive that round trip byte for byte, and their committed .json sources must pack to the
 * committed .scene files. Summaries, unknown classes and malformed sources must throw. The library
 * tests do the same for PackLibrary and DumpLibrary, including the check for id clashes across
 * several lists.
 */
#include "authoring/json_document.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "authoring/file_io.h"
#include "base/format_error.h"
#include "document/resource_library.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

const fs::path kDocuments = fs::path(QUENLOW_TEST_DATA_DIR) / "documents";
// Fixture names shared by both round-trip tests. Each needs a .scene file, and the source test
// also needs a .json beside it.
const char* const kValidFixtures[] = {
    "empty",   "two_slides", "sounds",       "render_two_slides", "particles",
    "brushes", "objects3d",  "more_brushes", "particle_families", "views",
    "still",   "layers3d"};

TEST(JsonDocument, DumpThenPackReproducesEveryFixtureByteForByte) {
  for (const char* name : kValidFixtures) {
    SCOPED_TRACE(name);
    const auto original = tools::ReadFileBytes(kDocuments / (std::string(name) + ".scene"));
    // Runs each fixture with an inline limit of zero and of 1 << 20 = 1048576 bytes, so the round
    // trip holds under both settings. A new scratch folder for each run keeps files extracted by
    // one run out of the other.
    for (size_t inlineLimit : {size_t{0}, size_t{1} << 20}) {
      ScratchDir scratch;
      tools::DumpOptions options;
      options.extractDir = scratch.path();
      options.payloadBase = scratch.path();
      options.inlineLimit = inlineLimit;
      const json dumped = tools::DumpDocument(ReadDocument(original), options);
      // Through text, as the tools pass it on.
      const json reparsed = json::parse(tools::PrettyPrint(dumped));
      // Payloads are looked up under the scratch folder, which is where extractDir put them.
      EXPECT_EQ(tools::PackDocument(reparsed, scratch.path()), original);
    }
  }
}

TEST(JsonDocument, SourcesPackToTheCommittedFixtures) {
  for (const char* name : kValidFixtures) {
    SCOPED_TRACE(name);
    std::ifstream in(kDocuments / (std::string(name) + ".json"));
    const auto packed = tools::PackDocument(json::parse(in), kDocuments);
    EXPECT_EQ(packed, tools::ReadFileBytes(kDocuments / (std::string(name) + ".scene")));
  }
}

TEST(JsonDocument, SummarisedPayloadCannotBePacked) {
  const auto original = tools::ReadFileBytes(kDocuments / "two_slides.scene");
  // Default options give a summary in which payloads are replaced by fnv1a hashes, so the bytes
  // cannot be rebuilt and packing must throw.
  const json summary = tools::DumpDocument(ReadDocument(original), {});
  EXPECT_NE(summary.dump().find("fnv1a"), std::string::npos);
  EXPECT_THROW(tools::PackDocument(summary, kDocuments), tools::SceneSourceError);
}

TEST(JsonDocument, SourceThatIsNotADocumentIsRefused) {
  std::ifstream in(kDocuments / "empty.json");
  json source = json::parse(in);
  // A slide list that claims a slide of an unknown class.
  source["show"]["fields"][0]["items"].push_back(
      json{{"class", "NoSuchSlide"}, {"version", 1}, {"fields", json::array()}});
  EXPECT_THROW(tools::PackDocument(source, kDocuments), FormatError);

  json missing = json::parse(R"({"signature": "x"})");
  EXPECT_THROW(tools::PackDocument(missing, kDocuments), tools::SceneSourceError);
}

TEST(JsonDocument, UnknownClassFixtureFailsCleanly) {
  const auto bytes = tools::ReadFileBytes(kDocuments / "unknown_class.scene");
  EXPECT_THROW(ReadDocument(bytes), FormatError);
}

TEST(JsonDocument, LibraryPacksFromItsListAndDumpsBack) {
  ScratchDir scratch;
  tools::WriteFileBytes(scratch.path() / "light.fx", {1, 2, 3});
  tools::WriteFileBytes(scratch.path() / "bump.png", {0x89, 'P', 'N', 'G'});
  const json source = json::parse(R"({"resources": [
      {"id": 76, "type": "RCDATA", "file": "light.fx"},
      {"id": 89, "type": "DDS", "file": "bump.png"}]})");
  const auto bytes = tools::PackLibrary(source, scratch.path());
  const ResourceLibrary library = ResourceLibrary::Parse(bytes);
  EXPECT_EQ(library.Find(ResourceLibrary::kRcData, 76).size(), 3u);
  EXPECT_EQ(library.Find(ResourceLibrary::kDds, 89).size(), 4u);

  tools::DumpOptions options;
  options.extractDir = scratch.path() / "extracted";
  // The payload base equals the extraction folder, so the file names written into the dump resolve
  // back to the extracted files.
  options.payloadBase = *options.extractDir;
  std::filesystem::create_directories(*options.extractDir);
  const json dumped = tools::DumpLibrary(bytes, options);
  // Dumping and packing again must give the same library bytes.
  EXPECT_EQ(tools::PackLibrary(dumped, *options.extractDir), bytes);

  const json badType =
      json::parse(R"({"resources": [{"id": 1, "type": "EXE", "file": "light.fx"}]})");
  EXPECT_THROW(tools::PackLibrary(badType, scratch.path()), tools::SceneSourceError);
  const json missing = json::parse(R"({"resources": [{"id": 1, "type": "DDS", "file": "nope"}]})");
  EXPECT_THROW(tools::PackLibrary(missing, scratch.path()), tools::SceneSourceError);

  // Families keep their ids in lists of their own; one id of one type in two lists would
  // shadow the other entry, so it is refused. The same id under another type is not a clash.
  const json image =
      json::parse(R"({"resources": [{"id": 76, "type": "DDS", "file": "bump.png"}]})");
  // This overload takes a list of (source, base folder) pairs. source holds id 76 as RCDATA and
  // image holds 76 as DDS, which is allowed; the same list given twice repeats (DDS, 76) and is
  // refused.
  EXPECT_NO_THROW(tools::PackLibrary({{source, scratch.path()}, {image, scratch.path()}}));
  EXPECT_THROW(tools::PackLibrary({{image, scratch.path()}, {image, scratch.path()}}),
               tools::SceneSourceError);
}

}  // namespace
