/*
 * Tests StretchRect on the OpenGL device: scaling with point and linear filtering, source and
 * destination rectangles, exact copies, alpha handling and refused arguments, plus how the
 * recording device records the call. Most tests build a 2 x 2 source from FourTexels with
 * MakeTexture and a render-target texture with Target, call StretchRect between their level-0
 * surfaces, and check pixels read back through Read. Rectangles are left, top, right, bottom, with
 * right and bottom exclusive, as the pixel checks at their edges show. A null rectangle stands for
 * the whole surface.
 */
#include <gtest/gtest.h>

#include "gfx/recording_device.h"
#include "gl_fixture.h"

namespace {

// The colours are 32-bit ARGB values: alpha in the top byte, blue in the bottom one.
constexpr gfx::Color kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                     kWhite = 0xFFFFFFFF;

// 2 x 2 texels: red, green over blue, white.
std::vector<std::uint8_t> FourTexels() {
  std::vector<std::uint8_t> bytes;
  // The texels are in row order: (0, 0) red, (1, 0) green, (0, 1) blue, (1, 1) white. Each is
  // stored low byte first, so memory holds blue, green, red, alpha.
  for (gfx::Color c : {kRed, kGreen, kBlue, kWhite}) {
    bytes.insert(bytes.end(),
                 {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                  static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)});
  }
  return bytes;
}

class StretchRectTest : public GlDeviceTest {
 protected:
  // A one-level render-target texture in the default pool, used as the destination of the copies.
  std::shared_ptr<gfx::Texture> Target(std::uint32_t width, std::uint32_t height) {
    return device_->CreateTexture(width, height, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                  gfx::POOL_DEFAULT);
  }
  // The read is recorded as a test failure if it does not succeed, and the image is still
  // returned.
  gfx::Image Read(const std::shared_ptr<gfx::Texture>& texture) {
    gfx::Image image;
    EXPECT_TRUE(device_->ReadSurface(*texture->GetSurfaceLevel(0), &image));
    return image;
  }
};

// Going from 2 x 2 to 32 x 16, each texel covers a 16 x 8 block. Pixel (15, 7) is the last red
// one, (16, 7) starts green and (15, 8) starts blue.
TEST_F(StretchRectTest, PointFilteringScalesATextureIntoALargerTarget) {
  auto source = MakeTexture(2, 2, gfx::FMT_A8R8G8B8, FourTexels());
  auto target = Target(32, 16);
  ASSERT_TRUE(device_->StretchRect(source->GetSurfaceLevel(0), nullptr, target->GetSurfaceLevel(0),
                                   nullptr, gfx::TEXF_POINT));
  const gfx::Image image = Read(target);
  EXPECT_EQ(image.Pixel(0, 0), kRed);
  EXPECT_EQ(image.Pixel(15, 7), kRed);
  EXPECT_EQ(image.Pixel(16, 7), kGreen);
  EXPECT_EQ(image.Pixel(15, 8), kBlue);
  EXPECT_EQ(image.Pixel(31, 15), kWhite);
}

// Going from 2 x 2 to 16 x 16, pixel (8, 0) lies midway between the red and green texel centres.
// Its red and green channels should each be near 128, give or take 20.
TEST_F(StretchRectTest, LinearFilteringBlendsNeighbouringTexels) {
  auto source = MakeTexture(2, 2, gfx::FMT_A8R8G8B8, FourTexels());
  auto target = Target(16, 16);
  ASSERT_TRUE(device_->StretchRect(source->GetSurfaceLevel(0), nullptr, target->GetSurfaceLevel(0),
                                   nullptr, gfx::TEXF_LINEAR));
  const gfx::Image image = Read(target);
  EXPECT_EQ(image.Pixel(0, 0), kRed);              // clamped at the edge
  const gfx::Color middleTop = image.Pixel(8, 0);  // half red, half green
  EXPECT_NEAR(static_cast<int>((middleTop >> 16) & 0xFF), 128, 20);
  EXPECT_NEAR(static_cast<int>((middleTop >> 8) & 0xFF), 128, 20);
}

