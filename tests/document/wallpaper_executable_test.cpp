// Documents inside Windows executables, as the original system shipped wallpapers. The
// executables are built here from our own documents with the mingw-w64 binutils.

#include "document/wallpaper_executable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/format_error.h"
#include "executable_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Document() {
  std::ifstream in(std::string(QUENLOW_TEST_DATA_DIR) + "/documents/two_slides.scene",
                   std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Build(const std::string& machine,
            const std::string& resources = "107 DDS \"document.scene\"\n") {
  std::string error;
  Bytes bytes = executable_builder::Build(Document(), machine, &error, resources);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

uint32_t U32(const Bytes& bytes, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, &bytes[offset], 4);
  return value;
}
void PutU32(Bytes& bytes, size_t offset, uint32_t value) {
  std::memcpy(&bytes[offset], &value, 4);
}

// The file offset of the resource section (its directory tree starts there).
size_t ResourceSectionOffset(const Bytes& exe) {
  const size_t header = U32(exe, 0x3C) + 4;
  const size_t sections = header + 20 + (exe[header + 16] | (exe[header + 17] << 8));
  const size_t count = exe[header + 2] | (exe[header + 3] << 8);
  for (size_t i = 0; i < count; ++i) {
    const size_t section = sections + 40 * i;
    if (std::memcmp(&exe[section], ".rsrc", 5) == 0)
      return U32(exe, section + 20);
  }
  ADD_FAILURE() << "no .rsrc section";
  return 0;
}

class WallpaperExecutableTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WallpaperExecutableTest, TheDocumentIsResourceDds107) {
  const Bytes exe = Build(GetParam());
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(LooksLikeWindowsExecutable(exe));
  const auto found = FindExecutableResource(exe, u"DDS", 107);
  ASSERT_TRUE(found);
  EXPECT_EQ(Bytes(found->begin(), found->end()), Document());
  EXPECT_EQ(Bytes(DocumentBytesOf(exe).begin(), DocumentBytesOf(exe).end()), Document());
  // Names compare without regard to ASCII case, as the platform compares them.
  EXPECT_TRUE(FindExecutableResource(exe, u"dds", 107));
  EXPECT_FALSE(FindExecutableResource(exe, u"DDS", 108));
  EXPECT_FALSE(FindExecutableResource(exe, u"RCDATA", 107));
}

TEST_P(WallpaperExecutableTest, AnyLanguageAndOtherResourcesBeside) {
  const Bytes exe = Build(GetParam(),
                          "LANGUAGE 7, 1\n"
                          "106 DDS \"document.scene\"\n"
                          "ICONDATA RCDATA { 1, 2, 3 }\n"
                          "107 DDS \"document.scene\"\n");
  ASSERT_FALSE(exe.empty());
  const auto found = FindExecutableResource(exe, u"DDS", 107);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), Document().size());
}

TEST_P(WallpaperExecutableTest, WithoutTheResourceItIsTheFormatError) {
  const Bytes exe = Build(GetParam(), "108 DDS \"document.scene\"\n");
  ASSERT_FALSE(exe.empty());
  EXPECT_THROW(DocumentBytesOf(exe), FormatError);
}

TEST_P(WallpaperExecutableTest, EveryTruncationIsRefusedOrStaysInside) {
  const Bytes exe = Build(GetParam());
  ASSERT_FALSE(exe.empty());
  const size_t documentEnd = [&] {
    const auto found = FindExecutableResource(exe, u"DDS", 107);
    return static_cast<size_t>(found->data() + found->size() - exe.data());
  }();
  for (size_t size = 0; size < exe.size(); ++size) {
    // An exact-size copy, so that a read past its end is a sanitizer error.
    const Bytes prefix(exe.begin(), exe.begin() + static_cast<long>(size));
    // Cut before the document's end it is refused; cut in the section's padding it may
    // be (a section that runs past the file is inconsistent).
    if (size < documentEnd)
      EXPECT_FALSE(FindExecutableResource(prefix, u"DDS", 107)) << size;
    else
      FindExecutableResource(prefix, u"DDS", 107);
  }
  EXPECT_TRUE(FindExecutableResource(exe, u"DDS", 107));
}

TEST_P(WallpaperExecutableTest, LoopingAndOverrunningDirectoriesAreRefused) {
  const Bytes exe = Build(GetParam());
  ASSERT_FALSE(exe.empty());
  const size_t tree = ResourceSectionOffset(exe);
  // The tree windres writes: the root (one named entry, "DDS"), then the names
  // directory (one id entry, 107), then the languages directory (one entry), each a
  // 16-byte header and one 8-byte entry, then the data entry.
  const size_t rootEntry = tree + 16, namesEntry = tree + 24 + 16, languageEntry = tree + 48 + 16;
  ASSERT_EQ(U32(exe, namesEntry), 107u);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  const Case cases[] = {
      {"type entry points back at the root", rootEntry + 4, 0x80000000u},
      {"name entry points at its own directory", namesEntry + 4, 0x80000000u | 24},
      {"language entry is a directory (the root)", languageEntry + 4, 0x80000000u},
      {"language entry points past the section", languageEntry + 4, 0x7FFFFFF0u},
      {"root claims 65535 named and 65535 id entries", tree + 12, 0xFFFFFFFFu},
      {"type name past the section", rootEntry, 0xFFFFFFF0u},
      {"data larger than its section", U32(exe, languageEntry + 4) + tree + 4, 0x7FFFFFFFu},
      {"data outside every section", U32(exe, languageEntry + 4) + tree, 0x7FFF0000u},
  };
  for (const Case& c : cases) {
    Bytes bad = exe;
    PutU32(bad, c.offset, c.value);
    EXPECT_FALSE(FindExecutableResource(bad, u"DDS", 107)) << c.what;
    EXPECT_THROW(DocumentBytesOf(bad), FormatError) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, WallpaperExecutableTest, ::testing::Values("i686", "x86_64"));

TEST(WallpaperExecutable, HeadersThatAreNotPeAreRefused) {
  Bytes mz(256, 0);
  mz[0] = 'M';
  mz[1] = 'Z';
  EXPECT_FALSE(FindExecutableResource(mz, u"DDS", 107));  // no PE signature
  PutU32(mz, 0x3C, 0x80);
  std::memcpy(&mz[0x80], "PE\0\0", 4);
  EXPECT_FALSE(FindExecutableResource(mz, u"DDS", 107));  // no optional header magic
  PutU32(mz, 0x3C, 0xFFFFFFF0u);
  EXPECT_FALSE(FindExecutableResource(mz, u"DDS", 107));  // header offset past the end
  EXPECT_THROW(DocumentBytesOf(mz), FormatError);
  // A document is passed through as it is.
  const Bytes document = Document();
  EXPECT_EQ(DocumentBytesOf(document).data(), document.data());
}

}  // namespace
