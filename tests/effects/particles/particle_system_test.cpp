// The sprite array: buffers, vertices, strip animation, blinking and drawing.

#include <gtest/gtest.h>

#include <cstring>

#include "particles_support.h"
#include "scene/image_layer.h"

namespace {

using particles_test::ParticleTest;

class ParticleSystemTest : public ParticleTest {
 protected:
  // Reads the index buffer back as 16-bit values: GetLength() / 2 entries, copied byte for byte.
  static std::vector<uint16_t> Indices(const gfx::IndexBuffer& buffer) {
    std::vector<uint16_t> indices(buffer.GetLength() / 2);
    std::memcpy(indices.data(), buffer.Data(), buffer.GetLength());
    return indices;
  }
  // Returns a pointer into the chunk's own vertex data, so a pointer taken once shows what later
  // FrameMove calls write there.
  static const DX_V::PCT* Vertices(const ParticleGeomArray& geometry, size_t chunk = 0) {
    return reinterpret_cast<const DX_V::PCT*>(geometry.chunks()[chunk].vertexBuffer->Data());
  }
  static DS_SpriteArrayObj& Live(std::unique_ptr<DS_ABObj>& object) {
    return static_cast<DS_SpriteArrayObj&>(*object);
  }
};

// Each sprite has four vertices and two triangles, 4k, 4k+1, 4k+2 and 4k+2, 4k+1, 4k+3, which
// share the edge between vertices 1 and 2.
TEST_F(ParticleSystemTest, ThreeSpritesGetTwelveVerticesAndSixTriangles) {
  auto object = Fish(3)->CreateObject();
  auto& geometry = Live(object).geometry();
  ASSERT_EQ(geometry.chunks().size(), 1u);
  EXPECT_EQ(geometry.chunks()[0].vertexBuffer->GetLength(), 12u * sizeof(DX_V::PCT));
  EXPECT_EQ(geometry.chunks()[0].vertexBuffer->GetFvf(), 0x142u);
  EXPECT_EQ(Indices(*geometry.indexBuffer()),
            (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}));
}

// The longer side equals size times scale. Aspect 0.5 gives a width of 40 and a height of 20
// (halves 20 and 10). Aspect 2 gives halves 10 and 20. Aspect 1 at scale 1.5 gives 60 by 60
// (halves 30).
TEST_F(ParticleSystemTest, SpriteSizeFollowsTheAspect) {
  DS_FishConstructor properties;
  const std::tuple<float, float, float, float> cases[] = {
      // aspect, scale, half width, half height
      {0.5f, 1.0f, 20.0f, 10.0f},
      {2.0f, 1.0f, 10.0f, 20.0f},
      {1.0f, 1.5f, 30.0f, 30.0f},
  };
  for (const auto& [aspect, scale, hw, hh] : cases) {
    Sprite sprite;
    sprite.aspect = aspect;
    sprite.scale = scale;
    SetSpriteSize(properties, sprite, 40.0f);
    EXPECT_FLOAT_EQ(sprite.halfWidth, hw) << aspect;
    EXPECT_FLOAT_EQ(sprite.halfHeight, hh) << aspect;
  }
}

// Red and blue swap places: 0x336699 becomes 0x996633 under the alpha byte. For fade 0.5, 255 x
// 0.5 = 127.5 rounds to 128. Fades above 1 give 255 and fades below 0 give 0.
TEST_F(ParticleSystemTest, ColourRoundsTiesToEvenAndClamps) {
  DS_FishConstructor properties;
  SetValue(properties.color, 0x00336699u, nullptr);  // COLORREF: red 0x99, blue 0x33
  const std::pair<float, uint32_t> cases[] = {
      {0.5f, 128}, {1.0f, 255}, {3.0f, 255}, {-1.0f, 0}, {0.0f, 0}};
  for (const auto& [fade, alpha] : cases) {
    Sprite sprite;
    sprite.fade = fade;
    UpdateSpriteColour(properties, sprite);
    EXPECT_EQ(sprite.colour, alpha << 24 | 0x996633u) << fade;
  }
}

