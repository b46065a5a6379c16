/*
 * Tests SourceWatcher against a fake pack and play that the fixture builds in Watch. The pack
 * counts its calls, reads the source, appends '+' and the picture's current text, and names
 * {source, picture} as the next inputs. The play records each document. Each test edits files on
 * disk, calls Poll, and checks the pack count, the documents played, error() and the errorChanged
 * signals. SetUp writes "one" and "red", so an untouched pack gives "one+red". A table test checks
 * LooksLikeSceneSource on byte strings.
 */
#include "shell/source_watcher.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void WriteText(const fs::path& file, const std::string& text) {
  // A file's change time moves in steps of a few milliseconds: a second write at once
  // could look like none.
  std::this_thread::sleep_for(20ms);
  // The temporary stream truncates, writes in binary and closes at the end of the statement, so
  // the new bytes are on disk before the next Poll.
  std::ofstream(file, std::ios::binary) << text;
}

std::string AsText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A source whose "pack" is its own text followed by the picture's, and which reads the
// picture it names; text with "error" in it does not pack.
class SourceWatcherTest : public ::testing::Test {
 protected:
  // Both files exist with known text before any watcher is made.
  void SetUp() override {
    WriteText(source_, "one");
    WriteText(picture_, "red");
  }

  // `inputs` stands for the files of a pack already playing. An empty list means nothing has been
  // packed yet, and then inputs() holds only the source.
  std::unique_ptr<SourceWatcher> Watch(std::vector<fs::path> inputs) {
    // packs_ is counted before anything can throw, so failed packs are counted too.
    auto pack = [this](const fs::path& file) {
      ++packs_;
      std::ifstream in(file);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find("error") != std::string::npos)
        throw tools::SourceError(file.string() + ":1: unknown field \"error\"");
      // The picture is read when the pack runs, so editing only the picture still changes the
      // document, e.g. "two" then "two+blue".
      std::ifstream pictureIn(picture_);
      text += '+';
      text.append(std::istreambuf_iterator<char>(pictureIn), std::istreambuf_iterator<char>());
      return tools::PackedSource{std::vector<uint8_t>(text.begin(), text.end()), {file, picture_}};
    };
    // This failure reaches error() wrapped with the source path and "the scene does not make a
    // valid document".
    auto play = [this](std::vector<uint8_t> document) {
      if (AsText(document).find("broken") != std::string::npos)
        throw std::runtime_error("bad slide");
      played_.push_back(AsText(document));
    };
    auto watcher = std::make_unique<SourceWatcher>(source_, std::move(inputs), pack, play);
    return watcher;
  }

  xtest::TempDir dir_;
  fs::path source_ = dir_.path() / "scene.json";
  fs::path picture_ = dir_.path() / "picture.png";
  int packs_ = 0;
  std::vector<std::string> played_;
};

// Twice the retry interval with no error standing still packs nothing.
TEST_F(SourceWatcherTest, NothingChangedPacksNothing) {
  auto watcher = Watch({source_, picture_});
  for (int i = 0; i < 2 * SourceWatcher::kRetryPolls; ++i)
    watcher->Poll();
  EXPECT_EQ(packs_, 0);
}

TEST_F(SourceWatcherTest, AnEditOfTheSourceOrOfAFileItNamesPlaysAgain) {
  auto watcher = Watch({source_, picture_});
  // "two" is as long as "one", so this edit shows up through the file's time and not its size.
  WriteText(source_, "two");  // the same size, in place
  watcher->Poll();
  WriteText(picture_, "blue");
  watcher->Poll();
  // An editor that saves by writing a new file and renaming it over the old one.
  WriteText(dir_.path() / "picture.png.new", "gray");
  fs::rename(dir_.path() / "picture.png.new", picture_);
  watcher->Poll();
  // This fourth poll sees nothing new, which is why the pack count is 3 after four polls.
  watcher->Poll();
  EXPECT_EQ(played_, (std::vector<std::string>{"two+red", "two+blue", "two+gray"}));
  EXPECT_EQ(packs_, 3);
  EXPECT_TRUE(watcher->error().empty());
}

