// libepoxy's headers come before anything that could pull in the system GL or EGL headers.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "desktop/wayland/wayland_backend.h"

#include <wayland-client.h>
#include <wayland-egl.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "desktop/swap_chains.h"
#include "gfx/egl_context.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace desktop {
namespace {

// Linux evdev codes as wl_pointer reports them. ButtonNumber maps left to 1, middle to 2 and right
// to 3; any other code gives 0, which PointerButton drops.
constexpr uint32_t kLinuxButtonLeft = 0x110;  // <linux/input-event-codes.h> BTN_LEFT
constexpr uint32_t kLinuxButtonRight = 0x111;
constexpr uint32_t kLinuxButtonMiddle = 0x112;

uint32_t ButtonNumber(uint32_t linuxButton) {
  switch (linuxButton) {
    case kLinuxButtonLeft:
      return 1;
    case kLinuxButtonMiddle:
      return 2;
    case kLinuxButtonRight:
      return 3;
    default:
      return 0;
  }
}

// Reads eglGetError, so it must run right after the failing call, before another EGL call replaces
// the error.
void LogEglFailure(const char* step) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  LogLine(std::string("desktop: wayland: ") + step + " failed (" + code + ")");
}

// Whole-word search in a space-separated list. Padding both sides with spaces stops a match inside
// a longer name and still finds words at either end. A null list, from a failed query, has no
// words.
bool HasWord(const char* list, const char* word) {
  if (list == nullptr)
    return false;
  const std::string all = std::string(" ") + list + " ";
  return all.find(std::string(" ") + word + " ") != std::string::npos;
}

// The globals a probe looks for.
struct ProbeGlobals {
  bool compositor = false;
  bool layerShell = false;
};

// Only records which globals are advertised; the probe binds nothing.
void ProbeGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  auto* found = static_cast<ProbeGlobals*>(data);
  if (std::string_view(interface) == wl_compositor_interface.name)
    found->compositor = true;
  if (std::string_view(interface) == zwlr_layer_shell_v1_interface.name)
    found->layerShell = true;
}

void IgnoreGlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kProbeListener = {ProbeGlobal, IgnoreGlobalRemove};

}  // namespace

const WaylandSession& ProbeWaylandSession() {
  // Computed once per process on the first call; later calls get the same result even if the
  // compositor has changed since.
  static const WaylandSession session = [] {
    WaylandSession result;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // With WAYLAND_DISPLAY unset or empty, both flags stay false and no connection is tried.
    if (name == nullptr || *name == '\0')
      return result;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
      LogLine(std::string("desktop: wayland: no compositor answers on ") + name);
      return result;
    }
    ProbeGlobals found;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kProbeListener, &found);
    // One roundtrip receives every global advertised at connect time. connected needs the
    // compositor global, and layerShell needs connected.
    result.connected = wl_display_roundtrip(display) >= 0 && found.compositor;
    result.layerShell = result.connected && found.layerShell;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    LogLine(std::string("desktop: wayland: compositor on ") + name +
            (result.layerShell ? " offers layer-shell" : " offers no layer-shell"));
    return result;
  }();
  return session;
}

namespace {

class WaylandBackend;
class WaylandOutput;

// An output's surface, as swap chains know it.
struct WaylandSurface final : gfx::NativeSurface {
  // Lets WaylandContext get back from the gfx::NativeSurface a swap chain hands it to the output,
  // through dynamic_cast.
  explicit WaylandSurface(WaylandOutput& owner) : output(owner) {}
  WaylandOutput& output;
};

// One wl_output and the player's background surface on it.
class WaylandOutput final : public Output {
 public:
  WaylandOutput(WaylandBackend& backend, uint64_t id, uint32_t global, wl_output* output)
      : backend_(backend), id_(id), global_(global), output_(output) {}
  ~WaylandOutput() override;

  uint64_t Id() const override { return id_; }
  // Falls back to "wayland-<id>", e.g. "wayland-2", until the compositor sends a name.
  std::string Name() const override { return name_.empty() ? "wayland-" + std::to_string(id_) : name_; }
  OutputGeometry Geometry() const override;
  bool Exposed() const override;

