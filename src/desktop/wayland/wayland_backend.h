#pragma once

#include <memory>

#include "desktop/backend.h"

namespace desktop {

// What the session's Wayland compositor offers, asked once on a connection of its own
// (no toolkit needed). Cached: the first answer is the answer for the process.
struct WaylandSession {
  bool connected = false;   // WAYLAND_DISPLAY names a compositor that answered
  bool layerShell = false;  // it offers zwlr_layer_shell_v1: background surfaces per output
};
const WaylandSession& ProbeWaylandSession();

// The Wayland desktop: one background-layer surface per output (anchored to every edge,
// exclusive zone -1, no keyboard focus) on a Wayland connection of its own, drawn with one
// EGL context through a wl_egl_window per output. Outputs added, removed or resized are
// followed; each output presents only after the compositor's frame callback for its last
// frame, so an output nobody sees costs nothing. Pointer input on a surface reaches
// BackendEvents::Pointer in that output's device pixels.
std::unique_ptr<Backend> CreateWaylandBackend();

}  // namespace desktop
