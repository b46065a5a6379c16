/*
 * Reads the resource store's stream sections into stored_, builds its lookup state from them,
 * writes them back, and holds the process-wide store. LoadContent first drops the picture decoder
 * and the pending entries, which point into stored_. It then reads images and frame lists, effects
 * from version 2 and masks from version 3. Frame lists go into frameLists_ before LoadImages,
 * which attaches them to images; effect records and masks follow. One pair of list templates
 * serves both record and float lists, through overloads chosen by element type.
 */
#include "document/resource_store.h"

#include <string>

#include "document/picture_decoder.h"

namespace {

// Smallest stored sizes, used to refuse counts that the remaining bytes cannot hold.
constexpr size_t kMinimumRecordBytes = 4 + 4 + 4 + 4;  // id, empty library, size 0, empty name
constexpr size_t kMinimumMaskBytes = 4 + 4 + 1 + 4 + 4;
// A link followed by the 4-byte count of its values, the least one list item can take.
constexpr size_t kMinimumLinkedListBytes = kMinimumLinkBytes + 4;

void ReadRecord(DS_IOF_Virtual& stream, ResourceLink& record) {
  stream.ReadResourceLink(record);
}
void ReadRecord(DS_IOF_Virtual& stream, float& value) {
  stream.ReadFloat(value);
}
void WriteRecord(DS_IOF_Virtual& stream, const ResourceLink& record) {
  WriteNamedLink(stream, "record", record);
}
void WriteRecord(DS_IOF_Virtual& stream, const float& value) {
  WriteNamedFloat(stream, "value", value);
}
// A null pointer of the element type lets the templates pick the matching minimum at compile time
// without an object.
size_t MinimumBytes(const ResourceLink*) {
  return kMinimumRecordBytes;
}
size_t MinimumBytes(const float*) {
  return 4;
}

template <class T>
void ReadLinkedList(DS_IOF_Virtual& stream, LinkedList<T>& list, const char* what) {
  const int32_t count = ReadListCount(stream, what, kMinimumLinkedListBytes);
  for (int32_t i = 0; i < count; ++i) {
    auto& [link, values] = list.emplace_back();
    ReadLinkValue(stream, link);
    // Only the pointer's type matters: it selects the MinimumBytes overload for T.
    const int32_t valueCount = ReadListCount(stream, what, MinimumBytes(static_cast<T*>(nullptr)));
    values.resize(static_cast<size_t>(valueCount));
    for (T& value : values)
      ReadRecord(stream, value);
  }
}

template <class T>
void WriteLinkedList(DS_IOF_Virtual& stream, const char* name, const LinkedList<T>& list) {
  ListSection section(stream, name, list.size());
  for (const auto& [link, values] : list) {
    ItemSection item(stream);
    stream.NameNext("link");
    WriteLinkValue(stream, link);
    ListSection valueList(stream, "values", values.size());
    for (const T& value : values)
      WriteRecord(stream, value);
  }
}

void ReadMasks(DS_IOF_Virtual& stream, std::vector<MaskEntry>& masks) {
  const int32_t count = ReadListCount(stream, "mask", kMinimumMaskBytes);
  for (int32_t i = 0; i < count; ++i) {
    MaskEntry& mask = masks.emplace_back();
    mask.guid = ReadGuidString(stream, "mask GUID");
    stream.ReadString(mask.name);
    stream.ReadBool(mask.flag);
    stream.ReadBlob(mask.blob);
  }
}

void WriteMasks(DS_IOF_Virtual& stream, const std::vector<MaskEntry>& masks) {
  ListSection section(stream, "masks", masks.size());
  for (const MaskEntry& mask : masks) {
    ItemSection item(stream);
    WriteNamedString(stream, "guid", mask.guid.ToString());
    WriteNamedString(stream, "name", mask.name);
    WriteNamedBool(stream, "flag", mask.flag);
    WriteNamedBlob(stream, "texture", mask.blob);
  }
}

// A function-local static, made on first use and returned by reference so that
// InstallResourceStore can replace it.
std::unique_ptr<DS_DocResManager>& ProcessStore() {
  static std::unique_ptr<DS_DocResManager> store;
  return store;
}

}  // namespace

DS_DocResManager* GetResourceStore() {
  return ProcessStore().get();
}

void InstallResourceStore(std::unique_ptr<DS_DocResManager> store) {
  // Moving in destroys any previous store, so pointers from an earlier GetResourceStore call then
  // point at a destroyed object.
  ProcessStore() = std::move(store);
}

void DS_DocResManager::LoadContent(DS_IOF_Virtual& stream, int32_t version) {
  // The decoder reads spans of stored_ and the pending maps hold pointers into it, so both go
  // before stored_ is reset. images_, frameLists_, resourceLinks_ and masks_ are not cleared here.
  decoder_.reset();
  pendingImages_.clear();
  pendingMasks_.clear();
  stored_ = {};
  ReadLinkedList(stream, stored_.images, "image");
  ReadLinkedList(stream, stored_.frameLists, "frame list");
  if (version >= 2)
    ReadLinkedList(stream, stored_.effects, "effect");
  if (version >= 3)
    ReadMasks(stream, stored_.masks);

  // Must run before LoadImages, which copies these values into the image entries.
  for (const auto& [link, values] : stored_.frameLists) {
    auto& list = frameLists_[link];
    list.insert(list.end(), values.begin(), values.end());
  }
  LoadImages();
  // For a link used by both sections, effect records land after its image records, and
  // ResolveLinked takes the last one.
  for (const auto& [link, records] : stored_.effects) {
    auto& known = resourceLinks_[link];
    known.insert(known.end(), records.begin(), records.end());
  }
  LoadMasks();
}

void DS_DocResManager::Write(DS_IOF_Virtual& stream) const {
  // The newest version is always written with all four sections, so a version 1 document writes
  // its absent sections as empty lists.
  ObjectSection section(stream, kClassName, kVersion);
  WriteLinkedList(stream, "images", stored_.images);
  WriteLinkedList(stream, "frame lists", stored_.frameLists);
  WriteLinkedList(stream, "effects", stored_.effects);
  WriteMasks(stream, stored_.masks);
}