  WaylandBackend& backend_;
  const uint64_t id_;
  const uint32_t global_;  // the registry name of its wl_output
  wl_output* output_;
  zxdg_output_v1* xdgOutput_ = nullptr;  // where it lies on the desktop, when offered
  std::string name_;
  // The logical position on the desktop. It comes from wl_output's geometry event until an
  // xdg_output exists, and from the xdg_output after that.
  int32_t x_ = 0, y_ = 0;
  // The output's current scale. It reaches the surface only at the next configure, as
  // bufferScale_.
  int32_t scale_ = 1;
  bool described_ = false;  // the wl_output's first done event arrived

  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  wl_egl_window* window_ = nullptr;
  EGLSurface eglSurface_ = EGL_NO_SURFACE;
  uint32_t width_ = 0, height_ = 0;  // logical, from the last configure
  int32_t bufferScale_ = 1;          // the scale the surface's buffers are made at
  bool configured_ = false;
  bool announced_ = false;  // the shell was told of it (OutputAdded)
  bool swapIntervalSet_ = false;
  wl_callback* frame_ = nullptr;  // waiting for the compositor to show the last frame
  // Configured afresh (mapped again after Hide, or resized): the compositor holds no frame
  // of ours to which damage could refer, so the next present changes all of the surface.
  bool wholeNext_ = true;
  // Refers back to this output; chain_ is made on it.
  WaylandSurface native_{*this};
  SwapChainSlot chain_;
};

class WaylandContext final : public gfx::ContextProvider {
 public:
  bool MakeCurrent() override;
  // Takes the outputs' surfaces (WaylandSurface).
  bool MakeSurfaceCurrent(gfx::NativeSurface& surface, gfx::SurfaceTarget* target) override;
  // Asks for the compositor's frame callback, then swaps with the damage where EGL takes it.
  void SwapBuffers(gfx::NativeSurface& surface, std::span<const gfx::Rect> damage) override;

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLContext context_ = EGL_NO_CONTEXT;
  // Whether EGL can make the context current with no surface; InitEgl refuses to continue without
  // it.
  bool surfaceless_ = false;
  std::unique_ptr<gfx::EglSwapper> swapper_;
};

class WaylandBackend final : public Backend {
 public:
  WaylandBackend() = default;
  ~WaylandBackend() override;

  const char* Name() const override { return "wayland"; }
  bool Start(BackendEvents& events, std::string* failure) override;
  gfx::ContextProvider& Context() override { return context_; }
  std::vector<Output*> Outputs() override;
  // One present and swap per output, each on its own surface.
  void Present(gfx::Device& device, std::span<const OutputFrame> frames) override;
  void Show() override;
  void Hide() override;
  void SetTitle(const std::string&) override {}  // layer surfaces have no title
  bool DesktopVisible() const override;
  bool shown() const { return shown_; }
  std::optional<OtherDesktop> FindOtherDesktop() const override { return std::nullopt; }

  // Registry and object events (the listeners' C callbacks land here).
  void Global(uint32_t name, const char* interface, uint32_t version);
  void GlobalRemoved(uint32_t name);
  void OutputDescribed(WaylandOutput& output);
  void Configured(WaylandOutput& output, uint32_t serial, uint32_t width, uint32_t height);
  void Closed(WaylandOutput& output);
  void FrameShown(WaylandOutput& output);
  void PointerAt(wl_surface* surface, wl_fixed_t x, wl_fixed_t y);
  void PointerButton(uint32_t button, bool pressed);
  void PointerAxis(uint32_t axis, wl_fixed_t value);
  void PointerLeft();
  void SeatCapabilities(uint32_t capabilities);

  WaylandContext context_;

 private:
  bool InitEgl(std::string* failure);
  void CreateSurface(WaylandOutput& output);
  void SetUpLayer(WaylandOutput& output);
  void AskWhereItLies(WaylandOutput& output);
  void DestroySurface(WaylandOutput& output);
  void ReadEvents();
  void DispatchPending();
  void ConnectionLost();
  void SendPointer(PointerEvent::Kind kind, uint32_t button = 0, int32_t wheel = 0);

  BackendEvents* events_ = nullptr;
  bool started_ = false;
  bool shown_ = false;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  zxdg_output_manager_v1* xdgOutputs_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
  uint64_t nextId_ = 1;
  // The output whose surface the pointer is over; null outside all of ours.
  WaylandOutput* pointerOutput_ = nullptr;
  // In buffer pixels of pointerOutput_.
  double pointerX_ = 0, pointerY_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
  // Disconnected first in the destructor, so no dispatch runs during teardown.
  QMetaObject::Connection flushBeforeBlocking_;
};

// --- listeners -------------------------------------------------------------------------

void OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  // Each listener's data pointer is the backend or the output it was added with.
  static_cast<WaylandBackend*>(data)->Global(name, interface, version);
}

void OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
  static_cast<WaylandBackend*>(data)->GlobalRemoved(name);
}

constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Used only while no xdg_output describes the output, since xdg_output's position then replaces
// it.
void OnOutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                      const char*, const char*, int32_t) {
  auto* output = static_cast<WaylandOutput*>(data);
  if (output->xdgOutput_ == nullptr) {
    output->x_ = x;
    output->y_ = y;
  }
}

void OnOutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}

// done closes a group of wl_output events; the backend acts only on the whole group.
void OnOutputDone(void* data, wl_output*) {
  auto* output = static_cast<WaylandOutput*>(data);
  output->backend_.OutputDescribed(*output);
}

void OnOutputScale(void* data, wl_output*, int32_t factor) {
  // A factor below 1 is taken as 1, so pixel sizes never come out zero or negative.
  static_cast<WaylandOutput*>(data)->scale_ = std::max(factor, 1);
}

