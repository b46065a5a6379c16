#pragma once

#include <compare>
#include <cstdint>

#include "base/ds_string.h"
#include "document/stream.h"

// What a file link points at: a file path (key: the file's last-write time in seconds
// since 1970), the library name "common_res.dll" (key: the resource id), or nothing.
// Tables keyed by links order them by path, then by key.
struct FileLinkValue {
  ds_string path;
  int64_t key = 0;

  auto operator<=>(const FileLinkValue&) const = default;
  bool operator==(const FileLinkValue&) const = default;
};

// Stored as the path string followed by the 64-bit key.
inline constexpr size_t kMinimumLinkBytes = 4 + 8;
void ReadLinkValue(DS_IOF_Virtual& stream, FileLinkValue& link);
void WriteLinkValue(DS_IOF_Virtual& stream, const FileLinkValue& link);
