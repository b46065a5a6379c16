#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "scene_source_target.h"

namespace fs = std::filesystem;

// Every committed input of the scene-source fuzzer packs or is refused with a SourceError,
// reads nothing outside its folder and packs the same twice (scene_source_target.h).
TEST(SceneSourceCorpus, EveryInputPacksOrIsRefusedCleanly) {
  size_t replayed = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(QUENLOW_FUZZ_CORPUS_DIR) / "scene_source")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    SCOPED_TRACE(entry.path().filename().string());
    CheckSceneSourceBytes(bytes.data(), bytes.size());
    ++replayed;
  }
  EXPECT_GT(replayed, 0u) << "the corpus folder is empty";
}
