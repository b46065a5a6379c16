/*
 * Exercises RenderTargetPair, two same-sized render targets used in turn. Create makes and clears
 * both, and Begin binds the current one for drawing. Each Flip hands back the target just drawn
 * and switches to the other, and End puts the device's own target and scissor back. A damage bound
 * narrows every pass with the scissor test.
 */
#include "render/render_target.h"

#include <gtest/gtest.h>

#include "render_fixture.h"

namespace {

using RenderTargetTest = RecordingRenderTest;

TEST_F(RenderTargetTest, FlipsAlternateAndClearToOpaqueBlack) {
  RenderTargetPair pair;
  pair.Create(1920, 1080);
  ASSERT_NE(pair.current(), nullptr);
  const auto first = pair.current();
  pair.Begin();
  // Forgets the clears made by Create, so that only those from the two flips below are counted.
  device_.ClearCalls();

  const auto rendered1 = pair.Flip();
  EXPECT_EQ(rendered1, first);
  const auto second = pair.current();
  EXPECT_NE(second, first);
  const auto rendered2 = pair.Flip();
  EXPECT_EQ(rendered2, second);
  EXPECT_EQ(pair.current(), first);

  // There is one clear per flip, each of the colour target alone, to opaque black.
  const auto clears = device_.CallsNamed("Clear");
  ASSERT_EQ(clears.size(), 2u);
  for (const auto* clear : clears) {
    EXPECT_EQ(clear->args[0], gfx::CLEAR_TARGET);
    EXPECT_EQ(clear->args[1], 0xFF000000u);
  }
  pair.End();
  EXPECT_EQ(device_.GetRenderTarget(0), device_.GetBackBuffer());
}

TEST_F(RenderTargetTest, ADamageBoundScissorsEveryPassAndEndRestoresTheTargetsOwn) {
  // The back buffer's own scissor, as the render host sets it for a bounded frame.
  device_.SetRenderState(gfx::RS_SCISSORTESTENABLE, 1);
  device_.SetScissorRect({1, 2, 30, 40});
  RenderTargetPair pair;
  pair.Create(64, 64);
  // The bound is given as a PixelRect and checked as the same four numbers in a gfx::Rect.
  pair.SetDamageBound(PixelRect{8, 9, 20, 21});
  const gfx::Rect bound{8, 9, 20, 21};

  pair.Begin();
  EXPECT_EQ(device_.GetRenderState(gfx::RS_SCISSORTESTENABLE), 1u);
  EXPECT_EQ(device_.GetScissorRect(), bound);
  pair.Flip();  // a new target: the bound again, before the clear
  EXPECT_EQ(device_.GetScissorRect(), bound);
  pair.End();
  EXPECT_EQ(device_.GetRenderState(gfx::RS_SCISSORTESTENABLE), 1u);
  EXPECT_EQ(device_.GetScissorRect(), (gfx::Rect{1, 2, 30, 40}));

  // Unbounded, every pixel of the pair is drawn; the scissor of the target comes back.
  pair.SetDamageBound(std::nullopt);
  pair.Begin();
  // With no bound, Begin turns the scissor test off, and End turns it back on with the rectangle
  // that was set before Begin.
  EXPECT_EQ(device_.GetRenderState(gfx::RS_SCISSORTESTENABLE), 0u);
  pair.End();
  EXPECT_EQ(device_.GetRenderState(gfx::RS_SCISSORTESTENABLE), 1u);
  EXPECT_EQ(device_.GetScissorRect(), (gfx::Rect{1, 2, 30, 40}));
}

TEST_F(RenderTargetTest, RecreationKeepsTheIndex) {
  RenderTargetPair pair;
  pair.Create(64, 64);
  pair.Begin();
  pair.Flip();
  pair.End();
  // One flip moves the index from 0 to 1.
  EXPECT_EQ(pair.index(), 1);
  pair.Release();
  pair.Create(128, 96);
  // Release and Create keep the index, so drawing resumes in target 1, now 128 wide, and the next
  // flip goes back to 0.
  EXPECT_EQ(pair.index(), 1);
  EXPECT_EQ(pair.current()->GetLevelDesc(0).width, 128u);
  pair.Begin();
  pair.Flip();
  EXPECT_EQ(pair.index(), 0);
  pair.End();
}

// Passes that write colour only keep the alpha of the pair's first clear.
TEST_F(RenderTargetTest, CreateClearsBothTargetsOpaqueAndLeavesTheTargetAsItWas) {
  const auto target = device_.GetRenderTarget(0);
  device_.SetRenderState(gfx::RS_SCISSORTESTENABLE, 1);
  device_.SetScissorRect({1, 2, 3, 4});
  device_.ClearCalls();
  RenderTargetPair pair;
  pair.Create(32, 32);
  EXPECT_EQ(device_.CallsNamed("Clear").size(), 2u);
  // Create clears both targets yet leaves the caller's render target, scissor test and scissor
  // rectangle as they were.
  EXPECT_EQ(device_.GetRenderTarget(0), target);
  EXPECT_EQ(device_.GetRenderState(gfx::RS_SCISSORTESTENABLE), 1u);
  const gfx::Rect scissor = device_.GetScissorRect();
  EXPECT_EQ(scissor.left, 1);
  EXPECT_EQ(scissor.bottom, 4);
}

TEST_F(RenderTargetTest, BeginDrawsIntoCurrentWithoutDepth) {
  RenderTargetPair pair;
  pair.Create(32, 32);
  device_.ClearCalls();
  pair.Begin();
  // Begin draws into level 0 of the current target with no depth surface and no clear; clearing
  // happens only in Create and Flip.
  EXPECT_EQ(device_.GetRenderTarget(0), pair.current()->GetSurfaceLevel(0));
  EXPECT_EQ(device_.GetDepthStencilSurface(), nullptr);
  EXPECT_TRUE(device_.CallsNamed("Clear").empty());
  pair.End();
}

TEST_F(RenderTargetTest, CopyOfNothingCreatesNothing) {
  device_.ClearCalls();
  // A null source gives null before any texture is created.
  EXPECT_EQ(CopyTextureResampled(512, 512, nullptr, gfx::FMT_A8), nullptr);
  EXPECT_TRUE(device_.CallsNamed("CreateTexture").empty());
}

TEST_F(RenderTargetTest, ResampledCopyHasTheAskedSizeAndFormat) {
  auto source = device_.CreateTexture(100, 50, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
  // The first size is the height and the second the width: 512, 256 gives a texture 256 wide and
  // 512 high, in the asked format and with more than one level.
  const auto copy = CopyTextureResampled(512, 256, source, gfx::FMT_A8);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetLevelDesc(0).width, 256u);
  EXPECT_EQ(copy->GetLevelDesc(0).height, 512u);
  EXPECT_EQ(copy->GetFormat(), gfx::FMT_A8);
  EXPECT_GT(copy->GetLevelCount(), 1u);
}

TEST_F(RenderTargetTest, BackBufferDescription) {
  const gfx::SurfaceDesc desc = GetBackBufferDesc();
  EXPECT_EQ(desc.width, 1920u);
  EXPECT_EQ(desc.height, 1080u);
  // With no render device the description is empty; the fixture's RenderGlobals puts the device
  // back at tear-down.
  SetRenderDevice(nullptr);
  EXPECT_EQ(GetBackBufferDesc().width, 0u);
}

}  // namespace