void OnOutputName(void* data, wl_output*, const char* name) {
  // Copied into a std::string, so nothing here refers to the library's string after the callback
  // returns.
  static_cast<WaylandOutput*>(data)->name_ = name;
}

void OnOutputDescription(void*, wl_output*, const char*) {}

constexpr wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                                OnOutputScale,    OnOutputName, OnOutputDescription};

// wl_output's own position is the hardware's idea (wlroots sends 0, 0); the logical one
// comes from xdg_output.
void OnXdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* output = static_cast<WaylandOutput*>(data);
  output->x_ = x;
  output->y_ = y;
}

void OnXdgSize(void*, zxdg_output_v1*, int32_t, int32_t) {}

// Before version 3 the xdg_output closes its own group of events.
void OnXdgDone(void* data, zxdg_output_v1* xdgOutput) {
  // From version 3 on, wl_output's own done closes the group, so only older xdg_outputs forward
  // theirs. OnOutputDone ignores its wl_output argument, so null is fine.
  if (zxdg_output_v1_get_version(xdgOutput) < 3)
    OnOutputDone(data, nullptr);
}

void OnXdgName(void*, zxdg_output_v1*, const char*) {}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

constexpr zxdg_output_v1_listener kXdgOutputListener = {OnXdgPosition, OnXdgSize, OnXdgDone,
                                                        OnXdgName, OnXdgDescription};

void OnLayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                      uint32_t height) {
  auto* output = static_cast<WaylandOutput*>(data);
  output->backend_.Configured(*output, serial, width, height);
}

void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
  auto* output = static_cast<WaylandOutput*>(data);
  output->backend_.Closed(*output);
}

constexpr zwlr_layer_surface_v1_listener kLayerListener = {OnLayerConfigure, OnLayerClosed};

void OnFrameDone(void* data, wl_callback*, uint32_t) {
  auto* output = static_cast<WaylandOutput*>(data);
  output->backend_.FrameShown(*output);
}

constexpr wl_callback_listener kFrameListener = {OnFrameDone};

void OnPointerEnter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x,
                    wl_fixed_t y) {
  static_cast<WaylandBackend*>(data)->PointerAt(surface, x, y);
}

void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
  static_cast<WaylandBackend*>(data)->PointerLeft();
}

void OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  // Motion names no surface; PointerAt keeps the output from the last enter.
  static_cast<WaylandBackend*>(data)->PointerAt(nullptr, x, y);
}

void OnPointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button,
                     uint32_t state) {
  static_cast<WaylandBackend*>(data)->PointerButton(button,
                                                    state == WL_POINTER_BUTTON_STATE_PRESSED);
}

void OnPointerAxis(void* data, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
  static_cast<WaylandBackend*>(data)->PointerAxis(axis, value);
}

// Version 5 events: the frame groups, sources and discrete steps are not needed.
void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

// The trailing null fills a slot for events above version 5. Those are never sent, since the seat
// is bound at version 5 at most.
constexpr wl_pointer_listener kPointerListener = {
    OnPointerEnter, OnPointerLeave,      OnPointerMotion,   OnPointerButton,      OnPointerAxis,
    OnPointerFrame, OnPointerAxisSource, OnPointerAxisStop, OnPointerAxisDiscrete, nullptr};

void OnSeatCapabilities(void* data, wl_seat*, uint32_t capabilities) {
  static_cast<WaylandBackend*>(data)->SeatCapabilities(capabilities);
}

void OnSeatName(void*, wl_seat*, const char*) {}

constexpr wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

// --- WaylandOutput ---------------------------------------------------------------------

WaylandOutput::~WaylandOutput() {
  // The xdg_output goes before the wl_output it describes.
  if (xdgOutput_ != nullptr)
    zxdg_output_v1_destroy(xdgOutput_);
  if (output_ != nullptr) {
    // release also tells the compositor. Objects too old for it can only be destroyed on the
    // client side.
    if (wl_output_get_version(output_) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
      wl_output_release(output_);
    else
      wl_output_destroy(output_);
  }
}

// Logical position and size at the scale of the last configure. The pixel sizes are their product,
// e.g. 1280x720 at scale 2 gives 2560x1440.
OutputGeometry WaylandOutput::Geometry() const {
  OutputGeometry geometry;
  geometry.x = x_;
  geometry.y = y_;
  geometry.width = width_;
  geometry.height = height_;
  geometry.scale = bufferScale_;
  geometry.pixelWidth = width_ * static_cast<uint32_t>(bufferScale_);
  geometry.pixelHeight = height_ * static_cast<uint32_t>(bufferScale_);
  return geometry;
}

bool WaylandOutput::Exposed() const {
  // Also requires that no frame callback is outstanding, so each output gets at most one present
  // per frame the compositor shows.
  return backend_.shown() && configured_ && eglSurface_ != EGL_NO_SURFACE && frame_ == nullptr;
}

// --- WaylandContext --------------------------------------------------------------------

bool WaylandContext::MakeCurrent() {
  // Every frame asks; whichever output's surface is current serves for offscreen drawing.
  if (eglGetCurrentContext() == context_)
    return true;
  // Binds no surface, which relies on the surfaceless support that InitEgl requires.
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
    LogEglFailure("eglMakeCurrent");
    return false;
  }
  return true;
}

