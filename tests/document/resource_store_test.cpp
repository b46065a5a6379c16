#include "document/resource_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/resource_library.h"
#include "gfx/effect.h"
#include "gfx/image.h"
#include "gfx/recording_device.h"

namespace {

std::vector<uint8_t> PngBytes(uint32_t width, uint32_t height) {
  gfx::Image image;
  image.width = width;
  image.height = height;
  image.rgba.assign(width * height * 4, 200);
  return gfx::EncodePng(image);
}

constexpr char kEffectSource[] =
    "#pragma technique Main\n"
    "#pragma pass pixel=MainPixel\n"
    "vec4 MainPixel(PixelInput p) { return vec4(1.0); }\n";

class ResourceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResourceLibrary library;
    library.Add({89, ResourceLibrary::kDds, {u"bump.png", PngBytes(8, 4)}});
    library.Add({76,
                 ResourceLibrary::kRcData,
                 {u"light.fx",
                  std::vector<uint8_t>(kEffectSource, kEffectSource + sizeof kEffectSource - 1)}});
    // An image sequence: two frame values, then two records of the same library image.
    DS_IOF_W sequence;
    sequence.WriteLong(2);
    sequence.WriteFloat(0.5f);
    sequence.WriteFloat(0.25f);
    sequence.WriteLong(2);
    sequence.WriteResourceLink({u"", {}, 89, u"common_res.dll"});
    sequence.WriteResourceLink({u"", {}, 89, u"common_res.dll"});
    library.Add({300, ResourceLibrary::kDds, {u"frames.seq", sequence.TakeBytes()}});
    InstallBuiltInLibrary(std::move(library));
  }

  // A store read from its stored form at `version`.
  std::unique_ptr<DS_DocResManager> Read(const DS_DocResManager& source, int32_t version = 3) {
    DS_IOF_W writer;
    source.Write(writer);
    std::vector<uint8_t> bytes = writer.TakeBytes();
    ResourceBuffer buffer(bytes);
    DS_IOF_R<ResourceBuffer> stream(&buffer);
    ReadClassHeader(stream);
    auto store = std::make_unique<DS_DocResManager>(&device_);
    store->LoadContent(stream, version);
    return store;
  }

  gfx::RecordingDevice device_;
};

TEST_F(ResourceStoreTest, EmbeddedImagesAndMasksAreLoadedWithTheDocument) {
  DS_DocResManager source;
  source.stored().images.push_back(
      {{u"C:\\lake.png", 7}, {{u"C:\\lake.png", PngBytes(16, 8), 0, u""}}});
  const Guid guid = *Guid::Parse(u"{B5CA2CA6-36C6-4DA9-9302-FC1738AD5066}");
  source.stored().masks.push_back({guid, u"mask", true, {u"", PngBytes(4, 4)}});
  const auto store = Read(source);

  const ImageEntry& image = store->GetImage({u"C:\\lake.png", 7});
  ASSERT_EQ(image.frames.size(), 1u);
  EXPECT_NE(image.frames[0].texture, nullptr);
  EXPECT_EQ(image.width, 16u);
  EXPECT_FLOAT_EQ(image.aspect, 0.5f);
  EXPECT_NE(store->GetMaskTexture(guid), nullptr);
  EXPECT_EQ(store->GetResourceLinks({u"C:\\lake.png", 7}).size(), 1u);
}

TEST_F(ResourceStoreTest, LibraryLinksResolveOnceAndAreShared) {
  DS_DocResManager store(&device_);
  const ImageEntry& first = store.GetImage({u"common_res.dll", 89});
  ASSERT_EQ(first.frames.size(), 1u);
  EXPECT_EQ(first.width, 8u);
  EXPECT_EQ(first.height, 4u);
  const auto texture = first.frames[0].texture;
  EXPECT_EQ(store.GetImage({u"common_res.dll", 89}).frames[0].texture, texture);
  DS_DocResManager other(&device_);
  EXPECT_EQ(other.GetImage({u"common_res.dll", 89}).frames[0].texture, texture);

  const auto effect = store.GetEffect({u"common_res.dll", 76});
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(store.GetEffect({u"common_res.dll", 76}), effect);
}

