/*
 * Whole-file binary reads and writes that raise std::runtime_error naming the path.
 */
#include "authoring/file_io.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tools {

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot open " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed and makes write do nothing, so this one check covers
  // both.
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tools