bool WaylandContext::MakeSurfaceCurrent(gfx::NativeSurface& surface, gfx::SurfaceTarget* target) {
  // Surfaces of other kinds, and outputs whose EGL surface failed or is already gone, are refused.
  auto* own = dynamic_cast<WaylandSurface*>(&surface);
  if (own == nullptr || own->output.eglSurface_ == EGL_NO_SURFACE)
    return false;
  WaylandOutput& output = own->output;
  // eglMakeCurrent is skipped when this output's surface is already the draw surface.
  if (eglGetCurrentSurface(EGL_DRAW) != output.eglSurface_ &&
      !eglMakeCurrent(display_, output.eglSurface_, output.eglSurface_, context_)) {
    LogEglFailure("eglMakeCurrent on an output");
    return false;
  }
  if (!output.swapIntervalSet_) {
    // The frame callback paces each output; a swap must never wait for the compositor.
    eglSwapInterval(display_, 0);
    // DestroySurface clears this, so a newly made EGL surface gets the interval set again.
    output.swapIntervalSet_ = true;
  }
  // The target is framebuffer 0 at the surface's pixel size.
  const OutputGeometry geometry = output.Geometry();
  *target = {0, geometry.pixelWidth, geometry.pixelHeight};
  return true;
}

void WaylandContext::SwapBuffers(gfx::NativeSurface& surface, std::span<const gfx::Rect> damage) {
  auto* own = dynamic_cast<WaylandSurface*>(&surface);
  if (own == nullptr || own->output.eglSurface_ == EGL_NO_SURFACE)
    return;
  WaylandOutput& output = own->output;
  // The callback is requested before the swap, so the commit the swap makes carries it. Exposed
  // stays false until FrameShown clears frame_.
  output.frame_ = wl_surface_frame(output.surface_);
  wl_callback_add_listener(output.frame_, &kFrameListener, &output);
  // The scale travels in the same commit as the buffer sized for it.
  wl_surface_set_buffer_scale(output.surface_, output.bufferScale_);
  swapper_->Swap(output.eglSurface_, output.Geometry().pixelHeight, damage);
}

// --- WaylandBackend --------------------------------------------------------------------

WaylandBackend::~WaylandBackend() {
  // Event handling stops first, so no callback can land on half-torn-down state.
  QObject::disconnect(flushBeforeBlocking_);
  notifier_.reset();
  // EGL surfaces and layer surfaces go while the EGL display and wl_display still exist. Clearing
  // the list then runs the outputs' destructors, which release their wl_output and xdg_output
  // proxies.
  for (auto& output : outputs_)
    DestroySurface(*output);
  outputs_.clear();
  if (context_.context_ != EGL_NO_CONTEXT) {
    // The context is released before it is destroyed.
    eglMakeCurrent(context_.display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(context_.display_, context_.context_);
  }
  // The EGL display belongs to this wl_display and goes with it.
  if (context_.display_ != EGL_NO_DISPLAY)
    eglTerminate(context_.display_);
  // Every proxy is destroyed before the display it belongs to is disconnected.
  if (pointer_ != nullptr)
    wl_pointer_destroy(pointer_);
  if (seat_ != nullptr)
    wl_seat_destroy(seat_);
  if (xdgOutputs_ != nullptr)
    zxdg_output_manager_v1_destroy(xdgOutputs_);
  if (layerShell_ != nullptr) {
    // The destroy request exists only from version 3; for older versions only the client-side
    // proxy is freed.
    if (zwlr_layer_shell_v1_get_version(layerShell_) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
      zwlr_layer_shell_v1_destroy(layerShell_);
    else
      wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell_));
  }
  if (compositor_ != nullptr)
    wl_compositor_destroy(compositor_);
  if (registry_ != nullptr)
    wl_registry_destroy(registry_);
  if (display_ != nullptr)
    wl_display_disconnect(display_);
}

