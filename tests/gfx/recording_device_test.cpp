/*
 * Tests a device that records every call with its arguments and resource and, at each draw, a copy
 * of the state in force, so tests can read back what was asked of it. It also keeps render
 * targets, the scissor rectangle and the bytes of managed resources. Locks hand out pointers into
 * those bytes, check their bounds, and leave a dirty range or rectangle to be taken once. Texture
 * levels halve down to one texel, and block formats count bytes per 4 × 4 block.
 */
#include "gfx/recording_device.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordingDeviceTest, StartsWithTheClassicDefaults) {
  gfx::RecordingDevice device;
  const gfx::DeviceState& s = device.State();
  EXPECT_EQ(s.RenderStateValue(gfx::RS_CULLMODE), gfx::CULL_CCW);
  EXPECT_EQ(s.RenderStateValue(gfx::RS_LIGHTING), 1u);
  EXPECT_EQ(s.RenderStateValue(gfx::RS_ZENABLE), 1u);
  EXPECT_EQ(s.RenderStateValue(gfx::RS_COLORWRITEENABLE), 0xFu);
  EXPECT_EQ(s.Stage(0, gfx::TSS_COLOROP), gfx::TOP_MODULATE);
  EXPECT_EQ(s.Stage(0, gfx::TSS_ALPHAOP), gfx::TOP_SELECTARG1);
  EXPECT_EQ(s.Stage(1, gfx::TSS_COLOROP), gfx::TOP_DISABLE);
  EXPECT_EQ(s.Stage(1, gfx::TSS_TEXCOORDINDEX), 1u);
  EXPECT_EQ(s.Sampler(0, gfx::SAMP_ADDRESSU), gfx::TADDRESS_WRAP);
  EXPECT_EQ(s.Sampler(0, gfx::SAMP_MINFILTER), gfx::TEXF_POINT);
  // Render target 0 starts out as the back buffer itself.
  EXPECT_EQ(device.GetRenderTarget(0), device.GetBackBuffer());
}

