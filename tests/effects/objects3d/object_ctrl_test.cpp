// The 3D object base: instances following the count, mesh records and their drawing.

#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "objects3d_support.h"
#include "scene/image_layer.h"

namespace {

using objects3d_test::Objects3dTest;

// Tests the shared base behind the 3D object arrays, using butterflies and the clock. It covers
// roots that follow the count setting, listener removal when instances go, the instance cap, how
// solid and translucent mesh records are drawn, empty records, speed zero, steady frames that
// allocate nothing, and the outline. ArrayOf casts a created object to DS_3DObjArray without a
// check. meshes()[0] lists the root instances and meshes()[1] their children, as the count test
// shows.
DS_3DObjArray& ArrayOf(std::unique_ptr<DS_ABObj>& object) {
  return static_cast<DS_3DObjArray&>(*object);
}

class ObjectCtrlTest : public Objects3dTest {
 protected:
  // Renders the object through a layer and returns the draws.
  std::vector<const gfx::RecordedCall*> Draw(DS_ABObj& object) {
    device_.ClearCalls();
    device_.BeginScene();
    object.Render(layer_);
    device_.EndScene();
    return device_.Draws();
  }

  // Reads the cull mode the recorded draw was made with.
  static uint32_t Cull(const gfx::RecordedCall* draw) {
    return draw->state->RenderStateValue(gfx::RS_CULLMODE);
  }

