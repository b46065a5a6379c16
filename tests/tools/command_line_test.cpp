// quenlow-dump and quenlow-pack run as programs: their arguments, exit status and files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "authoring/file_io.h"
#include "base/format_error.h"
#include "executable_builder.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Fixture documents live under the folder given at build time by QUENLOW_TEST_DATA_DIR; every test
// here names a file from it.
const fs::path kDocuments = fs::path(QUENLOW_TEST_DATA_DIR) / "documents";

// Outcome of one shell command: status is what pclose returns, or -1 when popen itself failed, and
// output holds stdout and stderr together.
struct CommandResult {
  int status;
  std::string output;
};

// Runs the command through the shell with stderr joined to stdout, collecting 512-byte chunks
// until end of file; pclose then waits for the process, so status is nonzero whenever the program
// exits nonzero.
CommandResult RunCommand(const std::string& command) {
  CommandResult result{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    return result;
  }
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) {
    result.output += buffer;
  }
  result.status = pclose(pipe);
  return result;
}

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
  // ASSERT stops the test here, so pack never runs on a missing or partial JSON file.
  ASSERT_EQ(dumped.status, 0) << dumped.output;
  // Pack runs from the test's own working directory, not the scratch folder, with the relative
  // payload paths the dump printed; the byte check below expects them to resolve all the same.
  const CommandResult packed = RunCommand(pack + " " + source.string() + " -o " + rebuilt.string());
  ASSERT_EQ(packed.status, 0) << packed.output;
  EXPECT_EQ(tools::ReadFileBytes(rebuilt), tools::ReadFileBytes(fixture));

  // Written with -o elsewhere than the payloads: paths are relative to that file.
  const fs::path elsewhere = scratch.path() / "sources" / "deeper" / "scene.json";
  // The nested folder has to exist before dump writes its JSON there.
  fs::create_directories(elsewhere.parent_path());
  // Payloads go to other-payloads, a sibling of sources, so the paths written into the JSON must
  // climb out of sources/deeper to reach them.
  const CommandResult written =
      RunCommand(dump + " --extract " + (scratch.path() / "other-payloads").string() + " -o " +
                 elsewhere.string() + " " + fixture.string());
  ASSERT_EQ(written.status, 0) << written.output;
  // With -o the JSON goes to the file, so nothing may appear on stdout or stderr.
  EXPECT_TRUE(written.output.empty()) << written.output;
  EXPECT_NE(tools::ReadFileBytes(elsewhere).size(), 0u);
  const CommandResult repacked =
      RunCommand("cd / && " + pack + " " + elsewhere.string() + " -o " + rebuilt.string());
  ASSERT_EQ(repacked.status, 0) << repacked.output;
  EXPECT_EQ(tools::ReadFileBytes(rebuilt), tools::ReadFileBytes(fixture));

  // A document with an unknown class must fail with a nonzero exit and print FormatError's user
  // message.
  const CommandResult bad = RunCommand(dump + " " + (kDocuments / "unknown_class.scene").string());
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.output.find(FormatError::kUserMessage), std::string::npos) << bad.output;

  // Outline mode on the two-slide fixture must exit 0 and mention "2 slides".
  const CommandResult outline = RunCommand(dump + " --outline " + fixture.string());
  EXPECT_EQ(outline.status, 0);
  EXPECT_NE(outline.output.find("2 slides"), std::string::npos) << outline.output;
}

TEST(Tools, DumpReadsTheDocumentInsideAWallpaperExecutable) {
  ScratchDir scratch;
  const fs::path fixture = kDocuments / "two_slides.scene";
  std::string error;
  const auto exe = executable_builder::Build(tools::ReadFileBytes(fixture), "i686", &error);
  ASSERT_FALSE(exe.empty()) << error;
  tools::WriteFileBytes(scratch.path() / "wallpaper.exe", exe);
  const std::string dump = QUENLOW_DUMP_PATH;
  const CommandResult fromExe =
      RunCommand(dump + " --inline 100000000 " + (scratch.path() / "wallpaper.exe").string());
  ASSERT_EQ(fromExe.status, 0) << fromExe.output;
  EXPECT_EQ(fromExe.output, RunCommand(dump + " --inline 100000000 " + fixture.string()).output);
}

TEST(Tools, PackWritesNoFileForASourceWithAnError) {
  ScratchDir scratch;
  std::ofstream(scratch.path() / "scene.json") << R"({"slides": [{"picture": "none.png"}]})";
  const fs::path output = scratch.path() / "out.scene";
  const std::string command = std::string(QUENLOW_PACK_PATH) + " " +
                              (scratch.path() / "scene.json").string() + " -o " + output.string() +
                              " 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
