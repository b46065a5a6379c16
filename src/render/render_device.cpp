/*
 * Holds the global device pointer; setting it only stores the pointer and never deletes a device.
 */
#include "render/render_device.h"

namespace {
gfx::Device* g_device = nullptr;
}

gfx::Device* RenderDevice() {
  return g_device;
}
void SetRenderDevice(gfx::Device* device) {
  g_device = device;
}
