/*
 * Checks the backend table and the backends it yields against the test process's Xvfb. It covers
 * which backend ChooseBackend and ChooseSessionPlatform pick, and how the X11 desktop and window
 * backends report outputs, visibility, wanted frames and input. RecordedEvents counts or keeps
 * every BackendEvents callback so the tests can assert on them. Each test starts its backend with
 * Start before using Outputs or Present, then waits through WaitWithEvents while Qt handles the
 * window's traffic. Presented frames are checked by reading pixels back from the X server.
 */
#include "desktop/backend.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/window_backend.h"
#include "desktop_test_support.h"
#include "gfx/gl_device.h"

namespace desktop::test {
namespace {

// What a backend told the shell.
struct RecordedEvents : BackendEvents {
  void OutputAdded(Output&) override { ++added; }
  void OutputRemoved(Output&) override { ++removed; }
  void OutputChanged(Output&) override { ++changed; }
  void FrameWanted(Output&) override { ++framesWanted; }
  void DesktopVisibilityChanged(bool isVisible) override { visible = isVisible; }
  void Pointer(const PointerEvent& event) override { pointers.push_back(event); }
  void Key(const KeyEvent& event) override { keys.push_back(event); }

  // The counters only grow. Tests compare them with values taken earlier, or with totals since the
  // backend started.
  int added = 0, removed = 0, changed = 0, framesWanted = 0;
  bool visible = false;
  std::vector<PointerEvent> pointers;
  std::vector<KeyEvent> keys;
};

TEST(BackendTest, TheTableOffersTheX11DesktopFirstAndThePreviewWindowForWindowPlay) {
  // Wayland's layer-shell desktop comes first; this session has no Wayland compositor
  // (desktop_test_main clears WAYLAND_DISPLAY), so the X11 desktop is chosen.
  ASSERT_GE(Backends().size(), 4u);
  // In the table, index 0 is wayland, 1 is x11 and 3 is null.
  EXPECT_STREQ(Backends()[0].name, "wayland");
  EXPECT_STREQ(Backends()[1].name, "x11");
  // With no options and no Wayland compositor, the first backend that can run is x11.
  const auto desktop = ChooseBackend({});
  ASSERT_NE(desktop, nullptr);
  EXPECT_STREQ(desktop->Name(), "x11");
  const auto window = ChooseBackend({.ordinaryWindow = true});
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->Name(), "window");
  // The null backend only when named, and a named backend or none.
  const auto null = ChooseBackend({.name = "null"});
  ASSERT_NE(null, nullptr);
  EXPECT_STREQ(null->Name(), "null");
  // Naming a backend that cannot run gives nothing rather than another backend.
  EXPECT_EQ(ChooseBackend({.name = "wayland"}), nullptr);
  // FindBackend returns a pointer into the table itself.
  EXPECT_EQ(FindBackend("null"), &Backends()[3]);
  EXPECT_EQ(FindBackend("bogus"), nullptr);
}

// Before Qt starts, the table says which platform Qt must load.
TEST(BackendTest, TheSessionPlatformIsTheFirstBackendsThatCanRunHere) {
  struct Case {
    const char* name;
    bool x11;  // DISPLAY set
    BackendOptions options;
    std::string platform;
    // When this is empty, the platform's message must be empty as well.
    std::string message;  // a part of it; empty: none
  };
  const Case cases[] = {
      {"the X11 desktop", true, {}, "xcb", ""},
      {"a preview window on X11", true, {.ordinaryWindow = true}, "xcb", ""},
      {"the null backend", true, {.name = "null"}, "offscreen", ""},
      {"the null backend without a display", false, {.name = "null"}, "offscreen", ""},
      {"a named backend that cannot run", true, {.name = "wayland"}, "",
       "the wayland backend cannot run in this session"},
      {"no display", false, {}, "", "no display to play on"},
  };
  // Saved so each case can set or clear DISPLAY, and restored after the loop for the tests that
  // follow.
  const std::string display = std::getenv("DISPLAY");
  for (const Case& c : cases) {
    if (c.x11)
      ::setenv("DISPLAY", display.c_str(), 1);
    else
      ::unsetenv("DISPLAY");
    // A backend that can run gets a Qt platform and no message: xcb under X11, and offscreen for
    // null even without a display. When nothing can run, the platform is empty and the message
    // says why.
    const SessionPlatform platform = ChooseSessionPlatform(c.options);
    EXPECT_EQ(platform.qtPlatform, c.platform) << c.name;
    if (c.message.empty())
      EXPECT_EQ(platform.message, "") << c.name;
    else
      EXPECT_NE(platform.message.find(c.message), std::string::npos) << c.name << ": " << platform.message;
  }
  ::setenv("DISPLAY", display.c_str(), 1);
}

TEST(BackendTest, TheX11DesktopIsOneOutputOverTheScreenThatShowsFrames) {
  RecordedEvents events;
  const auto backend = ChooseBackend({});
  std::string failure;
  ASSERT_TRUE(backend->Start(events, &failure)) << failure;
  const std::vector<Output*> outputs = backend->Outputs();
  ASSERT_EQ(outputs.size(), 1u);
  // The single output covers the whole Xvfb screen of 320 by 240 at scale 1.
  const OutputGeometry geometry = outputs[0]->Geometry();
  EXPECT_EQ(geometry.x, 0);
  EXPECT_EQ(geometry.pixelWidth, static_cast<uint32_t>(kScreenWidth));
  EXPECT_EQ(geometry.pixelHeight, static_cast<uint32_t>(kScreenHeight));
  EXPECT_EQ(geometry.scale, 1.0);
  // Nothing is visible until Show is called.
  EXPECT_FALSE(backend->DesktopVisible());

  // The device draws through the backend's context, with an 8 by 8 back buffer.
  auto device = gfx::GlDevice::Create(backend->Context(), 8, 8);
  ASSERT_NE(device, nullptr);
  backend->Show();
  // Showing must report visibility and ask for at least one frame.
  ASSERT_TRUE(WaitWithEvents([&] { return events.visible && events.framesWanted > 0; }));
  EXPECT_TRUE(backend->DesktopVisible());
  EXPECT_TRUE(outputs[0]->Exposed());

  ASSERT_TRUE(device->BeginScene());
  // The clear colour carries alpha in its top byte; the pixel read back from X has none, hence
  // 0x00FF00.
  device->Clear(gfx::CLEAR_TARGET, 0xFF00FF00, 1, 0);
  device->EndScene();
  // The chosen x11 backend is a WindowBackend, and its Qt window id is the X window id.
  const auto id = static_cast<xcb_window_t>(
      static_cast<WindowBackend&>(*backend).window()->winId());
  const OutputFrame frame{outputs[0], device->GetBackBuffer(), {}, std::nullopt};
  EXPECT_TRUE(WaitWithEvents([&] {
    // Presenting again on each poll means an early present that does not reach the screen cannot
    // fail the check.
    backend->Present(*device, {&frame, 1});
    return xtest::PixelAt(g_xvfb->connection(), id, kScreenWidth / 2, kScreenHeight / 2) ==
           0x00FF00u;
  }));

  backend->Hide();
  EXPECT_TRUE(WaitWithEvents([&] { return !events.visible; }));
}

TEST(BackendTest, InputOnTheWindowReachesTheShellInDevicePixels) {
  RecordedEvents events;
  // Events sent straight to the window are handled at once, so this test needs neither Show nor a
  // wait.
  WindowBackend backend(WindowKind::kOrdinary);
  std::string failure;
  ASSERT_TRUE(backend.Start(events, &failure)) << failure;
  DesktopWindow& window = *backend.window();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), QPointF(10, 20), Qt::RightButton,
                    Qt::RightButton, Qt::ShiftModifier);
  QCoreApplication::sendEvent(&window, &press);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(&window, &key);

  ASSERT_EQ(events.pointers.size(), 1u);
  const PointerEvent& pointer = events.pointers[0];
  EXPECT_EQ(pointer.kind, PointerEvent::Kind::kPress);
  EXPECT_EQ(pointer.output, backend.Outputs()[0]->Id());
  // Positions are reported in device pixels, so the logical (10, 20) is multiplied by the window's
  // pixel ratio.
  EXPECT_DOUBLE_EQ(pointer.x, 10 * window.devicePixelRatio());
  EXPECT_DOUBLE_EQ(pointer.y, 20 * window.devicePixelRatio());
  // The right button is reported as X button 3.
  EXPECT_EQ(pointer.button, 3u);
  EXPECT_NE(pointer.modifiers, 0u);
  ASSERT_EQ(events.keys.size(), 1u);
  EXPECT_TRUE(events.keys[0].pressed);
  EXPECT_EQ(events.keys[0].text, "a");
  EXPECT_EQ(events.keys[0].key, static_cast<uint32_t>(Qt::Key_A));
}

