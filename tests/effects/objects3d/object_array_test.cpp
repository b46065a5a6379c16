// 3D object arrays: the copies, their drawing, the linked mesh and texture, the record.

#include <gtest/gtest.h>

#include <cmath>

#include "document/factory.h"
#include "objects3d_support.h"
#include "scene/image_layer.h"

namespace {

using objects3d_test::LibraryFile;
using objects3d_test::LibraryRecord;
using objects3d_test::Objects3dTest;
using objects3d_test::Transform;

// Tests DS_3D_in_2D_array as built by DS_3D_in_2D_array_Constructor. It covers an empty
// constructor, the number of copies and how each is drawn, the instance cap, sharing of loaded
// meshes, the choice between a library record and embedded model bytes, the texture link, and the
// write/read round trip, including the closing section's name. Leaves() from the shared fixture
// makes a leaf-fall constructor with a count and a size. CreateObject builds the runtime array,
// FrameMove animates its copies, and Draw renders through a layer and returns the recorded draws.
// Distance gives the straight-line distance used to check offsets and sizes in picture units.
float Distance(const base::Vec3& a, const base::Vec3& b) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

class ObjectArrayTest : public Objects3dTest {
 protected:
  // A static_cast with no type check: the object must come from a DS_3D_in_2D_array_Constructor.
  static DS_3D_in_2D_array& ArrayOf(std::unique_ptr<DS_ABObj>& object) {
    return static_cast<DS_3D_in_2D_array&>(*object);
  }
  std::vector<const gfx::RecordedCall*> Draw(DS_ABObj& object) {
    // Clearing first means the returned list holds only this render's draws.
    device_.ClearCalls();
    device_.BeginScene();
    object.Render(layer_);
    device_.EndScene();
    return device_.Draws();
  }

