/*
 * Tests DS_DocResManager, which holds a document's embedded images, masks, effects and frame
 * lists, and resolves resource links either to those bytes or to the built-in library that SetUp
 * installs. Read writes a source store and loads it into a new store bound to a recording device,
 * whose call log lets tests count the textures made. The tests check that library resources are
 * shared while something holds them, and that links that cannot be resolved give empty entries or
 * null. Embedded bytes that fail to load give way to the library's resource when the link names
 * the library, while the store keeps the bytes. Textures are made at first lookup, not when the
 * document is read.
 */
#include "document/resource_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "log_capture.h"
#include "document/resource_library.h"
#include "gfx/effect.h"
#include "gfx/image.h"
#include "gfx/mesh.h"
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

// The bytes of a compiled Direct3D effect, as documents of the original platform embed.
const std::vector<uint8_t> kCompiledEffect = {0x01, 0x09, 0xFF, 0xFE, 0x00, 0x02, 0x00, 0x00};

// A one-triangle .x model.
constexpr char kTriangle[] = "xof 0302txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";

std::vector<uint8_t> Text(const char* text) {
  return std::vector<uint8_t>(text, text + std::char_traits<char>::length(text));
}

class ResourceStoreTest : public ::testing::Test {
 protected:
  // The library holds image 89 (an 8 by 4 PNG), effect source 76, sequence 300 of two frames of
  // image 89, and mesh 600 (a one-triangle model).
  void SetUp() override {
    ResourceLibrary library;
    library.Add({89, ResourceLibrary::kDds, {u"bump.png", PngBytes(8, 4)}});
    library.Add({76,
                 ResourceLibrary::kRcData,
                 {u"light.fx",
                  std::vector<uint8_t>(kEffectSource, kEffectSource + sizeof kEffectSource - 1)}});
    // An image sequence: two frame values, then two records of the same library image.
    DS_IOF_W sequence;
    // The layout is a count of frame values, the values themselves, a count of records, and then
    // the records.
    sequence.WriteLong(2);
    sequence.WriteFloat(0.5f);
    sequence.WriteFloat(0.25f);
    sequence.WriteLong(2);
    sequence.WriteResourceLink({u"", {}, 89, u"common_res.dll"});
    sequence.WriteResourceLink({u"", {}, 89, u"common_res.dll"});
    library.Add({300, ResourceLibrary::kDds, {u"frames.seq", sequence.TakeBytes()}});
    library.Add({600, ResourceLibrary::kDds, {u"triangle.x", Text(kTriangle)}});
    InstallBuiltInLibrary(std::move(library));
  }

