#include "desktop/backend.h"

#include <QGuiApplication>

#include <cstdlib>

#include "base/log.h"
#include "desktop/null_backend.h"
#include "desktop/wayland/wayland_backend.h"
#include "desktop/window_backend.h"

namespace desktop {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Background layer surfaces on a Wayland compositor with layer-shell. Tray, dialog and
// message boxes are ordinary windows: Qt runs them on Wayland, or on XWayland.
std::string WaylandDesktopPlatform(const BackendOptions& options) {
  if (options.ordinaryWindow || !IsSet("WAYLAND_DISPLAY") || !ProbeWaylandSession().layerShell)
    return {};
  return "wayland;xcb";
}

// The layer surfaces live on a connection of their own, whatever platform Qt runs on.
bool WaylandDesktopAvailable(const BackendOptions& options) {
  return !options.ordinaryWindow && ProbeWaylandSession().layerShell;
}

std::unique_ptr<Backend> CreateWaylandDesktop(const BackendOptions&) {
  return CreateWaylandBackend();
}

// The X11 desktop window: the desktop on an X11 session (Qt's xcb platform).
std::string X11DesktopPlatform(const BackendOptions& options) {
  return !options.ordinaryWindow && IsSet("DISPLAY") ? "xcb" : "";
}

bool X11DesktopAvailable(const BackendOptions& options) {
  return !options.ordinaryWindow && QGuiApplication::platformName() == QLatin1String("xcb");
}

std::unique_ptr<Backend> CreateX11Desktop(const BackendOptions&) {
  return std::make_unique<WindowBackend>(WindowKind::kDesktop);
}

// The preview window of --window, on whatever platform Qt runs: X11 where there is one (also
// under a Wayland compositor, through XWayland), else Wayland.
std::string PreviewWindowPlatform(const BackendOptions& options) {
  if (!options.ordinaryWindow)
    return {};
  return IsSet("DISPLAY") ? "xcb" : IsSet("WAYLAND_DISPLAY") ? "wayland" : "";
}

bool PreviewWindowAvailable(const BackendOptions& options) {
  return options.ordinaryWindow;
}

std::unique_ptr<Backend> CreatePreviewWindow(const BackendOptions&) {
  return std::make_unique<WindowBackend>(WindowKind::kOrdinary);
}

// Offscreen outputs: no display at all, Qt's windows (tray, dialog) offscreen too.
std::string NullPlatform(const BackendOptions&) {
  return "offscreen";
}

bool NullAvailable(const BackendOptions&) {
  return true;
}

std::unique_ptr<Backend> CreateNull(const BackendOptions& options) {
  return std::make_unique<NullBackend>(options.nullOutputs);
}

// Tried in order.
const BackendEntry kBackends[] = {
    {"wayland", WaylandDesktopPlatform, WaylandDesktopAvailable, CreateWaylandDesktop, false},
    {"x11", X11DesktopPlatform, X11DesktopAvailable, CreateX11Desktop, false},
    {"window", PreviewWindowPlatform, PreviewWindowAvailable, CreatePreviewWindow, false},
    {"null", NullPlatform, NullAvailable, CreateNull, true},
};

// Whether `entry` is tried with these options: the one named, or any but those tried only
// by name.
bool Tried(const BackendEntry& entry, const BackendOptions& options) {
  return options.name.empty() ? !entry.onlyByName : options.name == entry.name;
}

}  // namespace

std::span<const BackendEntry> Backends() {
  return kBackends;
}

const BackendEntry* FindBackend(std::string_view name) {
  for (const BackendEntry& entry : Backends()) {
    if (name == entry.name)
      return &entry;
  }
  return nullptr;
}

std::unique_ptr<Backend> ChooseBackend(const BackendOptions& options) {
  for (const BackendEntry& entry : Backends()) {
    if (Tried(entry, options) && entry.available(options)) {
      LogLine(std::string("desktop: backend ") + entry.name);
      return entry.create(options);
    }
  }
  LogLine("desktop: no backend" + (options.name.empty() ? "" : " " + options.name) +
          " for platform " + QGuiApplication::platformName().toStdString());
  return nullptr;
}

SessionPlatform ChooseSessionPlatform(const BackendOptions& options) {
  SessionPlatform result;
  for (const BackendEntry& entry : Backends()) {
    if (Tried(entry, options)) {
      result.qtPlatform = entry.qtPlatform(options);
      if (!result.qtPlatform.empty())
        break;
    }
  }
  if (!options.name.empty()) {
    if (result.qtPlatform.empty())
      result.message = "the " + options.name + " backend cannot run in this session";
    return result;
  }
  const bool x11 = IsSet("DISPLAY");
  if (!options.ordinaryWindow && IsSet("WAYLAND_DISPLAY")) {
    const WaylandSession& session = ProbeWaylandSession();
    if (session.connected && !session.layerShell) {
      result.message = x11 ? "this Wayland compositor has no background layer for the "
                             "wallpaper (wlr layer-shell; GNOME has none): playing on X11 "
                             "through XWayland, where the desktop may cover it"
                           : "this Wayland compositor has no background layer for the "
                             "wallpaper (wlr layer-shell; GNOME has none): quenlow --window "
                             "plays in a window";
    }
  }
  if (result.qtPlatform.empty() && result.message.empty()) {
    result.message =
        "no display to play on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "quenlow --render DIR plays offscreen, quenlow --backend null without "
        "showing anything";
  }
  return result;
}

}  // namespace desktop