  DS_2D_Light layer_;
};

TEST_F(ObjectArrayTest, AFreshConstructorShowsNothing) {
  DS_3D_in_2D_array_Constructor fresh;
  auto object = fresh.CreateObject();
  object->FrameMove(0.1);
  // Without a mesh link the array has no copies and draws nothing.
  EXPECT_TRUE(ArrayOf(object).mesh().children.empty());
  EXPECT_TRUE(Draw(*object).empty());
}

TEST_F(ObjectArrayTest, FiveCopiesOf64PixelsEachDrawnTwiceCounterClockwiseFirst) {
  auto object = Leaves(5, 64)->CreateObject();
  DS_3D_in_2D_array& array = ArrayOf(object);
  object->FrameMove(0.5);
  // FrameMove sets the stream time to its argument.
  EXPECT_EQ(StreamTime(), 0.5);
  ASSERT_EQ(array.mesh().children.size(), 5u);
  const float radius = array.mesh().boundsValue;
  const base::Vec3 centre = array.mesh().boundsVector;
  ASSERT_GT(radius, 0.0f);
  for (const DS_Frame* node : array.mesh().children) {
    // The model's centre circles 50 pixels from its drift position (the swing); its
    // radius spans 32 pixels.
    const auto& leaf = static_cast<const DS_LeafFallAnim&>(*node->animation);
    const base::Vec3 middle = Transform(node->worldMatrix, centre);
    // The 50 is the model-space offset between the tumble and the swing in the leaf matrix, which
    // stays 50 on the picture whatever the size.
    EXPECT_NEAR(Distance(middle, Transform(leaf.placement, {0, 0, 0})), 50.0f, 1e-2);
    const base::Vec3 edge = Transform(node->worldMatrix, {centre.x + radius, centre.y, centre.z});
    // An object size of 64 gives an on-screen radius of 64 / 2 = 32.
    EXPECT_NEAR(Distance(middle, edge), 32.0f, 1e-3);
  }
  const auto draws = Draw(*object);
  ASSERT_EQ(draws.size(), 10u);
  for (size_t i = 0; i < draws.size(); ++i) {
    // Each copy draws twice in children order: even indices cull counter-clockwise faces and odd
    // ones clockwise faces.
    EXPECT_EQ(draws[i]->state->RenderStateValue(gfx::RS_CULLMODE),
              i % 2 == 0 ? gfx::CULL_CCW : gfx::CULL_CW);
    EXPECT_EQ(draws[i]->state->world, array.mesh().children[i / 2]->worldMatrix);
    EXPECT_EQ(draws[i]->state->RenderStateValue(gfx::RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(draws[i]->state->Stage(0, gfx::TSS_ALPHAOP), gfx::TOP_SELECTARG1);
  }
}

TEST_F(ObjectArrayTest, CountIsReadOnlyWhenTheObjectIsBuilt) {
  auto object = Leaves(3, 20)->CreateObject();
  // A count set after CreateObject does not resize the built array, which keeps its 3 copies.
  SetValue(ArrayOf(object).properties().instanceCount, 7u, nullptr);
  object->FrameMove(0.1);
  EXPECT_EQ(ArrayOf(object).mesh().children.size(), 3u);
  // The constructor keeps a pointer back to the object it built.
  EXPECT_EQ(ArrayOf(object).properties().runtimeObject, &ArrayOf(object));
}

TEST_F(ObjectArrayTest, CountsAreCapped) {
  auto object = Leaves(100000, 20)->CreateObject();
  EXPECT_EQ(ArrayOf(object).mesh().children.size(), DS_3D_Obj_Ctrl::kMaxInstances);
}

TEST_F(ObjectArrayTest, ArraysNamingOneMeshShareItButNeverByIdAlone) {
  auto first = Leaves(1, 20)->CreateObject();
  auto second = Leaves(2, 30)->CreateObject();
  // The same library record yields one shared vertex buffer, even though count and size differ.
  EXPECT_EQ(ArrayOf(first).mesh().vertexBuffer, ArrayOf(second).mesh().vertexBuffer);
  EXPECT_NE(ArrayOf(first).mesh().vertexBuffer, nullptr);

  // The same id with the bytes of another model, and no library: a different mesh.
  auto embedded = Leaves(1, 20);
  embedded->meshLink = ResourceLink{u"", LibraryFile("clock.x"), 220, u""};
  auto third = embedded->CreateObject();
  EXPECT_NE(ArrayOf(third).mesh().vertexBuffer, nullptr);
  EXPECT_NE(ArrayOf(third).mesh().vertexBuffer, ArrayOf(first).mesh().vertexBuffer);
  // The same bytes again: shared.
  auto fourth = embedded->CreateObject();
  EXPECT_EQ(ArrayOf(fourth).mesh().vertexBuffer, ArrayOf(third).mesh().vertexBuffer);
}

TEST_F(ObjectArrayTest, TheLibraryWinsAndEmbeddedBytesServeWhenItCannot) {
  struct Case {
    const char* what;
    ResourceLink record;
    uint32_t faces;  // of the model that should load; 0 for none
  };
  // The two library models differ in face count, so indexedPrimitiveCount shows which one loaded.
  const uint32_t leafFaces = GetResourceStore()->LoadLinkedMesh(LibraryRecord(220))->faceCount;
  const uint32_t clockFaces = GetResourceStore()->LoadLinkedMesh(LibraryRecord(70))->faceCount;
  ASSERT_NE(leafFaces, clockFaces);
  const std::string onDisk = std::string(QUENLOW_SOURCE_DIR) + "/scenes/library/objects3d/leaf.x";
  // A known library with a known id wins over the embedded bytes; an unknown id or library falls
  // back to the bytes; a file path alone, or bytes that don't parse, load nothing.
  const Case cases[] = {
      {"library present", {u"", LibraryFile("clock.x"), 220, u"common_res.dll"}, leafFaces},
      {"library lacks the id", {u"", LibraryFile("clock.x"), 999, u"common_res.dll"}, clockFaces},
      {"unknown library", {u"", LibraryFile("clock.x"), 220, u"other.dll"}, clockFaces},
      {"a file on disk is never read", {FromUtf8(onDisk), {}, 0, u""}, 0},
      {"bytes that are no model", {u"", {1, 2, 3}, 0, u""}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto leaves = Leaves(1, 20);
    leaves->meshLink = c.record;
    auto object = leaves->CreateObject();
    EXPECT_EQ(static_cast<uint32_t>(ArrayOf(object).mesh().indexedPrimitiveCount), c.faces);
    if (c.faces == 0) {
      object->FrameMove(0.1);  // still animates
      EXPECT_TRUE(Draw(*object).empty());
    }
  }
}

TEST_F(ObjectArrayTest, TextureComesFromTheRecordAndMayBeMissing) {
  auto leaves = Leaves(2, 20);
  auto object = leaves->CreateObject();
  // The texture comes from the leaf constructor's texture record.
  EXPECT_EQ(ArrayOf(object).mesh().texture,
            GetResourceStore()->TextureFromResourceLink(LibraryRecord(221)).texture);
  // An id the library lacks leaves the texture null instead of stopping the object from drawing.
  leaves->textureLink = LibraryRecord(999);
  auto untextured = leaves->CreateObject();
  untextured->FrameMove(0.1);
  EXPECT_EQ(ArrayOf(untextured).mesh().texture, nullptr);
  EXPECT_EQ(Draw(*untextured).size(), 4u);  // drawn untextured
}

TEST_F(ObjectArrayTest, RecordRoundTripsEveryFieldAndTheSectionNameWins) {
  DS_3D_in_2D_array_Constructor original;
  original.name = u"Falling leaves";
  StoreWithoutNotify(original.instanceCount, 12u);
  original.meshLink = {u"leaf.x", {1, 2, 3}, 4, u"common_res.dll"};
  original.textureLink = {u"", {}, 221, u"common_res.dll"};
  StoreWithoutNotify(original.driftSettings.objectSize, 48u);
  StoreWithoutNotify(original.driftSettings.driftSpeed, 60u);
  StoreWithoutNotify(original.driftSettings.swayAmount, 30u);
  StoreWithoutNotify(original.driftSettings.swayChangeRate, 5u);
  StoreWithoutNotify(original.driftSettings.tumbleSpeed, 80u);
  // SetDriftAngle also derives the direction and side vectors, which are compared after reading.
  original.driftSettings.SetDriftAngle(250);
  DS_IOF_W w;
  original.Write(w);

  ResourceBuffer buffer(w.bytes());
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  const auto read = ReadConstructor(stream);
  EXPECT_TRUE(buffer.AtEnd());
  const auto* array = dynamic_cast<const DS_3D_in_2D_array_Constructor*>(read.get());
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->name, u"Falling leaves");
  EXPECT_EQ(array->instanceCount.value(), 12u);
  EXPECT_EQ(array->meshLink, original.meshLink);
  EXPECT_EQ(array->textureLink, original.textureLink);
  const DriftSettings& s = array->driftSettings;
  EXPECT_EQ(s.objectSize.value(), 48u);
  EXPECT_EQ(s.driftSpeed.value(), 60u);
  EXPECT_EQ(s.swayAmount.value(), 30u);
  EXPECT_EQ(s.swayChangeRate.value(), 5u);
  EXPECT_EQ(s.tumbleSpeed.value(), 80u);
  EXPECT_EQ(s.driftAngle, 250);
  EXPECT_FLOAT_EQ(s.driftDirection.x, original.driftSettings.driftDirection.x);
  EXPECT_FLOAT_EQ(s.driftSide.y, original.driftSettings.driftSide.y);
  DS_IOF_W again;
  array->Write(again);
  // Writing the read copy must give the same bytes, so every field survives both ways.
  EXPECT_EQ(again.bytes(), w.bytes());

  // The name of the closing section replaces the one read first.
  std::vector<uint8_t> bytes = w.bytes();
  DS_IOF_W renamed;
  original.name = u"Falling leaveZ";
  // Only the base class's closing section is written. The new name differs by one letter, so the
  // section keeps its length and can overwrite the tail of the full record.
  original.DS_ABObj_Constructor::WriteSection(renamed);
  const std::vector<uint8_t>& section = renamed.bytes();
  // Overwrites the last section.size() bytes, which works because the closing section is written
  // last.
  std::copy(section.begin(), section.end(), bytes.end() - static_cast<long>(section.size()));
  ResourceBuffer second(bytes);
  DS_IOF_R<ResourceBuffer> secondStream(&second);
  EXPECT_EQ(ReadConstructor(secondStream)->name, u"Falling leaveZ");
}

}  // namespace