TEST_F(StretchRectTest, RectanglesPickAPartAndPlaceIt) {
  auto source = MakeTexture(2, 2, gfx::FMT_A8R8G8B8, FourTexels());
  auto target = Target(8, 8);
  auto back = device_->GetRenderTarget(0);
  // The target is cleared to opaque black by binding it inside a scene, then the back buffer is
  // bound again.
  device_->BeginScene();
  device_->SetRenderTarget(0, target->GetSurfaceLevel(0));
  device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
  device_->SetRenderTarget(0, back);
  device_->EndScene();
  // The source rectangle selects only texel (1, 1), which is white. It is stretched into the 4 x 4
  // block at x 4..7, y 0..3, and the pixels just outside that block stay black.
  const gfx::Rect white = {1, 1, 2, 2}, place = {4, 0, 8, 4};
  ASSERT_TRUE(device_->StretchRect(source->GetSurfaceLevel(0), &white, target->GetSurfaceLevel(0),
                                   &place, gfx::TEXF_POINT));
  const gfx::Image image = Read(target);
  EXPECT_EQ(image.Pixel(3, 0), 0xFF000000u);
  EXPECT_EQ(image.Pixel(4, 0), kWhite);
  EXPECT_EQ(image.Pixel(7, 3), kWhite);
  EXPECT_EQ(image.Pixel(7, 4), 0xFF000000u);
}

TEST_F(StretchRectTest, ARenderTargetCopiesIntoAnotherAndDrawingGoesOnAsBefore) {
  auto source = MakeTexture(2, 2, gfx::FMT_A8R8G8B8, FourTexels());
  auto first = Target(4, 4);
  auto second = Target(64, 64);
  ASSERT_TRUE(device_->StretchRect(source->GetSurfaceLevel(0), nullptr, first->GetSurfaceLevel(0),
                                   nullptr, gfx::TEXF_POINT));
  // The overload with no rectangles is called through the gfx::Device interface.
  gfx::Device& device = *device_;
  ASSERT_TRUE(
      device.StretchRect(first->GetSurfaceLevel(0), second->GetSurfaceLevel(0), gfx::TEXF_POINT));
  // Pixel (40, 40) of the 64 x 64 copy falls in the bottom-right quadrant, which is white.
  EXPECT_EQ(Read(second).Pixel(40, 40), kWhite);
  // The device's own drawing is unaffected: the back buffer still clears and draws.
  device_->BeginScene();
  device_->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, kBlue, 1, 0);
  device_->EndScene();
  EXPECT_EQ(ReadBack().Pixel(5, 5), kBlue);
}

// A copy of the same size is the texels themselves, whichever filter is asked for: from a
// texture changed since it was last drawn, between render targets, into a sub-rectangle.
TEST_F(StretchRectTest, ACopyOfTheSameSizeMovesTexelsAsTheyAre) {
  // The source is drawn once, then locked and changed, then copied again. This checks that the
  // second copy sees the new texel values.
  auto source = MakeTexture(2, 2, gfx::FMT_A8R8G8B8, FourTexels());
  auto first = Target(2, 2);
  auto second = Target(4, 4);
  ASSERT_TRUE(device_->StretchRect(source->GetSurfaceLevel(0), nullptr, first->GetSurfaceLevel(0),
                                   nullptr, gfx::TEXF_LINEAR));
  EXPECT_EQ(Read(first).Pixel(1, 0), kGreen);
  gfx::LockedRect rect;
  ASSERT_TRUE(source->LockRect(0, &rect));
  // Byte 3 is the alpha of texel (0, 0), so red becomes 0x80FF0000.
  static_cast<std::uint8_t*>(rect.bits)[3] = 0x80;  // red, half transparent
  source->UnlockRect(0);
  // The copy from first into second keeps the 2 x 2 size and shifts it to start at (2, 1) in the 4
  // x 4 target.
  const gfx::Rect all = {0, 0, 2, 2}, place = {2, 1, 4, 3};
  ASSERT_TRUE(device_->StretchRect(source->GetSurfaceLevel(0), &all, first->GetSurfaceLevel(0),
                                   &all, gfx::TEXF_LINEAR));
  ASSERT_TRUE(device_->StretchRect(first->GetSurfaceLevel(0), &all, second->GetSurfaceLevel(0),
                                   &place, gfx::TEXF_LINEAR));
  const gfx::Image image = Read(second);
  EXPECT_EQ(image.Pixel(2, 1), 0x80FF0000u);
  EXPECT_EQ(image.Pixel(3, 1), kGreen);
  EXPECT_EQ(image.Pixel(2, 2), kBlue);
  EXPECT_EQ(image.Pixel(3, 2), kWhite);
}

