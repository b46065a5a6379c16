/*
 * Tests ReadDocumentFile on files written into a per-process temporary directory. A regular file
 * comes back byte for byte, including a NUL and a 0xFF byte, and an empty file comes back as an
 * empty vector. Anything else must throw FormatError with kMissingDocument: an absent path, a
 * directory, a device, or a file without read permission.
 */
#include "app/document_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/format_error.h"

namespace {

namespace fs = std::filesystem;

class DocumentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs from sharing one directory, and TearDown removes it
    // whole.
    dir_ = fs::temp_directory_path() / ("quenlow-document-file-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& bytes) const {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir_;
};

TEST_F(DocumentFileTest, ReadsARegularFileWhole) {
  // The explicit length 8 keeps the embedded NUL; from the literal alone the string would stop
  // after 3 bytes.
  const std::string bytes("JXQ\0v 4\xFF", 8);
  EXPECT_EQ(ReadDocumentFile(Write("a.scene", bytes)),
            std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(ReadDocumentFile(Write("empty.scene", "")).empty());
}

TEST_F(DocumentFileTest, WhatIsNotAReadableRegularFileIsTheMissingDocument) {
  const fs::path unreadable = Write("locked.scene", "x");
  fs::permissions(unreadable, fs::perms::none);
  for (const fs::path& path : {dir_ / "absent.scene", dir_, fs::path("/dev/zero"), unreadable}) {
    if (path == unreadable && ::geteuid() == 0)
      continue;  // root reads it anyway
    try {
      ReadDocumentFile(path);
      ADD_FAILURE() << path << " was read";
    } catch (const FormatError& error) {
      EXPECT_EQ(error.code(), FormatError::kMissingDocument) << path;
    }
  }
}

}  // namespace
