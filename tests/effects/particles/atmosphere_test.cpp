// Fog, god rays, sparkles, lightning and grass.

#include <gtest/gtest.h>

#include <cmath>

#include "document/factory.h"
#include "effects/particles/atmosphere.h"
#include "particles_support.h"
#include "scene/image_layer.h"

namespace {

using particles_test::InRange;
using particles_test::kDraws;
using particles_test::ParticleTest;
using particles_test::Unit;

class AtmosphereTest : public ParticleTest {};

std::unique_ptr<DS_ABObj_Constructor> RoundTrip(const DS_ABObj_Constructor& constructor) {
  DS_IOF_W w;
  constructor.Write(w);
  ResourceBuffer buffer(w.bytes());
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  auto read = ReadConstructor(stream);
  EXPECT_TRUE(buffer.AtEnd());
  return read;
}

// --- Fog ---------------------------------------------------------------------------------

TEST_F(AtmosphereTest, FogPuffsDriftFadeAndTurnBackOnTheirCentres) {
  auto fog = System<DS_FogConstructor>(1, 40);
  EXPECT_EQ(fog->opacity(), 127);
  fog->blinkSpeed = 1.0f;
  auto object = fog->CreateObject();
  Sprite& puff = SpritesOf(object)[0];
  // Draws: scale, blink sign (18467 odd: fading out), x, y, vx, vy, fade, turn.
  EXPECT_FLOAT_EQ(puff.position.x, 400 * Unit(kDraws[2]));
  EXPECT_FLOAT_EQ(puff.velocity.x, InRange(-40, 40, kDraws[4]));
  EXPECT_FLOAT_EQ(puff.velocity.y, InRange(-40, 40, kDraws[5]));
  EXPECT_FLOAT_EQ(puff.fade, Unit(kDraws[6]));
  const float turn = Unit(kDraws[7]) * 0.008f - 0.004f;
  EXPECT_NEAR(puff.transform(0, 1), std::sin(turn), 1e-7);

  puff.fade = 0.25f;
  puff.velocity = {-30, 30, 0};
  puff.position = {1, 199, 0};  // the centre about to leave at the bottom left
  object->FrameMove(0.1);
  EXPECT_FLOAT_EQ(puff.fade, 0.2f);  // stopped at the blink minimum, no relaunch
  EXPECT_FLOAT_EQ(puff.fadeRate, 1.0f);
  EXPECT_FLOAT_EQ(puff.velocity.x, 30);
  EXPECT_FLOAT_EQ(puff.velocity.y, -30);
  EXPECT_NEAR(puff.position.x, -2, 1e-4);  // the edges may reach past the area
  EXPECT_EQ(puff.colour >> 24, static_cast<uint32_t>(std::nearbyint(127 * 0.2f)));
}

TEST_F(AtmosphereTest, FogPuffsKeepTheirSizeWhileTurningForDays) {
  auto object = System<DS_FogConstructor>(3, 40)->CreateObject();
  for (Sprite& puff : SpritesOf(object))
    puff.transform = base::MatrixRotationZ(0.004f);
  for (int frame = 1; frame <= 200000; ++frame)
    object->FrameMove(frame / 60.0);
  for (const Sprite& puff : SpritesOf(object)) {
    EXPECT_NEAR(std::hypot(puff.xAxis.x, puff.xAxis.y), 1.0f, 1e-5);
    EXPECT_NEAR(std::hypot(puff.yAxis.x, puff.yAxis.y), 1.0f, 1e-5);
    EXPECT_NEAR(puff.xAxis.x * puff.yAxis.x + puff.xAxis.y * puff.yAxis.y, 0.0f, 1e-4);
  }
}

// --- God rays -------------------------------------------------------------------------------

TEST_F(AtmosphereTest, RayShearFollowsTheAngleAndStaysFinite) {
  struct Case {
    unsigned angle;
    float shear;
  };
  const Case cases[] = {
      {80, -0.17632698f},  // 1 / tan 100 degrees: leaning left going down
      {100, 0.17632698f},  {90, 0.0f},  {270, 0.0f},   {260, -0.17632698f},
      // Flat rays would have an infinite shear: kept 5 degrees short of it.
      {0, 11.430052f},     {180, 11.430052f}, {360, 11.430052f}, {175, 11.430052f},
      {5, -11.430052f},    {450, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    DS_GodRayConstructor rays;
    SetValue(rays.rayAngle, c.angle, nullptr);
    EXPECT_NEAR(rays.Shear(), c.shear, 1e-4);
  }
}

TEST_F(AtmosphereTest, RaysStandAsTallAsThePictureAndSlideSideways) {
  auto rays = System<DS_GodRayConstructor>(1, 30);
  rays->areaLeft = 0.25f;
  rays->areaTop = 0.5f;
  rays->blinkSpeed = 0.5f;
  auto object = rays->CreateObject();
  Sprite& ray = SpritesOf(object)[0];
  // Draws: scale, blink sign, vx, x, fade.
  EXPECT_FLOAT_EQ(ray.velocity.x, InRange(-10, 10, kDraws[2]));
  EXPECT_FLOAT_EQ(ray.position.x, 100 + 300 * Unit(kDraws[3]));
  EXPECT_FLOAT_EQ(ray.position.y, 50);  // half the area's height
  EXPECT_FLOAT_EQ(ray.fade, Unit(kDraws[4]));
  EXPECT_FLOAT_EQ(ray.halfWidth, 15);
  EXPECT_FLOAT_EQ(ray.halfHeight, 100);
  EXPECT_NEAR(ray.yAxis.x, -0.1763f, 1e-4);

  // Course decisions at 0.4 and 0.8 scaled seconds (more than a quarter after the last):
  // draws 5 (15724) and 6 (11478) are even, so the course stays.
  const float vx = ray.velocity.x;
  const float x = ray.position.x;
  for (int frame = 1; frame <= 4; ++frame)
    object->FrameMove(frame * 0.2);
  EXPECT_EQ(ray.velocity.x, vx);
  EXPECT_NEAR(ray.position.x, x + 0.8f * vx, 1e-3);
}

TEST_F(AtmosphereTest, FadedRaysAreLaunchedAgain) {
  auto object = System<DS_GodRayConstructor>(1, 30)->CreateObject();
  Sprite& ray = SpritesOf(object)[0];
  ray.fade = 0.01f;
  ray.fadeRate = -1.0f;
  ray.position.x = -500;
  object->FrameMove(0.1);
  EXPECT_GE(ray.position.x, 0.0f);
  EXPECT_FLOAT_EQ(ray.fade, 0.0f);
  EXPECT_FLOAT_EQ(ray.fadeRate, 1.0f);
}

// --- Sparkles ------------------------------------------------------------------------------

TEST_F(AtmosphereTest, SparklesShrinkToHalfTheirSizeAsTheyFade) {
  auto sparkles = System<DS_SparkleConstructor>(1, 40);
  auto object = sparkles->CreateObject();
  Sprite& sparkle = SpritesOf(object)[0];
  // Draws: scale, blink sign, vx, vy, x, y, fade.
  EXPECT_FLOAT_EQ(sparkle.velocity.x, InRange(-25, 25, kDraws[2]));
  EXPECT_FLOAT_EQ(sparkle.velocity.y, InRange(-25, 25, kDraws[3]));
  EXPECT_FLOAT_EQ(sparkle.position.y, 200 * Unit(kDraws[5]));
  EXPECT_FLOAT_EQ(sparkle.fade, Unit(kDraws[6]));

  struct Case {
    float fade, halfWidth, halfHeight;
  };
  // s = 40 x scale 1 x 0.5 = 20: the whole size at full fade, half of it faded out.
  const Case cases[] = {{1.0f, 20, 20}, {0.0f, 10, 10}, {0.5f, 15, 13.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fade);
    sparkle.fade = c.fade;
    sparkle.fadeRate = 0;
    object->FrameMove(0.05);
    EXPECT_FLOAT_EQ(sparkle.halfWidth, c.halfWidth);
    EXPECT_FLOAT_EQ(sparkle.halfHeight, c.halfHeight);
  }
  EXPECT_EQ(sparkle.colour >> 24, 128u);  // 255 x 0.5
}

TEST_F(AtmosphereTest, TheSparkleReaderMarksItsType) {
  DS_SparkleConstructor sparkles;
  EXPECT_EQ(sparkles.typeFlag, 0);
  const auto read = RoundTrip(sparkles);
  EXPECT_EQ(dynamic_cast<DS_SparkleConstructor&>(*read).typeFlag, 1);
}

// --- Lightning -----------------------------------------------------------------------------

class LightningTest : public AtmosphereTest {
 protected:
  void SetUp() override {
    AtmosphereTest::SetUp();
    SetValue(lightning_.spriteSize, 40u, nullptr);
    flash_.aspect = 0.5f;
  }
  // One frame of `dt` scaled seconds.
  void Step(float dt) {
    lightning_.frameDelta = dt;
    lightning_.scaledTime += dt;
    lightning_.UpdateSprite(flash_);
  }

  DS_LightingConstructor lightning_;
  Sprite flash_;
};

TEST_F(LightningTest, DefaultsAreAdditiveAndFlagged) {
  EXPECT_EQ(lightning_.additive.value(), 1);
  EXPECT_EQ(lightning_.typeFlag, 1);
}

TEST_F(LightningTest, LaunchKeepsTheFlashInsideTheAreaAtATiltAndDark) {
  lightning_.InitSprite(flash_);
  EXPECT_FLOAT_EQ(flash_.halfWidth, 20);
  EXPECT_FLOAT_EQ(flash_.halfHeight, 10);
  // Draws: x, y inside the area inset by the half size, tilt, mirroring (draw 3, 26500,
  // is even: not mirrored).
  EXPECT_FLOAT_EQ(flash_.position.x, 20 + 360 * Unit(kDraws[0]));
  EXPECT_FLOAT_EQ(flash_.position.y, 10 + 180 * Unit(kDraws[1]));
  const float tilt = Unit(kDraws[2]) * 0.7853982f - 0.3926991f;
  EXPECT_NEAR(flash_.xAxis.x, std::cos(tilt), 1e-6);
  EXPECT_NEAR(flash_.xAxis.y, std::sin(tilt), 1e-6);
  EXPECT_NEAR(flash_.yAxis.x, -std::sin(tilt), 1e-6);
  EXPECT_EQ(flash_.fade, 0.0f);
}

TEST_F(LightningTest, AFlashDiesAwayAtSixPerSecondUnlessReflashed) {
  flash_.fade = 1.0f;
  Step(0.05f);  // 0.05 s since the last change: no decision yet
  EXPECT_FLOAT_EQ(flash_.fade, 0.7f);
  Step(0.05f);
  EXPECT_FLOAT_EQ(flash_.fade, 0.4f);
  Step(0.06f);  // past 0.15 s: a decision; draw 0 (41) is odd: a re-flash
  EXPECT_FLOAT_EQ(flash_.fade, 1.0f);
  EXPECT_DOUBLE_EQ(flash_.lastChange, lightning_.scaledTime);
  Step(0.1f);
  Step(0.06f);  // the next decision: draw 1 (18467) is odd again
  EXPECT_FLOAT_EQ(flash_.fade, 1.0f);
  Step(0.05f);
  Step(0.05f);
  Step(0.06f);  // draw 2 (6334) is even: it dies away
  EXPECT_NEAR(flash_.fade, 0.04f, 1e-5);
  Step(0.05f);  // below zero: dark from now on
  EXPECT_EQ(flash_.fade, 0.0f);
  EXPECT_DOUBLE_EQ(flash_.lastChange, lightning_.scaledTime);
  EXPECT_EQ(flash_.colour >> 24, 0u);
  EXPECT_EQ(ds_rand(), kDraws[3]);
}

TEST_F(LightningTest, DarknessLastsAtLeastASecond) {
  flash_.fade = 0.0f;
  for (int frame = 0; frame < 9; ++frame)
    Step(0.1f);
  Step(0.09f);  // 0.99 s: no decision yet
  EXPECT_EQ(flash_.fade, 0.0f);
  const base::Vec3 before = flash_.position;
  Step(0.02f);  // a decision: draw 0 (41) is odd: a new flash elsewhere
  EXPECT_EQ(flash_.fade, 1.0f);
  EXPECT_NE(flash_.position.x, before.x);
  EXPECT_FLOAT_EQ(flash_.position.x, 20 + 360 * Unit(kDraws[1]));
  EXPECT_EQ(ds_rand(), kDraws[5]);  // decision, x, y, tilt, mirroring
}

TEST_F(AtmosphereTest, LightningIsDrawnAdditively) {
  auto object = System<DS_LightingConstructor>(2, 40)->CreateObject();
  object->FrameMove(0.1);
  DS_2D_Light layer;
  device_.ClearCalls();
  object->Render(layer);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->state->RenderStateValue(gfx::RS_DESTBLEND), gfx::BLEND_ONE);
}

// --- Grass ---------------------------------------------------------------------------------

TEST_F(AtmosphereTest, BladesStandOnTheBottomEdgeAndBendAboutTheirRoots) {
  auto grass = System<DS_GrassConstructor>(4, 40);
  grass->areaBottom = 0.9f;
  auto object = grass->CreateObject();
  auto& blades = SpritesOf(object);
  // Draws of the first blade: scale, blink sign, root, phase, mirroring (19169: odd).
  EXPECT_FLOAT_EQ(blades[0].velocity.z, 400 * Unit(kDraws[2]));
  EXPECT_FLOAT_EQ(blades[0].velocity.y, Unit(kDraws[3]) * 1.5707964f);
  EXPECT_EQ(blades[0].xAxis.x, -1.0f);
  for (int frame = 1; frame <= 30; ++frame) {
    object->FrameMove(frame * 0.1);
    for (const Sprite& blade : blades) {
      EXPECT_FLOAT_EQ(blade.position.y, 180 - blade.halfHeight);
      // The foot (the middle of the lower edge) stays on the root.
      EXPECT_NEAR(blade.position.x + blade.halfHeight * blade.yAxis.x, blade.velocity.z, 1e-3);
      EXPECT_LE(std::fabs(blade.yAxis.x), std::tan(3.0f * 3.14159265f / 180) + 1e-5);
    }
  }
}

TEST_F(AtmosphereTest, GrassWithoutBendOrPictureWidthStaysFinite) {
  auto still = System<DS_GrassConstructor>(2, 40);
  still->bendAmplitude = 0;
  auto object = still->CreateObject();
  object->FrameMove(0.5);
  for (const Sprite& blade : SpritesOf(object))
    EXPECT_NEAR(blade.yAxis.x, 0.0f, 1e-6);  // upright

  PublishPictureSize(0, 0);
  auto flat = System<DS_GrassConstructor>(2, 40)->CreateObject();
  flat->FrameMove(0.5);
  for (const Sprite& blade : SpritesOf(flat)) {
    EXPECT_TRUE(std::isfinite(blade.position.x));
    EXPECT_TRUE(std::isfinite(blade.yAxis.x));
  }
}

// --- Records -------------------------------------------------------------------------------

TEST_F(AtmosphereTest, FloatsThatAreNotNumbersKeepTheDefaults) {
  const float nan = std::nanf("");
  DS_FogConstructor fog;
  fog.maxSpeedX = nan;
  fog.maxSpeedY = INFINITY;
  const auto readFog = RoundTrip(fog);
  EXPECT_EQ(dynamic_cast<DS_FogConstructor&>(*readFog).maxSpeedX, 40.0f);
  EXPECT_EQ(dynamic_cast<DS_FogConstructor&>(*readFog).maxSpeedY, 40.0f);
  DS_GrassConstructor grass;
  grass.bendAmplitude = -INFINITY;
  const auto readGrass = RoundTrip(grass);
  EXPECT_EQ(dynamic_cast<DS_GrassConstructor&>(*readGrass).bendAmplitude, 3.0f);
}

}  // namespace