TEST_F(ResourceStoreTest, WhatCannotBeResolvedIsEmpty) {
  // A plain file the document did not embed is not read, even when it exists.
  const auto path = std::filesystem::temp_directory_path() / "quenlow-not-embedded.png";
  {
    std::ofstream out(path, std::ios::binary);
    const auto png = PngBytes(2, 2);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  DS_DocResManager store(&device_);
  EXPECT_TRUE(store.GetImage({FromUtf8(path.string()), 0}).Empty());
  std::filesystem::remove(path);

  EXPECT_TRUE(store.GetImage({u"kernel32.dll", 89}).Empty());       // not our library
  EXPECT_TRUE(store.GetImage({u"common_res.dll", 12345}).Empty());  // no such resource
  EXPECT_EQ(store.GetEffect({u"common_res.dll", 12345}), nullptr);
  EXPECT_EQ(store.GetEffect({u"other.dll", 76}), nullptr);
  EXPECT_EQ(store.GetMesh({u"common_res.dll", 12345}), nullptr);
  const Guid unknown = *Guid::Parse(u"{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(store.GetMaskTexture(unknown), nullptr);
  store.GetMaskTexture(unknown) = device_.CreateTexture(1, 1, 1, 0, gfx::FMT_A8, gfx::POOL_MANAGED);
  EXPECT_NE(store.GetMaskTexture(unknown), nullptr);  // the slot is kept
}

TEST_F(ResourceStoreTest, CorruptEmbeddedBytesGiveAnEmptyFrame) {
  DS_DocResManager source;
  source.stored().images.push_back(
      {{u"broken.jpg", 1}, {{u"broken.jpg", {0xFF, 0xD8, 0x00}, 0, u""}}});
  const auto store = Read(source);
  const ImageEntry& image = store->GetImage({u"broken.jpg", 1});
  ASSERT_EQ(image.frames.size(), 1u);
  EXPECT_EQ(image.frames[0].texture, nullptr);
}

TEST_F(ResourceStoreTest, ImageSequenceComesFromOneLibraryResource) {
  DS_DocResManager store(&device_);
  const ImageEntry& sequence = store.GetImageSequence({u"common_res.dll", 300});
  ASSERT_EQ(sequence.frames.size(), 2u);
  EXPECT_EQ(sequence.values, (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(sequence.frames[0].texture, sequence.frames[1].texture);
  EXPECT_TRUE(store.GetImageSequence({u"common_res.dll", 89}).Empty());  // not a sequence
}

TEST_F(ResourceStoreTest, MultiFrameImagesTakeTheirFrameList) {
  DS_DocResManager source;
  const FileLinkValue link{u"common_res.dll", 500};
  source.stored().images.push_back(
      {link, {{u"", {}, 89, u"common_res.dll"}, {u"", {}, 89, u"common_res.dll"}}});
  source.stored().frameLists.push_back({link, {1.0f, 2.0f}});
  const auto store = Read(source);
  const ImageEntry& image = store->GetImage(link);
  EXPECT_EQ(image.frames.size(), 2u);
  EXPECT_EQ(image.values, (std::vector<float>{1.0f, 2.0f}));
}

TEST_F(ResourceStoreTest, RegisteredImagesGetDistinctLinks) {
  DS_DocResManager store(&device_);
  const ResourceLink record{u"sprite.png", PngBytes(2, 2), 0, u""};
  const FileLinkValue a = store.RegisterImage(record);
  const FileLinkValue b = store.RegisterImage(record);
  EXPECT_NE(a, b);
  EXPECT_EQ(store.GetImage(a).width, 2u);
}

TEST_F(ResourceStoreTest, WithoutADeviceOnlyBytesAreKept) {
  DS_DocResManager source;
  source.stored().images.push_back({{u"lake.png", 1}, {{u"lake.png", PngBytes(2, 2), 0, u""}}});
  DS_IOF_W writer;
  source.Write(writer);
  ResourceBuffer buffer(writer.bytes());
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  ReadClassHeader(stream);
  DS_DocResManager store;
  store.LoadContent(stream, 3);
  EXPECT_EQ(store.stored().images.size(), 1u);
  EXPECT_EQ(store.GetImage({u"lake.png", 1}).frames.at(0).texture, nullptr);
  EXPECT_EQ(store.GetEffect({u"common_res.dll", 76}), nullptr);
}

}  // namespace
