/*
 * Checks the document reader and writer by a round trip through bytes: a small show with one
 * slide, one soundtrack entry and a resource store is written, read back and written again. Other
 * tests edit or cut those bytes to show how reading fails or tolerates them. Truncation and
 * unknown class names throw FormatError, and older store versions stop early. A mask GUID that
 * does not parse and any trailing bytes are let through.
 */
#include "scene/document_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/format_error.h"

namespace {

// A small document with every top-level part: one slide with a layer, one soundtrack
// entry, and a resource store with an image, a frame list, an effect and a mask.
DocumentContents SmallDocument() {
  DocumentContents contents;
  contents.show = std::make_unique<DS_SlideShow_Light>();
  auto slide = std::make_unique<DS_SlideContainer>();
  SetValue(slide->fadeIn, 0u, nullptr);
  SetValue(slide->fadeOut, 0u, nullptr);
  SetValue(slide->display, 180u, nullptr);
  SetValue(slide->name, u"Slide 0", nullptr);
  auto layer = std::make_unique<DS_2D_Light>();
  SetValue(layer->picture, {u"C:\\pictures\\lake.jpg", 1200000000}, nullptr);
  slide->layer.Reset(layer.release());
  contents.show->slides.emplace_back(slide.release());
  auto track = std::make_unique<DS_AudioFile>();
  track->name = u"theme.mp3";
  track->source = {u"C:\\music\\theme.mp3", {0x49, 0x44, 0x33}};
  contents.show->soundtrack.emplace_back(track.release());

  contents.store = std::make_unique<DS_DocResManager>();
  StoredResources& stored = contents.store->stored();
  stored.images.push_back({{u"C:\\pictures\\lake.jpg", 1200000000},
                           {{u"C:\\pictures\\lake.jpg", {0xFF, 0xD8, 0xFF}, 0, u""}}});
  stored.frameLists.push_back({{u"common_res.dll", 12}, {0.5f, 0.25f}});
  stored.effects.push_back({{u"common_res.dll", 76}, {{u"", {1, 2}, 76, u"common_res.dll"}}});
  stored.masks.push_back({*Guid::Parse(u"{B5CA2CA6-36C6-4DA9-9302-FC1738AD5066}"),
                          u"mask",
                          true,
                          {u"mask.dds", {'D', 'D', 'S', ' '}}});
  return contents;
}

TEST(DocumentLoader, ReadsWhatWasWritten) {
  const std::vector<uint8_t> bytes = WriteDocument(SmallDocument());
  const DocumentContents read = ReadDocument(bytes);
  // SmallDocument sets no signature, so this text comes from the default one.
  EXPECT_EQ(read.signature, u"JXQ v 4.0.0");
  ASSERT_EQ(read.show->slides.size(), 1u);
  const DS_SlideContainer& slide = *read.show->slides[0];
  EXPECT_EQ(slide.display.value(), 180u);
  EXPECT_EQ(slide.name.value(), u"Slide 0");
  ASSERT_TRUE(slide.layer);
  EXPECT_EQ(slide.layer->picture.value(), (FileLinkValue{u"C:\\pictures\\lake.jpg", 1200000000}));
  ASSERT_EQ(read.show->soundtrack.size(), 1u);
  EXPECT_EQ(read.show->soundtrack[0]->source.data.size(), 3u);
  // The store read back equals a freshly built one, and rewriting what was read gives the same
  // bytes.
  EXPECT_EQ(read.store->stored(), SmallDocument().store->stored());
  EXPECT_EQ(WriteDocument(read), bytes);
}

TEST(DocumentLoader, FirstBytesFollowTheDocumentedLayout) {
  const std::vector<uint8_t> bytes = WriteDocument(SmallDocument());
  // Signature of 11 code units, then the root header "DS_SlideShow_Light" version 1, then
  // the slide count and the first slide's class header "DS_SlideContainer" version 2.
  ASSERT_GT(bytes.size(), 116u);
  // The offsets allow four bytes before each string and two bytes per code unit. The signature's
  // 11 units end at 4 + 22 = 26, the root class name's 18 end at 30 + 36 = 66, and the slide class
  // name's 17 end at 78 + 34 = 112.
  EXPECT_EQ(bytes[3], 11);
  EXPECT_EQ(bytes[26 + 3], 18);
  EXPECT_EQ(bytes[66], 1);
  EXPECT_EQ(bytes[70], 1);
  EXPECT_EQ(bytes[74 + 3], 17);
  EXPECT_EQ(bytes[112], 2);
}

TEST(DocumentLoader, SignatureTextIsNotChecked) {
  DocumentContents contents = SmallDocument();
  contents.signature = u"anything at all";
  const DocumentContents read = ReadDocument(WriteDocument(contents));
  EXPECT_EQ(read.show->slides.size(), 1u);
}

TEST(DocumentLoader, EmptyDocumentIsTheMissingDocumentError) {
  try {
    ReadDocument({});
    // Reached only if ReadDocument returned instead of throwing.
    FAIL() << "expected a format error";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.code(), FormatError::kMissingDocument);
  }
}

