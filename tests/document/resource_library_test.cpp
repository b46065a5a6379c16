/*
 * Tests ResourceLibrary, a set of entries keyed by type and id that is written to bytes and parsed
 * back. Find needs both the type and the id to match. Adding an existing key replaces the entry,
 * and any truncated or foreign bytes are refused with FormatError. FindLibrary resolves only the
 * built-in library name, in any case, and the empty name.
 */
#include "document/resource_library.h"

#include <gtest/gtest.h>

namespace {

ResourceLibrary SmallLibrary() {
  ResourceLibrary library;
  library.Add({89, ResourceLibrary::kDds, {u"bump.png", {1, 2, 3}}});
  library.Add({76, ResourceLibrary::kRcData, {u"light.fx", {4, 5}}});
  library.Add({76, ResourceLibrary::kDds, {u"other.dds", {6}}});
  return library;
}

TEST(ResourceLibrary, FindsByTypeAndId) {
  // Find is run on a library parsed from the written bytes, so the write and the parse are tested
  // together.
  const ResourceLibrary library = ResourceLibrary::Parse(SmallLibrary().Write());
  const auto bump = library.Find(ResourceLibrary::kDds, 89);
  EXPECT_EQ(std::vector<uint8_t>(bump.begin(), bump.end()), (std::vector<uint8_t>{1, 2, 3}));
  // Id 76 exists with two types, and each type finds its own data.
  EXPECT_EQ(library.Find(ResourceLibrary::kRcData, 76).size(), 2u);
  EXPECT_EQ(library.Find(ResourceLibrary::kDds, 76).size(), 1u);
  EXPECT_TRUE(library.Find(ResourceLibrary::kRcData, 89).empty());
  // A type given as the lower-case string u"dds" does not match kDds.
  EXPECT_TRUE(library.Find(u"dds", 89).empty());
}

TEST(ResourceLibrary, LaterEntryReplacesEarlier) {
  ResourceLibrary library = SmallLibrary();
  library.Add({89, ResourceLibrary::kDds, {u"new.png", {9}}});
  // Replacing id 89 of type kDds leaves three entries, not four.
  EXPECT_EQ(library.entries().size(), 3u);
  EXPECT_EQ(library.Find(ResourceLibrary::kDds, 89).size(), 1u);
}

TEST(ResourceLibrary, MalformedBytesAreRefused) {
  const std::vector<uint8_t> bytes = SmallLibrary().Write();
  EXPECT_THROW(ResourceLibrary::Parse({}), FormatError);
  // Every prefix shorter than the full written form must throw, from the empty one up to one byte
  // short.
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_THROW(ResourceLibrary::Parse(std::span(bytes.data(), length)), FormatError);
  }
  DS_IOF_W other;
  // Bytes with a different header string are refused.
  other.WriteString(u"JXQ v 4.0.0");
  other.WriteLong(0);
  EXPECT_THROW(ResourceLibrary::Parse(other.bytes()), FormatError);
}

TEST(ResourceLibrary, OnlyTheBuiltInNamesResolve) {
  InstallBuiltInLibrary(SmallLibrary());
  InstallProgramResources(ResourceLibrary());
  EXPECT_NE(FindLibrary(u"common_res.dll"), nullptr);
  EXPECT_EQ(FindLibrary(u"COMMON_RES.DLL"), FindLibrary(u"common_res.dll"));
  EXPECT_NE(FindLibrary(u""), nullptr);
  // The empty name resolves to a library different from common_res.dll.
  EXPECT_NE(FindLibrary(u""), FindLibrary(u"common_res.dll"));
  for (const char16_t* name :
       {u"kernel32.dll", u"C:\\evil\\common_res.dll", u"common_res.dl", u"./common_res.dll"}) {
    EXPECT_EQ(FindLibrary(name), nullptr) << ToUtf8(name);
  }
}

}  // namespace
