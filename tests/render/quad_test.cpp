/*
 * Checks the quad helpers in three groups. The first is the placement sums of MakeFitQuad and
 * CenteredOverlayCorners. The second is the vertex writers of the textured, pre-transformed and
 * position-colour quads, read back out of the recording device's buffers. The third is how
 * DS_Frame::Update chains world matrices from parent to child.
 */
#include "render/quad.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/frame.h"
#include "render_fixture.h"

namespace {

using QuadTest = RecordingRenderTest;

// Copies the first four vertices out of the mesh's buffer, so the mesh must have a buffer holding
// at least four.
template <class V>
std::vector<V> Vertices(const DS_SimpleMesh<V>& mesh) {
  std::vector<V> out(4);
  std::memcpy(out.data(), mesh.vertexBuffer->Data(), 4 * sizeof(V));
  return out;
}

TEST(MakeFitQuad, PlacesThePictureWithoutDistortion) {
  struct Case {
    float pw, ph, w, h;
    float left, top, fitWidth, fitHeight;
  };
  // The scale is the smaller of the two ratios. 2560 x 1600 into 1920 x 1080 takes min(0.75,
  // 0.675) = 0.675, giving 1728 x 1080 with (1920 - 1728) / 2 = 96 on the left. 1000 x 250 into
  // 800 x 600 takes min(0.8, 2.4) = 0.8, giving 800 x 200 with (600 - 200) / 2 = 200 on top.
  const Case cases[] = {
      {2560, 1600, 1920, 1080, 96, 0, 1728, 1080},  // taller than the area: fills the height
      {1920, 1080, 1920, 1080, 0, 0, 1920, 1080},   // equal aspects: the whole area
      {1000, 250, 800, 600, 0, 200, 800, 200},      // wider: fills the width
  };
  for (const Case& c : cases) {
    const QuadCorners q = MakeFitQuad(c.pw, c.ph, c.w, c.h);
    // Corner 0 gives the left edge and corner 1 the top; corner 3 minus corner 0 is the width and
    // corner 2 minus corner 1 the height.
    EXPECT_FLOAT_EQ(q.corner[0].x, c.left);
    EXPECT_FLOAT_EQ(q.corner[1].y, c.top);
    EXPECT_FLOAT_EQ(q.corner[3].x - q.corner[0].x, c.fitWidth);
    EXPECT_FLOAT_EQ(q.corner[2].y - q.corner[1].y, c.fitHeight);
    EXPECT_FLOAT_EQ(q.corner[1].v, 0);  // texture coordinates as initialised
    EXPECT_FLOAT_EQ(q.corner[0].v, 1);
  }
}

TEST_F(QuadTest, TexturedAlphaIsTruncatedTimes128) {
  TexturedQuad quad;
  QuadCorners corners;
  InitQuadCorners(corners);
  CreateTexturedQuad(quad, nullptr, corners);
  // 0.25 x 128 = 32 and 1 x 128 = 128, while 2.5 x 128 = 320 keeps only its low eight bits, 64.
  for (auto [x, alpha] : {std::pair{0.25f, 32u}, {1.0f, 128u}, {0.0f, 0u}, {2.5f, 64u}}) {
    SetTexturedQuadAlpha(quad, x);
    for (const auto& v : Vertices(quad)) {
      EXPECT_EQ(v.color >> 24, alpha) << x;
      EXPECT_EQ(v.color & 0xFFFFFFu, 0xFFFFFFu);
    }
  }
}

TEST_F(QuadTest, CornerAlphasGoToCorners0213) {
  RhwColorQuad quad;
  QuadCorners corners;
  InitQuadCorners(corners);
  CreateRhwColorQuad(quad, 0x00123456, corners);
  // The first and last arguments land on vertices 0 and 3 and the middle two on vertices 1 and 2;
  // an alpha of 1 becomes 0xFF over the unchanged RGB.
  SetRhwColorQuadAlphas(quad, 1, 0, 0, 1);
  const auto v = Vertices(quad);
  EXPECT_EQ(v[0].color, 0xFF123456u);
  EXPECT_EQ(v[3].color, 0xFF123456u);
  EXPECT_EQ(v[1].color, 0x00123456u);
  EXPECT_EQ(v[2].color, 0x00123456u);
}

TEST_F(QuadTest, PreTransformedCornersPutZIntoRhw) {
  RhwColorQuad quad;
  QuadCorners corners = MakeBackBufferQuad();
  // Corner 2 is the bottom-right of the 1920 x 1080 back buffer; its z is written as the vertex's
  // rhw while the vertex z stays 0.
  corners.corner[2].z = 0.5f;
  CreateRhwColorQuad(quad, 0xFF000000, corners);
  const auto v = Vertices(quad);
  EXPECT_FLOAT_EQ(v[2].x, 1920);
  EXPECT_FLOAT_EQ(v[2].y, 1080);
  EXPECT_FLOAT_EQ(v[2].z, 0);
  EXPECT_FLOAT_EQ(v[2].rhw, 0.5f);
  EXPECT_EQ(quad.primitiveType, gfx::PT_TRIANGLESTRIP);
  EXPECT_EQ(quad.primitiveCount, 2);
}

TEST_F(QuadTest, PosColorRgbKeepsAlpha) {
  PosColorQuad quad;
  QuadCorners corners;
  InitQuadCorners(corners);
  CreatePosColorQuad(quad, 0x80FFFFFF, corners);
  // The RGB comes from the argument and its 0xAA alpha is dropped, so the 0x80 alpha set at
  // creation survives.
  SetPosColorQuadRgb(quad, 0xAA102030);
  for (const auto& v : Vertices(quad))
    EXPECT_EQ(v.color, 0x80102030u);
}

TEST_F(QuadTest, WritesWithoutABufferDoNothing) {
  // Buffer creation fails, so the quad is left without a vertex buffer and the alpha writer has to
  // skip it.
  device_.SetFailCreation(true);
  RhwColorQuad quad;
  QuadCorners corners;
  InitQuadCorners(corners);
  CreateRhwColorQuad(quad, 0, corners);
  EXPECT_EQ(quad.vertexBuffer, nullptr);
  SetRhwColorQuadAlphas(quad, 1, 1, 1, 1);  // no crash, nothing written
}

TEST(CenteredOverlay, IsTwoThirdsOfTheHeightWideAndCentred) {
  const QuadCorners q = CenteredOverlayCorners(1920, 1080);
  // The box is 720 wide, two thirds of 1080, and 360 high, centred both ways: (1920 - 720) / 2 =
  // 600 and (1080 - 360) / 2 = 360.
  EXPECT_FLOAT_EQ(q.corner[1].x, 600);  // (1920 - 720) / 2
  EXPECT_FLOAT_EQ(q.corner[1].y, 360);
  EXPECT_FLOAT_EQ(q.corner[2].x, 1320);
  EXPECT_FLOAT_EQ(q.corner[2].y, 720);
}

struct Recorder : DS_AnimationBase {
  void Animate(DS_Frame& frame) override { frame.worldMatrix = base::MatrixScaling(2, 2, 2); }
};

TEST(Frame, UpdateChainsWorldMatrices) {
  DS_Frame parent, child, animated;
  parent.localMatrix = base::MatrixTranslation(1, 2, 3);
  child.localMatrix = base::MatrixTranslation(10, 0, 0);
  animated.animation = std::make_unique<Recorder>();
  parent.children = {&child, &animated};
  parent.Update(nullptr);
  EXPECT_EQ(parent.worldMatrix, parent.localMatrix);
  // Each world matrix is the local matrix times the parent's world, so the translations add: 10 +
  // 1 = 11 in x.
  EXPECT_EQ(child.worldMatrix, base::MatrixTranslation(11, 2, 3));
  // The animated child's local matrix is left as it is, and the scaling that Animate writes ends
  // up multiplied by the parent's translation.
  EXPECT_EQ(animated.worldMatrix, base::MatrixScaling(2, 2, 2) * base::MatrixTranslation(1, 2, 3));
}

}  // namespace