// 0.9 + 1.0 x frameDelta 0.5 = 1.4 stops at 1, and the rate turns to -1.
TEST_F(ParticleSystemTest, FadeStopsAtItsBoundsAndTurns) {
  DS_FishConstructor properties;
  properties.frameDelta = 0.5f;
  Sprite sprite;
  sprite.fade = 0.9f;
  sprite.fadeRate = 1.0f;
  StepFade(properties, sprite, false);
  EXPECT_FLOAT_EQ(sprite.fade, 1.0f);
  EXPECT_FLOAT_EQ(sprite.fadeRate, -1.0f);

  // When blinkMin equals blinkMax, every step stops at the bound, so the fade stays at 0.5 and the
  // rate changes sign each frame.
  properties.blinkMin = properties.blinkMax = 0.5f;
  sprite.fade = 0.5f;
  for (float rate : {1.0f, -1.0f, 1.0f}) {  // constant fade, the rate flips every frame
    StepFade(properties, sprite, false);
    EXPECT_FLOAT_EQ(sprite.fade, 0.5f);
    EXPECT_FLOAT_EQ(sprite.fadeRate, rate);
  }
}

// FrameMove(0.0) rewrites the vertices from the sprite as placed here. The centre (100, 50) with
// half sizes 20 and 10 gives corners from x 80 to 120 and from y 40 to 60.
TEST_F(ParticleSystemTest, VerticesSpanTheSpriteAndMirrorWithANegativeWidth) {
  auto fish = Fish(1);
  fish->maxSpeedX = 0.0f;  // launched unmirrored
  auto object = fish->CreateObject();
  auto& geometry = Live(object).geometry();
  Sprite& sprite = geometry.sprites()[0];
  sprite.position = {100, 50, 0};
  sprite.velocity = {0, 0, 0};
  object->FrameMove(0.0);
  const DX_V::PCT* v = Vertices(geometry);
  // 40 pixels wide, 20 high (the 64 x 32 texture): corners 1 top-left, 2 bottom-right.
  EXPECT_FLOAT_EQ(v[1].x, 80);
  EXPECT_FLOAT_EQ(v[1].y, 40);
  EXPECT_FLOAT_EQ(v[2].x, 120);
  EXPECT_FLOAT_EQ(v[2].y, 60);
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(v[1].u, 0);
  EXPECT_FLOAT_EQ(v[1].v, 0);
  EXPECT_FLOAT_EQ(v[2].u, 1);
  EXPECT_FLOAT_EQ(v[2].v, 1);

  // A negative half width swaps left and right without changing the texture coordinates.
  sprite.halfWidth = -sprite.halfWidth;
  object->FrameMove(0.0);
  EXPECT_FLOAT_EQ(v[1].x, 120);  // the top-left texel now lies on the right
  EXPECT_FLOAT_EQ(v[3].x, 80);
}

// Texture 201 is a four-column strip. Column k spans u from k/4 to (k+1)/4. The first frame
// already shows column 1, and after column 3 the strip wraps back to 0.
TEST_F(ParticleSystemTest, StripColumnsAdvanceOnTheObjectClock) {
  auto fish = Fish(2);
  SetValue(fish->texture, FileLinkValue{u"common_res.dll", 201}, nullptr);
  fish->frameCount = 4;
  fish->animateFrames = 1;
  fish->framesPerSecond = 10.0f;
  auto object = fish->CreateObject();
  auto& geometry = Live(object).geometry();
  // The strip is 256 x 32: one column is 64 x 32, so the sprite's aspect is 0.5.
  EXPECT_FLOAT_EQ(geometry.sprites()[0].aspect, 0.5f);
  const float expected[][2] = {{0.25f, 0.5f}, {0.5f, 0.75f}, {0.75f, 1.0f}, {0.0f, 0.25f}};
  double t = 0.0;
  for (const auto& column : expected) {
    t += 0.15;  // 0.15 scaled seconds at speed 50: more than one tenth
    object->FrameMove(t);
    const DX_V::PCT* v = Vertices(geometry);
    EXPECT_FLOAT_EQ(v[1].u, column[0]);
    EXPECT_FLOAT_EQ(v[3].u, column[1]);
    EXPECT_FLOAT_EQ(v[5].u, column[0]);  // every sprite shows the same column
  }
}

