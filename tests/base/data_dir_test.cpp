/*
 * Checks FindDataDir, which looks for a share/quenlow folder from an executable's path, and
 * FindDataFile, which resolves a relative name inside the data folder. The fixture builds each
 * layout as real folders and files under a fresh temporary root. The layout table shows several
 * rules: the nearest prefix wins, the search stops two folders up, and a plain file with the
 * folder's name does not count.
 */
#include "base/data_dir.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed at the end of the test.
class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so after the call `pattern` holds the made folder's
    // path.
    std::string pattern = (fs::temp_directory_path() / "quenlow-data-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path MakeDir(const std::string& relative) const {
    fs::create_directories(root_ / relative);
    return root_ / relative;
  }
  fs::path MakeFile(const std::string& relative) const {
    fs::create_directories((root_ / relative).parent_path());
    // Writes one byte so that a regular file exists at the path.
    std::ofstream(root_ / relative) << "x";
    return root_ / relative;
  }

  fs::path root_;
};

struct LayoutCase {
  const char* name;
  const char* executable;
  std::vector<const char*> data_dirs;
  const char* expected;  // nullptr: not found
};

TEST_F(DataDirTest, FoundFromTheExecutableInEveryLayout) {
  const LayoutCase cases[] = {
      {"installed", "usr/bin/quenlow", {"usr/share/quenlow"}, "usr/share/quenlow"},
      {"build tree",
       "build/dev/src/shell/quenlow",
       {"build/dev/share/quenlow"},
       "build/dev/share/quenlow"},
      {"nearest prefix wins",
       "usr/local/bin/quenlow",
       {"usr/local/share/quenlow", "usr/share/quenlow"},
       "usr/local/share/quenlow"},
      {"no further than two folders up", "a/b/c/quenlow", {"share/quenlow"}, nullptr},
      {"none", "usr/bin/quenlow", {}, nullptr},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty root, so folders made by an earlier case cannot satisfy a
    // later one.
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* dir : c.data_dirs) {
      MakeDir(dir);
    }
    const std::optional<fs::path> found = FindDataDir(MakeFile(c.executable));
    if (c.expected == nullptr) {
      // gtest builds the message only when the check fails, which is when `found` holds a value.
      EXPECT_FALSE(found.has_value()) << *found;
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, root_ / c.expected);
    }
  }
}

TEST_F(DataDirTest, AFileNamedLikeTheFolderIsNotTheFolder) {
  MakeFile("usr/share/quenlow");
  EXPECT_FALSE(FindDataDir(MakeFile("usr/bin/quenlow")).has_value());
}

TEST(DataFile, TheBuildTreeServesTheHelpPages) {
  // This test runs from the build tree, whose share/quenlow the build fills.
  const std::optional<fs::path> page = FindDataFile("help/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(fs::is_regular_file(*page));
  // Two parent_path steps take help/index.html back up to the data folder.
  EXPECT_EQ(page->parent_path().parent_path(), FindDataDir());
}

TEST(DataFile, PathsThatLeaveTheFolderOrNameNothingAreRefused) {
  // The two ".." names lead back to the very same page, yet they are still refused. "help" names a
  // folder and the last name names no file, so neither is a regular file.
  for (const char* relative :
       {"", "/etc/passwd", "../quenlow/help/index.html", "help/../../quenlow/help/index.html",
        "help", "help/no-such-page.html"}) {
    EXPECT_FALSE(FindDataFile(relative).has_value()) << relative;
  }
}

}  // namespace
