#pragma once

#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to document loading. Returns normally when the bytes load or are
// refused with the format error; anything else (another exception, a crash, a sanitizer
// report) is a bug. A document that loads must write back to bytes that load to the same
// bytes again.
void CheckDocumentBytes(const uint8_t* data, size_t size);
