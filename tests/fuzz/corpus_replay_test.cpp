/*
 * Replays every saved fuzz input from the corpus folders through that reader's check function, one
 * test per folder. The document folder has its own test. The other readers share a parameterised
 * test over a Target table that pairs a folder with its check function. Each test requires at
 * least one file, so an empty folder fails instead of passing with nothing checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "document_target.h"
#include "input_targets.h"

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryDocumentInputLoadsOrIsRefusedCleanly) {
  const fs::path corpus = fs::path(QUENLOW_FUZZ_CORPUS_DIR) / "document";
  size_t replayed = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The whole file is read in binary; the braced default iterator marks the end of the stream.
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    SCOPED_TRACE(entry.path().filename().string());
    CheckDocumentBytes(bytes.data(), bytes.size());
    ++replayed;
  }
  EXPECT_GT(replayed, 0u) << "the corpus folder is empty";
}

namespace {

struct Target {
  const char* folder;
  void (*check)(const uint8_t*, size_t);
};

// PrintTo lets GoogleTest show a parameter as its folder name in failure messages.
void PrintTo(const Target& target, std::ostream* out) {
  *out << target.folder;
}

class FuzzCorpusOf : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpusOf, EveryInputIsReadOrRefusedCleanly) {
  const fs::path corpus = fs::path(QUENLOW_FUZZ_CORPUS_DIR) / GetParam().folder;
  size_t replayed = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    SCOPED_TRACE(entry.path().filename().string());
    GetParam().check(bytes.data(), bytes.size());
    ++replayed;
  }
  EXPECT_GT(replayed, 0u) << "the corpus folder is empty";
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzCorpusOf,
                         ::testing::Values(Target{"image", CheckImageBytes},
                                           Target{"effect", CheckEffectBytes},
                                           Target{"wave", CheckWaveBytes},
                                           Target{"xmesh", CheckXMeshBytes},
                                           Target{"executable", CheckExecutableBytes}),
                         [](const ::testing::TestParamInfo<Target>& param) {
                           // The folder name also becomes the test name suffix, so each folder
                           // reports separately.
                           return std::string(param.param.folder);
                         });

}  // namespace