  // A store read from its stored form at `version`.
  std::unique_ptr<DS_DocResManager> Read(const DS_DocResManager& source, int32_t version = 3) {
    DS_IOF_W writer;
    source.Write(writer);
    std::vector<uint8_t> bytes = writer.TakeBytes();
    ResourceBuffer buffer(bytes);
    DS_IOF_R<ResourceBuffer> stream(&buffer);
    // The class header is read here, because LoadContent reads only the body that follows it.
    ReadClassHeader(stream);
    // The new store uses the test's recording device, so textures and effects can be made from
    // what it loaded.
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
  // The 16 by 8 image has an aspect of 8 / 16 = 0.5.
  EXPECT_FLOAT_EQ(image.aspect, 0.5f);
  EXPECT_NE(store->GetMaskTexture(guid), nullptr);
  // The image has one embedded record, so its link lists one resource link.
  EXPECT_EQ(store->GetResourceLinks({u"C:\\lake.png", 7}).size(), 1u);
}

TEST_F(ResourceStoreTest, LibraryLinksResolveOnceAndAreShared) {
  DS_DocResManager store(&device_);
  const ImageEntry& first = store.GetImage({u"common_res.dll", 89});
  ASSERT_EQ(first.frames.size(), 1u);
  EXPECT_EQ(first.width, 8u);
  EXPECT_EQ(first.height, 4u);
  const auto texture = first.frames[0].texture;
  // A second lookup in the same store returns the same texture. A second store gets that texture
  // too, so library textures are shared across stores.
  EXPECT_EQ(store.GetImage({u"common_res.dll", 89}).frames[0].texture, texture);
  DS_DocResManager other(&device_);
  EXPECT_EQ(other.GetImage({u"common_res.dll", 89}).frames[0].texture, texture);

  const auto effect = store.GetEffect({u"common_res.dll", 76});
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(store.GetEffect({u"common_res.dll", 76}), effect);
}

// The shared library textures live as long as someone holds them: a document switch lets
// go of those only the old document used.
TEST_F(ResourceStoreTest, ALibraryTextureNobodyHoldsIsLetGo) {
  std::weak_ptr<gfx::Texture> old;
  {
    DS_DocResManager store(&device_);
    old = store.GetImage({u"common_res.dll", 89}).frames.at(0).texture;
  }
  // The texture is freed once its only store is gone.
  EXPECT_TRUE(old.expired());
  DS_DocResManager later(&device_);
  // A later store decodes it again and gets a texture of the same 8 by 4 size.
  const ImageEntry& again = later.GetImage({u"common_res.dll", 89});
  ASSERT_EQ(again.frames.size(), 1u);
  EXPECT_NE(again.frames[0].texture, nullptr);
  EXPECT_EQ(again.width, 8u);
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
  // The file exists on disk, but the store does not read plain files, so the entry is empty.
  EXPECT_TRUE(store.GetImage({FromUtf8(path.string()), 0}).Empty());
  std::filesystem::remove(path);

  EXPECT_TRUE(store.GetImage({u"kernel32.dll", 89}).Empty());       // not our library
  EXPECT_TRUE(store.GetImage({u"common_res.dll", 12345}).Empty());  // no such resource
  EXPECT_EQ(store.GetEffect({u"common_res.dll", 12345}), nullptr);
  EXPECT_EQ(store.GetEffect({u"other.dll", 76}), nullptr);
  EXPECT_EQ(store.GetMesh({u"common_res.dll", 12345}), nullptr);
  const Guid unknown = *Guid::Parse(u"{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(store.GetMaskTexture(unknown), nullptr);
  // GetMaskTexture gives a slot for an unknown guid that can be assigned, and the slot keeps the
  // texture.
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
  // Bytes that do not decode, in a link that does not name the library, leave one frame with no
  // texture, not zero frames.
  EXPECT_EQ(image.frames[0].texture, nullptr);
}

TEST_F(ResourceStoreTest, ImageSequenceComesFromOneLibraryResource) {
  DS_DocResManager store(&device_);
  const ImageEntry& sequence = store.GetImageSequence({u"common_res.dll", 300});
  ASSERT_EQ(sequence.frames.size(), 2u);
  EXPECT_EQ(sequence.values, (std::vector<float>{0.5f, 0.25f}));
  // Both records of sequence 300 link to image 89, so the two frames share one texture.
  EXPECT_EQ(sequence.frames[0].texture, sequence.frames[1].texture);
  // Resource 89 is a plain image, so reading it as a sequence gives an empty entry.
  EXPECT_TRUE(store.GetImageSequence({u"common_res.dll", 89}).Empty());  // not a sequence
}

TEST_F(ResourceStoreTest, MultiFrameImagesTakeTheirFrameList) {
  DS_DocResManager source;
  const FileLinkValue link{u"common_res.dll", 500};
  source.stored().images.push_back(
      {link, {{u"", {}, 89, u"common_res.dll"}, {u"", {}, 89, u"common_res.dll"}}});
  // The frame list stored for the same link supplies one value per frame.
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
  // Registering the same record twice gives two distinct links, each resolving to an image.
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
  // With no device, the loaded bytes are kept, but no texture or effect is ever made from them.
  store.LoadContent(stream, 3);
  EXPECT_EQ(store.stored().images.size(), 1u);
  EXPECT_EQ(store.GetImage({u"lake.png", 1}).frames.at(0).texture, nullptr);
  EXPECT_EQ(store.GetEffect({u"common_res.dll", 76}), nullptr);
}

// A store whose document embeds `records` for `link` in its effects section.
std::unique_ptr<DS_DocResManager> WithEmbeddedEffect(
    gfx::RecordingDevice& device, const FileLinkValue& link, std::vector<ResourceLink> records) {
  // The records go into the effects section, and the store is loaded from the written form as Read
  // does.
  DS_DocResManager source;
  source.stored().effects.push_back({link, std::move(records)});
  DS_IOF_W writer;
  source.Write(writer);
  ResourceBuffer buffer(writer.bytes());
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  ReadClassHeader(stream);
  auto store = std::make_unique<DS_DocResManager>(&device);
  store->LoadContent(stream, 3);
  return store;
}

TEST_F(ResourceStoreTest, EmbeddedEffectsThatDoNotLoadGiveWayToTheLibrarys) {
  struct Case {
    const char* what;
    FileLinkValue link;
    std::vector<uint8_t> embedded;
  };
  const Case cases[] = {
      {"compiled Direct3D effect", {u"common_res.dll", 76}, kCompiledEffect},
      {"text that does not parse", {u"common_res.dll", 76}, Text("#pragma nonsense\n")},
      {"library named in capitals", {u"COMMON_RES.DLL", 76}, kCompiledEffect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case embeds bytes that do not load as an effect under a link naming the library, in
    // lower case or in capitals.
    const auto store = WithEmbeddedEffect(device_, c.link, {{u"", c.embedded, 76, c.link.path}});
    LogCapture log;
    const auto effect = store->GetEffect(c.link);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(store->EffectOrigin(c.link), ResourceOrigin::kLibrary);
    EXPECT_TRUE(store->EffectFailure(c.link).empty());
    ASSERT_FALSE(log.lines.empty());
    // The log must say that the library's effect is used instead, and no failure is recorded for
    // the link.
    EXPECT_NE(log.lines.back().find("is used instead"), std::string::npos) << log.lines.back();
    // The document keeps its bytes, so that it writes back as it was read.
    EXPECT_EQ(store->stored().effects.at(0).second.at(0).data, c.embedded);
  }
}

TEST_F(ResourceStoreTest, EffectsThatLoadFromTheDocumentOrCannotBeReplacedSayWhy) {
  {
    const FileLinkValue link{u"common_res.dll", 76};
    // Effect source that parses is loaded from the document itself.
    const auto store = WithEmbeddedEffect(device_, link, {{u"", Text(kEffectSource), 76, link.path}});
    EXPECT_NE(store->GetEffect(link), nullptr);
    EXPECT_EQ(store->EffectOrigin(link), ResourceOrigin::kDocument);
  }
  {
    // The library has no effect 77: the brush that needs it is skipped.
    const FileLinkValue link{u"common_res.dll", 77};
    const auto store = WithEmbeddedEffect(device_, link, {{u"", kCompiledEffect, 77, link.path}});
    // With neither a loadable embedded effect nor a library effect 77, the effect is null. The
    // failure text names both reasons.
    EXPECT_EQ(store->GetEffect(link), nullptr);
    EXPECT_EQ(store->EffectOrigin(link), ResourceOrigin::kNone);
    const std::string why = store->EffectFailure(link);
    EXPECT_NE(why.find("compiled Direct3D effect"), std::string::npos) << why;
    EXPECT_NE(why.find("no effect 77"), std::string::npos) << why;
  }
  {
    // A link that does not name the library is not replaced.
    const FileLinkValue link{u"C:\\effects\\light.fxo", 5};
    const auto store = WithEmbeddedEffect(device_, link, {{u"light.fxo", kCompiledEffect, 0, u""}});
    EXPECT_EQ(store->GetEffect(link), nullptr);
    EXPECT_NE(store->EffectFailure(link).find("compiled Direct3D effect"), std::string::npos);
  }
  {
    // A record without bytes that names the library stands for the library's resource.
    const FileLinkValue link{u"mine", 1};
    // An empty record that names the library and id 76 resolves to the library's effect 76, even
    // under the link "mine".
    const auto store = WithEmbeddedEffect(device_, link, {{u"", {}, 76, u"common_res.dll"}});
    EXPECT_NE(store->GetEffect(link), nullptr);
    EXPECT_EQ(store->EffectOrigin(link), ResourceOrigin::kLibrary);
  }
}

TEST_F(ResourceStoreTest, ImagesAndSequencesThatDoNotDecodeGiveWayToTheLibrarys) {
  DS_DocResManager reference(&device_);
  // The library's own image and sequence, from a separate store, are the reference the fallbacks
  // are compared against.
  const auto libraryPicture = reference.GetImage({u"common_res.dll", 89}).frames.at(0).texture;
  const auto librarySequence = reference.GetImageSequence({u"common_res.dll", 300}).frames;

  DS_DocResManager source;
  const std::vector<uint8_t> corrupt = {0xFF, 0xD8, 0xFF, 0x00};
  source.stored().images.push_back(
      {{u"common_res.dll", 89}, {{u"", corrupt, 89, u"common_res.dll"}}});
  // A sequence of two frames of which one does not decode.
  source.stored().images.push_back({{u"common_res.dll", 300},
                                    {{u"", PngBytes(2, 2), 0, u""}, {u"", corrupt, 0, u""}}});
  // Not a library link: its frame stays empty.
  source.stored().images.push_back({{u"lake.jpg", 3}, {{u"lake.jpg", corrupt, 0, u""}}});
  // The library has no image 1234: what decoded is kept.
  source.stored().images.push_back(
      {{u"common_res.dll", 1234}, {{u"", PngBytes(2, 2), 0, u""}, {u"", corrupt, 0, u""}}});
  const auto store = Read(source);

  // Corrupt bytes under library link 89 give the library's texture.
  EXPECT_EQ(store->GetImage({u"common_res.dll", 89}).frames.at(0).texture, libraryPicture);
  const ImageEntry& sequence = store->GetImageSequence({u"common_res.dll", 300});
  ASSERT_EQ(sequence.frames.size(), librarySequence.size());
  // One frame of two failing makes the whole sequence come from the library, values included, even
  // though the first frame decoded.
  EXPECT_EQ(sequence.frames[0].texture, librarySequence[0].texture);
  EXPECT_EQ(sequence.values, (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(store->GetImage({u"lake.jpg", 3}).frames.at(0).texture, nullptr);
  const ImageEntry& kept = store->GetImage({u"common_res.dll", 1234});
  ASSERT_EQ(kept.frames.size(), 2u);
  // Without a library image 1234 there is nothing to fall back to, so both frames stay and the one
  // that decoded keeps its texture.
  EXPECT_NE(kept.frames[0].texture, nullptr);
}

// Reading a document makes no texture: an image's and a mask's are made at their first
// lookup, and kept; meanwhile a worker decodes the pictures from the last one back. Every
// picture ends up with its own texture, taken from the worker or decoded by the lookup.
TEST_F(ResourceStoreTest, TexturesAreMadeAtTheFirstLookup) {
  DS_DocResManager source;
  source.stored().images.push_back({{u"a.png", 1}, {{u"a.png", PngBytes(3, 2), 0, u""}}});
  source.stored().images.push_back({{u"b.png", 2}, {{u"b.png", PngBytes(5, 4), 0, u""}}});
  const Guid guid = *Guid::Parse(u"{B5CA2CA6-36C6-4DA9-9302-FC1738AD5066}");
  source.stored().masks.push_back({guid, u"mask", true, {u"", PngBytes(4, 4)}});
  device_.ClearCalls();
  const auto store = Read(source);
  const auto texturesMade = [&] {
    return std::count_if(device_.Calls().begin(), device_.Calls().end(),
                         [](const gfx::RecordedCall& call) { return call.name == "CreateTexture"; });
  };
  // Loading the document made no texture.
  EXPECT_EQ(texturesMade(), 0);

  const ImageEntry& b = store->GetImage({u"b.png", 2});
  // The first lookup of b makes one texture, and the mask's first lookup makes the second.
  EXPECT_EQ(texturesMade(), 1);
  EXPECT_EQ(b.width, 5u);
  const auto mask = store->GetMaskTexture(guid);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(texturesMade(), 2);
  EXPECT_EQ(store->GetImage({u"b.png", 2}).frames.at(0).texture, b.frames.at(0).texture);
  EXPECT_EQ(store->GetMaskTexture(guid), mask);
  // Repeated lookups return the kept textures and make no new ones.
  EXPECT_EQ(texturesMade(), 2);
  // a's picture is available too, whether the worker decoded it or the lookup did.
  EXPECT_EQ(store->GetImage({u"a.png", 1}).height, 2u);
}

TEST_F(ResourceStoreTest, MeshesThatDoNotLoadGiveWayToTheLibrarys) {
  DS_DocResManager source;
  // The mesh is embedded in the effects section under library id 600, and its text does not parse.
  source.stored().effects.push_back(
      {{u"common_res.dll", 600}, {{u"", Text("xof 0302txt 0032\nbroken"), 600, u"common_res.dll"}}});
  const auto store = Read(source);
  const auto mesh = store->GetMesh({u"common_res.dll", 600});
  ASSERT_NE(mesh, nullptr);
  // The library's one-triangle model takes its place, so the mesh has one face.
  EXPECT_EQ(mesh->faceCount, 1u);
}

}  // namespace
