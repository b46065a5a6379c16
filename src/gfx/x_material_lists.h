#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace gfx {

// assimp's .x importer indexes a mesh's material list without checking it: a list with
// face indices but no material (for example one whose only reference hides behind a
// stray word, which the importer skips as an unknown object together with the reference)
// makes it read through a null pointer. This walks every "MeshMaterialList" the way the
// importer's tokenizer does, text and binary, and says why the model must not reach it;
// nothing when every list names at least one material. Compressed models cannot be walked
// without inflating them and are refused.
std::optional<std::string> UnsafeMaterialList(std::span<const std::uint8_t> bytes);

}  // namespace gfx