// With staticGeometry set, vertices are written only by the first FrameMove after a resize.
// Changing count marks them stale again, and the next write places sprites elsewhere.
TEST_F(ParticleSystemTest, StaticGeometryIsWrittenOnceAfterEveryResize) {
  auto fish = Fish(2);
  SetValue(fish->staticGeometry, 1, nullptr);
  auto object = fish->CreateObject();
  auto& geometry = Live(object).geometry();
  EXPECT_TRUE(geometry.verticesStale());
  object->FrameMove(0.1);
  EXPECT_FALSE(geometry.verticesStale());
  const float firstX = Vertices(geometry)[1].x;
  object->FrameMove(0.2);  // the sprites move, the vertices stay
  EXPECT_EQ(Vertices(geometry)[1].x, firstX);

  SetValue(Live(object).properties().count, 3u, nullptr);
  EXPECT_TRUE(geometry.verticesStale());
  object->FrameMove(0.3);
  EXPECT_FALSE(geometry.verticesStale());
  EXPECT_NE(Vertices(geometry)[1].x, firstX);
}

// Lowering count to 5 keeps all ten sprites and builds five. Surplus sprite 9 still moves in
// FrameMove.
TEST_F(ParticleSystemTest, LoweringTheCountKeepsTheSurplusSpritesMoving) {
  auto object = Fish(10)->CreateObject();
  auto& geometry = Live(object).geometry();
  MediaParamT<unsigned int>& count = Live(object).properties().count;
  SetValue(count, 5u, nullptr);
  EXPECT_EQ(geometry.sprites().size(), 10u);
  EXPECT_EQ(geometry.builtSprites(), 5u);
  const base::Vec3 surplus = geometry.sprites()[9].position;
  object->FrameMove(0.1);
  EXPECT_NE(geometry.sprites()[9].position.x, surplus.x);

  // After the sequence is reset, raising the count must leave the first value unused: no random
  // draws means no sprite was launched again. drawsBefore is only printed on failure.
  const auto drawsBefore = ds_rand();  // raising it back launches nobody
  ResetRandomForTests();
  SetValue(count, 10u, nullptr);
  EXPECT_EQ(geometry.sprites().size(), 10u);
  EXPECT_EQ(geometry.builtSprites(), 10u);
  EXPECT_EQ(ds_rand(), 41) << drawsBefore;  // the first draw of a fresh sequence
}

// A count of 0 leaves nothing to draw, so Render issues no draw call.
TEST_F(ParticleSystemTest, CountZeroDrawsNothing) {
  auto object = Fish(4)->CreateObject();
  SetValue(Live(object).properties().count, 0u, nullptr);
  object->FrameMove(0.1);
  DS_2D_Light layer;
  device_.ClearCalls();
  object->Render(layer);
  EXPECT_TRUE(device_.Draws().empty());
}

// The shared index buffer covers one full chunk. Its last index is 65535, so a full chunk uses
// 65536 vertices and 32768 triangles, which is kSpritesPerBuffer = 16384 sprites. The 100 extra
// sprites draw 200 triangles from their own vertex stream.
TEST_F(ParticleSystemTest, LargeSystemsAreDrawnInChunksThat16BitIndicesReach) {
  const unsigned count = ParticleGeomArray::kSpritesPerBuffer + 100;
  auto object = Fish(count)->CreateObject();
  auto& geometry = Live(object).geometry();
  ASSERT_EQ(geometry.chunks().size(), 2u);
  EXPECT_EQ(geometry.chunks()[1].spriteCount, 100u);
  const auto indices = Indices(*geometry.indexBuffer());
  EXPECT_EQ(indices.size(), ParticleGeomArray::kSpritesPerBuffer * 6u);
  EXPECT_EQ(indices.back(), 65535);

  object->FrameMove(0.1);
  DS_2D_Light layer;
  device_.ClearCalls();
  object->Render(layer);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->args[3], 65536u);  // vertices
  EXPECT_EQ(draws[0]->args[5], 32768u);  // triangles
  EXPECT_EQ(draws[1]->args[5], 200u);
  EXPECT_NE(draws[0]->state->stream, draws[1]->state->stream);
}

