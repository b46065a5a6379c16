/*
 * Tests ParseCommandLine by feeding it argument lists with a program name placed first, as argv
 * has it. The tests check which action is chosen and how render options, the document, the watch
 * flag and the backend options are read. They also check which combinations and malformed values
 * are refused. Success means an empty error string; a refused case only needs the error to be
 * non-empty, whatever its wording.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The program name is inserted at the front so the list has argv's shape. The vector stays alive
// for the whole call, so the pointer from data() remains valid.
CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "quenlow");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// The size "480x270" is split into width 480 and height 270. "--picture-position fill" gives 2.
TEST(CommandLine, RenderOptions) {
  const CommandLine line =
      Parse({"--render", "out", "--start", "175", "--seconds", "2", "--fps", "10", "--size",
             "480x270", "--picture-position", "fill", "--document", "a.scene"});
  ASSERT_TRUE(line.error.empty()) << line.error;
  EXPECT_EQ(line.action, CommandLine::Action::kRender);
  EXPECT_EQ(line.render.outputDir, "out");
  EXPECT_EQ(line.render.start, 175);
  EXPECT_EQ(line.render.seconds, 2);
  EXPECT_EQ(line.render.fps, 10);
  EXPECT_EQ(line.render.width, 480u);
  EXPECT_EQ(line.render.height, 270u);
  EXPECT_EQ(line.render.picturePosition, 2);
  EXPECT_EQ(line.render.document, std::filesystem::path("a.scene"));
  // Without the option the player's own setting decides (main reads it).
  EXPECT_FALSE(Parse({"--render", "out"}).render.picturePosition);
}

TEST(CommandLine, Actions) {
  struct Case {
    const char* arg;
    CommandLine::Action action;
  };
  // Each flag alone selects its action. Flags that only modify playing (--window, --verbose,
  // --show-damage) leave the action at kPlay.
  for (const Case& c :
       {Case{"--suspend", CommandLine::Action::kSuspend},
        Case{"--resume", CommandLine::Action::kResume}, Case{"--quit", CommandLine::Action::kQuit},
        Case{"--settings", CommandLine::Action::kSettings},
        Case{"--help", CommandLine::Action::kHelp}}) {
    EXPECT_EQ(Parse({c.arg}).action, c.action) << c.arg;
  }
  const CommandLine play = Parse({"--window", "--verbose", "--show-damage"});
  EXPECT_EQ(play.action, CommandLine::Action::kPlay);
  EXPECT_TRUE(play.window);
  EXPECT_TRUE(play.verbose);
  EXPECT_TRUE(play.showDamage);
  EXPECT_FALSE(Parse({"--window"}).showDamage);
  // After --render, --show-damage sets render.showDamage instead of the play option.
  EXPECT_TRUE(Parse({"--render", "out", "--show-damage"}).render.showDamage);
}

// A bare argument is taken as the document, both for playing and after --render. A second document
// is an error, whether it is bare or follows --document.
TEST(CommandLine, ADocumentMayBeNamedWithoutItsOption) {
  const CommandLine line = Parse({"/home/ana/lake.scene", "--verbose"});
  ASSERT_TRUE(line.error.empty()) << line.error;
  EXPECT_EQ(line.action, CommandLine::Action::kPlay);
  EXPECT_EQ(line.document, std::filesystem::path("/home/ana/lake.scene"));
  EXPECT_EQ(Parse({"--document", "a.scene"}).document, std::filesystem::path("a.scene"));
  EXPECT_EQ(Parse({"--render", "out", "b.exe"}).render.document, std::filesystem::path("b.exe"));
  // One document only.
  EXPECT_FALSE(Parse({"a.scene", "b.scene"}).error.empty());
  EXPECT_FALSE(Parse({"--document", "a.scene", "b.scene"}).error.empty());
}

// --watch is kept only together with a document to play. It is refused without a document, with
// --render, and with another action such as --quit. A document alone leaves watch false.
TEST(CommandLine, WatchNeedsADocumentToPlay) {
  const CommandLine line = Parse({"--window", "--document", "scene.json", "--watch"});
  ASSERT_TRUE(line.error.empty()) << line.error;
  EXPECT_TRUE(line.watch);
  EXPECT_EQ(line.document, std::filesystem::path("scene.json"));
  EXPECT_FALSE(Parse({"--window", "scene.json"}).watch);
  EXPECT_FALSE(Parse({"--watch"}).error.empty());
  EXPECT_FALSE(Parse({"--watch", "--render", "out", "scene.json"}).error.empty());
  EXPECT_FALSE(Parse({"--watch", "--quit"}).error.empty());
}

// --backend window means the same as --window, so the two together are accepted, while --window
// with a different backend is refused. --window alone leaves backend empty. --null-outputs reads
// comma-separated WIDTHxHEIGHT pairs in order and is refused unless the backend is null.
TEST(CommandLine, ABackendIsChosenByNameAndTheNullOneTakesOutputSizes) {
  const CommandLine null = Parse({"--backend", "null", "--null-outputs", "1920x1080,1280x1024"});
  ASSERT_TRUE(null.error.empty()) << null.error;
  EXPECT_EQ(null.backend, "null");
  EXPECT_FALSE(null.window);
  const std::vector<std::pair<uint32_t, uint32_t>> sizes{{1920, 1080}, {1280, 1024}};
  EXPECT_EQ(null.nullOutputs, sizes);
  // The window backend is --window, with all that a preview means.
  EXPECT_TRUE(Parse({"--backend", "window"}).window);
  EXPECT_EQ(Parse({"--window"}).backend, "");
  EXPECT_TRUE(Parse({"--window", "--backend", "window"}).error.empty());
  EXPECT_FALSE(Parse({"--window", "--backend", "x11"}).error.empty());
  // Output sizes belong to the null backend.
  EXPECT_FALSE(Parse({"--null-outputs", "640x480"}).error.empty());
  EXPECT_FALSE(Parse({"--backend", "x11", "--null-outputs", "640x480"}).error.empty());
}

// Each case must be refused. They cover sizes with a zero or the wrong number of parts, a zero or
// non-numeric fps, a negative seconds or start, an unknown position name, an unknown option, and
// an option missing its value. They also cover output lists with an empty item or an entry without
// a height.
TEST(CommandLine, MalformedArgumentsAreRefused) {
  for (const auto& args : std::vector<std::vector<const char*>>{{"--size", "480"},
                                                                {"--size", "0x10"},
                                                                {"--size", "480x270x3"},
                                                                {"--fps", "0"},
                                                                {"--fps", "ten"},
                                                                {"--seconds", "-1"},
                                                                {"--start", "-5"},
                                                                {"--picture-position", "tile"},
                                                                {"--bogus"},
                                                                {"--render"},
                                                                {"--backend"},
                                                                {"--backend", "null", "--null-outputs", "640x480,"},
                                                                {"--backend", "null", "--null-outputs", ",640x480"},
                                                                {"--backend", "null", "--null-outputs", "640"}}) {
    // Only args[0] is printed on failure, so cases that begin with the same option are
    // distinguished by their place in the list.
    EXPECT_FALSE(Parse(args).error.empty()) << args[0];
  }
}

}  // namespace
