#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfx/context.h"
#include "render/damage.h"

namespace gfx {
class GlDevice;
class Surface;
}  // namespace gfx

// The one interface between the application shell and a windowing system. A backend puts
// the player's surfaces where the desktop is (X11: a desktop-type window; Wayland, later:
// background layer surfaces, one per output), reports the outputs, gives the OpenGL
// context the device draws with and shows finished frames on each output, delivers the
// pointer and keyboard input meant for the desktop, says whether anyone can see the
// desktop, and finds another program's desktop. The shell chooses a backend from the
// probed table (ChooseBackend) and includes no window-system header itself.
//
// Threads: the GUI thread only. Events arrive from the toolkit's event loop.
namespace desktop {

// Where an output lies and how large its surface is.
struct OutputGeometry {
  int32_t x = 0, y = 0;                      // on the virtual desktop, logical pixels
  uint32_t width = 0, height = 0;            // logical pixels
  double scale = 1;                          // device pixels per logical pixel
  uint32_t pixelWidth = 0, pixelHeight = 0;  // the surface in device pixels: the back buffer's size
};

// One surface of the player on one output (or, for X11, the one window spanning them).
class Output {
 public:
  virtual ~Output() = default;

  // Stable for the output's life; outputs are told apart by it in events.
  virtual uint64_t Id() const = 0;
  virtual std::string Name() const = 0;
  virtual OutputGeometry Geometry() const = 0;
  // True while the surface is mapped and exposed: drawing into it can be seen.
  virtual bool Exposed() const = 0;
  // Shows the device's finished back buffer on this output. `damage` lists the
  // rectangles of it that changed since the last present (empty: all of it); a backend
  // may copy only those. The device must have been made on the backend's Context().
  virtual void Present(gfx::GlDevice& device, std::span<const PixelRect> damage) = 0;
  // Shows `part` (pixels, top row first) of `view`, a render-target surface of the device,
  // stretched over the whole output: a view of the output's own, or its share of one view
  // spanning several outputs.
  virtual void PresentView(gfx::GlDevice& device, const gfx::Surface& view,
                           const PixelRect& part) = 0;
};

struct PointerEvent {
  enum class Kind { kMove, kPress, kRelease, kWheel, kLeave };
  Kind kind = Kind::kMove;
  uint64_t output = 0;  // Output::Id
  double x = 0, y = 0;  // device pixels of the output, origin top-left
  uint32_t button = 0;  // 1 left, 2 middle, 3 right (press and release)
  int32_t wheel = 0;    // eighths of a degree, positive away from the user
  uint32_t modifiers = 0;
};

struct KeyEvent {
  bool pressed = true;
  uint32_t key = 0;  // the toolkit's key code
  std::string text;  // UTF-8, empty for keys that type nothing
  uint32_t modifiers = 0;
};

// Files dropped on an output from another program (XDND, text/uri-list).
struct DropEvent {
  uint64_t output = 0;               // Output::Id
  double x = 0, y = 0;               // device pixels of the output, origin top-left
  std::vector<std::string> paths;    // local files, as the file system spells them
  bool move = false;                 // the source asked for a move, not a copy
};

// Another program's desktop window (a file manager drawing icons): it or its icons may
// cover the player.
struct OtherDesktop {
  uint64_t id = 0;
  std::string title;
};

// What a backend tells the shell. Every call comes from the event loop, never from inside
// a call the shell made.
class BackendEvents {
 public:
  virtual ~BackendEvents() = default;
  virtual void OutputAdded(Output& output) = 0;
  // Before the output is destroyed.
  virtual void OutputRemoved(Output& output) = 0;
  // Its geometry or scale changed: the view of that output is laid out afresh.
  virtual void OutputChanged(Output& output) = 0;
  // Exposed or resized: a frame is wanted at once.
  virtual void FrameWanted(Output& output) = 0;
  virtual void DesktopVisibilityChanged(bool visible) = 0;
  virtual void Pointer(const PointerEvent& event) = 0;
  virtual void Key(const KeyEvent& event) = 0;
  virtual void Drop(const DropEvent& event) { (void)event; }
};

struct BackendOptions {
  bool ordinaryWindow = false;  // --window: a preview window instead of the desktop
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual const char* Name() const = 0;
  // Creates the surfaces (hidden) and the OpenGL 3.3 core context, made current. On
  // failure returns false with `failure` set to a sentence for the user (the details are
  // in the verbose log). `events` must outlive the backend.
  virtual bool Start(BackendEvents& events, std::string* failure) = 0;
  // The context every output's device is made on; valid after Start.
  virtual gfx::ContextProvider& Context() = 0;
  // The outputs now, in a stable order; valid after Start.
  virtual std::vector<Output*> Outputs() = 0;
  // Shows the surfaces in their place (the desktop: below every other window), or hides
  // them.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // The surfaces' title ("Quenlow"): what a window manager shows for a preview window.
  virtual void SetTitle(const std::string& title) = 0;
  // Whether anyone can see the desktop (some output exposed).
  virtual bool DesktopVisible() const = 0;
  virtual std::optional<OtherDesktop> FindOtherDesktop() const = 0;
  // The part of `output` that panels and docks leave free, in device pixels of the output
  // (origin top-left); empty when the desktop says nothing (then the whole output is).
  virtual PixelRect WorkArea(const Output& output) const {
    (void)output;
    return {};
  }
  // Desktop icons shown: the surfaces go just above another program's desktop window
  // (still below every ordinary window), so that it does not cover the icons and the
  // animation; false puts them back at the bottom. Nothing happens without such a window.
  virtual void SetAboveOtherDesktop(bool above) { (void)above; }
};

// An entry of the backend table: its name, whether it can run in this session with these
// options, and how to make it.
struct BackendEntry {
  const char* name;
  bool (*available)(const BackendOptions& options);
  std::unique_ptr<Backend> (*create)(const BackendOptions& options);
};

// Before the QGuiApplication: the Qt platform this session's desktop needs ("xcb",
// "wayland;xcb"; empty: none can play), and a sentence for the user when the desktop
// cannot be reached as it should (a Wayland compositor without layer-shell).
struct SessionPlatform {
  std::string qtPlatform;
  std::string message;
};
SessionPlatform ChooseSessionPlatform(const BackendOptions& options);

// The backends in the order they are tried.
std::span<const BackendEntry> Backends();
// The first backend whose probe says it can run; empty when none can. Needs the
// QGuiApplication.
std::unique_ptr<Backend> ChooseBackend(const BackendOptions& options);

}  // namespace desktop
