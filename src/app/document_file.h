#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// The largest document file the player reads into memory. Documents carry their
// pictures and music, so a few hundred megabytes are plausible; a file far beyond that
// is not a wallpaper (a video chosen by mistake) and is refused before it is read.
inline constexpr uintmax_t kMaxDocumentFileBytes = uintmax_t{1} << 30;

// The bytes of the scene document (or wallpaper program) at `path`, for the player's
// start and for switching wallpapers. Raises FormatError, with the reason for the verbose
// log, when the path does not name a readable regular file, or names one larger than
// kMaxDocumentFileBytes. Whether the bytes are a document is LoadDocument's business.
std::vector<uint8_t> ReadDocumentFile(const std::filesystem::path& path);