bool WaylandBackend::Start(BackendEvents& events, std::string* failure) {
  events_ = &events;
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) {
    *failure = "no Wayland compositor answers (WAYLAND_DISPLAY)";
    return false;
  }
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The first roundtrip binds the globals. The second lets the outputs and xdg_outputs bound
  // during it send their descriptions. Those create no surfaces yet, because started_ is still
  // false.
  if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
    *failure = "the Wayland compositor stopped answering";
    return false;
  }
  if (compositor_ == nullptr || layerShell_ == nullptr) {
    *failure = "the Wayland compositor offers no background layer (wlr layer-shell)";
    return false;
  }
  if (!InitEgl(failure))
    return false;
  // Every output known by now gets its surface here; outputs that appear later get theirs from
  // OutputDescribed.
  for (auto& output : outputs_)
    CreateSurface(*output);
  // The first configure of every surface: the outputs' sizes.
  if (wl_display_roundtrip(display_) < 0) {
    *failure = "the Wayland compositor stopped answering";
    return false;
  }
  // Qt's loop wakes when the socket becomes readable, and ReadEvents then reads and dispatches.
  notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { ReadEvents(); });
  // EGL reads from the same socket: events it queued for us wait for a dispatch, and
  // requests made while rendering wait for a flush.
  flushBeforeBlocking_ =
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                       notifier_.get(), [this] { DispatchPending(); });
  // From here on, configures and descriptions are told to the shell.
  started_ = true;
  // Outputs configured during Start are not told through OutputAdded; they are the ones Outputs()
  // lists at this point. An output not yet configured is announced at its first configure.
  for (auto& output : outputs_)
    output->announced_ = output->configured_;
  return true;
}

bool WaylandBackend::InitEgl(std::string* failure) {
  *failure = "no OpenGL 3.3 core context on the Wayland compositor (--verbose says why)";
  // As for the headless context: the EXT entry point, since the EGL 1.5 core one aborts
  // inside libepoxy's dispatch on Mesa 22.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  // Either extension name provides EGL_PLATFORM_WAYLAND_EXT for the EXT entry point.
  if (!HasWord(clientExtensions, "EGL_EXT_platform_wayland") &&
      !HasWord(clientExtensions, "EGL_KHR_platform_wayland")) {
    LogLine("desktop: wayland: EGL has no Wayland platform");
    return false;
  }
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_WAYLAND_EXT, display_, nullptr);
  if (display == EGL_NO_DISPLAY) {
    LogEglFailure("eglGetPlatformDisplayEXT");
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    LogEglFailure("eglInitialize");
    return false;
  }
  // Stored as soon as it is initialized, so the destructor terminates it even when a later step
  // fails.
  context_.display_ = display;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    LogEglFailure("eglBindAPI");
    return false;
  }
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,   EGL_RED_SIZE,   8,
                                     EGL_GREEN_SIZE,   8,              EGL_BLUE_SIZE,
                                     8,                EGL_ALPHA_SIZE, 0,
                                     EGL_NONE};
  EGLint count = 0;
  // Only the first matching config is taken.
  if (!eglChooseConfig(display, configAttributes, &context_.config_, 1, &count) || count < 1) {
    LogEglFailure("eglChooseConfig");
    return false;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  context_.context_ = eglCreateContext(display, context_.config_, EGL_NO_CONTEXT, contextAttributes);
  if (context_.context_ == EGL_NO_CONTEXT) {
    LogEglFailure("eglCreateContext");
    return false;
  }
  // Checked after the swapper is made. Without surfaceless contexts, MakeCurrent could not work
  // before any output surface exists, so Start fails.
  context_.surfaceless_ = HasWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
  context_.swapper_ = std::make_unique<gfx::EglSwapper>(display);
  if (!context_.surfaceless_) {
    LogLine("desktop: wayland: EGL cannot make a context current without a surface");
    return false;
  }
  // Made current now so that glGetString has a context to answer from.
  if (!context_.MakeCurrent())
    return false;
  LogLine("desktop: wayland: EGL " + std::to_string(major) + "." + std::to_string(minor) + ", " +
          reinterpret_cast<const char*>(glGetString(GL_RENDERER)) +
          (context_.swapper_->takesDamage() ? ", swaps with damage" : ", plain swaps"));
  // The failure text was set up front for every early return; success clears it.
  failure->clear();
  return true;
}

// Versions are capped at those the listeners here handle, e.g. a compositor offering wl_seat 9
// gets it bound at 5.
void WaylandBackend::Global(uint32_t name, const char* interface, uint32_t version) {
  const std::string_view kind(interface);
  if (kind == wl_compositor_interface.name) {
    compositor_ = static_cast<wl_compositor*>(
        wl_registry_bind(registry_, name, &wl_compositor_interface, std::min(version, 4u)));
  } else if (kind == zwlr_layer_shell_v1_interface.name) {
    layerShell_ = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry_, name, &zwlr_layer_shell_v1_interface, std::min(version, 3u)));
  } else if (kind == zxdg_output_manager_v1_interface.name) {
    xdgOutputs_ = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry_, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
    // The manager may be announced after some wl_outputs, so those outputs ask for their
    // xdg_output now.
    for (auto& output : outputs_)
      AskWhereItLies(*output);
  } else if (kind == wl_seat_interface.name && seat_ == nullptr) {
    seat_ = static_cast<wl_seat*>(
        wl_registry_bind(registry_, name, &wl_seat_interface, std::min(version, 5u)));
    wl_seat_add_listener(seat_, &kSeatListener, this);
  } else if (kind == wl_output_interface.name) {
    auto* bound = static_cast<wl_output*>(
        wl_registry_bind(registry_, name, &wl_output_interface, std::min(version, 4u)));
    // An output bound after Start gets its surface when its first done arrives.
    outputs_.push_back(std::make_unique<WaylandOutput>(*this, nextId_++, name, bound));
    wl_output_add_listener(bound, &kOutputListener, outputs_.back().get());
    AskWhereItLies(*outputs_.back());
  }
}

