// Presents through swap chains on GlDevice, into offscreen surfaces that stand in for
// windows: upright frames, regions in their rectangles, opaque sources, the damage the
// provider is handed, refusals, and the device's state around a present.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "gl_fixture.h"

namespace {

using gfx::Rect;

constexpr gfx::Color kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;
constexpr gfx::Color kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;
constexpr std::int32_t kSide = 64;  // the fixture's back buffer and surface, square
static_assert(GlDeviceTest::kWidth == kSide && GlDeviceTest::kHeight == kSide);

// The headless context, refusing its surfaces while `refuse` is set (a window gone away).
class FlakyProvider : public gfx::ContextProvider {
 public:
  explicit FlakyProvider(gfx::EglHeadlessContext& context) : context_(context) {}
  bool MakeCurrent() override { return context_.MakeCurrent(); }
  bool MakeSurfaceCurrent(gfx::NativeSurface& surface, gfx::SurfaceTarget* target) override {
    return !refuse && context_.MakeSurfaceCurrent(surface, target);
  }
  void SwapBuffers(gfx::NativeSurface& surface, std::span<const Rect> damage) override {
    context_.SwapBuffers(surface, damage);
  }

  bool refuse = false;

 private:
  gfx::EglHeadlessContext& context_;
};

class SwapChainTest : public GlDeviceTest {
 public:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (HasFatalFailure())
      return;
    surface_ = context_->CreateSurface(kWidth, kHeight);
    ASSERT_NE(surface_, nullptr);
    chain_ = device_->CreateSwapChain(*surface_);
    ASSERT_NE(chain_, nullptr);
  }
  void TearDown() override {
    chain_.reset();
    surface_.reset();
    GlDeviceTest::TearDown();
  }

