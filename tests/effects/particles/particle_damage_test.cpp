// What a particle system says it may change: where its sprites were drawn in the previous
// frame and where they are drawn in this one, placed through the screen layout, once it
// measures them; a glowing system all of the picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "effects/particles/atmosphere.h"
#include "effects/particles/fish.h"
#include "effects/particles/flow.h"
#include "effects/particles/glow.h"
#include "effects/particles/particle_system.h"
#include "effects/particles/static_object.h"
#include "particles_support.h"
#include "render/screen_layout.h"
#include "scene/image_layer.h"

namespace {

using particles_test::ParticleTest;

// The picture pixels the vertices in the system's buffers cover, read back from them.
SpriteExtent WrittenVertices(const ParticleGeomArray& geometry) {
  SpriteExtent extent;
  for (const ParticleGeomArray::VertexChunk& chunk : geometry.chunks()) {
    const auto* bytes = static_cast<const uint8_t*>(chunk.vertexBuffer->Data());
    for (uint32_t i = 0; i < chunk.spriteCount * 4; ++i) {
      DX_V::PCT vertex;
      std::memcpy(&vertex, bytes + i * sizeof vertex, sizeof vertex);
      extent.Add({vertex.x, vertex.y, vertex.z});
    }
  }
  return extent;
}

PixelRect Placed(const SpriteExtent& extent) {
  return ScreenLayout::Get().PictureRectToView(base::Matrix::Identity(), extent.left, extent.top,
                                               extent.right, extent.bottom);
}

class ParticleDamageTest : public ParticleTest {
 protected:
  // The 400 x 200 picture fitted into the 640 x 480 back buffer: 1.6 times as large,
  // from row 80 down.
  void SetUp() override {
    ParticleTest::SetUp();
    ASSERT_TRUE(ScreenLayout::Get().Configure(640, 480, 400, 200, ScreenLayout::kFit, false));
  }

  // Moves `constructor`'s live object for two frames; its damage after the second must be
  // what its vertices covered after the first and after the second.
  void ExpectBothFramesCovered(const DS_ParticleSystemCtrl& constructor) {
    auto object = constructor.CreateObject();
    auto& live = static_cast<DS_SpriteArrayObj&>(*object);
    EXPECT_TRUE(object->ChangedArea(layer_).In(640, 480).Empty()) << "nothing drawn yet";
    object->FrameMove(0.1);
    const SpriteExtent first = WrittenVertices(live.geometry());
    ASSERT_FALSE(first.empty);
    EXPECT_EQ(object->ChangedArea(layer_).rect, Placed(first));
    for (double t = 0.2; t < 3.0; t += 0.1)  // long enough for flashes and course changes
      object->FrameMove(t);
    const SpriteExtent before = WrittenVertices(live.geometry());
    object->FrameMove(3.0);
    const Damage damage = object->ChangedArea(layer_);
    EXPECT_FALSE(damage.everything);
    EXPECT_EQ(damage.rect, Placed(before.United(WrittenVertices(live.geometry()))));
  }

  DS_2D_Light layer_;
};

TEST_F(ParticleDamageTest, EveryFamilyCoversItsSpritesOfThisFrameAndTheLast) {
  const auto setUp = [](auto system) {
    system->areaLeft = 0.25f, system->areaRight = 0.5f;  // 100..200 of 400
    system->areaTop = 0.25f, system->areaBottom = 0.5f;  // 50..100 of 200
    return system;
  };
  const std::pair<const char*, std::unique_ptr<DS_ParticleSystemCtrl>> families[] = {
      {"fish", setUp(System<DS_FishConstructor>(3))},
      {"birds", setUp(System<DS_BirdConstructor>(3))},
      {"flow", setUp(System<DS_FlowConstructor>(3))},
      {"rain", setUp(System<DS_RainConstructor>(3))},
      {"static object", setUp(System<DS_StatObjConstructor>(3))},
      {"flower", setUp(System<DS_FlowerConstructor>(3))},
      {"discharge", setUp(System<DS_DischargeConstructor>(3))},
      {"fog", setUp(System<DS_FogConstructor>(3))},
      {"god rays", setUp(System<DS_GodRayConstructor>(3))},
      {"sparkles", setUp(System<DS_SparkleConstructor>(3))},
      {"lightning", setUp(System<DS_LightingConstructor>(3))},
      {"grass", setUp(System<DS_GrassConstructor>(3))},
  };
  for (const auto& [name, constructor] : families) {
    SCOPED_TRACE(name);
    ExpectBothFramesCovered(*constructor);
  }
}

TEST_F(ParticleDamageTest, RaysReachBeyondTheirArea) {
  // A ray is as tall as the picture whatever the area: the old rule (the area widened by
  // two sprite sizes) would miss most of it.
  auto rays = System<DS_GodRayConstructor>(1, 30);
  rays->areaTop = 0.0f, rays->areaBottom = 0.1f;
  auto object = rays->CreateObject();
  object->ChangedArea(layer_);  // asked from the start: measured from the first frame on
  object->FrameMove(0.1);
  // Centred on picture row 10, 100 rows above and below it: from above the picture (the
  // view's top) down to picture row 110, view row 80 + 1.6 x 110.
  const PixelRect rect = object->ChangedArea(layer_).rect;
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.bottom, 256);
}

TEST_F(ParticleDamageTest, EverythingUntilTwoFramesAreMeasured) {
  // Measuring costs a pass over the sprites: it starts with the first question.
  auto object = System<DS_FishConstructor>(3)->CreateObject();
  object->FrameMove(0.1);
  EXPECT_TRUE(object->ChangedArea(layer_).everything);
  object->FrameMove(0.2);
  EXPECT_TRUE(object->ChangedArea(layer_).everything) << "the previous frame is not known";
  object->FrameMove(0.3);
  EXPECT_FALSE(object->ChangedArea(layer_).everything);
}

TEST_F(ParticleDamageTest, ASystemWithoutItsTextureChangesNothing) {
  auto fish = System<DS_FishConstructor>(3);
  SetValue(fish->texture, FileLinkValue{u"common_res.dll", 9999}, nullptr);
  auto object = fish->CreateObject();
  object->ChangedArea(layer_);
  object->FrameMove(0.1);
  EXPECT_TRUE(object->ChangedArea(layer_).In(640, 480).Empty());
}

TEST_F(ParticleDamageTest, AGlowingSystemChangesThePicture) {
  ResourceLibrary library = particles_test::SpriteLibrary();
  library.Add({5, ResourceLibrary::kDds, {u"picture.png", particles_test::SolidPng(400, 200)}});
  InstallBuiltInLibrary(std::move(library));
  layer_.Prepare();  // the layer's picture: library id 5
  auto arcs = System<DS_DischargeFXConstructor>(4, 14);
  auto object = arcs->CreateObject();
  object->ChangedArea(layer_);
  object->FrameMove(0.1);
  const Damage damage = object->ChangedArea(layer_);
  EXPECT_FALSE(damage.everything);
  const PixelRect rect = damage.rect;
  EXPECT_LE(rect.left, 0);
  EXPECT_LE(rect.top, 80);
  EXPECT_GE(rect.right, 640);
  EXPECT_GE(rect.bottom, 400);
}

}  // namespace
