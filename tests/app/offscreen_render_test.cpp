// The player's offscreen renderer, run as users run it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/format_error.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDocuments = fs::path(QUENLOW_TEST_DATA_DIR) / "documents";

struct Result {
  int status;
  std::string output;
};

Result RunPlayer(const std::string& arguments) {
  Result result{-1, ""};
  FILE* pipe = popen((std::string(QUENLOW_PLAYER_PATH) + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe)
    return result;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe))
    result.output += buffer;
  result.status = pclose(pipe);
  return result;
}

class OffscreenRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quenlow-render-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(OffscreenRenderTest, WritesOneFramePerStepAndAContactSheet) {
  const Result result =
      RunPlayer("--render " + dir_.string() + " --seconds 2 --fps 10 --size 96x54 --document " +
                (kDocuments / "render_two_slides.scene").string());
  ASSERT_EQ(result.status, 0) << result.output;
  size_t frames = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    if (entry.path().filename().string().starts_with("frame-"))
      ++frames;
  }
  EXPECT_EQ(frames, 20u);
  EXPECT_TRUE(fs::exists(dir_ / "frame-00020.png"));
  EXPECT_TRUE(fs::exists(dir_ / "contact-sheet.png"));
}

TEST_F(OffscreenRenderTest, BadDocumentPrintsTheFormatErrorAndWritesNothing) {
  for (const char* name : {"unknown_class.scene", "empty.scene"}) {
    const Result result = RunPlayer("--render " + dir_.string() + " --seconds 1 --document " +
                                    (kDocuments / name).string());
    EXPECT_NE(result.status, 0) << name;
    EXPECT_NE(result.output.find(FormatError::kUserMessage), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(dir_)) << name;
  }
}

TEST_F(OffscreenRenderTest, TheBuiltInSceneRenders) {
  const Result result =
      RunPlayer("--render " + dir_.string() + " --seconds 0.2 --fps 10 --size 64x36");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(fs::exists(dir_ / "frame-00002.png"));
}

}  // namespace
