#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace gfx {

// Says why a .x model must not reach assimp's importer, or nothing. The importer indexes
// a mesh's material list without checking it: a list with face indices but no material
// (for example one whose only reference hides behind a stray word, which the importer
// skips as an unknown object together with the reference) makes it read through a null
// pointer. It sizes arrays by the counts the file gives, before reading their items. So
// this walks the model with the importer's own tokenizer, text and binary, and refuses a
// material list that names no material or cannot be followed, a number larger than the
// model, and a binary string longer than 2^31 bytes. Compressed models cannot be walked
// without inflating them and are refused.
std::optional<std::string> UnsafeForImporter(std::span<const std::uint8_t> bytes);

}  // namespace gfx
