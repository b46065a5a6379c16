#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "document_target.h"

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryDocumentInputLoadsOrIsRefusedCleanly) {
  const fs::path corpus = fs::path(QUENLOW_FUZZ_CORPUS_DIR) / "document";
  size_t replayed = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    SCOPED_TRACE(entry.path().filename().string());
    CheckDocumentBytes(bytes.data(), bytes.size());
    ++replayed;
  }
  EXPECT_GT(replayed, 0u) << "the corpus folder is empty";
}
