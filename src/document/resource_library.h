#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/ds_string.h"
#include "document/stream.h"

// A container of resources addressed by integer id, the counterpart of a module's
// resources: "DDS" entries (images, image sequences in the stream encoding, meshes) and
// "RCDATA" entries (effects). The program carries two: the built-in effect library that
// documents name "common_res.dll", and its own resources (outline textures, banner).
//
// Stored with the document stream: the signature string "Quenlow resources 1", a count,
// then per entry an unsigned id, the type string, and a blob (source file name, bytes).
// quenlow-pack --library builds it from a JSON list of id -> file.
class ResourceLibrary {
 public:
  static constexpr char16_t kSignature[] = u"Quenlow resources 1";
  static constexpr char16_t kDds[] = u"DDS";
  static constexpr char16_t kRcData[] = u"RCDATA";

  struct Entry {
    uint32_t id = 0;
    ds_string type;
    BlobValue blob;
  };

  // Reads a container; raises FormatError for bytes that are not one.
  static ResourceLibrary Parse(std::span<const uint8_t> bytes);
  std::vector<uint8_t> Write() const;

  // The bytes of resource `id` of `type`; empty when there is none.
  std::span<const uint8_t> Find(std::u16string_view type, uint32_t id) const;

  void Add(Entry entry);
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::map<std::pair<ds_string, uint32_t>, size_t> index_;
};

// The libraries the program carries: the empty name is the program's own resources,
// "common_res.dll" (compared without regard to ASCII case) the built-in library. Any other
// name finds nothing: no other library is ever loaded. Null until installed.
inline constexpr char16_t kBuiltInLibraryName[] = u"common_res.dll";
// Whether `name` is the built-in library's name, ASCII case ignored.
bool IsBuiltInLibraryName(std::u16string_view name);
void InstallBuiltInLibrary(ResourceLibrary library);
void InstallProgramResources(ResourceLibrary library);
const ResourceLibrary* FindLibrary(std::u16string_view name);