void WaylandBackend::AskWhereItLies(WaylandOutput& output) {
  // At most one xdg_output per output, and none until the manager is bound.
  if (xdgOutputs_ == nullptr || output.xdgOutput_ != nullptr)
    return;
  output.xdgOutput_ = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, output.output_);
  zxdg_output_v1_add_listener(output.xdgOutput_, &kXdgOutputListener, &output);
}

void WaylandBackend::OutputDescribed(WaylandOutput& output) {
  // A later done carries no resize itself; the shell hears of the change now only if it already
  // knows the output.
  if (output.described_) {
    // A new scale or position: the surface follows at its next configure or frame.
    if (started_ && output.announced_)
      events_->OutputChanged(output);
    return;
  }
  output.described_ = true;
  // Before Start, or without layer-shell, the surface waits for Start's loop.
  if (started_ && layerShell_ != nullptr)
    CreateSurface(output);  // announced at its first configure
}

void WaylandBackend::CreateSurface(WaylandOutput& output) {
  // Idempotent, so Start's loop and OutputDescribed never make two surfaces for one output.
  if (output.surface_ != nullptr)
    return;
  output.surface_ = wl_compositor_create_surface(compositor_);
  output.layer_ = zwlr_layer_shell_v1_get_layer_surface(
      layerShell_, output.surface_, output.output_, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "quenlow");
  zwlr_layer_surface_v1_add_listener(output.layer_, &kLayerListener, &output);
  SetUpLayer(output);
}

