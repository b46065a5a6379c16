/*
 * Checks that presenting through a WindowContext shows the device's back buffer upright and
 * stretched over the whole window. It runs once with a back buffer the size of the screen and once
 * with a quarter of it. Each run builds a desktop window with a native handle, a context on that
 * window and a GL device on the context, then shows the window and waits until it is exposed. A
 * red-over-blue texture is point-stretched into the back buffer and presented through a swap chain
 * on the context's surface. The window's pixels are then read back from the Xvfb server.
 */
#include "desktop/window_context.h"

#include <gtest/gtest.h>

#include <cstring>

#include "desktop/desktop_window.h"
#include "desktop_test_support.h"
#include "gfx/gl_device.h"

namespace desktop::test {
namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// A 1 x 2 texture: red above blue, in A8R8G8B8 (bytes B, G, R, A).
std::shared_ptr<gfx::Texture> RedOverBlue(gfx::Device& device) {
  auto texture = device.CreateTexture(1, 2, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
  gfx::LockedRect rect;
  if (!texture || !texture->LockRect(0, &rect))
    return nullptr;
  // Two texels of four bytes each: the first is B 0, G 0, R 255, A 255, which is red, and the
  // second is B 255, G 0, R 0, A 255, which is blue.
  const uint8_t texels[] = {0, 0, 255, 255, 255, 0, 0, 255};
  auto* bits = static_cast<uint8_t*>(rect.bits);
  std::memcpy(bits, texels, 4);
  // The second row starts one pitch into the locked memory, not four bytes in, because locked rows
  // may be longer than their texels.
  std::memcpy(bits + rect.pitch, texels + 4, 4);
  texture->UnlockRect(0);
  return texture;
}

struct PresentCase {
  const char* name;
  uint32_t backBufferWidth, backBufferHeight;  // the window is the whole screen
};

class WindowContextTest : public ::testing::TestWithParam<PresentCase> {};

// The device stores its top row first; the window must show the picture upright and
// fill itself whatever the back buffer's size.
TEST_P(WindowContextTest, PresentShowsTheBackBufferUprightOverTheWholeWindow) {
  const PresentCase& c = GetParam();
  DesktopWindow window(WindowKind::kDesktop);
  ASSERT_TRUE(window.CreateNative());
  auto context = WindowContext::Create(window);
  ASSERT_NE(context, nullptr);
  auto device = gfx::GlDevice::Create(*context, c.backBufferWidth, c.backBufferHeight);
  ASSERT_NE(device, nullptr);
  window.ShowInPlace();
  ASSERT_TRUE(WaitWithEvents([&] { return window.isExposed(); }));

  auto texture = RedOverBlue(*device);
  ASSERT_NE(texture, nullptr);
  // Point filtering keeps each half of the stretched picture one pure colour with no blended seam,
  // so the exact colour comparisons below can hold.
  ASSERT_TRUE(device->StretchRect(texture->GetSurfaceLevel(0), nullptr, device->GetBackBuffer(),
                                  nullptr, gfx::TEXF_POINT));
  const auto chain = device->CreateSwapChain(context->Surface());
  ASSERT_NE(chain, nullptr);
  const auto id = static_cast<xcb_window_t>(window.winId());
  xcb_connection_t* x = g_xvfb->connection();
  // Present is repeated inside the wait, so a frame presented before the window could show is
  // replaced by later ones until both samples match or the wait gives up.
  EXPECT_TRUE(WaitWithEvents([&] {
    device->Present(*chain, {device->GetBackBuffer(), {}, {}, {}});
    // Samples are taken a few pixels inside the top and bottom edges, on the middle column; the
    // exact corners are checked only after this wait succeeds.
    return xtest::PixelAt(x, id, kScreenWidth / 2, 2) == kRed &&
           xtest::PixelAt(x, id, kScreenWidth / 2, kScreenHeight - 3) == kBlue;
  })) << "top "
      << std::hex << xtest::PixelAt(x, id, kScreenWidth / 2, 2) << ", bottom "
      << xtest::PixelAt(x, id, kScreenWidth / 2, kScreenHeight - 3);
  // The corner pixels prove the picture reaches the window's first and last pixel; in the Smaller
  // case a back buffer of a quarter size must be scaled up four times to get there.
  EXPECT_EQ(xtest::PixelAt(x, id, 0, 0), kRed);
  EXPECT_EQ(xtest::PixelAt(x, id, kScreenWidth - 1, kScreenHeight - 1), kBlue);
}

// The lambda turns each case's name into the test name's suffix, so the cases run as SameSize and
// Smaller.
INSTANTIATE_TEST_SUITE_P(Sizes, WindowContextTest,
                         ::testing::Values(PresentCase{"SameSize", kScreenWidth, kScreenHeight},
                                           PresentCase{"Smaller", kScreenWidth / 4,
                                                       kScreenHeight / 4}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace desktop::test