TEST(RecordingDeviceTest, RecordsCallsAndTheStateInForceAtEachDraw) {
  gfx::RecordingDevice device(320, 200);
  auto texture = device.CreateTexture(8, 8, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
  // Sized for four vertices at the stride of 28 bytes passed to SetStreamSource below.
  auto quad = device.CreateVertexBuffer(4 * 28, gfx::USAGE_WRITEONLY, 0x144, gfx::POOL_MANAGED);
  device.BeginScene();
  device.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device.SetTexture(0, texture);
  device.SetFVF(0x144);
  device.SetStreamSource(0, quad, 0, 28);
  device.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
  device.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
  device.SetTexture(0, nullptr);
  device.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
  device.EndScene();

  // Each draw keeps its own copy of the state, so the changes made before the second draw leave
  // the first record as it was.
  const auto draws = device.Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->args, (std::vector<std::uint32_t>{gfx::PT_TRIANGLESTRIP, 0, 2}));
  EXPECT_EQ(draws[0]->state->RenderStateValue(gfx::RS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(draws[0]->state->textures[0], texture);
  EXPECT_EQ(draws[0]->state->fvf, 0x144u);
  EXPECT_EQ(draws[1]->state->RenderStateValue(gfx::RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(draws[1]->state->textures[0], nullptr);
  const auto sets = device.CallsNamed("SetRenderState");
  ASSERT_EQ(sets.size(), 2u);
  // Arguments are recorded as the state followed by its value.
  EXPECT_EQ(sets[1]->args, (std::vector<std::uint32_t>{gfx::RS_ALPHABLENDENABLE, 0}));
  EXPECT_EQ(device.CallsNamed("SetTexture")[0]->resource, texture.get());
}

TEST(RecordingDeviceTest, RenderTargetsSwapAndRestore) {
  gfx::RecordingDevice device(320, 200);
  auto target = device.CreateTexture(320, 200, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                     gfx::POOL_DEFAULT);
  ASSERT_NE(target, nullptr);
  const auto saved = device.GetRenderTarget(0);
  device.SetRenderTarget(0, target->GetSurfaceLevel(0));
  device.SetDepthStencilSurface(nullptr);
  EXPECT_EQ(device.GetRenderTarget(0), target->GetSurfaceLevel(0));
  EXPECT_EQ(device.GetRenderTarget(0)->GetContainer(), target);
  EXPECT_EQ(device.GetDepthStencilSurface(), nullptr);
  device.SetRenderTarget(0, saved);
  EXPECT_EQ(device.GetRenderTarget(0), device.GetBackBuffer());
  // A render target keeps no memory copy and cannot be locked.
  gfx::LockedRect rect;
  EXPECT_FALSE(target->LockRect(0, &rect));
}

TEST(RecordingDeviceTest, TheScissorRectangleIsRecordedAndResetByATargetChange) {
  gfx::RecordingDevice device(320, 200);
  auto target = device.CreateTexture(64, 32, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                     gfx::POOL_DEFAULT);
  // The scissor starts out as the whole 320 × 200 back buffer, with the scissor test off.
  EXPECT_EQ(device.GetScissorRect(), (gfx::Rect{0, 0, 320, 200}));
  EXPECT_EQ(device.State().RenderStateValue(gfx::RS_SCISSORTESTENABLE), 0u);
  device.SetScissorRect({10, 20, 30, 40});
  const auto set = device.CallsNamed("SetScissorRect");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0]->args, (std::vector<std::uint32_t>{10, 20, 30, 40}));
  EXPECT_EQ(device.GetScissorRect(), (gfx::Rect{10, 20, 30, 40}));
  device.SetRenderTarget(0, target->GetSurfaceLevel(0));
  // A target change resets the scissor to the new target's size, here 64 × 32.
  EXPECT_EQ(device.GetScissorRect(), (gfx::Rect{0, 0, 64, 32}));
  device.SetRenderTarget(0, device.GetBackBuffer());
  device.SetScissorRect({1, 2, 3, 4});
  device.Reset(100, 50);
  // Reset sets the scissor to the new back buffer size, 100 × 50.
  EXPECT_EQ(device.GetScissorRect(), (gfx::Rect{0, 0, 100, 50}));
}

// The devices without their own way copy the bytes into a texture made as usual; wrong
// level sizes and more levels than the chain holds are refused or mended the same way.
TEST(RecordingDeviceTest, ATextureMadeWithBytesHoldsThem) {
  gfx::RecordingDevice device;
  // Level 0 is 4 × 2 texels of 4 bytes, 32 bytes of 7; level 1 is 2 × 1, 8 bytes of 9.
  const std::vector<std::uint8_t> level0(4 * 2 * 4, 7), level1(2 * 1 * 4, 9);
  auto texture = device.CreateTextureWithBytes(4, 2, gfx::FMT_A8R8G8B8, {level0, level1});
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetLevelCount(), 2u);
  EXPECT_EQ(texture->LevelBytes(0), level0);
  EXPECT_EQ(texture->LevelBytes(1), level1);
  EXPECT_EQ(device.CreateTextureWithBytes(4, 2, gfx::FMT_A8R8G8B8, {}), nullptr);
  // A 1 × 1 texture holds only one level, so two levels are refused here.
  EXPECT_EQ(device.CreateTextureWithBytes(1, 1, gfx::FMT_A8R8G8B8, {{1, 2, 3, 4}, {5, 6, 7, 8}}),
            nullptr);
}

TEST(RecordingDeviceTest, FailedCreationsGiveEmptyResources) {
  gfx::RecordingDevice device;
  // While this is set, every creation below returns null.
  device.SetFailCreation(true);
  EXPECT_EQ(device.CreateTexture(4, 4, 1, 0, gfx::FMT_A8, gfx::POOL_MANAGED), nullptr);
  EXPECT_EQ(device.CreateVertexBuffer(80, 0, 0x44, gfx::POOL_MANAGED), nullptr);
  EXPECT_EQ(device.CreateIndexBuffer(12, 0, gfx::FMT_INDEX16, gfx::POOL_MANAGED), nullptr);
}

TEST(RecordingDeviceTest, BufferLocksStayInsideTheBuffer) {
  gfx::RecordingDevice device;
  auto buffer = device.CreateVertexBuffer(80, 0, 0x44, gfx::POOL_MANAGED);
  void* data = nullptr;
  // 60 + 20 reaches exactly the 80-byte end, so the lock succeeds.
  EXPECT_TRUE(buffer->Lock(60, 20, &data));
  buffer->Unlock();
  // 60 + 21 = 81 runs one byte past the end, and the failed lock leaves data null.
  EXPECT_FALSE(buffer->Lock(60, 21, &data));
  EXPECT_EQ(data, nullptr);
  EXPECT_FALSE(buffer->Lock(81, 0, &data));
  // Only the successful lock left a dirty range: 60 to 80.
  const gfx::DirtyRange dirty = buffer->TakeDirty();
  EXPECT_EQ(dirty.begin, 60u);
  EXPECT_EQ(dirty.end, 80u);
}

TEST(RecordingDeviceTest, ALockedRectangleStartsAtItsTexelAndIsAllThatChanges) {
  gfx::RecordingDevice device;
  auto texture = device.CreateTexture(8, 4, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
  gfx::LockedRect rect;
  const gfx::Rect area{2, 1, 4, 3};
  ASSERT_TRUE(texture->LockRect(0, &rect, &area));
  // 8 texels × 4 bytes = 32 bytes per row.
  EXPECT_EQ(rect.pitch, 32);
  // Row 1 and column 2 give 1 × 32 + 2 × 4 = 40 bytes in.
  EXPECT_EQ(static_cast<const std::uint8_t*>(rect.bits) - texture->LevelBytes(0).data(), 40);
  texture->UnlockRect(0);
  EXPECT_EQ(texture->TakeDirtyRect(0), area);
  // Taking the dirty rectangle clears it, so a second take gives an empty one; a lock with no area
  // marks the whole level.
  EXPECT_EQ(texture->TakeDirtyRect(0), gfx::Rect{});
  ASSERT_TRUE(texture->LockRect(0, &rect));
  texture->UnlockRect(0);
  EXPECT_EQ(texture->TakeDirtyRect(0), (gfx::Rect{0, 0, 8, 4}));
}

TEST(RecordingDeviceTest, LocksOutsideALevelOrAcrossBlocksFail) {
  gfx::RecordingDevice device;
  auto plain = device.CreateTexture(8, 4, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
  // Blocks cover 4 × 4 texels, so 8 × 6 has two block rows, and the second holds only texel rows 4
  // and 5.
  auto blocks = device.CreateTexture(8, 6, 1, 0, gfx::FMT_DXT5, gfx::POOL_MANAGED);
  auto target =
      device.CreateTexture(8, 4, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
  struct Case {
    const char* what;
    gfx::Texture* texture;
    std::uint32_t level;
    gfx::Rect area;
    bool locks;
  };
  const Case cases[] = {
      {"inside", plain.get(), 0, {7, 3, 8, 4}, true},
      {"past the right edge", plain.get(), 0, {7, 0, 9, 1}, false},
      {"negative", plain.get(), 0, {-1, 0, 1, 1}, false},
      {"empty", plain.get(), 0, {2, 2, 2, 3}, false},
      {"level out of range", plain.get(), 1, {0, 0, 1, 1}, false},
      {"whole blocks", blocks.get(), 0, {4, 0, 8, 4}, true},
      {"last partial row of blocks", blocks.get(), 0, {0, 4, 8, 6}, true},
      {"cuts a block", blocks.get(), 0, {2, 0, 8, 4}, false},
      {"render target", target.get(), 0, {0, 0, 1, 1}, false},
  };
  for (const Case& c : cases) {
    gfx::LockedRect rect;
    EXPECT_EQ(c.texture->LockRect(c.level, &rect, &c.area), c.locks) << c.what;
    if (c.locks) {
      c.texture->UnlockRect(c.level);
    }
  }
  // Offsets of a block rectangle count whole blocks of 16 bytes.
  gfx::LockedRect rect;
  const gfx::Rect secondRow{4, 4, 8, 6};
  ASSERT_TRUE(blocks->LockRect(0, &rect, &secondRow));
  // Block row 1 starts after two blocks of 16 bytes, 32, and block column 1 adds 16 more.
  EXPECT_EQ(static_cast<const std::uint8_t*>(rect.bits) - blocks->LevelBytes(0).data(), 32 + 16);
  blocks->UnlockRect(0);
}

TEST(RecordingDeviceTest, TextureLevelsHalveDownToOneTexel) {
  gfx::RecordingDevice device;
  // Asking for 0 levels gives the whole chain: 8 × 2, 4 × 1, 2 × 1, 1 × 1, four levels.
  auto texture = device.CreateTexture(8, 2, 0, 0, gfx::FMT_DXT1, gfx::POOL_MANAGED);
  ASSERT_EQ(texture->GetLevelCount(), 4u);
  EXPECT_EQ(texture->GetLevelDesc(3).width, 1u);
  EXPECT_EQ(texture->GetLevelDesc(3).height, 1u);
  EXPECT_EQ(texture->LevelBytes(0).size(), 16u);  // two 4x4 blocks of 8 bytes
  // A 1 × 1 level still takes a whole block of 8 bytes.
  EXPECT_EQ(texture->LevelBytes(3).size(), 8u);
  // A level past the chain reports a width of 0.
  EXPECT_EQ(texture->GetLevelDesc(4).width, 0u);
}

}  // namespace