void WaylandBackend::SetUpLayer(WaylandOutput& output) {
  zwlr_layer_surface_v1_set_anchor(output.layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // A size of 0 with all four anchors leaves the size to the compositor: the whole output.
  zwlr_layer_surface_v1_set_size(output.layer_, 0, 0);  // the whole output
  // -1 keeps other surfaces' exclusive zones from moving it, so it covers the output under panels
  // as well.
  zwlr_layer_surface_v1_set_exclusive_zone(output.layer_, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      output.layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  wl_surface_commit(output.surface_);  // without a buffer: asks for a configure
}

void WaylandBackend::DestroySurface(WaylandOutput& output) {
  // The swap chain goes first, since it was made on this surface.
  output.chain_.Reset();
  if (output.eglSurface_ != EGL_NO_SURFACE) {
    // A surface must not be destroyed while it is current; the context stays current with no
    // surface instead.
    if (eglGetCurrentSurface(EGL_DRAW) == output.eglSurface_)
      eglMakeCurrent(context_.display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_.context_);
    eglDestroySurface(context_.display_, output.eglSurface_);
    output.eglSurface_ = EGL_NO_SURFACE;
  }
  if (output.window_ != nullptr) {
    wl_egl_window_destroy(output.window_);
    output.window_ = nullptr;
  }
  if (output.frame_ != nullptr) {
    wl_callback_destroy(output.frame_);
    output.frame_ = nullptr;
  }
  if (output.layer_ != nullptr) {
    zwlr_layer_surface_v1_destroy(output.layer_);
    output.layer_ = nullptr;
  }
  if (output.surface_ != nullptr) {
    wl_surface_destroy(output.surface_);
    output.surface_ = nullptr;
  }
  // Back to the state before the first configure, so Outputs() and Exposed() skip the output.
  output.configured_ = false;
  output.swapIntervalSet_ = false;
  output.width_ = output.height_ = 0;
}

void WaylandBackend::Configured(WaylandOutput& output, uint32_t serial, uint32_t width,
                                uint32_t height) {
  // Acked first, as the protocol requires before the next commit.
  zwlr_layer_surface_v1_ack_configure(output.layer_, serial);
  // Zero would mean "your choice"; the surface is anchored everywhere, so it never comes,
  // but a surface of no pixels must not reach EGL.
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  // Computed before the fields are overwritten. A first configure, a new size, or a scale changed
  // since the last configure all count.
  const bool changed = width != output.width_ || height != output.height_ ||
                       output.bufferScale_ != output.scale_ || !output.configured_;
  output.width_ = width;
  output.height_ = height;
  output.bufferScale_ = output.scale_;
  const auto pixelWidth = static_cast<int>(width) * output.bufferScale_;
  const auto pixelHeight = static_cast<int>(height) * output.bufferScale_;
  // The first configure makes the EGL window; later ones resize it, keeping the top-left corner in
  // place (dx and dy are 0).
  if (output.window_ == nullptr) {
    output.window_ = wl_egl_window_create(output.surface_, pixelWidth, pixelHeight);
    output.eglSurface_ = eglCreatePlatformWindowSurfaceEXT(context_.display_, context_.config_,
                                                           output.window_, nullptr);
    if (output.eglSurface_ == EGL_NO_SURFACE) {
      LogEglFailure("eglCreatePlatformWindowSurfaceEXT");
      // configured_ stays false, so the output is neither listed nor announced.
      return;
    }
  } else {
    wl_egl_window_resize(output.window_, pixelWidth, pixelHeight, 0, 0);
  }
  output.configured_ = true;
  output.wholeNext_ = true;
  LogLine("desktop: wayland: output " + output.Name() + " is " + std::to_string(pixelWidth) + "x" +
          std::to_string(pixelHeight) + " pixels");
  // During Start, telling the shell is left to the end of Start.
  if (!started_)
    return;
  // The first configure after Start announces the output; later ones report a change only when
  // something changed.
  if (!output.announced_) {
    output.announced_ = true;
    events_->OutputAdded(output);
  } else if (changed) {
    events_->OutputChanged(output);
  }
  // Every configure asks for a frame, since a newly mapped or resized surface shows nothing of
  // ours until the next present.
  events_->FrameWanted(output);
}

void WaylandBackend::Closed(WaylandOutput& output) {
  // The compositor took the surface away (its output is going): the output goes with it.
  GlobalRemoved(output.global_);
}

void WaylandBackend::GlobalRemoved(uint32_t name) {
  // Names of globals that are not outputs, such as the seat, match nothing and are ignored.
  const auto found = std::find_if(outputs_.begin(), outputs_.end(),
                                  [name](const auto& output) { return output->global_ == name; });
  if (found == outputs_.end())
    return;
  // Taken out of the list before the shell is told, so Outputs() called during OutputRemoved no
  // longer lists it. The object itself lives until this function returns.
  std::unique_ptr<WaylandOutput> output = std::move(*found);
  outputs_.erase(found);
  if (pointerOutput_ == output.get())
    pointerOutput_ = nullptr;
  LogLine("desktop: wayland: output " + output->Name() + " removed");
  if (output->announced_)
    events_->OutputRemoved(*output);
  // The surfaces go after the shell has let go; the destructor then releases the wl_output.
  DestroySurface(*output);
}

void WaylandBackend::FrameShown(WaylandOutput& output) {
  // The compositor has shown the last frame, so the output is exposed again.
  wl_callback_destroy(output.frame_);
  output.frame_ = nullptr;
}

std::vector<Output*> WaylandBackend::Outputs() {
  std::vector<Output*> result;
  for (auto& output : outputs_) {
    // Before Start ends, every configured output is listed; after that, only those the shell was
    // told of.
    if (output->configured_ && output->eglSurface_ != EGL_NO_SURFACE &&
        (!started_ || output->announced_))
      result.push_back(output.get());
  }
  return result;
}

void WaylandBackend::Present(gfx::Device& device, std::span<const OutputFrame> frames) {
  for (const OutputFrame& frame : frames) {
    // Frames name outputs by pointer; one removed in the meantime is not found and is skipped.
    const auto own = std::find_if(outputs_.begin(), outputs_.end(), [&frame](const auto& output) {
      return output.get() == frame.output;
    });
    // An output still waiting for its frame callback is skipped, not queued.
    if (own == outputs_.end() || !(*own)->Exposed())
      continue;
    WaylandOutput& output = **own;
    gfx::SwapChain* chain = output.chain_.On(device, output.native_);
    if (chain == nullptr)
      continue;
    gfx::Rect damage;
    // An empty destination means the whole surface. wholeNext_ is cleared only after a present
    // succeeds, so after a failure the next present still sends the whole surface.
    if (device.Present(*chain, RegionOf(frame, {}, output.wholeNext_, &damage)))
      output.wholeNext_ = false;
  }
}

void WaylandBackend::Show() {
  // A layer surface is mapped by its first frame after a configure; the shell's next frame
  // is that frame.
  if (shown_)
    return;
  shown_ = true;
  for (auto& output : outputs_) {
    // A surface unmapped by Hide commits again with its layer state, which asks for a new
    // configure; that configure then asks for a frame.
    if (output->layer_ != nullptr && !output->configured_)
      SetUpLayer(*output);  // back from Hide: the compositor configures it afresh
  }
  // Sends the requests now instead of at the next dispatch.
  wl_display_flush(display_);
}

void WaylandBackend::Hide() {
  // A null buffer unmaps a layer surface; the outputs stay known to the shell, only not
  // exposed, and their surfaces come back with Show.
  if (!shown_)
    return;
  shown_ = false;
  for (auto& output : outputs_) {
    if (output->surface_ == nullptr)
      continue;
    wl_surface_attach(output->surface_, nullptr, 0, 0);
    wl_surface_commit(output->surface_);
    // The output is not exposed, and not counted by DesktopVisible, until the compositor
    // configures it again after Show.
    output->configured_ = false;
    // Dropped so that Exposed does not keep waiting on it after Show.
    if (output->frame_ != nullptr) {
      wl_callback_destroy(output->frame_);
      output->frame_ = nullptr;
    }
  }
  wl_display_flush(display_);
}

bool WaylandBackend::DesktopVisible() const {
  // Visible while shown, as long as at least one surface is configured.
  return shown_ && std::any_of(outputs_.begin(), outputs_.end(),
                               [](const auto& output) { return output->configured_; });
}

void WaylandBackend::ReadEvents() {
  // prepare_read fails while events are queued, so those are dispatched first. The flush then
  // sends the requests they made before this client blocks on reading.
  while (wl_display_prepare_read(display_) != 0)
    wl_display_dispatch_pending(display_);
  wl_display_flush(display_);
  // A failure here means a socket error or that the compositor hung up.
  if (wl_display_read_events(display_) < 0) {
    ConnectionLost();
    return;
  }
  DispatchPending();
}

void WaylandBackend::DispatchPending() {
  // Runs on every aboutToBlock. Once the connection is lost the notifier is disabled, and this
  // does nothing.
  if (display_ == nullptr || !notifier_ || !notifier_->isEnabled())
    return;
  // Either a failed dispatch or an error already set on the display ends the connection.
  if (wl_display_dispatch_pending(display_) < 0 || wl_display_get_error(display_) != 0) {
    ConnectionLost();
    return;
  }
  wl_display_flush(display_);
}

void WaylandBackend::ConnectionLost() {
  LogLine("desktop: wayland: the connection to the compositor is lost (error " +
          std::to_string(wl_display_get_error(display_)) + ")");
  // Disabling the notifier stops both ReadEvents and DispatchPending.
  notifier_->setEnabled(false);
  std::fputs("quenlow: the Wayland compositor went away\n", stderr);
  // Each removal tells the shell and frees that output's surfaces; the loop ends once the list is
  // empty.
  while (!outputs_.empty())
    GlobalRemoved(outputs_.back()->global_);
}

void WaylandBackend::SeatCapabilities(uint32_t capabilities) {
  const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  // Follows the seat as its pointer capability comes and goes.
  if (hasPointer && pointer_ == nullptr) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kPointerListener, this);
  } else if (!hasPointer && pointer_ != nullptr) {
    wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
    pointerOutput_ = nullptr;
  }
}

