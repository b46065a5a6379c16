/*
 * Loads the bytes, writes the result, then loads and writes that output again. A format error
 * returns early, and a second output that differs aborts.
 */
#include "document_target.h"

#include <cstdlib>
#include <span>
#include <vector>

#include "base/format_error.h"
#include "scene/document_loader.h"

void CheckDocumentBytes(const uint8_t* data, size_t size) {
  std::vector<uint8_t> written;
  try {
    written = WriteDocument(ReadDocument(std::span(data, size)));
  } catch (const FormatError&) {
    return;
  }
  if (WriteDocument(ReadDocument(written)) != written) std::abort();
}
