/*
 * Finds the data folder by climbing from the executable's own folder and checking share/quenlow
 * under each parent, at most kDataSearchLevels levels up, then resolves data files inside it.
 * FindDataFile rejects an empty path, an absolute path or any ".." element before asking
 * FindDataDir, which starts from /proc/self/exe. Each file system call takes an error_code, so a
 * failure gives an empty result.
 */
#include "base/data_dir.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

// A missing path, or an error while reading it, counts as not a directory.
bool IsDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

std::optional<fs::path> FindDataDir(const fs::path& executable) {
  std::error_code error;
  const fs::path absolute = fs::absolute(executable, error);
  if (error || absolute.empty()) {
    return std::nullopt;
  }
  fs::path prefix = absolute.parent_path();
  // The executable's own folder is never checked. With two levels, /usr/bin/quenlow starts at
  // /usr/bin, then checks /usr/share/quenlow and after that /share/quenlow.
  for (int level = 1; level <= kDataSearchLevels; ++level) {
    const fs::path up = prefix.parent_path();
    if (up == prefix) {
      break;  // the root has no folder above it
    }
    prefix = up;
    fs::path candidate = prefix / "share" / "quenlow";
    if (IsDirectory(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> FindDataDir() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::nullopt;
  }
  return FindDataDir(executable);
}

std::optional<fs::path> FindDataFile(std::string_view relative) {
  const fs::path part(relative);
  if (part.empty() || part.is_absolute()) {
    return std::nullopt;
  }
  for (const fs::path& element : part) {
    if (element == "..") {
      return std::nullopt;
    }
  }
  const std::optional<fs::path> dir = FindDataDir();
  if (!dir) {
    return std::nullopt;
  }
  fs::path file = *dir / part;
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    return std::nullopt;
  }
  return file;
}