void WaylandBackend::PointerAt(wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  // Enter names a surface, so the output is looked up again and is null if the surface is not
  // ours. Motion keeps the output of the last enter.
  if (surface != nullptr) {
    pointerOutput_ = nullptr;
    for (auto& output : outputs_) {
      if (output->surface_ == surface)
        pointerOutput_ = output.get();
    }
  }
  if (pointerOutput_ == nullptr)
    return;
  // Surface coordinates times the buffer scale, e.g. x 100.5 at scale 2 gives pixel 201.
  pointerX_ = wl_fixed_to_double(x) * pointerOutput_->bufferScale_;
  pointerY_ = wl_fixed_to_double(y) * pointerOutput_->bufferScale_;
  SendPointer(PointerEvent::Kind::kMove);
}

void WaylandBackend::PointerButton(uint32_t button, bool pressed) {
  const uint32_t number = ButtonNumber(button);
  if (number != 0)
    SendPointer(pressed ? PointerEvent::Kind::kPress : PointerEvent::Kind::kRelease, number);
}

void WaylandBackend::PointerAxis(uint32_t axis, wl_fixed_t value) {
  if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL)
    return;
  // Ten surface units a notch, positive towards the user; a notch is 15 degrees, 120 eighths.
  const auto wheel = static_cast<int32_t>(-wl_fixed_to_double(value) * 12.0);
  // Movements too small to make a whole unit truncate to 0 and are dropped.
  if (wheel != 0)
    SendPointer(PointerEvent::Kind::kWheel, 0, wheel);
}

void WaylandBackend::PointerLeft() {
  // A leave is reported only when the pointer was over one of our outputs.
  if (pointerOutput_ != nullptr)
    SendPointer(PointerEvent::Kind::kLeave);
  pointerOutput_ = nullptr;
}

void WaylandBackend::SendPointer(PointerEvent::Kind kind, uint32_t button, int32_t wheel) {
  // Nothing reaches the shell for an output it was never told of.
  if (pointerOutput_ == nullptr || !pointerOutput_->announced_)
    return;
  PointerEvent event;
  event.kind = kind;
  event.output = pointerOutput_->Id();
  event.x = pointerX_;
  event.y = pointerY_;
  event.button = button;
  event.wheel = wheel;
  events_->Pointer(event);
}

}  // namespace

std::unique_ptr<Backend> CreateWaylandBackend() {
  return std::make_unique<WaylandBackend>();
}

}  // namespace desktop
