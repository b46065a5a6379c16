/*
 * Parses and writes resource containers and keeps two process-wide libraries, one for the program
 * and one built in. An index maps each (type, id) pair to the entry's position in entries_, so
 * Find is a map lookup. FindLibrary selects a library by name.
 */
#include "document/resource_library.h"

#include <memory>

namespace {

constexpr size_t kMinimumEntryBytes = 4 + 4 + 4 + 4;  // id, empty type, size 0, empty name

// Null until InstallBuiltInLibrary. Installing again destroys the earlier library, so spans and
// pointers taken from it must not be kept past the next install.
std::unique_ptr<ResourceLibrary>& BuiltIn() {
  static std::unique_ptr<ResourceLibrary> library;
  return library;
}

std::unique_ptr<ResourceLibrary>& Program() {
  static std::unique_ptr<ResourceLibrary> library;
  return library;
}

// Folds only A–Z, so "COMMON_RES.DLL" matches the built-in name, while other characters must match
// exactly.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

}  // namespace

ResourceLibrary ResourceLibrary::Parse(std::span<const uint8_t> bytes) {
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  ds_string signature;
  stream.ReadString(signature);
  if (signature != kSignature)
    throw FormatError("not a resource library");
  ResourceLibrary library;
  const int32_t count = ReadListCount(stream, "resource", kMinimumEntryBytes);
  for (int32_t i = 0; i < count; ++i) {
    Entry entry;
    stream.ReadUInt(entry.id);
    stream.ReadString(entry.type);
    stream.ReadBlob(entry.blob);
    library.Add(std::move(entry));
  }
  // A container must be consumed exactly; extra bytes make the whole parse fail.
  if (!buffer.AtEnd())
    throw FormatError("bytes follow the last resource");
  return library;
}

std::vector<uint8_t> ResourceLibrary::Write() const {
  DS_IOF_W stream;
  stream.WriteString(kSignature);
  stream.WriteLong(static_cast<int32_t>(entries_.size()));
  for (const Entry& entry : entries_) {
    stream.WriteUInt(entry.id);
    stream.WriteString(entry.type);
    stream.WriteBlob(entry.blob);
  }
  return stream.TakeBytes();
}

void ResourceLibrary::Add(Entry entry) {
  // Keyed by type and id together, so the same id can exist under both "DDS" and "RCDATA".
  const auto key = std::make_pair(entry.type, entry.id);
  const auto found = index_.find(key);
  if (found != index_.end()) {
    // Keeps the first occurrence's position, so index_ stays valid and Write emits the entry where
    // it first appeared.
    entries_[found->second] = std::move(entry);  // a later entry replaces an earlier one
    return;
  }
  index_.emplace(key, entries_.size());
  entries_.push_back(std::move(entry));
}

std::span<const uint8_t> ResourceLibrary::Find(std::u16string_view type, uint32_t id) const {
  // The type comparison is exact and case-sensitive. The span points into the entry's storage and
  // lives as long as the library.
  const auto found = index_.find(std::make_pair(ds_string(type), id));
  if (found == index_.end())
    return {};
  return entries_[found->second].blob.data;
}

void InstallBuiltInLibrary(ResourceLibrary library) {
  BuiltIn() = std::make_unique<ResourceLibrary>(std::move(library));
}

void InstallProgramResources(ResourceLibrary library) {
  Program() = std::make_unique<ResourceLibrary>(std::move(library));
}

bool IsBuiltInLibraryName(std::u16string_view name) {
  return EqualsIgnoringAsciiCase(name, kBuiltInLibraryName);
}

const ResourceLibrary* FindLibrary(std::u16string_view name) {
  if (name.empty())
    return Program().get();
  if (IsBuiltInLibraryName(name))
    return BuiltIn().get();
  return nullptr;
}
