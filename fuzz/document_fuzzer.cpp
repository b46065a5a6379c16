// libFuzzer entry for document loading; `make fuzz` runs it.

#include "document_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckDocumentBytes(data, size);
  return 0;
}
