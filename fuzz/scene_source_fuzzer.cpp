// libFuzzer entry for the scene-source packer (scene_source_target.h); `make fuzz` runs it.
#include "scene_source_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckSceneSourceBytes(data, size);
  return 0;
}
