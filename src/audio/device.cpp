/*
 * Keeps the process-wide output in one static owner that the functions below read, replace, or
 * fill from SDL.
 */
#include "audio/device.h"

#include "audio/sdl_device.h"

namespace audio {
namespace {

// The owner is built on first call, so it exists before any use from other statics.
std::unique_ptr<Device>& ProcessDevice() {
  static std::unique_ptr<Device> device;
  return device;
}

}  // namespace

Device* OutputDevice() {
  return ProcessDevice().get();
}

void InstallOutputDevice(std::unique_ptr<Device> device) {
  ProcessDevice() = std::move(device);
}

bool OpenDefaultOutput() {
  if (ProcessDevice())
    return true;
  ProcessDevice() = SdlDevice::Open();
  return ProcessDevice() != nullptr;
}

}  // namespace audio