  DS_2D_Light layer_;
};

TEST_F(ObjectCtrlTest, CountThreeGivesThreeRootsAndLoweringToOneKeepsTheNewest) {
  auto object = Butterflies(3)->CreateObject();
  DS_3DObjArray& array = ArrayOf(object);
  ASSERT_EQ(array.roots().size(), 3u);
  // Roots are kept oldest first, so index 2 is the newest of three.
  const InstanceNode* newest = array.roots()[2].get();

  // Lowering the count removes roots from the front, keeping the newest.
  SetValue(array.properties().count, 1u, nullptr);
  ASSERT_EQ(array.roots().size(), 1u);
  EXPECT_EQ(array.roots()[0].get(), newest);
  EXPECT_EQ(array.meshes()[0].instances, (std::vector<DS_Frame*>{array.roots()[0].get()}));
  // The child record lists exactly the kept root's children.
  EXPECT_EQ(array.meshes()[1].instances, newest->children);

  SetValue(array.properties().count, 2u, nullptr);
  EXPECT_EQ(array.roots()[0].get(), newest);  // new instances come after the old
  // Two butterflies with two wings each give four child instances.
  EXPECT_EQ(array.meshes()[1].instances.size(), 4u);
}

TEST_F(ObjectCtrlTest, DeletedInstancesNoLongerListenToTheModelSize) {
  auto object = Butterflies(3)->CreateObject();
  DS_3DObjArray& array = ArrayOf(object);
  MediaParamT<unsigned int>& size = array.properties().modelSize;
  const size_t withThree = size.controller_count();  // the undo mirror and one per butterfly
  SetValue(array.properties().count, 1u, nullptr);
  // Each of the two removed butterflies drops its listener.
  EXPECT_EQ(size.controller_count(), withThree - 2);
  // Under AddressSanitizer this would report a use of a deleted butterfly.
  SetValue(size, 40u, nullptr);
  auto* butterfly = static_cast<AC_Butterfly*>(array.roots()[0]->animation.get());
  // A size of 40 gives the remaining butterfly a scale of 40 / 100 = 0.4.
  EXPECT_FLOAT_EQ(butterfly->sizeMatrix(0, 0), 0.4f);
}

TEST_F(ObjectCtrlTest, InstanceCountsFromDocumentsAreCapped) {
  auto object = Butterflies(5000)->CreateObject();
  EXPECT_EQ(ArrayOf(object).roots().size(), DS_3D_Obj_Ctrl::kMaxInstances);
  EXPECT_EQ(ArrayOf(object).properties().count.value(), 5000u);  // the stored value stays
}

TEST_F(ObjectCtrlTest, ATranslucentMeshDrawsTwiceAndASolidOneOnce) {
  auto object = Butterflies(1)->CreateObject();
  object->FrameMove(0.01);
  const auto draws = Draw(*object);
  // The body (solid): one draw culling counter-clockwise faces. The two wings
  // (translucent): each once with its winding flag, then again with the other cull mode.
  ASSERT_EQ(draws.size(), 5u);
  EXPECT_EQ(Cull(draws[0]), gfx::CULL_CCW);
  EXPECT_EQ(draws[0]->state->RenderStateValue(gfx::RS_ALPHABLENDENABLE), 0u);
  const InstanceNode& root = *ArrayOf(object).roots()[0];
  for (int pass = 0; pass < 2; ++pass) {
    for (int wing = 0; wing < 2; ++wing) {
      const auto* draw = draws[1 + pass * 2 + wing];
      // On the first pass a wing with winding 1 culls counter-clockwise faces and any other wing
      // culls clockwise; the second pass swaps them.
      const bool front = (root.children[wing]->winding == 1) != (pass == 1);
      EXPECT_EQ(Cull(draw), front ? gfx::CULL_CCW : gfx::CULL_CW) << pass << " " << wing;
      EXPECT_EQ(draw->state->RenderStateValue(gfx::RS_ALPHABLENDENABLE), 1u);
      EXPECT_EQ(draw->state->world, root.children[wing]->worldMatrix);
    }
  }
  // After drawing, the cull mode is back to none and blending is off.
  EXPECT_EQ(device_.State().RenderStateValue(gfx::RS_CULLMODE), gfx::CULL_NONE);
  EXPECT_EQ(device_.State().RenderStateValue(gfx::RS_ALPHABLENDENABLE), 0u);
}

TEST_F(ObjectCtrlTest, EmptyMeshRecordsAreSkipped) {
  auto butterflies = Butterflies(2);
  StoreWithoutNotify(butterflies->mesh, FileLinkValue{u"common_res.dll", 999});
  StoreWithoutNotify(butterflies->bodyMesh, FileLinkValue{u"wings.x", 0});  // not embedded
  auto object = butterflies->CreateObject();
  // An id the library lacks, and a plain file name without embedded bytes, both leave their record
  // empty.
  EXPECT_TRUE(ArrayOf(object).meshes()[0].Empty());
  EXPECT_TRUE(ArrayOf(object).meshes()[1].Empty());
  object->FrameMove(0.1);
  EXPECT_TRUE(Draw(*object).empty());
}

TEST_F(ObjectCtrlTest, SpeedZeroFreezesTheModels) {
  auto butterflies = Butterflies(2);
  SetValue(butterflies->speed, 0u, nullptr);
  auto object = butterflies->CreateObject();
  object->FrameMove(0.05);
  const base::Matrix before = ArrayOf(object).roots()[1]->worldMatrix;
  for (int frame = 2; frame < 40; ++frame)
    object->FrameMove(frame * 0.05);
  // Speed 0 makes the per-frame delta 0, so the models never advance.
  EXPECT_EQ(ArrayOf(object).properties().frameDelta, 0.0f);
  EXPECT_EQ(ArrayOf(object).roots()[1]->worldMatrix, before);
}

TEST_F(ObjectCtrlTest, SteadyFramesAllocateNothing) {
  auto butterflies = Butterflies(20)->CreateObject();
  auto clock = std::make_unique<DS_ClockConstructor>()->CreateObject();
  auto leaves = Leaves(20, 30)->CreateObject();
  std::vector<DS_ABObj*> objects{butterflies.get(), clock.get(), leaves.get()};
  for (DS_ABObj* object : objects)
    object->FrameMove(0.02);
  Draw(*butterflies);  // the device's first draw of a state may allocate
  // The counter is read after the warm-up frame and draw; only the FrameMove calls of the later 58
  // frames are measured.
  const uint64_t before = AllocationCount();
  for (int frame = 2; frame < 60; ++frame) {
    for (DS_ABObj* object : objects)
      object->FrameMove(frame * 0.02);
  }
  EXPECT_EQ(AllocationCount(), before);
}

TEST_F(ObjectCtrlTest, OutlineIsTheAreaWithTheFamilysHighlightMode) {
  auto butterflies = Butterflies(1)->CreateObject();
  auto clock = std::make_unique<DS_ClockConstructor>()->CreateObject();
  EXPECT_EQ(ArrayOf(butterflies).properties().HighlightMode(0), 0);
  // The clock uses highlight mode 1 and butterflies use 0.
  EXPECT_EQ(ArrayOf(clock).properties().HighlightMode(0), 1);
  device_.BeginScene();
  butterflies->DrawOutline(&layer_, 0);
  device_.EndScene();
  // Drawing the outline issues at least one draw.
  EXPECT_FALSE(device_.Draws().empty());
}

}  // namespace
