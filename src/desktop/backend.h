#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/pixel_rect.h"
#include "gfx/context.h"

namespace gfx {
class Device;
class Surface;
}  // namespace gfx

// The one interface between the application shell and a windowing system. A backend puts
// the player's surfaces where the desktop is (X11: a desktop-type window; Wayland:
// background layer surfaces, one per output; null: offscreen surfaces), reports the
// outputs, gives the OpenGL context the device draws with and shows finished frames on each
// output through the device's swap chains, delivers the pointer and keyboard input meant
// for the desktop, says whether anyone can see the desktop, and finds another program's
// desktop. The shell chooses a backend from the probed table (ChooseBackend) and includes
// no window-system header itself.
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
  // True while the surface is mapped and exposed: drawing into it can be seen, and a
  // frame presented to it is shown.
  virtual bool Exposed() const = 0;
};

// What one output shows of a frame: `part` of `view` stretched over the whole output.
struct OutputFrame {
  Output* output = nullptr;
  // The device's back buffer or a further view's target: a view of the output's own, or
  // one spanning several outputs.
  std::shared_ptr<gfx::Surface> view;
  PixelRect part;  // pixels of `view`, top row first; empty: all of it
  // What changed in `view` since the frame this output showed last, in its pixels (empty:
  // nothing); unset: everything, or this output missed the frame before.
  std::optional<PixelRect> changed;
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

// An output of the null backend, in pixels.
struct OutputSize {
  uint32_t width = 0, height = 0;
  bool operator==(const OutputSize&) const = default;
};

struct BackendOptions {
  bool ordinaryWindow = false;  // --window: a preview window instead of the desktop
  // --backend: only the backend of this name is tried; empty: the table in order.
  std::string name{};
  // --null-outputs: the null backend's outputs, laid side by side; empty: one of 1920x1080.
  std::vector<OutputSize> nullOutputs{};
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
  // Shows a frame: each entry's part of its view on its output (one entry per output at
  // most; outputs left out keep what they showed). `device` was made on Context(); the
  // backend makes its swap chains on it, and again on another device. Frames for an output
  // that is not exposed, or not this backend's, are skipped.
  virtual void Present(gfx::Device& device, std::span<const OutputFrame> frames) = 0;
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

// An entry of the backend table: its name, the Qt platform it needs in this session,
// whether it can run on the platform Qt loaded, and how to make it.
struct BackendEntry {
  const char* name;
  // Before the QGuiApplication: the value for QT_QPA_PLATFORM under which the player runs
  // with this backend in this session ("xcb", "wayland;xcb", "offscreen"); empty when the
  // session cannot run it (no display of its kind, options it does not serve).
  std::string (*qtPlatform)(const BackendOptions& options);
  // After: whether it can run on the platform Qt loaded.
  bool (*available)(const BackendOptions& options);
  std::unique_ptr<Backend> (*create)(const BackendOptions& options);
  // Tried only when named (--backend): the null backend shows nothing to anyone.
  bool onlyByName;
};

// Before the QGuiApplication: the Qt platform of the backend the player will run with
// (the first of the table, or the one named, that this session can run; empty: none can
// play), and a sentence for the user when the desktop cannot be reached as it should (a
// Wayland compositor without layer-shell) or the named backend cannot run here.
struct SessionPlatform {
  std::string qtPlatform;
  std::string message;
};
SessionPlatform ChooseSessionPlatform(const BackendOptions& options);

// The backends in the order they are tried.
std::span<const BackendEntry> Backends();
// The entry of that name; null when there is none.
const BackendEntry* FindBackend(std::string_view name);
// The first backend (or the one named) that can run on the platform Qt loaded; empty when
// none can. Needs the QGuiApplication.
std::unique_ptr<Backend> ChooseBackend(const BackendOptions& options);

}  // namespace desktop
