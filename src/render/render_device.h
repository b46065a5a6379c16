#pragma once

#include "gfx/device.h"

// The one device the player draws with, set by the render host when it creates the
// device and cleared when it destroys it. Drawing code reaches the device through here;
// tests set a RecordingDevice. Null while there is no device.
gfx::Device* RenderDevice();
void SetRenderDevice(gfx::Device* device);
