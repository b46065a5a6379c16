// Fish, birds and ghosts: launches, steering inside the area and the order of draws.

#include <gtest/gtest.h>

#include <cmath>

#include "particles_support.h"

namespace {

using particles_test::InRange;
using particles_test::kDraws;
using particles_test::ParticleTest;
using particles_test::Unit;

class FishTest : public ParticleTest {
 protected:
  static Sprite& OnlySprite(std::unique_ptr<DS_ABObj>& object) {
    return static_cast<DS_SpriteArrayObj&>(*object).geometry().sprites().at(0);
  }
};

TEST_F(FishTest, LaunchAndStepsFollowTheDrawsInOrder) {
  auto object = Fish(1)->CreateObject();
  Sprite& fish = OnlySprite(object);
  // Draws: scale, blink sign, vx, vy, x, y.
  const float vx = InRange(-80, 80, kDraws[2]);
  const float vy = InRange(-50, 50, kDraws[3]);
  EXPECT_FLOAT_EQ(fish.velocity.x, vx);
  EXPECT_FLOAT_EQ(fish.velocity.y, vy);
  EXPECT_FLOAT_EQ(fish.position.x, 400 * Unit(kDraws[4]));
  EXPECT_FLOAT_EQ(fish.position.y, 200 * Unit(kDraws[5]));
  EXPECT_FLOAT_EQ(fish.halfWidth, -20.0f);  // vx < 0: mirrored to face left

  // Course decisions once a real second has passed: draws 6 to 9 are even (no change),
  // draw 10 is odd: a new speed in the same direction from draws 11 and 12.
  float x = fish.position.x;
  float y = fish.position.y;
  for (int second = 1; second <= 5; ++second) {
    object->FrameMove(second * 1.1);
    x += 0.2f * vx;  // every step counts as 0.2 s, speed 50
    y += 0.2f * vy;
    EXPECT_NEAR(fish.position.x, x, 1e-3);
    EXPECT_NEAR(fish.position.y, y, 1e-3);
  }
  EXPECT_FLOAT_EQ(fish.velocity.x, -std::fabs(InRange(-80, 80, kDraws[11])));
  EXPECT_FLOAT_EQ(fish.velocity.y, InRange(-50, 50, kDraws[12]));
  EXPECT_FLOAT_EQ(fish.halfWidth, -20.0f);  // a course change never turns the fish
  EXPECT_EQ(ds_rand(), kDraws[13]);
}

// Regression pins: positions after 40 frames of 1/20 s from a fresh generator.
TEST_F(FishTest, FamiliesGivePinnedPositions) {
  struct Case {
    std::unique_ptr<DS_FishConstructor> constructor;
    float x[3], y[3];
  };
  auto bird = std::make_unique<DS_BirdConstructor>();
  auto ghost = std::make_unique<DS_GhostConstructor>();
  Case cases[] = {
      {Fish(3), {131.69551f, 172.95197f, -16.752222f}, {174.80225f, 159.45853f, 43.789486f}},
      {std::move(bird), {115.45590f, 189.19011f, 77.748756f}, {191.57025f, 120.61754f, 66.433372f}},
      {std::move(ghost),
       {-7.6101675f, 401.17871f, 326.42673f},
       {26.686523f, 123.37096f, 118.14252f}}};
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << (&c - cases));
    ResetRandomForTests();
    SetValue(c.constructor->texture, FileLinkValue{u"common_res.dll", 200}, nullptr);
    SetValue(c.constructor->spriteSize, 40u, nullptr);
    SetValue(c.constructor->count, 3u, nullptr);
    auto object = c.constructor->CreateObject();
    for (int frame = 1; frame <= 40; ++frame)
      object->FrameMove(frame / 20.0);
    const auto& sprites = static_cast<DS_SpriteArrayObj&>(*object).geometry().sprites();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << "sprite " << i);
      EXPECT_NEAR(sprites[i].position.x, c.x[i], 1e-3);
      EXPECT_NEAR(sprites[i].position.y, c.y[i], 1e-3);
    }
  }
}

