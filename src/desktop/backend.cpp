#include "desktop/backend.h"

#include <QGuiApplication>

#include <cstdlib>

#include "base/log.h"
#include "desktop/wayland/wayland_backend.h"
#include "desktop/window_backend.h"

namespace desktop {
namespace {

// Background layer surfaces on a Wayland compositor with layer-shell, whatever platform Qt
// runs its own windows on.
bool WaylandDesktopAvailable(const BackendOptions& options) {
  return !options.ordinaryWindow && ProbeWaylandSession().layerShell;
}

std::unique_ptr<Backend> CreateWaylandDesktop(const BackendOptions&) {
  return CreateWaylandBackend();
}

// The X11 desktop window: the desktop on an X11 session (Qt's xcb platform).
bool X11DesktopAvailable(const BackendOptions& options) {
  return !options.ordinaryWindow && QGuiApplication::platformName() == QLatin1String("xcb");
}

std::unique_ptr<Backend> CreateX11Desktop(const BackendOptions&) {
  return std::make_unique<WindowBackend>(WindowKind::kDesktop);
}

// The preview window of --window, on whatever platform Qt runs.
bool PreviewWindowAvailable(const BackendOptions& options) {
  return options.ordinaryWindow;
}

std::unique_ptr<Backend> CreatePreviewWindow(const BackendOptions&) {
  return std::make_unique<WindowBackend>(WindowKind::kOrdinary);
}

// Tried in order.
constexpr BackendEntry kBackends[] = {
    {"wayland", WaylandDesktopAvailable, CreateWaylandDesktop},
    {"x11", X11DesktopAvailable, CreateX11Desktop},
    {"window", PreviewWindowAvailable, CreatePreviewWindow},
};

}  // namespace

std::span<const BackendEntry> Backends() {
  return kBackends;
}

std::unique_ptr<Backend> ChooseBackend(const BackendOptions& options) {
  for (const BackendEntry& entry : Backends()) {
    if (entry.available(options)) {
      LogLine(std::string("desktop: backend ") + entry.name);
      return entry.create(options);
    }
  }
  LogLine("desktop: no backend for platform " + QGuiApplication::platformName().toStdString());
  return nullptr;
}

SessionPlatform ChooseSessionPlatform(const BackendOptions& options) {
  const char* display = std::getenv("DISPLAY");
  const bool x11 = display != nullptr && *display != '\0';
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  SessionPlatform result;
  if (wayland != nullptr && *wayland != '\0') {
    if (options.ordinaryWindow) {
      result.qtPlatform = x11 ? "xcb" : "wayland";
      return result;
    }
    const WaylandSession& session = ProbeWaylandSession();
    if (session.layerShell) {
      // Tray, dialog and message boxes are ordinary windows; XWayland serves them too.
      result.qtPlatform = "wayland;xcb";
      return result;
    }
    if (session.connected) {
      result.message = x11 ? "this Wayland compositor has no background layer for the "
                             "wallpaper (wlr layer-shell; GNOME has none): playing on X11 "
                             "through XWayland, where the desktop may cover it"
                           : "this Wayland compositor has no background layer for the "
                             "wallpaper (wlr layer-shell; GNOME has none): quenlow --window "
                             "plays in a window";
    }
  }
  if (x11) {
    result.qtPlatform = "xcb";
    return result;
  }
  if (result.message.empty()) {
    result.message = "no display to play on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                     "quenlow --render DIR plays offscreen";
  }
  return result;
}

}  // namespace desktop
