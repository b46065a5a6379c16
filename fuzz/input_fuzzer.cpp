// libFuzzer entry for one reader of outside input; the build compiles it once per target
// with QUENLOW_FUZZ_CHECK naming the check (see input_targets.h). `make fuzz` runs them.

#include "input_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QUENLOW_FUZZ_CHECK(data, size);
  return 0;
}
