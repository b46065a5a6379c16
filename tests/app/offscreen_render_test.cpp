// The player's offscreen renderer, run as users run it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/format_error.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDocuments = fs::path(QUENLOW_TEST_DATA_DIR) / "documents";

struct Result {
  int status;
  std::string output;
};

// Runs the player with `arguments`, after `environment` ("NAME=value ...", may be empty).
Result RunPlayer(const std::string& arguments, const std::string& environment = "") {
  // Status stays -1 when popen fails, so a caller's check for a zero status fails instead of
  // passing on a run that never happened.
  Result result{-1, ""};
  // The environment assignments come before the command on one shell line, so they apply to the
  // player alone; 2>&1 folds its error output into what is read back.
  FILE* pipe = popen(
      (environment + " " + std::string(QUENLOW_PLAYER_PATH) + " " + arguments + " 2>&1").c_str(),
      "r");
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
    // Removed but not created: the player must make the output directory itself, and a directory
    // that is still missing is how a rejected document is recognised below.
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
  // 2 seconds at 10 frames per second is 20 frames, numbered from 1, so the last one is
  // frame-00020.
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
    // A rejected document must leave no output directory at all, not even an empty one.
    EXPECT_FALSE(fs::exists(dir_)) << name;
  }
}

TEST_F(OffscreenRenderTest, TheBuiltInSceneRenders) {
  const Result result =
      RunPlayer("--render " + dir_.string() + " --seconds 0.2 --fps 10 --size 64x36");
  ASSERT_EQ(result.status, 0) << result.output;
  // 0.2 seconds at 10 fps is two frames; no --document is given, so the player has to draw a scene
  // of its own.
  EXPECT_TRUE(fs::exists(dir_ / "frame-00002.png"));
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces make the end iterator, so the whole file becomes the vector; a missing file
  // gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(OffscreenRenderTest, UsesThePlayersPicturePositionUnlessOneIsGiven) {
  // One user chose stretch in the Settings dialog; another never chose (fill).
  const fs::path chosen = dir_ / "chosen-config", unset = dir_ / "unset-config";
  fs::create_directories(chosen / "Tessivo");
  fs::create_directories(unset);
  // The quotes around the key are percent-encoded as %22, and 0 is the value this test expects to
  // match stretch.
  std::ofstream(chosen / "Tessivo" / "Lorimbe.conf") << "[General]\n%22PicPos%22=0\n";
  // A square screen for the wide pictures: the positions differ visibly.
  auto render = [&](const fs::path& config, const std::string& name,
                    const std::string& position) {
    const fs::path out = dir_ / name;
    const Result result =
        RunPlayer("--render " + out.string() + " --seconds 0.1 --fps 10 --size 48x48 " +
                      position + " --document " + (kDocuments / "render_two_slides.scene").string(),
                  "XDG_CONFIG_HOME=" + config.string());
    EXPECT_EQ(result.status, 0) << result.output;
    // Only the first frame is compared, as encoded PNG bytes, so equal vectors mean identical
    // files.
    return ReadBytes(out / "frame-00001.png");
  };
  const auto asChosen = render(chosen, "as-chosen", "");
  EXPECT_FALSE(asChosen.empty());
  EXPECT_EQ(asChosen, render(chosen, "stretch", "--picture-position stretch"));
  EXPECT_NE(asChosen, render(chosen, "fit", "--picture-position fit"));
  const auto asDefault = render(unset, "as-default", "");
  EXPECT_EQ(asDefault, render(unset, "fill", "--picture-position fill"));
  // A difference between the two configurations shows the setting was read rather than defaulted.
  EXPECT_NE(asDefault, asChosen);
  // Reading the setting writes nothing.
  EXPECT_TRUE(fs::is_empty(unset));
}

}  // namespace