TEST_F(SourceWatcherTest, AnErrorKeepsWhatPlaysUntilTheSourceIsGoodAgain) {
  auto watcher = Watch({source_, picture_});
  // The spy records each errorChanged with the message as its first argument.
  QSignalSpy messages(watcher.get(), &SourceWatcher::errorChanged);
  WriteText(source_, "an error");
  watcher->Poll();
  EXPECT_TRUE(played_.empty());
  EXPECT_EQ(watcher->error(), source_.string() + ":1: unknown field \"error\"");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages.at(0).at(0).toString().toStdString(), watcher->error());
  // The same message is not told again; the picture is still watched.
  for (int i = 0; i < SourceWatcher::kRetryPolls; ++i)
    watcher->Poll();
  EXPECT_EQ(messages.size(), 1);
  // A failed pack returns no inputs, yet the previous list is kept, so a picture edit would still
  // be seen.
  EXPECT_EQ(watcher->inputs(), (std::vector<fs::path>{source_, picture_}));

  // A good source clears the error, and the signal fires once more with an empty message.
  WriteText(source_, "three");
  watcher->Poll();
  EXPECT_EQ(played_, (std::vector<std::string>{"three+red"}));
  EXPECT_TRUE(watcher->error().empty());
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages.at(1).at(0).toString().isEmpty());
}

TEST_F(SourceWatcherTest, WhileAnErrorStandsTheSourceIsPackedAgainNowAndThen) {
  // What fails may be a file the source names that is not there yet: nothing watched
  // changes when it comes.
  auto watcher = Watch({source_, picture_});
  WriteText(source_, "broken");
  // A play failure counts as a standing error: the pack already ran once.
  watcher->Poll();
  EXPECT_EQ(watcher->error(),
            source_.string() + ": the scene does not make a valid document: bad slide");
  EXPECT_EQ(packs_, 1);
  for (int i = 0; i < SourceWatcher::kRetryPolls - 1; ++i)
    watcher->Poll();
  EXPECT_EQ(packs_, 1);
  // The retry comes on the kRetryPolls-th poll after the failure, not before.
  watcher->Poll();
  EXPECT_EQ(packs_, 2);
}

TEST_F(SourceWatcherTest, WithoutAPackPlayingTheFirstLookPacks) {
  auto watcher = Watch({});
  EXPECT_EQ(watcher->inputs(), std::vector<fs::path>{source_});
  // No file changed, yet this first poll packs because nothing is playing.
  watcher->Poll();
  EXPECT_EQ(played_, std::vector<std::string>{"one+red"});
  EXPECT_EQ(watcher->inputs(), (std::vector<fs::path>{source_, picture_}));
  watcher->Poll();
  EXPECT_EQ(packs_, 1);
}

TEST_F(SourceWatcherTest, AFileThatGoesOrComesBackIsAChange) {
  auto watcher = Watch({source_, picture_});
  // The pack still runs without the picture: the picture's stream fails and adds nothing after
  // '+'.
  fs::remove(picture_);
  watcher->Poll();
  EXPECT_EQ(packs_, 1);
  WriteText(picture_, "red");
  watcher->Poll();
  EXPECT_EQ(packs_, 2);
}

TEST(LooksLikeSceneSource, TextOpeningAnObjectOrACommentIsASource) {
  struct Case {
    std::string bytes;
    bool source;
  };
  for (const Case& c : {Case{"{\"slides\": []}", true}, Case{"\n  \t{", true},
                        Case{"// a lake\n{", true}, Case{"/* a lake */{", true},
                        Case{"\xEF\xBB\xBF{", true}, Case{"", false}, Case{"   ", false},
                        Case{std::string("\x12\0\0\0D\0S\0", 8), false}, Case{"MZ\x90", false},
                        Case{"[1]", false}}) {
    const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    // The case's bytes are printed on failure to show which one differs.
    EXPECT_EQ(LooksLikeSceneSource(bytes), c.source) << c.bytes;
  }
}

}  // namespace
