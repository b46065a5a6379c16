#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tools {

// Whole-file reads and writes for the command-line tools; both raise std::runtime_error
// naming the file when they fail.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace tools
