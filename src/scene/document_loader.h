#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/ds_string.h"
#include "document/resource_store.h"
#include "scene/slide_show.h"

// Everything a document holds, in the order it is stored: signature, root, slides and
// soundtrack (inside the show), and the resource store.
struct DocumentContents {
  ds_string signature = u"JXQ v 4.0.0";
  std::unique_ptr<DS_SlideShow_Light> show;
  std::unique_ptr<DS_DocResManager> store;
};

// Reads a whole document, from a document file or from a wallpaper executable that
// carries one (see DocumentBytesOf). Raises FormatError for anything but a well-formed
// document (an empty one raises the missing-document code), without writing anything or
// allocating more than its bytes could hold. Bytes after the resource store are ignored
// (logged). The store makes its textures on `device`; without one it keeps the bytes only.
DocumentContents ReadDocument(std::span<const uint8_t> bytes, gfx::Device* device = nullptr);

// Reads a document with the render device, installs its resource store as the
// process-wide store and returns its show. Raises FormatError as ReadDocument does; the
// previous store stays on failure.
std::unique_ptr<DS_SlideShow_Light> LoadDocument(std::span<const uint8_t> bytes);

// The bytes of a document, written with every class's newest version.
std::vector<uint8_t> WriteDocument(const DocumentContents& contents);