TEST(DocumentLoader, EveryTruncationFailsWithFormatError) {
  const std::vector<uint8_t> bytes = WriteDocument(SmallDocument());
  // Every proper prefix, from the empty one to one byte short, has to throw.
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_THROW(ReadDocument(std::span(bytes.data(), length)), FormatError) << length;
  }
}

TEST(DocumentLoader, UnknownClassNameFailsTheWholeLoad) {
  DocumentContents contents = SmallDocument();
  std::vector<uint8_t> bytes = WriteDocument(contents);
  // Rename the slide class in place: "DS_SlideContainer" becomes "DS_SlideContainex".
  const size_t lastUnit = 74 + 4 + 16 * 2;
  // The slide class name starts at 78, after its four-byte length at 74, so its 17th code unit,
  // index 16, starts at 78 + 32 = 110.
  ASSERT_EQ(bytes[lastUnit], 'r');
  bytes[lastUnit] = 'x';
  try {
    ReadDocument(bytes);
    FAIL() << "expected a format error";
  } catch (const FormatError& error) {
    // The message names the unknown class.
    EXPECT_NE(std::string(error.what()).find("DS_SlideContainex"), std::string::npos);
  }
}

TEST(DocumentLoader, OlderStoreVersionsHaveFewerSections) {
  for (int32_t version : {1, 2}) {
    SCOPED_TRACE(version);
    // Writes a document by hand: the signature, an empty show, then a store header of the given
    // version with zero images and zero frame lists.
    DS_IOF_W stream;
    stream.WriteString(u"JXQ v 4.0.0");
    DS_SlideShow_Light().Write(stream);
    stream.BeginObject(u"DS_DocResManager", version);
    stream.WriteLong(0);  // images
    stream.WriteLong(0);  // frame lists
    // Only version 2 gets an effects section, with one effect keyed by the library name and 90,
    // followed by a zero.
    if (version == 2) {
      stream.WriteLong(1);
      stream.WriteString(u"common_res.dll");
      stream.WriteInt64(90);
      stream.WriteLong(0);
    }
    const DocumentContents read = ReadDocument(stream.bytes());
    // Neither version reaches the mask section, so no masks are read.
    EXPECT_EQ(read.store->stored().effects.size(), version == 2 ? 1u : 0u);
    EXPECT_TRUE(read.store->stored().masks.empty());
  }
}

TEST(DocumentLoader, MaskGuidThatDoesNotParseReadsAsTheNullGuid) {
  DocumentContents contents = SmallDocument();
  std::vector<uint8_t> bytes = WriteDocument(contents);
  // Find the GUID text and break its first hex digit.
  for (size_t i = 0; i + 4 < bytes.size(); ++i) {
    // Text units are two bytes apart, so the GUID's opening brace and its first two characters sit
    // at i, i + 2 and i + 4.
    if (bytes[i] == '{' && bytes[i + 2] == 'B' && bytes[i + 4] == '5') {
      bytes[i + 2] = 'Z';
      break;
    }
  }
  const DocumentContents read = ReadDocument(bytes);
  ASSERT_EQ(read.store->stored().masks.size(), 1u);
  // A GUID text that does not parse reads as the default Guid instead of failing the load.
  EXPECT_EQ(read.store->stored().masks[0].guid, Guid{});
}

TEST(DocumentLoader, BytesAfterTheResourceStoreAreIgnored) {
  std::vector<uint8_t> bytes = WriteDocument(SmallDocument());
  // The reference is the rewrite of the untouched bytes, to compare with the rewrite after
  // padding.
  const std::vector<uint8_t> exact = WriteDocument(ReadDocument(bytes));
  // Padding, or anything appended: the original never looked past the store.
  bytes.insert(bytes.end(), {0, 0, 0, 0, 0xFF, 0x13});
  EXPECT_EQ(WriteDocument(ReadDocument(bytes)), exact);
}

TEST(DocumentLoader, LoadInstallsTheResourceStore) {
  // Besides returning the show, LoadDocument makes its store the one that GetResourceStore answers
  // with.
  const auto show = LoadDocument(WriteDocument(SmallDocument()));
  ASSERT_NE(GetResourceStore(), nullptr);
  EXPECT_EQ(GetResourceStore()->stored().masks.size(), 1u);
  EXPECT_EQ(show->slides.size(), 1u);
}

}  // namespace