// A texture without alpha reads as opaque in a copy too, whatever its fourth bytes hold.
TEST_F(StretchRectTest, ACopyFromATextureWithoutAlphaIsOpaque) {
  std::vector<std::uint8_t> texels = FourTexels();
  // Bytes 3, 7, 11 and 15 are the alpha bytes of the four texels. In X8R8G8B8 they are set to
  // zero, yet the copy must show alpha 0xFF.
  for (std::size_t i = 3; i < texels.size(); i += 4)
    texels[i] = 0;
  auto source = MakeTexture(2, 2, gfx::FMT_X8R8G8B8, texels);
  auto target = Target(2, 2);
  ASSERT_TRUE(device_->StretchRect(source->GetSurfaceLevel(0), nullptr, target->GetSurfaceLevel(0),
                                   nullptr, gfx::TEXF_POINT));
  EXPECT_EQ(Read(target).Pixel(0, 1), kBlue);
}

TEST_F(StretchRectTest, UnfitSurfacesAndRectanglesAreRefused) {
  auto source = MakeTexture(2, 2, gfx::FMT_A8R8G8B8, FourTexels());
  auto plain = MakeTexture(4, 4, gfx::FMT_A8R8G8B8, FourTexels());
  auto target = Target(4, 4);
  // outside reaches past the 2 x 2 source. empty has zero width, because left equals right.
  const gfx::Rect outside = {0, 0, 3, 3}, empty = {1, 1, 1, 2};
  // The refused calls, in order: a null source, a destination that is not a render target, the
  // same surface as source and destination, a source rectangle outside the source, and an empty
  // destination rectangle.
  EXPECT_FALSE(
      device_->StretchRect(nullptr, nullptr, target->GetSurfaceLevel(0), nullptr, gfx::TEXF_POINT));
  EXPECT_FALSE(device_->StretchRect(source->GetSurfaceLevel(0), nullptr, plain->GetSurfaceLevel(0),
                                    nullptr, gfx::TEXF_POINT));
  EXPECT_FALSE(device_->StretchRect(target->GetSurfaceLevel(0), nullptr, target->GetSurfaceLevel(0),
                                    nullptr, gfx::TEXF_POINT));
  EXPECT_FALSE(device_->StretchRect(source->GetSurfaceLevel(0), &outside,
                                    target->GetSurfaceLevel(0), nullptr, gfx::TEXF_POINT));
  EXPECT_FALSE(device_->StretchRect(source->GetSurfaceLevel(0), nullptr, target->GetSurfaceLevel(0),
                                    &empty, gfx::TEXF_POINT));
}

TEST(RecordingStretchRectTest, RecordsTheCopyWithItsRectangles) {
  gfx::RecordingDevice device;
  auto source = device.CreateTexture(8, 8, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
  auto target = device.CreateTexture(16, 16, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                     gfx::POOL_DEFAULT);
  EXPECT_TRUE(device.StretchRect(source->GetSurfaceLevel(0), nullptr, target->GetSurfaceLevel(0),
                                 nullptr, gfx::TEXF_LINEAR));
  const auto calls = device.CallsNamed("StretchRect");
  ASSERT_EQ(calls.size(), 1u);
  // The recorded args are the filter, then the source rectangle, then the destination rectangle.
  // The null rectangles are stored as each whole surface: 8 x 8 and 16 x 16.
  EXPECT_EQ(calls[0]->args,
            (std::vector<std::uint32_t>{gfx::TEXF_LINEAR, 0, 0, 8, 8, 0, 0, 16, 16}));
  EXPECT_EQ(calls[0]->resource, source->GetSurfaceLevel(0).get());
  EXPECT_EQ(calls[0]->target, target->GetSurfaceLevel(0).get());
  // Copying back into the managed texture is refused, because that texture has no render-target
  // usage.
  EXPECT_FALSE(device.StretchRect(target->GetSurfaceLevel(0), nullptr, source->GetSurfaceLevel(0),
                                  nullptr, gfx::TEXF_POINT));
}

}  // namespace
