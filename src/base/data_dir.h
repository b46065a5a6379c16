#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Where the player's files that live outside the executable are (help pages, example
// scenes): the folder share/quenlow beside the executable's prefix. The prefix is the
// nearest folder above the executable's own folder, at most kDataSearchLevels up, that
// holds share/quenlow. One rule serves every layout:
//   installed          /usr/bin/quenlow              -> /usr/share/quenlow
//   unpacked package   ROOT/usr/bin/quenlow          -> ROOT/usr/share/quenlow
//   build tree         build/dev/src/shell/quenlow   -> build/dev/share/quenlow
//   (tools and tests)  build/dev/tools/x/quenlow-x   -> build/dev/share/quenlow
// Nothing is read from the current directory or from environment variables. The
// lookups touch the file system on every call and never throw.

inline constexpr int kDataSearchLevels = 2;

// The data folder of the executable at `executable` (a file path; a relative one is taken
// from the current directory). Empty when no folder above it holds share/quenlow.
std::optional<std::filesystem::path> FindDataDir(const std::filesystem::path& executable);

// The data folder of the running program, found from /proc/self/exe.
std::optional<std::filesystem::path> FindDataDir();

// The regular file at `relative` (for example "help/index.html") in the running program's
// data folder; empty when the folder or the file is missing, or when `relative` is
// absolute or climbs out of the folder with "..".
std::optional<std::filesystem::path> FindDataFile(std::string_view relative);
