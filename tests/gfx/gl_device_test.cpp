/*
 * Tests of the OpenGL device behind the Direct3D-style interface, drawn on a headless context and
 * checked by reading pixels back. Most tests open a scene, set fixed-function states, a stream and
 * textures, draw pre-transformed quads from ScreenQuad, and compare single pixels. Others count
 * texture uploads and texels through Stats, to show that a lock uploads only the rectangle it
 * changed. SteadyFrame replays a frame mixing transforms, lighting, bump mapping, blending and
 * render targets. It shows that repeated frames compile, upload and allocate nothing, and that
 * reapplying all cached state changes no pixel. The last test swaps in a ContextProvider that
 * inspects what Present hands over.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "base/math.h"
#include "gl_fixture.h"

namespace {

using gfx::Color;

// A8R8G8B8 colours with alpha in the top byte; all four are opaque.
constexpr Color kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

// A pre-transformed quad over the pixel rectangle, as a strip (corners 0..3 as
// bottom-left, top-left, bottom-right, top-right).
std::vector<RhwColorTexVertex> ScreenQuad(float left, float top, float right, float bottom,
                                          Color color = 0xFFFFFFFF) {
  // Texture v is 1 at the bottom and 0 at the top, so texel row 0 shows at the top of the
  // rectangle; the fourth value, 1, is the reciprocal w.
  return {{left, bottom, 0, 1, color, 0, 1},
          {left, top, 0, 1, color, 0, 0},
          {right, bottom, 0, 1, color, 1, 1},
          {right, top, 0, 1, color, 1, 0}};
}

// Two stacked colours, top row first, in A8R8G8B8 bytes (B, G, R, A).
std::vector<std::uint8_t> TopBottomTexels(std::uint32_t width, std::uint32_t height, Color top,
                                          Color bottom) {
  // Rows with y < height / 2 take the top colour; with height 4, rows 0 and 1 are top and 2 and 3
  // are bottom. Each texel adds 4 bytes, so a 4x4 image gives 64 bytes.
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t y = 0; y < height; ++y) {
    const Color c = y < height / 2 ? top : bottom;
    for (std::uint32_t x = 0; x < width; ++x) {
      bytes.insert(bytes.end(),
                   {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                    static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)});
    }
  }
  return bytes;
}

class GlDeviceDrawTest : public GlDeviceTest {
 protected:
  // Two triangles from a strip, so the buffer must hold at least four vertices of the
  // pre-transformed colour-and-texture layout.
  void DrawScreenQuad(const std::shared_ptr<gfx::VertexBuffer>& quad) {
    device_->SetFVF(0x144);
    device_->SetStreamSource(0, quad, 0, sizeof(RhwColorTexVertex));
    device_->DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
  }
};

TEST_F(GlDeviceDrawTest, ClearFillsTheBackBufferWithTheColour) {
  ASSERT_TRUE(device_->BeginScene());
  device_->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF204080, 1.0f, 0);
  device_->EndScene();
  const gfx::Image image = ReadBack();
  ASSERT_EQ(image.width, kWidth);
  // Both corners are checked, so a clear limited to part of the buffer would show.
  EXPECT_EQ(image.Pixel(0, 0), 0xFF204080u);
  EXPECT_EQ(image.Pixel(kWidth - 1, kHeight - 1), 0xFF204080u);
}

TEST_F(GlDeviceDrawTest, AnEmptyTextureStageSamplesOpaqueBlack) {
  device_->BeginScene();
  // The clear colour has alpha 0, so an untouched pixel could not pass for opaque black.
  device_->Clear(gfx::CLEAR_TARGET, 0x00FFFFFF, 1, 0);
  // Lighting off so the white vertex colour is used as given; with no texture on stage 0 the
  // result must still be opaque black.
  device_->SetRenderState(gfx::RS_LIGHTING, 0);
  DrawScreenQuad(MakeVertices(ScreenQuad(0, 0, kWidth, kHeight), 0x144));
  device_->EndScene();
  EXPECT_EQ(ReadBack().Pixel(kWidth / 2, kHeight / 2), kBlack);
}

TEST_F(GlDeviceDrawTest, TextureRowZeroIsTheTopOfTheScreen) {
  auto texture = MakeTexture(4, 4, gfx::FMT_A8R8G8B8, TopBottomTexels(4, 4, kRed, kBlue));
  device_->BeginScene();
  device_->SetTexture(0, texture);
  DrawScreenQuad(MakeVertices(ScreenQuad(0, 0, kWidth, kHeight), 0x144));
  device_->EndScene();
  const gfx::Image image = ReadBack();
  // (5,2) lies in the upper half where texel rows 0 and 1 (red) land; (5, kHeight - 3) lies in the
  // lower, blue half.
  EXPECT_EQ(image.Pixel(5, 2), kRed);
  EXPECT_EQ(image.Pixel(5, kHeight - 3), kBlue);
}

TEST_F(GlDeviceDrawTest, ALockedAndChangedTextureShowsItsNewTexels) {
  auto texture = MakeTexture(2, 2, gfx::FMT_A8R8G8B8, TopBottomTexels(2, 2, kRed, kRed));
  auto quad = MakeVertices(ScreenQuad(0, 0, kWidth, kHeight), 0x144);
  device_->BeginScene();
  device_->SetTexture(0, texture);
  // This draw uploads the red texels; the lock below must mark them changed so the second draw, in
  // the same scene, uploads green.
  DrawScreenQuad(quad);
  gfx::LockedRect rect;
  // No rectangle locks the whole level: 2x2 texels of 4 bytes, 16 bytes.
  ASSERT_TRUE(texture->LockRect(0, &rect));
  const auto green = TopBottomTexels(2, 2, kGreen, kGreen);
  std::memcpy(rect.bits, green.data(), green.size());
  texture->UnlockRect(0);
  DrawScreenQuad(quad);
  device_->EndScene();
  EXPECT_EQ(ReadBack().Pixel(10, 10), kGreen);
}

TEST_F(GlDeviceDrawTest, LockingARectangleUploadsOnlyThatRectangleOfThatLevel) {
  auto texture =
      device_->CreateTexture(kWidth, kHeight, 0, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
  ASSERT_NE(texture, nullptr);
  // Level count 0 asked for a full chain, halving down to 1x1 over 7 levels.
  ASSERT_EQ(texture->GetLevelCount(), 7u);
  gfx::LockedRect rect;
  ASSERT_TRUE(texture->LockRect(0, &rect));
  const auto red = TopBottomTexels(kWidth, kHeight, kRed, kRed);
  std::memcpy(rect.bits, red.data(), red.size());
  texture->UnlockRect(0);
  auto quad = MakeVertices(ScreenQuad(0, 0, kWidth, kHeight), 0x144);
  device_->BeginScene();
  device_->SetTexture(0, texture);
  DrawScreenQuad(quad);
  // Taken after a draw that uploaded the whole red level, so the differences below count only the
  // lock.
  gfx::GlDeviceStats before = Stats();

  // Four by two texels of level 0 turn green.
  const gfx::Rect area{8, 8, 12, 10};
  // A rectangle is left, top, right, bottom with right and bottom excluded: {8,8,12,10} is 4x2 = 8
  // texels. rect.bits points at its first texel, and rows are pitch bytes apart.
  ASSERT_TRUE(texture->LockRect(0, &rect, &area));
  for (int row = 0; row < 2; ++row) {
    auto* texels = static_cast<std::uint8_t*>(rect.bits) + row * rect.pitch;
    for (int x = 0; x < 4; ++x) {
      std::memcpy(texels + x * 4, "\x00\xFF\x00\xFF", 4);
    }
  }
  texture->UnlockRect(0);
  DrawScreenQuad(quad);
  // One upload of exactly the 8 locked texels at the next draw.
  EXPECT_EQ(Stats().textureUploads - before.textureUploads, 1u);
  EXPECT_EQ(Stats().texelsUploaded - before.texelsUploaded, 8u);
  before = Stats();

  // Two separate locks of one level between draws go up as the rectangle around both.
  const gfx::Rect first{0, 0, 2, 1}, second{3, 2, 4, 3};
  // On level 2, {0,0,2,1} and {3,2,4,3} join into {0,0,4,3}: 4x3 = 12 texels in a single upload.
  ASSERT_TRUE(texture->LockRect(2, &rect, &first));
  texture->UnlockRect(2);
  ASSERT_TRUE(texture->LockRect(2, &rect, &second));
  texture->UnlockRect(2);
  DrawScreenQuad(quad);
  EXPECT_EQ(Stats().textureUploads - before.textureUploads, 1u);
  EXPECT_EQ(Stats().texelsUploaded - before.texelsUploaded, 12u);
  device_->EndScene();

  const gfx::Image image = ReadBack();
  // (11,9) is the last green texel; x 12, y 10 and x 7 are one pixel outside the 4x2 rectangle.
  EXPECT_EQ(image.Pixel(8, 8), kGreen);
  EXPECT_EQ(image.Pixel(11, 9), kGreen);
  EXPECT_EQ(image.Pixel(12, 9), kRed);
  EXPECT_EQ(image.Pixel(8, 10), kRed);
  EXPECT_EQ(image.Pixel(7, 8), kRed);
}

// A decoded picture's bytes become the texture's memory copy and go up to OpenGL once,
// every level whole, with its storage at the first draw; a later lock still reaches the
// screen, and only what it changed goes up.
TEST_F(GlDeviceDrawTest, ATextureMadeWithItsBytesGoesUpOnceAtItsFirstDraw) {
  // Level 0 is 4x4 red over blue, level 1 is 2x2 green; LevelBytes must return exactly these
  // bytes.
  const std::vector<std::uint8_t> level0 = TopBottomTexels(4, 4, kRed, kBlue);
  const std::vector<std::uint8_t> level1 = TopBottomTexels(2, 2, kGreen, kGreen);
  auto texture = device_->CreateTextureWithBytes(4, 4, gfx::FMT_A8R8G8B8, {level0, level1});
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetLevelCount(), 2u);
  EXPECT_EQ(texture->LevelBytes(0), level0);
  EXPECT_EQ(texture->LevelBytes(1), level1);
  auto quad = MakeVertices(ScreenQuad(0, 0, kWidth, kHeight), 0x144);
  gfx::GlDeviceStats before = Stats();
  device_->BeginScene();
  device_->SetTexture(0, texture);
  DrawScreenQuad(quad);
  DrawScreenQuad(quad);
  // Two uploads, one per level, all at the first draw and none at the second: 16 + 4 texels, the
  // two levels whole.
  EXPECT_EQ(Stats().textureUploads - before.textureUploads, 2u);
  EXPECT_EQ(Stats().texelsUploaded - before.texelsUploaded, 16u + 4u);
  before = Stats();
  gfx::LockedRect rect;
  const gfx::Rect topLeft{0, 0, 1, 1};
  // A 1x1 lock of the top-left texel uploads 1 texel; on screen, only that quarter of the red top
  // half turns green.
  ASSERT_TRUE(texture->LockRect(0, &rect, &topLeft));
  std::memcpy(rect.bits, "\x00\xFF\x00\xFF", 4);
  texture->UnlockRect(0);
  DrawScreenQuad(quad);
  device_->EndScene();
  EXPECT_EQ(Stats().texelsUploaded - before.texelsUploaded, 1u);
  const gfx::Image image = ReadBack();
  EXPECT_EQ(image.Pixel(2, 2), kGreen);
  EXPECT_EQ(image.Pixel(kWidth - 3, 2), kRed);
  EXPECT_EQ(image.Pixel(5, kHeight - 3), kBlue);
}

TEST_F(GlDeviceDrawTest, ACompressedTextureTakesARectangleOfWholeBlocks) {
  // An 8x8 DXT1 texture of black blocks; its top-right block becomes red.
  auto texture = device_->CreateTexture(8, 8, 1, 0, gfx::FMT_DXT1, gfx::POOL_MANAGED);
  ASSERT_NE(texture, nullptr);
  auto quad = MakeVertices(ScreenQuad(0, 0, kWidth, kHeight), 0x144);
  device_->BeginScene();
  device_->SetTexture(0, texture);
  DrawScreenQuad(quad);
  const gfx::GlDeviceStats before = Stats();
  gfx::LockedRect rect;
  // DXT1 stores 4x4-texel blocks of 8 bytes, so {4,0,8,4} is exactly the top-right block of the
  // 8x8 texture: 8 bytes written, 16 texels uploaded.
  const gfx::Rect block{4, 0, 8, 4};
  ASSERT_TRUE(texture->LockRect(0, &rect, &block));
  const std::uint8_t redBlock[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};  // colour 0 red 5:6:5
  std::memcpy(rect.bits, redBlock, sizeof redBlock);
  texture->UnlockRect(0);
  DrawScreenQuad(quad);
  device_->EndScene();
  EXPECT_EQ(Stats().texelsUploaded - before.texelsUploaded, 16u);
  const gfx::Image image = ReadBack();
  EXPECT_EQ(image.Pixel(40, 10), kRed);
  EXPECT_EQ(image.Pixel(10, 10), kBlack);
  EXPECT_EQ(image.Pixel(40, 40), kBlack);
}

TEST_F(GlDeviceDrawTest, RenderTargetTexturesKeepTheTopRowFirst) {
  auto target = device_->CreateTexture(kWidth, kHeight, 1, gfx::USAGE_RENDERTARGET,
                                       gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
  ASSERT_NE(target, nullptr);
  auto source = MakeTexture(4, 4, gfx::FMT_A8R8G8B8, TopBottomTexels(4, 4, kRed, kBlue));
  auto quad = MakeVertices(ScreenQuad(0, 0, kWidth, kHeight), 0x144);
  const auto backBuffer = device_->GetRenderTarget(0);

  device_->BeginScene();
  // Drawing into level 0 of the texture; its first row must hold texel row 0, red.
  device_->SetRenderTarget(0, target->GetSurfaceLevel(0));
  device_->SetTexture(0, source);
  DrawScreenQuad(quad);
  gfx::Image rendered;
  // ReadSurface gives the target's pixels with row 0 at the top.
  ASSERT_TRUE(device_->ReadSurface(*target->GetSurfaceLevel(0), &rendered));
  EXPECT_EQ(rendered.Pixel(3, 3), kRed);

  device_->SetRenderTarget(0, backBuffer);
  // Sampled back onto the back buffer, the target must come out the same way up as the source did.
  device_->SetTexture(0, target);
  DrawScreenQuad(quad);
  device_->EndScene();
  const gfx::Image image = ReadBack();
  EXPECT_EQ(image.Pixel(3, 3), kRed);
  EXPECT_EQ(image.Pixel(3, kHeight - 4), kBlue);
}

TEST_F(GlDeviceDrawTest, ColourWritesWithoutAlphaLeaveTheTargetAlpha) {
  device_->BeginScene();
  // Alpha 0x40 over black.
  device_->Clear(gfx::CLEAR_TARGET, 0x40000000, 1, 0);
  // Red, green and blue only, so the quad's alpha 0xFF must not replace the cleared 0x40.
  device_->SetRenderState(gfx::RS_COLORWRITEENABLE, gfx::COLORWRITEENABLE_RED |
                                                        gfx::COLORWRITEENABLE_GREEN |
                                                        gfx::COLORWRITEENABLE_BLUE);
  // Stage 0 passes the vertex diffuse colour and alpha straight through.
  device_->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
  device_->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device_->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
  DrawScreenQuad(MakeVertices(ScreenQuad(0, 0, kWidth, kHeight, kGreen), 0x144));
  device_->EndScene();
  // Target alpha from the clear, colour from the green quad.
  EXPECT_EQ(ReadBack().Pixel(8, 8), 0x4000FF00u);
}

TEST_F(GlDeviceDrawTest, BlendOperationsCombineSourceAndDestinationAsNamed) {
  // Destination (0x80, 0x40, 0xC0), source (0x40, 0x80, 0xC0), both factors ONE; MIN and
  // MAX ignore the factors.
  struct Case {
    std::uint32_t op;
    Color expected;
  };
  // Per channel, destination (0x80,0x40,0xC0) and source (0x40,0x80,0xC0). ADD clamps blue 0xC0 +
  // 0xC0 to 0xFF. SUBTRACT is source minus destination, clamped at 0: (0, 0x40, 0). REVSUBTRACT is
  // destination minus source: (0x40, 0, 0).
  const Case cases[] = {{gfx::BLENDOP_ADD, 0xFFC0C0FF},
                        {gfx::BLENDOP_SUBTRACT, 0xFF004000},
                        {gfx::BLENDOP_REVSUBTRACT, 0xFF400000},
                        {gfx::BLENDOP_MIN, 0xFF4040C0},
                        {gfx::BLENDOP_MAX, 0xFF8080C0}};
  auto quad = MakeVertices(ScreenQuad(0, 0, kWidth, kHeight, 0xFF4080C0), 0x144);
  for (const Case& c : cases) {
    device_->BeginScene();
    device_->Clear(gfx::CLEAR_TARGET, 0xFF8040C0, 1, 0);
    device_->SetRenderState(gfx::RS_COLORWRITEENABLE, 7);
    device_->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
    device_->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    device_->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
    device_->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    // MAX gets source factor ZERO; a device that applied factors to max would give the destination
    // (0x80,0x40,0xC0) instead of (0x80,0x80,0xC0).
    device_->SetRenderState(gfx::RS_SRCBLEND,
                            c.op == gfx::BLENDOP_MAX ? gfx::BLEND_ZERO : gfx::BLEND_ONE);
    device_->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
    device_->SetRenderState(gfx::RS_BLENDOP, c.op);
    DrawScreenQuad(quad);
    device_->EndScene();
    EXPECT_EQ(ReadBack().Pixel(8, 8), c.expected) << "blend operation " << c.op;
  }
}

TEST_F(GlDeviceDrawTest, TheScissorTestLimitsClearsAndDrawsToItsRectangle) {
  auto target = device_->CreateTexture(kWidth, kHeight, 1, gfx::USAGE_RENDERTARGET,
                                       gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
  const auto backBuffer = device_->GetRenderTarget(0);
  // Before any change the scissor rectangle is the whole back buffer.
  EXPECT_EQ(device_->GetScissorRect(), (gfx::Rect{0, 0, kWidth, kHeight}));
  device_->BeginScene();
  // The target is cleared black before the scissor is turned on, so its untouched state can be
  // checked at the end.
  device_->SetRenderTarget(0, target->GetSurfaceLevel(0));
  device_->Clear(gfx::CLEAR_TARGET, kBlack, 1, 0);
  device_->SetRenderTarget(0, backBuffer);
  device_->Clear(gfx::CLEAR_TARGET, kBlack, 1, 0);
  device_->SetRenderState(gfx::RS_SCISSORTESTENABLE, 1);
  // Right and bottom are excluded: red covers x 8 to 23 and y 4 to 11, checked at its corners and
  // just past them below.
  device_->SetScissorRect({8, 4, 24, 12});
  device_->Clear(gfx::CLEAR_TARGET, kRed, 1, 0);
  device_->SetScissorRect({40, 32, 100, 100});  // reaches past the target: cut to it
  device_->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
  device_->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  // With the rectangle cut to the target, the green quad fills from (40,32) to the bottom-right
  // corner.
  DrawScreenQuad(MakeVertices(ScreenQuad(0, 0, kWidth, kHeight, kGreen), 0x144));
  // A new target starts with the whole of itself as the rectangle.
  device_->SetRenderTarget(0, target->GetSurfaceLevel(0));
  EXPECT_EQ(device_->GetScissorRect(), (gfx::Rect{0, 0, kWidth, kHeight}));
  device_->SetScissorRect({0, 0, 0, 0});  // empty: nothing passes
  // With the empty rectangle the blue clear must leave the target black.
  device_->Clear(gfx::CLEAR_TARGET, kBlue, 1, 0);
  device_->SetRenderState(gfx::RS_SCISSORTESTENABLE, 0);
  device_->SetRenderTarget(0, backBuffer);
  device_->EndScene();

  const gfx::Image image = ReadBack();
  EXPECT_EQ(image.Pixel(8, 4), kRed);
  EXPECT_EQ(image.Pixel(23, 11), kRed);
  EXPECT_EQ(image.Pixel(24, 11), kBlack);
  EXPECT_EQ(image.Pixel(8, 12), kBlack);
  EXPECT_EQ(image.Pixel(40, 32), kGreen);
  EXPECT_EQ(image.Pixel(kWidth - 1, kHeight - 1), kGreen);
  // (39,40) and (40,31) are one pixel outside the second rectangle.
  EXPECT_EQ(image.Pixel(39, 40), kBlack);
  EXPECT_EQ(image.Pixel(40, 31), kBlack);
  gfx::Image untouched;
  ASSERT_TRUE(device_->ReadSurface(*target->GetSurfaceLevel(0), &untouched));
  EXPECT_EQ(untouched.Pixel(0, 0), kBlack);
}

TEST_F(GlDeviceDrawTest, CullModesRemoveTrianglesByTheirWindingOnScreen) {
  // Clockwise on screen (y down): top-left, top-right, bottom-left.
  const std::vector<RhwColorVertex> clockwise = {
      {0, 0, 0, 1, kGreen}, {kWidth, 0, 0, 1, kGreen}, {0, kHeight, 0, 1, kGreen}};
  auto buffer = MakeVertices(clockwise, 0x44);
  auto target = device_->CreateTexture(kWidth, kHeight, 1, gfx::USAGE_RENDERTARGET,
                                       gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
  const auto backBuffer = device_->GetRenderTarget(0);
  struct Case {
    std::uint32_t cull;
    bool visible;
  };
  // In Direct3D terms CULL_CCW removes counter-clockwise triangles and so keeps this clockwise
  // one, CULL_CW removes it, and CULL_NONE keeps all. Both the back buffer and a render target
  // must agree.
  for (const Case& c :
       {Case{gfx::CULL_CCW, true}, Case{gfx::CULL_CW, false}, Case{gfx::CULL_NONE, true}}) {
    for (const auto& surface : {backBuffer, target->GetSurfaceLevel(0)}) {
      device_->BeginScene();
      device_->SetRenderTarget(0, surface);
      device_->Clear(gfx::CLEAR_TARGET, kBlack, 1, 0);
      device_->SetRenderState(gfx::RS_CULLMODE, c.cull);
      device_->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
      device_->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
      device_->SetFVF(0x44);
      device_->SetStreamSource(0, buffer, 0, sizeof(RhwColorVertex));
      // One triangle from the three vertices.
      device_->DrawPrimitive(gfx::PT_TRIANGLELIST, 0, 1);
      device_->EndScene();
      gfx::Image image;
      ASSERT_TRUE(device_->ReadSurface(*surface, &image));
      // (4,4) lies inside the triangle, near its right-angled top-left corner.
      EXPECT_EQ(image.Pixel(4, 4), c.visible ? kGreen : kBlack) << "cull mode " << c.cull;
    }
  }
  // The last loop pass left the render target bound; the back buffer is put back.
  device_->SetRenderTarget(0, backBuffer);
}

TEST_F(GlDeviceDrawTest, PointSpritesShowTheirTextureUpright) {
  auto texture = MakeTexture(4, 4, gfx::FMT_A8R8G8B8, TopBottomTexels(4, 4, kRed, kBlue));
  // One vertex at the origin with z 0.5; with identity transforms it lands at the screen centre.
  auto point = MakeVertices(std::vector<PosColorTexVertex>{{0, 0, 0.5f, 0xFFFFFFFF, 0, 0}}, 0x142);
  device_->BeginScene();
  device_->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, kBlack, 1, 0);
  device_->SetRenderState(gfx::RS_LIGHTING, 0);  // unlit colours, as particles are drawn
  device_->SetRenderState(gfx::RS_POINTSPRITEENABLE, 1);
  // POINTSIZE takes the float's bits: a 32-pixel square sprite.
  device_->SetRenderState(gfx::RS_POINTSIZE, gfx::FloatBits(32.0f));
  device_->SetTexture(0, texture);
  device_->SetFVF(0x142);
  device_->SetStreamSource(0, point, 0, sizeof(PosColorTexVertex));
  device_->DrawPrimitive(gfx::PT_POINTLIST, 0, 1);  // identity transforms: screen centre
  device_->EndScene();
  const gfx::Image image = ReadBack();
  // 10 pixels above the centre is inside the 16-pixel top half of the sprite, where texel row 0
  // (red) must be; 10 below is blue.
  EXPECT_EQ(image.Pixel(kWidth / 2, kHeight / 2 - 10), kRed);
  EXPECT_EQ(image.Pixel(kWidth / 2, kHeight / 2 + 10), kBlue);
  EXPECT_EQ(image.Pixel(2, 2), kBlack);
}

TEST_F(GlDeviceDrawTest, IndexedDrawsUseSixteenBitIndicesAndTheBaseVertex) {
  // Two unused vertices first; base vertex 2 skips them.
  auto vertices = MakeVertices(std::vector<RhwColorVertex>{{0, 0, 0, 1, kRed},
                                                           {0, 0, 0, 1, kRed},
                                                           {0, kHeight, 0, 1, kGreen},
                                                           {0, 0, 0, 1, kGreen},
                                                           {kWidth, kHeight, 0, 1, kGreen},
                                                           {kWidth, 0, 0, 1, kGreen}},
                               0x44);
  // 12 bytes hold six 16-bit indices.
  auto indices =
      device_->CreateIndexBuffer(12, gfx::USAGE_WRITEONLY, gfx::FMT_INDEX16, gfx::POOL_MANAGED);
  ASSERT_NE(indices, nullptr);
  // Indices count from the base vertex: 0,1,2 and 2,1,3 become vertices 2,3,4 and 4,3,5, two
  // triangles covering the screen.
  const std::uint16_t list[6] = {0, 1, 2, 2, 1, 3};
  void* data = nullptr;
  ASSERT_TRUE(indices->Lock(0, 0, &data));
  std::memcpy(data, list, sizeof list);
  indices->Unlock();

  device_->BeginScene();
  device_->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
  device_->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
  device_->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device_->SetFVF(0x44);
  device_->SetStreamSource(0, vertices, 0, sizeof(RhwColorVertex));
  device_->SetIndices(indices);
  // Base vertex 2, minimum index 0, 4 vertices used, start index 0, 2 triangles.
  device_->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 2, 0, 4, 0, 2);
  device_->EndScene();
  const gfx::Image image = ReadBack();
  // Green at both corners; the red vertices 0 and 1 would be used only if the base vertex were
  // ignored.
  EXPECT_EQ(image.Pixel(1, 1), kGreen);
  EXPECT_EQ(image.Pixel(kWidth - 2, kHeight - 2), kGreen);
}

TEST_F(GlDeviceDrawTest, DrawsOutsideTheBuffersOrTheSceneDrawNothing) {
  auto quad = MakeVertices(ScreenQuad(0, 0, kWidth, kHeight, kGreen), 0x144);
  device_->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
  device_->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  // Drawn before BeginScene.
  DrawScreenQuad(quad);  // outside BeginScene
  device_->BeginScene();
  device_->Clear(gfx::CLEAR_TARGET, kBlack, 1, 0);
  device_->SetFVF(0x144);
  device_->SetStreamSource(0, quad, 0, sizeof(RhwColorTexVertex));
  // Starting at vertex 1, two strip triangles need vertices 1 to 4, but the buffer holds 0 to 3.
  device_->DrawPrimitive(gfx::PT_TRIANGLESTRIP, 1, 2);  // one vertex past the end
  // No index buffer for the indexed draw.
  device_->SetIndices(nullptr);
  device_->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, 0, 4, 0, 2);
  // No vertex stream for the last draw.
  device_->SetStreamSource(0, nullptr, 0, 0);
  device_->DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
  device_->EndScene();
  EXPECT_EQ(ReadBack().Pixel(8, 8), kBlack);
  // None of the four attempts counts as a draw.
  EXPECT_EQ(Stats().draws, 0u);
}

TEST_F(GlDeviceDrawTest, FailedCreationsReturnEmptyPointers) {
  // Width 0, a width of 1 << 20, a V8U8 render target, an index buffer in a non-index format, and
  // a program whose vertex source is not GLSL must each give nullptr.
  EXPECT_EQ(device_->CreateTexture(0, 4, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED), nullptr);
  EXPECT_EQ(device_->CreateTexture(1 << 20, 4, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED),
            nullptr);
  EXPECT_EQ(
      device_->CreateTexture(4, 4, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_V8U8, gfx::POOL_DEFAULT),
      nullptr);
  EXPECT_EQ(device_->CreateIndexBuffer(12, 0, gfx::FMT_A8, gfx::POOL_MANAGED), nullptr);
  EXPECT_EQ(gfx::GlDeviceProbe::CreateProgram(*device_, "not glsl", "void main() {}"), nullptr);
}

TEST_F(GlDeviceDrawTest, ResetReplacesTheBackBufferWithTheNewSize) {
  // Reset to 40x30 makes a new back buffer, binds it as render target 0 and sizes the viewport to
  // it.
  ASSERT_TRUE(device_->Reset(40, 30));
  EXPECT_EQ(device_->GetBackBuffer()->GetDesc().width, 40u);
  EXPECT_EQ(device_->GetRenderTarget(0), device_->GetBackBuffer());
  EXPECT_EQ(device_->GetViewport().height, 30u);
  ASSERT_TRUE(device_->BeginScene());
  device_->Clear(gfx::CLEAR_TARGET, kGreen, 1, 0);
  device_->EndScene();
  // (39,29) is the new bottom-right pixel.
  EXPECT_EQ(ReadBack().Pixel(39, 29), kGreen);
  EXPECT_FALSE(device_->Reset(0, 30));
  EXPECT_FALSE(device_->BeginScene());
}

TEST_F(GlDeviceDrawTest, AnEffectProgramUsesTheDeviceStreamAndTextures) {
  // Reads position from attribute location 0 and the first texture coordinates from location 3,
  // where the device's stream puts them. u_targetSize is never set by the test, so the device
  // supplies it.
  const char* vertex =
      "#version 330 core\n"
      "layout(location = 0) in vec4 a_position;\n"
      "layout(location = 3) in vec2 a_texCoord0;\n"
      "uniform vec2 u_targetSize;\n"
      "out vec2 uv;\n"
      "void main() {\n"
      "  gl_Position = vec4(a_position.x / u_targetSize.x * 2.0 - 1.0,\n"
      "                     1.0 - a_position.y / u_targetSize.y * 2.0, 0.0, 1.0);\n"
      "  gl_Position.y = -gl_Position.y;\n"
      "  uv = a_texCoord0;\n"
      "}\n";
  const char* fragment =
      "#version 330 core\n"
      "uniform sampler2D Picture;\n"
      "uniform float Gain;\n"
      "in vec2 uv;\n"
      "out vec4 color;\n"
      "void main() { color = vec4(texture(Picture, uv).bgr * Gain, 1.0); }\n";
  auto program = gfx::GlDeviceProbe::CreateProgram(*device_, vertex, fragment);
  ASSERT_NE(program, nullptr);
  // Binds the program and returns its GL name, so the test can set uniforms with plain GL calls.
  const std::uint32_t name = gfx::GlDeviceProbe::UseProgram(*device_, *program);
  ASSERT_NE(name, 0u);
  // The sampler reads texture unit 2, matching SetTexture(2, ...) below.
  glUniform1i(glGetUniformLocation(name, "Picture"), 2);
  glUniform1f(glGetUniformLocation(name, "Gain"), 1.0f);
  auto texture = MakeTexture(4, 4, gfx::FMT_A8R8G8B8, TopBottomTexels(4, 4, kRed, kBlue));
  device_->BeginScene();
  device_->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, kBlack, 1, 0);
  device_->SetProgram(program);
  device_->SetTexture(2, texture);
  DrawScreenQuad(MakeVertices(ScreenQuad(0, 0, kWidth, kHeight), 0x144));
  // Back to fixed function before the scene ends.
  device_->SetProgram(nullptr);
  device_->EndScene();
  const gfx::Image image = ReadBack();
  EXPECT_EQ(image.Pixel(4, 4), kBlue);  // red swapped into blue by the program
  EXPECT_EQ(image.Pixel(4, kHeight - 5), kRed);
}

// One frame of the kind the scene draws: picture through the transforms, an overlay
// with blending, a coloured bar, into a render target and back.
class SteadyFrame {
 public:
  // Creates every resource once: a 16x16 picture, a render target, a mesh per kind of draw and an
  // 8x8 V8U8 bump map. Draw then only sets state and draws with existing objects.
  explicit SteadyFrame(GlDeviceTest& test, gfx::GlDevice& device) : device_(device) {
    picture_ = test.MakeTexture(16, 16, gfx::FMT_X8R8G8B8, TopBottomTexels(16, 16, kRed, kBlue));
    target_ = device.CreateTexture(GlDeviceTest::kWidth, GlDeviceTest::kHeight, 1,
                                   gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
    targetSurface_ = target_->GetSurfaceLevel(0);
    backBuffer_ = device.GetBackBuffer();
    mesh_ = test.MakeVertices(
        std::vector<PosTexVertex>{
            {0, 64, 0, 0, 1}, {0, 0, 0, 0, 0}, {64, 64, 0, 1, 1}, {64, 0, 0, 1, 0}},
        0x102);
    // Vertex alpha 0x80, which Draw's srcalpha,invsrcalpha blending turns into a half-transparent
    // overlay.
    overlay_ = test.MakeVertices(ScreenQuad(8, 8, 56, 56, 0x80FFFFFF), 0x144);
    bar_ = test.MakeVertices(std::vector<RhwColorVertex>{{0, 8, 0, 1, kBlack},
                                                         {0, 0, 0, 1, kBlack},
                                                         {64, 8, 0, 1, kBlack},
                                                         {64, 0, 0, 1, kBlack}},
                             0x44);
    std::vector<PosNormalColorTexVertex> lit;
    for (const auto& [x, y] :
         {std::pair{16.0f, 48.0f}, {16.0f, 16.0f}, {48.0f, 48.0f}, {48.0f, 16.0f}}) {
      // Normal (0, 0.6, -0.8), diffuse with alpha 0x80, texture coordinates equal to the position
      // divided by 64.
      lit.push_back({x, y, 0, 0, 0.6f, -0.8f, 0x80C0C0C0, x / 64, y / 64});
    }
    litQuad_ = test.MakeVertices(lit, 0x152);
    // Two bytes per texel, 128 in all. Each even byte is its index modulo 64, for example 0, 2,
    // ... 62, then 0 again at index 64; odd bytes stay 0.
    std::vector<std::uint8_t> duDv(8 * 8 * 2, 0);
    for (std::size_t i = 0; i < duDv.size(); i += 2) {
      duDv[i] = static_cast<std::uint8_t>(i % 64);
    }
    bump_ = test.MakeTexture(8, 8, gfx::FMT_V8U8, duDv);
  }

  void Draw() {
    device_.BeginScene();
    device_.SetRenderTarget(0, targetSurface_);
    device_.Clear(gfx::CLEAR_TARGET, kBlack, 1, 0);
    // Every state the frame depends on is set inside Draw, so each frame starts from the same
    // state whatever the previous one left.
    device_.SetRenderState(gfx::RS_ZENABLE, 0);
    device_.SetRenderState(gfx::RS_LIGHTING, 0);
    device_.SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    device_.SetTransform(gfx::TS_WORLD, base::Matrix::Identity());
    // Camera at z -1 looking at the origin. The ortho projection has top 0 and bottom 64, so the
    // 64-unit mesh spans x and y from 0 to 64 with y growing downwards.
    device_.SetTransform(gfx::TS_VIEW, base::MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0}));
    device_.SetTransform(gfx::TS_PROJECTION,
                         base::MatrixOrthoOffCenterLH(0, 64, 64, 0, -5000, 5000));
    device_.SetTexture(0, picture_);
    device_.SetFVF(0x102);
    device_.SetStreamSource(0, mesh_, 0, sizeof(PosTexVertex));
    device_.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
    DrawLit();
    DrawBumped();

    // Second half: the rendered target shown on the back buffer under the half-transparent
    // overlay, then the black bar.
    device_.SetRenderTarget(0, backBuffer_);
    device_.Clear(gfx::CLEAR_TARGET, kBlack, 1, 0);
    device_.SetRenderState(gfx::RS_COLORWRITEENABLE, 7);
    device_.SetTexture(0, target_);
    device_.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    device_.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    device_.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    // Modulate brings the overlay's vertex alpha 0x80 into blending; select-arg1 is set back
    // straight after the draw.
    device_.SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
    device_.SetFVF(0x144);
    device_.SetStreamSource(0, overlay_, 0, sizeof(RhwColorTexVertex));
    device_.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
    device_.SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);

    // The bar takes the diffuse colour and alpha; both arguments go back to the texture after it,
    // so the next frame starts the same.
    device_.SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
    device_.SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
    device_.SetFVF(0x44);
    device_.SetStreamSource(0, bar_, 0, sizeof(RhwColorVertex));
    device_.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
    device_.SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    device_.SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    device_.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    device_.EndScene();
    device_.Present();
  }

 private:
  // A lit surface as the water is drawn: one directional light, specular highlights.
  void DrawLit() {
    gfx::Light light;
    // Specular only, with a black diffuse material, so only the highlight adds light.
    light.direction = {0.5f, -1, 1};
    light.specular = {1, 1, 1, 0};
    device_.SetLight(0, light);
    device_.LightEnable(0, true);
    gfx::Material material;
    material.diffuse = {0, 0, 0, 1};
    material.specular = {0.9f, 0.9f, 0.9f, 0};
    material.power = 40;
    device_.SetMaterial(material);
    device_.SetRenderState(gfx::RS_LIGHTING, 1);
    device_.SetRenderState(gfx::RS_SPECULARENABLE, 1);
    device_.SetFVF(0x152);
    device_.SetStreamSource(0, litQuad_, 0, sizeof(PosNormalColorTexVertex));
    device_.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
    device_.SetRenderState(gfx::RS_SPECULARENABLE, 0);
    device_.SetRenderState(gfx::RS_LIGHTING, 0);
  }

  // The picture seen through a bump map from camera-space coordinates, as the glass ball.
  void DrawBumped() {
    device_.SetTexture(0, bump_);
    device_.SetTexture(1, picture_);
    // Stage 0 samples the bump map and perturbs stage 1's coordinates through the 0.2 and 0.25
    // matrix entries.
    device_.SetTextureStageState(0, gfx::TSS_BUMPENVMAT00, gfx::FloatBits(0.2f));
    device_.SetTextureStageState(0, gfx::TSS_BUMPENVMAT11, gfx::FloatBits(0.25f));
    device_.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_BUMPENVMAP);
    device_.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    // Stage 1 generates its coordinates from camera-space positions, scaled by 1/64 and cut to two
    // components, and samples the picture.
    device_.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, gfx::TSS_TCI_CAMERASPACEPOSITION | 1);
    device_.SetTextureStageState(1, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
    device_.SetTransform(gfx::TS_TEXTURE1, base::MatrixScaling(1.0f / 64, 1.0f / 64, 1));
    device_.SetFVF(0x102);
    device_.SetStreamSource(0, mesh_, 0, sizeof(PosTexVertex));
    device_.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
    // Each stage state, transform flag and texture changed above is set back, so the other draws
    // see the same stages every frame.
    device_.SetTextureStageState(1, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
    device_.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 1);
    device_.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    device_.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    device_.SetTexture(1, nullptr);
    device_.SetTexture(0, picture_);
  }

  // Held by reference, so the device must outlive the frame.
  gfx::GlDevice& device_;
  std::shared_ptr<gfx::Texture> picture_, target_, bump_;
  std::shared_ptr<gfx::Surface> targetSurface_, backBuffer_;
  std::shared_ptr<gfx::VertexBuffer> mesh_, overlay_, bar_, litQuad_;
};

TEST_F(GlDeviceDrawTest, ASteadyFrameCompilesNothingAndAllocatesNothing) {
  SteadyFrame frame(*this, *device_);
  // The first frames compile and upload; llvmpipe also builds its own state variants
  // (with operator new inside LLVM) during the first two.
  for (int i = 0; i < 3; ++i) {
    frame.Draw();
  }
  // Counters after three warm-up frames; the 100 frames below must change none of them.
  const std::uint64_t compiled = Stats().programsCompiled;
  const std::uint64_t uploads = Stats().textureUploads + Stats().bufferUploads;
  const std::uint64_t allocations = AllocationCount();
  for (int i = 0; i < 100; ++i) {
    frame.Draw();
  }
  EXPECT_EQ(AllocationCount() - allocations, 0u);
  EXPECT_EQ(Stats().programsCompiled, compiled);
  EXPECT_EQ(Stats().textureUploads + Stats().bufferUploads, uploads);
  // Each Draw issues five draws (mesh, lit quad, bumped mesh, overlay, bar), and 103 frames ran.
  EXPECT_EQ(Stats().draws, 103u * 5u);
}

TEST_F(GlDeviceDrawTest, ReapplyingAllStateDrawsTheSamePicture) {
  SteadyFrame frame(*this, *device_);
  frame.Draw();
  frame.Draw();
  const gfx::Image cached = ReadBack();
  // A black picture would match trivially, so it must show something.
  ASSERT_NE(cached.Pixel(32, 32), kBlack);
  // Two more frames with SetReapplyAllState on must give the same bytes as the frames drawn before
  // it.
  gfx::GlDeviceProbe::SetReapplyAllState(*device_, true);
  frame.Draw();
  frame.Draw();
  EXPECT_EQ(ReadBack().rgba, cached.rgba);
}

}  // namespace

namespace {

// The headless context, noting what Present was handed: the framebuffer's size, whether a
// depth buffer hangs on it, and the colour at its centre.
class PresentRecorder : public gfx::ContextProvider {
 public:
  // MakeCurrent goes to the real context; Present only records what it was handed.
  explicit PresentRecorder(gfx::ContextProvider& context) : context_(context) {}
  bool MakeCurrent() override { return context_.MakeCurrent(); }
  void Present(std::uint32_t framebuffer, std::uint32_t width, std::uint32_t height) override {
    ++presents;
    size = {width, height};
    // Binds the handed framebuffer for reading so its attachment and a pixel can be inspected.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    GLint type = GL_NONE;
    // Object type GL_NONE means nothing is attached at the combined depth-stencil point.
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    depthAttached = type != GL_NONE;
    std::uint8_t pixel[4] = {};
    // One pixel in the centre column at GL row height - 1; only its red byte is kept.
    glReadPixels(static_cast<GLint>(width / 2), static_cast<GLint>(height - 1), 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixel);
    lastRowRed = pixel[0];
  }

  int presents = 0;
  std::pair<std::uint32_t, std::uint32_t> size;
  // Starts true, so a Present that never runs cannot pass the depth check.
  bool depthAttached = true;
  std::uint8_t lastRowRed = 0;

 private:
  gfx::ContextProvider& context_;
};

}  // namespace

TEST(GlDevicePresent, AViewTargetTallerThanTheBackBufferIsHandedOverWholeWithoutDepth) {
  const auto context = gfx::EglHeadlessContext::Create();
  ASSERT_NE(context, nullptr) << "no headless EGL context";
  PresentRecorder recorder(*context);
  // A 64x32 back buffer; the 32x96 view below is taller than it.
  const auto device = gfx::GlDevice::Create(recorder, 64, 32);
  ASSERT_NE(device, nullptr);
  const auto view = device->CreateTexture(32, 96, 1, gfx::USAGE_RENDERTARGET,
                                          gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
  ASSERT_NE(view, nullptr);
  // Drawn as a player's further view is: without a depth buffer, which comes back after.
  const auto backBuffer = device->GetRenderTarget(0);
  const auto depth = device->GetDepthStencilSurface();
  ASSERT_NE(depth, nullptr);
  device->SetRenderTarget(0, view->GetSurfaceLevel(0));
  // No depth surface while drawing into the view; the saved one is put back afterwards.
  device->SetDepthStencilSurface(nullptr);
  // Red fills the whole view, so any row read back, the last one included, has red 255.
  device->Clear(gfx::CLEAR_TARGET, 0xFFFF0000, 1, 0);
  device->SetRenderTarget(0, backBuffer);
  device->SetDepthStencilSurface(depth);

  // Presents the view's surface instead of the back buffer; the recorder sees its size, attachment
  // and last row.
  EXPECT_TRUE(device->Present(*view->GetSurfaceLevel(0)));
  EXPECT_EQ(recorder.presents, 1);
  EXPECT_EQ(recorder.size, std::make_pair(32u, 96u));
  // A 64 x 32 depth buffer on the view's framebuffer would cut it to 32 x 32.
  EXPECT_FALSE(recorder.depthAttached);
  EXPECT_EQ(recorder.lastRowRed, 255);
}
