#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "desktop/icons/desktop_entry.h"

// The desktop folder as the icon layer shows it: one entry per file, with the name and
// the picture a file manager would show, and its cell on the icon grid. GUI thread only
// (QIcon and QImage scaling need the QGuiApplication).
namespace desktop::icons {

// The user's desktop folder: XDG_DESKTOP_DIR from user-dirs.dirs, else ~/Desktop.
std::filesystem::path DesktopFolder();

// A file's name as a settings key: its bytes percent-encoded, so that any name, valid
// UTF-8 or not, is a stable key.
QString PositionKey(const std::filesystem::path& fileName);

enum class EntryKind { kFile, kFolder, kLauncher };

struct IconEntry {
  std::filesystem::path path;  // in the desktop folder
  QString key;                 // PositionKey of the file name
  QString label;               // plain text; invalid bytes of the name replaced
  QImage icon;                 // IconModel::kIconSize square, ARGB32
  EntryKind kind = EntryKind::kFile;
  std::optional<DesktopEntry> launcher;  // for kLauncher
  QPoint cell{-1, -1};                   // column and row on the grid
  bool selected = false;
};

// Where the grid lies: cells of kCellSize inside the work area, in pixels of the output.
struct Grid {
  QRect workArea;
  int columns() const;
  int rows() const;
  // The cell's rectangle in output pixels.
  QRect CellRect(QPoint cell) const;
  // The cell under a point of the output, clamped into the grid.
  QPoint CellAt(QPoint point) const;
};

class IconModel {
 public:
  static constexpr int kIconSize = 48;  // pixels
  static constexpr QSize kCellSize{96, 96};

  // `thumbnailCache`: the Thumbnail Managing Standard's folder (XDG_CACHE_HOME/thumbnails);
  // empty: the standard place.
  explicit IconModel(std::filesystem::path folder, std::filesystem::path thumbnailCache = {});

  // Reads the folder again: folders first, then by label regardless of case; launchers by
  // their Desktop Entry, hidden ones skipped; every entry placed on the grid (its stored
  // position when it has one and the cell is free, else the next free cell down the
  // columns). Keeps the selection of entries that remain. An unreadable folder gives no
  // entries.
  void Reload();
  // Positions by PositionKey; entries without one are placed on the next free cells.
  void SetPositions(std::map<QString, QPoint> positions);
  const std::map<QString, QPoint>& positions() const { return positions_; }
  void SetGrid(const Grid& grid);
  const Grid& grid() const { return grid_; }

  std::vector<IconEntry>& entries() { return entries_; }
  const std::vector<IconEntry>& entries() const { return entries_; }
  const std::filesystem::path& folder() const { return folder_; }
  // The entry under a point of the output, or -1.
  int EntryAt(QPoint point) const;
  // Moves entry `index` to `cell` (clamped to the grid); an occupied cell swaps places.
  // The position is remembered.
  void MoveEntry(int index, QPoint cell);

 private:
  IconEntry MakeEntry(const std::filesystem::path& path) const;
  QImage FileIcon(const std::filesystem::path& path, EntryKind kind) const;
  void PlaceEntries();
  // The icon made for the file at its last reload, when the file has not changed since:
  // the same image keeps the picture of the entry from being painted again.
  QImage CachedIcon(const IconEntry& entry, std::map<std::string, QImage>& kept) const;

  std::filesystem::path folder_;
  std::filesystem::path thumbnailCache_;
  Grid grid_;
  std::vector<IconEntry> entries_;
  std::map<QString, QPoint> positions_;
  std::map<std::string, QImage> icons_;  // by IconCacheKey
};

// A theme icon (QIcon::fromTheme, hicolor fallback) or an image file, at `size` pixels;
// a null image when neither exists.
QImage LoadIcon(const QString& nameOrPath, int size);

// The Thumbnail Managing Standard's "normal" (128 pixel) thumbnail of a picture file:
// read from `cache`/normal when it is current (its Thumb::MTime equals the file's), else
// made, stored there (0600, in 0700 folders, written to a temporary name and renamed) and
// returned. Null for a file that is not a readable picture or is larger than the reader's
// allocation limit allows.
QImage PictureThumbnail(const std::filesystem::path& file, const std::filesystem::path& cache);

}  // namespace desktop::icons
