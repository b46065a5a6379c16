#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "document/file_link_value.h"
#include "document/guid.h"
#include "document/item.h"
#include "document/stream.h"

// A brush mask as the store keeps it: the brush's GUID, a name, a flag and the texture
// file's bytes.
struct MaskEntry {
  Guid guid;
  ds_string name;
  bool flag = true;
  BlobValue blob;
  bool operator==(const MaskEntry&) const = default;
};

template <class T>
using LinkedList = std::vector<std::pair<FileLinkValue, std::vector<T>>>;

// The store's four stored sections, kept in stream order so that a document writes back
// exactly as it was read.
struct StoredResources {
  LinkedList<ResourceLink> images;   // section 1: the frames of each image
  LinkedList<float> frameLists;      // section 2: per-frame values of images
  LinkedList<ResourceLink> effects;  // section 3, version 2 and later
  std::vector<MaskEntry> masks;      // section 4, version 3 and later
  bool operator==(const StoredResources&) const = default;
};

// The document's resource store: the bytes behind every link of the document. It is read
// last; the document loader installs it as the process-wide store.
class DS_DocResManager : public DS_IOF_Item {
 public:
  static constexpr char16_t kClassName[] = u"DS_DocResManager";
  static constexpr int32_t kVersion = 3;

  // Reads the sections present in `version`, right after the store's class header.
  void LoadContent(DS_IOF_Virtual& stream, int32_t version);
  // Writes the header with the newest version and the four sections.
  void Write(DS_IOF_Virtual& stream) const override;

  const StoredResources& stored() const { return stored_; }
  StoredResources& stored() { return stored_; }

 private:
  StoredResources stored_;
};

// The process-wide store: the last document loaded installs its own. Null before that.
DS_DocResManager* GetResourceStore();
void InstallResourceStore(std::unique_ptr<DS_DocResManager> store);
