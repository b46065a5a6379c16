// What a particle system says it may change: its area widened by two sprite sizes,
// placed through the screen layout.

#include <gtest/gtest.h>

#include "effects/particles/particle_system.h"
#include "particles_support.h"
#include "render/screen_layout.h"
#include "scene/image_layer.h"

namespace {

using particles_test::ParticleTest;

class ParticleDamageTest : public ParticleTest {
 protected:
  // The 400 x 200 picture fitted into the 640 x 480 back buffer: 1.6 times as large,
  // from row 80 down.
  void SetUp() override {
    ParticleTest::SetUp();
    ASSERT_TRUE(ScreenLayout::Get().Configure(640, 480, 400, 200, ScreenLayout::kFit, false));
  }
  DS_2D_Light layer_;
};

TEST_F(ParticleDamageTest, TheAreaWidenedByTwoSpritesAndPlaced) {
  auto fish = Fish(3);
  fish->areaLeft = 0.25f, fish->areaRight = 0.5f;  // 100..200 of 400
  fish->areaTop = 0.25f, fish->areaBottom = 0.5f;  // 50..100 of 200
  auto object = fish->CreateObject();
  EXPECT_TRUE(object->ChangedArea(layer_).In(640, 480).Empty()) << "nothing drawn yet";
  object->FrameMove(0.1);
  const Damage damage = object->ChangedArea(layer_);
  EXPECT_FALSE(damage.everything);
  // 40-pixel sprites: 20..280 by -30..180 picture pixels.
  EXPECT_EQ(damage.rect, (PixelRect{32, 32, 448, 368}));
}

TEST_F(ParticleDamageTest, LargerSpritesWidenIt) {
  auto fish = Fish(3);
  fish->areaLeft = 0.25f, fish->areaRight = 0.5f;
  fish->areaTop = 0.25f, fish->areaBottom = 0.5f;
  fish->scaleMax = 1.5f;  // 60 pixels at most: 120 each side
  auto object = fish->CreateObject();
  object->FrameMove(0.1);
  EXPECT_EQ(object->ChangedArea(layer_).rect, (PixelRect{0, 0, 512, 432}));
}

}  // namespace
