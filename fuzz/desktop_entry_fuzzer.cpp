// libFuzzer entry for the desktop's `.desktop` reader (desktop_entry_target.h).
#include "desktop_entry_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckDesktopEntryBytes(data, size);
  return 0;
}
