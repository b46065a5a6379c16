#include "desktop/backend.h"

#include <QGuiApplication>

#include "base/log.h"
#include "desktop/window_backend.h"

namespace desktop {
namespace {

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

// Tried in order; a Wayland layer-shell backend joins ahead of X11 when it exists.
constexpr BackendEntry kBackends[] = {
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

}  // namespace desktop