  // Clears `rect` (empty: all) of `target` to `colour`; the back buffer stays the target.
  void Fill(const std::shared_ptr<gfx::Surface>& target, gfx::Color colour, Rect rect = {}) {
    const auto backBuffer = device_->GetBackBuffer();
    device_->SetRenderTarget(0, target);
    if (rect.right > rect.left) {
      device_->SetRenderState(gfx::RS_SCISSORTESTENABLE, 1);
      device_->SetScissorRect(rect);
    }
    device_->Clear(gfx::CLEAR_TARGET, colour, 1, 0);
    device_->SetRenderState(gfx::RS_SCISSORTESTENABLE, 0);
    device_->SetRenderTarget(0, backBuffer);
  }
  std::shared_ptr<gfx::Surface> View(std::uint32_t width, std::uint32_t height,
                                     gfx::Color colour) {
    auto texture = device_->CreateTexture(width, height, 1, gfx::USAGE_RENDERTARGET,
                                          gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
    views_.push_back(texture);
    Fill(texture->GetSurfaceLevel(0), colour);
    return texture->GetSurfaceLevel(0);
  }
  gfx::Image Shown(gfx::EglOffscreenSurface& surface) {
    gfx::Image image;
    EXPECT_TRUE(context_->ReadSurface(surface, &image));
    return image;
  }

  std::unique_ptr<gfx::EglOffscreenSurface> surface_;
  std::shared_ptr<gfx::SwapChain> chain_;
  std::vector<std::shared_ptr<gfx::Texture>> views_;
};

// The device stores its top row first; the surface must show the picture upright and
// filled, whatever its size.
TEST_F(SwapChainTest, TheBackBufferIsShownUprightWhetherCopiedOrStretched) {
  Fill(device_->GetBackBuffer(), kRed);
  Fill(device_->GetBackBuffer(), kBlue, {0, kSide / 2, kSide, kSide});
  for (const auto& [width, height] :
       {std::pair{kWidth, kHeight}, std::pair{kWidth * 3, kHeight * 2}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    auto surface = context_->CreateSurface(width, height);
    ASSERT_NE(surface, nullptr);
    auto chain = device_->CreateSwapChain(*surface);
    ASSERT_TRUE(device_->Present(*chain, {device_->GetBackBuffer(), {}, {}, {}}));
    const gfx::Image shown = Shown(*surface);
    EXPECT_EQ(shown.Pixel(0, 0), kRed);
    EXPECT_EQ(shown.Pixel(width - 1, height / 4), kRed);
    EXPECT_EQ(shown.Pixel(width / 2, height * 3 / 4), kBlue);
    EXPECT_EQ(shown.Pixel(width - 1, height - 1), kBlue);
    EXPECT_EQ(surface->swaps(), 1u);
  }
}

// Monitors of different sizes in one window: each frame in its rectangle, in one present,
// and black under the shorter one, also where an earlier frame had drawn.
TEST_F(SwapChainTest, RegionsLandInTheirRectanglesAndWhatNoneCoversIsBlack) {
  const auto white = View(8, 8, kWhite);
  ASSERT_TRUE(device_->Present(*chain_, {white, {}, {}, {}}));
  const auto green = View(16, 16, kGreen);
  const auto red = View(16, 16, kRed);
  const gfx::PresentRegion regions[] = {{green, {}, {0, 0, 32, 64}, {}},
                                        {red, {0, 0, 16, 8}, {32, 0, 64, 16}, {}}};
  ASSERT_TRUE(device_->Present(*chain_, regions));
  const gfx::Image shown = Shown(*surface_);
  EXPECT_EQ(shown.Pixel(16, 32), kGreen);
  EXPECT_EQ(shown.Pixel(31, 63), kGreen);
  EXPECT_EQ(shown.Pixel(48, 8), kRed);
  EXPECT_EQ(shown.Pixel(48, 40), kBlack);
  EXPECT_EQ(shown.Pixel(63, 63), kBlack);
}

TEST_F(SwapChainTest, EverySourceIsMadeOpaqueBeforeItIsShown) {
  const auto view = View(16, 16, 0x00204060);
  const std::uint64_t fills = Stats().alphaFills;
  ASSERT_TRUE(device_->Present(*chain_, {view, {}, {}, {}}));
  EXPECT_EQ(Stats().alphaFills, fills + 1);
  gfx::Image source;
  ASSERT_TRUE(device_->ReadSurface(*view, &source));
  EXPECT_EQ(source.Pixel(3, 5), 0xFF204060u);  // the colour as drawn, alpha mended
  EXPECT_EQ(Shown(*surface_).Pixel(30, 30), 0xFF204060u);
  // Shown again, it needs nothing more.
  ASSERT_TRUE(device_->Present(*chain_, {view, {}, {}, {}}));
  EXPECT_EQ(Stats().alphaFills, fills + 1);
}

// The damage a caller gives is what changed since the chain's previous frame; it reaches
// the window system only when that frame showed the same things at the same places.
TEST_F(SwapChainTest, DamageReachesTheSurfaceOnlyAfterAFrameOfTheSameLayout) {
  FlakyProvider provider(*context_);
  auto device = gfx::GlDevice::Create(provider, kWidth, kHeight);
  ASSERT_NE(device, nullptr);
  auto chain = device->CreateSwapChain(*surface_);
  const auto back = device->GetBackBuffer();
  auto view = device->CreateTexture(kWidth, kHeight, 1, gfx::USAGE_RENDERTARGET,
                                    gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
  const std::vector<Rect> changed{{1, 2, 3, 4}};
  const std::vector<Rect> all;
  struct Step {
    const char* name;
    bool fromView;                // else the back buffer
    Rect dest;
    bool withDamage;              // `changed`, else none: all of the region
    bool refused;                 // by the provider: the surface cannot be drawn into
    std::vector<Rect> reaching;   // the damage handed to the swap; empty: all of it
  };
  const Rect corner{0, 0, 32, 32};
  const Step steps[] = {
      {"the first frame", false, {}, true, false, all},
      {"the same layout", false, {}, true, false, changed},
      {"without damage", false, {}, false, false, {{0, 0, kSide, kSide}}},
      {"elsewhere on the surface", false, corner, true, false, all},
      {"there again", false, corner, true, false, {{0, 0, 2, 3}}},
      {"another source", true, corner, true, false, all},
      {"the surface refused", true, corner, true, true, {}},
      {"after a refusal", true, corner, true, false, all},
  };
  std::uint64_t swaps = surface_->swaps();
  for (const Step& step : steps) {
    provider.refuse = step.refused;
    const gfx::PresentRegion region{step.fromView ? view->GetSurfaceLevel(0) : back, {},
                                    step.dest, step.withDamage ? changed : all};
    EXPECT_EQ(device->Present(*chain, region), !step.refused) << step.name;
    if (step.refused) {
      EXPECT_EQ(surface_->swaps(), swaps) << step.name;
      continue;
    }
    EXPECT_EQ(surface_->swaps(), ++swaps) << step.name;
    EXPECT_EQ(surface_->lastDamage(), step.reaching) << step.name;
  }
  device.reset();
}

// The recording device refuses the same (present_test.cpp); here what only OpenGL adds.
TEST_F(SwapChainTest, RefusesWhatCannotBeShown) {
  auto other = gfx::GlDevice::Create(*context_, kWidth, kHeight);
  ASSERT_NE(other, nullptr);
  const auto foreignChain = other->CreateSwapChain(*surface_);
  auto picture = device_->CreateTexture(8, 8, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
  struct Unknown : gfx::NativeSurface {} unknown;
  const auto unknownChain = device_->CreateSwapChain(unknown);
  const gfx::PresentRegion whole{device_->GetBackBuffer(), {}, {}, {}};
  struct Case {
    const char* name;
    gfx::SwapChain* chain;
    std::vector<gfx::PresentRegion> regions;
  };
  const Case cases[] = {
      {"no regions", chain_.get(), {}},
      {"another device's chain", foreignChain.get(), {whole}},
      {"a picture", chain_.get(), {{picture->GetSurfaceLevel(0), {}, {}, {}}}},
      {"a part reaching outside", chain_.get(), {{device_->GetBackBuffer(), {-1, 0, 8, 8}, {}, {}}}},
      {"a surface the provider does not know", unknownChain.get(), {whole}},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(device_->Present(*c.chain, c.regions)) << c.name;
  EXPECT_EQ(surface_->swaps(), 0u);
  other.reset();
  ASSERT_FALSE(device_->Reset(1u << 20, 1));  // lost
  EXPECT_FALSE(device_->Present(*chain_, whole));
}

TEST_F(SwapChainTest, ThePresentLeavesTargetScissorAndDrawingAsTheyWere) {
  const auto view = View(32, 32, kBlack);
  device_->SetRenderTarget(0, view);
  device_->SetRenderState(gfx::RS_SCISSORTESTENABLE, 1);
  device_->SetScissorRect({0, 0, 16, 32});
  ASSERT_TRUE(device_->Present(*chain_, {device_->GetBackBuffer(), {}, {}, {}}));
  ASSERT_TRUE(device_->BeginScene());
  device_->Clear(gfx::CLEAR_TARGET, kGreen, 1, 0);
  device_->EndScene();
  gfx::Image drawn;
  ASSERT_TRUE(device_->ReadSurface(*view, &drawn));
  EXPECT_EQ(drawn.Pixel(8, 8), kGreen);
  EXPECT_EQ(drawn.Pixel(24, 8), kBlack);
}

TEST_F(SwapChainTest, ASteadyPresentAllocatesNothing) {
  const auto view = View(32, 32, kRed);
  const std::vector<Rect> changed{{1, 1, 4, 4}};
  const gfx::PresentRegion regions[] = {{device_->GetBackBuffer(), {}, {0, 0, 32, 64}, changed},
                                        {view, {}, {32, 0, 64, 64}, changed}};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(device_->Present(*chain_, regions));
  const std::uint64_t allocations = AllocationCount();
  for (int i = 0; i < 20; ++i)
    device_->Present(*chain_, regions);
  EXPECT_EQ(AllocationCount() - allocations, 0u);
  EXPECT_EQ(surface_->lastDamage().size(), 2u);
}

}  // namespace
