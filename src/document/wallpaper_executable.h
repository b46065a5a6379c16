#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Wallpapers of the original platform come as Windows programs (PE32 or PE32+) that carry
// their scene document as a resource of type "DDS", id 107. These readers take such a
// file apart as data: the headers, the section table and the resource directory are read
// with every offset, count and size checked against the file's bytes, and nothing in the
// file is ever loaded or run.

// Whether `bytes` start like a Windows executable ("MZ").
bool LooksLikeWindowsExecutable(std::span<const uint8_t> bytes);

// The bytes of resource `id` of the named type `type` (ASCII case ignored, as the
// platform compares names), in whichever language comes first. Nullopt when `bytes` are
// not a PE32 or PE32+ file, when they are truncated or inconsistent anywhere on the way,
// or when there is no such resource. The span points into `bytes`.
std::optional<std::span<const uint8_t>> FindExecutableResource(std::span<const uint8_t> bytes,
                                                               std::u16string_view type,
                                                               uint32_t id);

// The document a file holds: `bytes` themselves, or, for a Windows executable, its
// resource "DDS" 107. Raises FormatError for an executable without a readable one.
std::span<const uint8_t> DocumentBytesOf(std::span<const uint8_t> bytes);