TEST_F(FishTest, FishTurnOnlyOnceOutOfTheAreaSideways) {
  auto object = Fish(1)->CreateObject();
  Sprite& fish = OnlySprite(object);
  fish.velocity = {-10, 0, 0};
  fish.halfWidth = -20;
  fish.position = {-15, 100, 0};  // still partly inside: keeps swimming left
  object->FrameMove(0.1);
  EXPECT_LT(fish.velocity.x, 0);
  fish.position.x = -21;  // completely out of the left edge
  object->FrameMove(0.2);
  EXPECT_FLOAT_EQ(fish.velocity.x, 10);
  EXPECT_FLOAT_EQ(fish.halfWidth, 20);
}

TEST_F(FishTest, FishBounceAsSoonAsAnEdgeLeavesTheArea) {
  auto object = Fish(1)->CreateObject();
  Sprite& fish = OnlySprite(object);
  fish.velocity = {0, -5, 0};
  fish.position = {200, 9, 0};  // the top edge (half height 10) is above the area
  object->FrameMove(0.1);
  EXPECT_FLOAT_EQ(fish.velocity.y, 5);
  fish.position.y = 195;
  object->FrameMove(0.2);
  EXPECT_FLOAT_EQ(fish.velocity.y, -5);
}

TEST_F(FishTest, NoHorizontalSpeedMeansNoMirroring) {
  auto fish = Fish(5);
  fish->maxSpeedX = 0;
  auto object = fish->CreateObject();
  for (const Sprite& sprite : static_cast<DS_SpriteArrayObj&>(*object).geometry().sprites()) {
    EXPECT_EQ(sprite.velocity.x, 0);
    EXPECT_GT(sprite.halfWidth, 0);
  }
}

TEST_F(FishTest, BirdsNeverHover) {
  DS_BirdConstructor bird;
  Sprite sprite;
  sprite.halfWidth = 20;
  sprite.halfHeight = 10;
  sprite.position = {200, 100, 0};
  sprite.velocity = {-10, -0.5f * 50, 0};  // slow, and climbing
  bird.UpdateSprite(sprite);               // frameDelta 0, no course change yet
  EXPECT_NEAR(sprite.velocity.y, 0.7f * 50 - 0.5f * 50 * 0.3f / 0.7f, 1e-4);  // 0.486 my down
  EXPECT_FLOAT_EQ(sprite.velocity.x, -InRange(56, 80, kDraws[0]));
}

TEST_F(FishTest, GhostsFadeOutAndComeBackElsewhere) {
  auto ghost = std::make_unique<DS_GhostConstructor>();
  SetValue(ghost->texture, FileLinkValue{u"common_res.dll", 200}, nullptr);
  SetValue(ghost->spriteSize, 40u, nullptr);
  auto object = ghost->CreateObject();
  Sprite& sprite = OnlySprite(object);
  // Draws: scale, blink sign, vx, vy, x, y, fade.
  EXPECT_FLOAT_EQ(sprite.fade, Unit(kDraws[6]));
  EXPECT_FLOAT_EQ(sprite.fadeRate, -0.66f);  // 18467 is odd

  sprite.fade = 0.01f;
  sprite.velocity = {0, 0, 0};
  const base::Vec3 before = sprite.position;
  object->FrameMove(0.1);  // the fade falls below 0: launched again
  EXPECT_NE(sprite.position.x, before.x);
  EXPECT_FLOAT_EQ(sprite.fade, 0.0f);
  EXPECT_FLOAT_EQ(sprite.fadeRate, 0.66f);
  EXPECT_EQ(sprite.colour >> 24, 0u);
  object->FrameMove(0.2);
  EXPECT_EQ(sprite.colour >> 24, static_cast<uint32_t>(std::nearbyint(127 * 0.066f)));
}

TEST_F(FishTest, AGhostWithoutBlinkSpeedKeepsItsFade) {
  auto ghost = std::make_unique<DS_GhostConstructor>();
  SetValue(ghost->texture, FileLinkValue{u"common_res.dll", 200}, nullptr);
  ghost->blinkSpeed = 0;
  auto object = ghost->CreateObject();
  Sprite& sprite = OnlySprite(object);
  const float fade = sprite.fade;
  for (int frame = 1; frame < 30; ++frame)
    object->FrameMove(frame * 0.1);
  EXPECT_EQ(sprite.fade, fade);
  EXPECT_EQ(sprite.colour >> 24, static_cast<uint32_t>(std::nearbyint(127 * fade)));
}

}  // namespace
