// What the effect benchmarks share: reading the packed scenes and the built-in library
// that the build leaves in QUENLOW_SCENES_DIR, and the median of a run's frame times.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "document/resource_library.h"

namespace bench {

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadBytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Installs the packed built-in library; false when the build has not packed it.
inline bool InstallLibrary() {
  const auto library = ReadBytes(QUENLOW_SCENES_DIR "/common_res.qlib");
  if (library.empty())
    return false;
  InstallBuiltInLibrary(ResourceLibrary::Parse(library));
  return true;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace bench