TEST(BackendTest, AResizedWindowSaysItsOutputChanged) {
  RecordedEvents events;
  WindowBackend backend(WindowKind::kOrdinary);
  std::string failure;
  ASSERT_TRUE(backend.Start(events, &failure)) << failure;
  backend.Show();
  ASSERT_TRUE(WaitWithEvents([&] { return backend.DesktopVisible(); }));
  // Showing may already have reported changes, so only a rise after the resize counts.
  const int before = events.changed;
  backend.window()->resize(100, 60);
  ASSERT_TRUE(WaitWithEvents([&] { return events.changed > before; }));
  EXPECT_EQ(backend.Outputs()[0]->Geometry().pixelWidth,
            static_cast<uint32_t>(100 * backend.window()->devicePixelRatio()));
}


TEST(BackendTest, MonitorsAreOutputsPresentedIntoTheirRectanglesAndFollowedWhenTheyChange) {
  RecordedEvents events;
  // A desktop window starts with one output for the whole window, whose id is kept to check that
  // it is later replaced.
  WindowBackend backend(WindowKind::kDesktop);
  std::string failure;
  ASSERT_TRUE(backend.Start(events, &failure)) << failure;
  auto device = gfx::GlDevice::Create(backend.Context(), 8, 8);
  ASSERT_NE(device, nullptr);
  backend.Show();
  ASSERT_TRUE(WaitWithEvents([&] { return backend.DesktopVisible(); }));
  const uint64_t wholeId = backend.Outputs()[0]->Id();

  // Two monitors of different heights: a gap under the right one.
  backend.monitors()->Replace({{"left", {0, 0, 200, 240}}, {"right", {200, 0, 120, 200}}});
  std::vector<Output*> outputs = backend.Outputs();
  ASSERT_EQ(outputs.size(), 2u);
  // The whole-window output is removed, and an output is added for each monitor.
  EXPECT_EQ(events.added, 2);
  EXPECT_EQ(events.removed, 1);
  EXPECT_NE(outputs[0]->Id(), wholeId);
  EXPECT_EQ(outputs[1]->Name(), "right");
  EXPECT_EQ(outputs[1]->Geometry().x, 200);
  EXPECT_EQ(outputs[1]->Geometry().pixelWidth, 120u);
  EXPECT_EQ(outputs[1]->Geometry().pixelHeight, 200u);

  // Each output shows its own view in its rectangle; the window shows both in one swap.
  const auto id = static_cast<xcb_window_t>(backend.window()->winId());
  std::vector<std::shared_ptr<gfx::Texture>> views;
  std::vector<OutputFrame> frames;
  // Detached while drawing into the 16 by 16 views, and put back together with the back buffer
  // afterwards.
  const auto depth = device->GetDepthStencilSurface();  // the 8 x 8 back buffer's
  device->SetDepthStencilSurface(nullptr);
  for (const auto& [output, colour] :
       {std::pair{outputs[0], 0xFF00FF00u}, std::pair{outputs[1], 0xFFFF0000u}}) {
    views.push_back(device->CreateTexture(16, 16, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                          gfx::POOL_DEFAULT));
    ASSERT_NE(views.back(), nullptr);
    device->SetRenderTarget(0, views.back()->GetSurfaceLevel(0));
    ASSERT_TRUE(device->BeginScene());
    device->Clear(gfx::CLEAR_TARGET, colour, 1, 0);
    device->EndScene();
    // Each frame pairs an output with the surface of its own view.
    frames.push_back({output, views.back()->GetSurfaceLevel(0), {}, std::nullopt});
  }
  device->SetRenderTarget(0, device->GetBackBuffer());
  device->SetDepthStencilSurface(depth);
  const auto presentBoth = [&] { backend.Present(*device, frames); };
  EXPECT_TRUE(WaitWithEvents([&] {
    presentBoth();
    // (100, 120) lies inside the left monitor, and (260, 100) inside the right. (260, 230) lies in
    // the band under the right monitor, which stays black.
    return xtest::PixelAt(g_xvfb->connection(), id, 100, 120) == 0x00FF00u &&
           xtest::PixelAt(g_xvfb->connection(), id, 260, 100) == 0xFF0000u &&
           xtest::PixelAt(g_xvfb->connection(), id, 260, 230) == 0x000000u;
  }));

  // Input lands on the monitor under it, in that monitor's pixels.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(250, 30), QPointF(250, 30), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(backend.window(), &press);
  ASSERT_FALSE(events.pointers.empty());
  EXPECT_EQ(events.pointers.back().output, outputs[1]->Id());
  EXPECT_DOUBLE_EQ(events.pointers.back().x, 50 * backend.window()->devicePixelRatio());

  // The right monitor grows: the same output, changed. Then one monitor: the whole window.
  const uint64_t rightId = outputs[1]->Id();
  // The same name with a taller rectangle keeps the output and its id, and reports one change.
  backend.monitors()->Replace({{"left", {0, 0, 200, 240}}, {"right", {200, 0, 120, 240}}});
  EXPECT_EQ(events.changed, 1);
  EXPECT_EQ(backend.Outputs()[1]->Id(), rightId);
  // With a single monitor the window goes back to one whole-window output. Both monitor outputs
  // are removed, bringing the removals to 3.
  backend.monitors()->Replace({{"left", {0, 0, 320, 240}}});
  ASSERT_EQ(backend.Outputs().size(), 1u);
  EXPECT_EQ(events.removed, 3);
  EXPECT_EQ(backend.Outputs()[0]->Geometry().pixelWidth, static_cast<uint32_t>(kScreenWidth));
}

}  // namespace
}  // namespace desktop::test