// A count above kMaxSprites is cut to kMaxSprites, and FrameMove still writes every vertex.
TEST_F(ParticleSystemTest, CountIsCapped) {
  auto object = Fish(ParticleGeomArray::kMaxSprites + 5)->CreateObject();
  EXPECT_EQ(Live(object).geometry().sprites().size(), ParticleGeomArray::kMaxSprites);
  object->FrameMove(0.1);
  EXPECT_FALSE(Live(object).geometry().verticesStale());
}

TEST_F(ParticleSystemTest, BlendingFollowsAdditiveAndTheOverlay) {
  struct Case {
    int additive;
    bool overlay;
    uint32_t firstPass, secondPass;
  };
  // Without an overlay, additive 0 blends over inverse source alpha and additive 2 adds. With an
  // overlay the first pass always uses inverse source alpha, and the second adds for additive 1
  // but not for 2.
  const Case cases[] = {
      {0, false, gfx::BLEND_INVSRCALPHA, 0},
      {2, false, gfx::BLEND_ONE, 0},
      {1, true, gfx::BLEND_INVSRCALPHA, gfx::BLEND_ONE},
      {2, true, gfx::BLEND_INVSRCALPHA, gfx::BLEND_INVSRCALPHA},
  };
  DS_2D_Light layer;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.additive << " " << c.overlay);
    auto fish = Fish(2);
    SetValue(fish->additive, c.additive, nullptr);
    if (c.overlay)
      SetValue(fish->overlayTexture, FileLinkValue{u"common_res.dll", 201}, nullptr);
    auto object = fish->CreateObject();
    object->FrameMove(0.1);
    device_.ClearCalls();
    object->Render(layer);
    const auto draws = device_.Draws();
    ASSERT_EQ(draws.size(), c.overlay ? 2u : 1u);
    EXPECT_EQ(draws[0]->state->RenderStateValue(gfx::RS_DESTBLEND), c.firstPass);
    if (c.overlay) {
      EXPECT_EQ(draws[1]->state->RenderStateValue(gfx::RS_DESTBLEND), c.secondPass);
    }
  }
}

// Id 999 is not in the library, so the texture does not resolve and nothing is drawn.
TEST_F(ParticleSystemTest, ATextureThatResolvesToNothingIsNotDrawn) {
  auto fish = Fish(2);
  SetValue(fish->texture, FileLinkValue{u"common_res.dll", 999}, nullptr);
  auto object = fish->CreateObject();
  object->FrameMove(0.1);
  DS_2D_Light layer;
  device_.ClearCalls();
  object->Render(layer);
  EXPECT_TRUE(device_.Draws().empty());
}

// With no frames the current texture is null, and with no durations StepTextureFrame returns
// false. With three durations but one frame, each step returns true yet stays on frame 0.
TEST_F(ParticleSystemTest, AnimatedTexturesIndexTheirFramesSafely) {
  const auto fish = Fish(1);
  AnimatedTexture<ParticleGeomArray> geometry(*fish);
  EXPECT_EQ(geometry.CurrentFrameTexture(), nullptr);
  EXPECT_FALSE(geometry.StepTextureFrame(5.0));  // no durations: never steps
  geometry.frames = {device_.CreateTexture(1, 1, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED)};
  geometry.frameDurations = {0.1f, 0.1f, 0.1f};  // longer than the frames
  for (double t = 0.2; t < 1.0; t += 0.2) {
    EXPECT_TRUE(geometry.StepTextureFrame(t));
    EXPECT_EQ(geometry.CurrentFrameTexture(), geometry.frames[0]);
  }
}

}  // namespace
