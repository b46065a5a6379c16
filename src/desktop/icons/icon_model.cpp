/*
 * Builds the list of desktop entries from the folder and lays them out on a grid of cells. Reload
 * lists the folder, makes one IconEntry per visible file (folder, launcher parsed from a .desktop
 * file, or other file), gives each an icon through a cache keyed by path, size and modification
 * time, sorts them and calls PlaceEntries. Stored positions (positions_, keyed by PositionKey) and
 * the grid decide the cells; SetPositions, SetGrid and Reload each place again, and MoveEntry
 * changes one cell together with its stored position.
 */
#include "desktop/icons/icon_model.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <set>
#include <system_error>

#include "base/log.h"

namespace desktop::icons {

namespace fs = std::filesystem;

namespace {

constexpr int kThumbnailSize = 128;          // the standard's "normal" size
constexpr qint64 kLargestPictureBytes = 64 << 20;  // larger files get the MIME icon
constexpr int kPictureAllocationMb = 128;    // what decoding one picture may take

QString FromPath(const fs::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// What the user sees of a file name: invalid UTF-8 bytes replaced, line breaks and other
// control characters shown as spaces, so a label is always one piece of plain text.
QString DisplayName(const fs::path& name) {
  // Bytes that are not valid UTF-8 become U+FFFD; only the label changes, the path stays in
  // entry.path.
  QString text = QString::fromUtf8(QByteArray::fromStdString(name.native()));
  for (QChar& c : text) {
    if (c.category() == QChar::Other_Control)
      c = u' ';
  }
  return text;
}

// A plain page shape, for a file whose type has no icon in any installed theme.
QImage FallbackIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(60, 60, 60), 1.5));
  painter.setBrush(QColor(240, 240, 240));
  painter.drawRoundedRect(QRectF(size * 0.2, size * 0.08, size * 0.6, size * 0.84), 3, 3);
  return image;
}

// Centres `image` scaled into a transparent square of `size`.
QImage FitIntoSquare(const QImage& image, int size) {
  QImage square(size, size, QImage::Format_ARGB32);
  square.fill(Qt::transparent);
  if (image.isNull())
    return square;
  const QImage scaled = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter painter(&square);
  painter.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
  return square;
}

qint64 ModificationSeconds(const fs::path& file) {
  return QFileInfo(FromPath(file)).lastModified().toSecsSinceEpoch();
}

// The file's path, size and modification time: a file that changed gets a new key.
std::string IconCacheKey(const fs::path& path) {
  const QFileInfo info(FromPath(path));
  // Size and millisecond mtime in the key mean a file edited in place gets a fresh icon on the
  // next Reload.
  return path.native() + '\n' + std::to_string(info.size()) + '\n' +
         std::to_string(info.lastModified().toMSecsSinceEpoch());
}

}  // namespace

fs::path DesktopFolder() {
  // Qt reads XDG_DESKTOP_DIR from user-dirs.dirs and falls back to ~/Desktop.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  return fs::path(QFile::encodeName(folder).toStdString());
}

QString PositionKey(const fs::path& fileName) {
  // Percent-encoding the raw bytes gives an ASCII key for any file name, even one that is not
  // valid UTF-8: "a b.txt" becomes "a%20b.txt".
  return QString::fromLatin1(QByteArray::fromStdString(fileName.native()).toPercentEncoding());
}

int Grid::columns() const {
  // At least one column and one row even when the work area is smaller than a cell, so CellAt's
  // clamp range is never empty.
  return std::max(1, workArea.width() / IconModel::kCellSize.width());
}

int Grid::rows() const {
  return std::max(1, workArea.height() / IconModel::kCellSize.height());
}

QRect Grid::CellRect(QPoint cell) const {
  const QSize size = IconModel::kCellSize;
  return QRect(workArea.topLeft() + QPoint(cell.x() * size.width(), cell.y() * size.height()),
               size);
}

QPoint Grid::CellAt(QPoint point) const {
  const QPoint offset = point - workArea.topLeft();
  const int column = std::clamp(offset.x() / IconModel::kCellSize.width(), 0, columns() - 1);
  const int row = std::clamp(offset.y() / IconModel::kCellSize.height(), 0, rows() - 1);
  // Points above or left of the work area map to column or row 0, points past the far edge to the
  // last one.
  return {offset.x() < 0 ? 0 : column, offset.y() < 0 ? 0 : row};
}

QImage LoadIcon(const QString& nameOrPath, int size) {
  if (nameOrPath.isEmpty())
    return {};
  // A leading "/" means an image path; anything else is a theme icon name. A null result lets
  // callers try the next name.
  if (nameOrPath.startsWith(u'/')) {
    // A launcher may name any path: only a regular file is read (a pipe would block).
    if (!QFileInfo(nameOrPath).isFile())
      return {};
    QImageReader reader(nameOrPath);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kPictureAllocationMb);
    const QImage image = reader.read();
    return image.isNull() ? QImage() : FitIntoSquare(image, size);
  }
  const QIcon icon = QIcon::fromTheme(nameOrPath);
  if (icon.isNull())
    return {};
  return FitIntoSquare(icon.pixmap(size, size).toImage(), size);
}

QImage PictureThumbnail(const fs::path& file, const fs::path& cache) {
  const QString path = FromPath(file);
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kLargestPictureBytes)
    return {};
  // The cache file is the MD5 hex of the encoded file URI plus ".png" in "normal"; a stored
  // thumbnail is reused only when its Thumb::URI and Thumb::MTime texts match the file's URI and
  // current modification second.
  const QByteArray uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded();
  const QString mtime = QString::number(ModificationSeconds(file));
  const QString name =
      QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
      QStringLiteral(".png");
  const QString folder = FromPath(cache / "normal");
  const QString stored = folder + u'/' + name;

  QImageReader cached(stored);
  if (QImage thumbnail = cached.read(); !thumbnail.isNull()) {
    if (thumbnail.text(QStringLiteral("Thumb::URI")) == QString::fromLatin1(uri) &&
        thumbnail.text(QStringLiteral("Thumb::MTime")) == mtime)
      return thumbnail;
  }

  QImageReader reader(path);
  reader.setAutoTransform(true);
  reader.setAllocationLimit(kPictureAllocationMb);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty())
    return {};
  // Only larger pictures are scaled down while decoding; smaller ones keep their size.
  if (size.width() > kThumbnailSize || size.height() > kThumbnailSize)
    reader.setScaledSize(size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio));
  QImage thumbnail = reader.read();
  if (thumbnail.isNull())
    return {};
  thumbnail = thumbnail.convertToFormat(QImage::Format_ARGB32);
  thumbnail.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri));
  thumbnail.setText(QStringLiteral("Thumb::MTime"), mtime);
  thumbnail.setText(QStringLiteral("Software"), QStringLiteral("Quenlow"));

  std::error_code error;
  fs::create_directories(cache / "normal", error);
  // The cache folders and the stored file are made owner-only; errors in these steps are ignored.
  fs::permissions(cache, fs::perms::owner_all, error);
  fs::permissions(cache / "normal", fs::perms::owner_all, error);
  QSaveFile out(stored);  // a temporary file renamed into place
  if (out.open(QIODevice::WriteOnly)) {
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A failed write only loses the cached copy; the new thumbnail is still returned.
    if (!thumbnail.save(&out, "PNG") || !out.commit())
      LogLine("icons: cannot store the thumbnail of " + file.string());
  }
  return thumbnail;
}

IconModel::IconModel(fs::path folder, fs::path thumbnailCache)
    : folder_(std::move(folder)), thumbnailCache_(std::move(thumbnailCache)) {
  // An empty path means the "thumbnails" folder in the user's cache location.
  if (thumbnailCache_.empty()) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    thumbnailCache_ = fs::path(QFile::encodeName(cache).toStdString()) / "thumbnails";
  }
}

QImage IconModel::FileIcon(const fs::path& path, EntryKind kind) const {
  if (kind == EntryKind::kFolder) {
    if (QImage icon = LoadIcon(QStringLiteral("folder"), kIconSize); !icon.isNull())
      return icon;
    return FallbackIcon(kIconSize);
  }
  static const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(FromPath(path));
  // A picture uses its thumbnail when one can be made; otherwise it takes, like other files, the
  // first theme icon found among the type's own, its generic one and "text-x-generic", then the
  // drawn page.
  if (type.name().startsWith(u"image/")) {
    if (QImage thumbnail = PictureThumbnail(path, thumbnailCache_); !thumbnail.isNull())
      return FitIntoSquare(thumbnail, kIconSize);
  }
  for (const QString& name : {type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic")}) {
    if (QImage icon = LoadIcon(name, kIconSize); !icon.isNull())
      return icon;
  }
  return FallbackIcon(kIconSize);
}

IconEntry IconModel::MakeEntry(const fs::path& path) const {
  IconEntry entry;
  entry.path = path;
  entry.key = PositionKey(path.filename());
  entry.label = DisplayName(path.filename());
  std::error_code error;
  // is_directory follows symlinks, so a link to a folder shows as a folder.
  if (fs::is_directory(path, error)) {
    entry.kind = EntryKind::kFolder;
  } else if (path.extension() == ".desktop" && fs::is_regular_file(path, error)) {
    QFile file(FromPath(path));
    constexpr qint64 kLargestLauncherBytes = 1 << 20;
    // Launchers over 1 MiB are not read; a file that is not read or does not parse keeps its
    // file-name label and is not a launcher.
    if (file.size() <= kLargestLauncherBytes && file.open(QIODevice::ReadOnly)) {
      // QLocale().name() gives a form such as "de_DE", which ParseDesktopEntry splits into
      // language and country.
      entry.launcher = ParseDesktopEntry(file.readAll(), QLocale().name());
      if (entry.launcher) {
        entry.kind = EntryKind::kLauncher;
        entry.label = entry.launcher->name;
        // The Name comes from inside the file, so its control characters are blanked as
        // DisplayName does for file names.
        for (QChar& c : entry.label) {
          if (c.category() == QChar::Other_Control)
            c = u' ';
        }
      }
    }
  }
  return entry;
}

QImage IconModel::CachedIcon(const IconEntry& entry, std::map<std::string, QImage>& kept) const {
  const std::string key = IconCacheKey(entry.path);
  // Every icon used in this pass is copied into kept, which replaces icons_ after Reload, so icons
  // of removed or changed files are dropped.
  if (const auto cached = icons_.find(key); cached != icons_.end())
    return kept[key] = cached->second;
  QImage icon;
  if (entry.kind == EntryKind::kLauncher) {
    // A launcher's own icon falls back to the generic executable icon, then the drawn page.
    icon = LoadIcon(entry.launcher->icon, kIconSize);
    if (icon.isNull())
      icon = LoadIcon(QStringLiteral("application-x-executable"), kIconSize);
    if (icon.isNull())
      icon = FallbackIcon(kIconSize);
  } else {
    icon = FileIcon(entry.path, entry.kind);
  }
  return kept[key] = icon;
}

void IconModel::Reload() {
  // Selection survives by position key, since indices change when the list is rebuilt.
  std::set<QString> selected;
  for (const IconEntry& entry : entries_) {
    if (entry.selected)
      selected.insert(entry.key);
  }
  std::vector<fs::path> paths;
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    const fs::path name = it->path().filename();
    if (!name.empty() && name.native().front() != '.')  // hidden files stay hidden
      paths.push_back(it->path());
  }
  // A read error stops the listing; files found before it are still shown.
  if (error)
    LogLine("icons: cannot read the desktop folder " + folder_.string() + ": " + error.message());

  entries_.clear();
  std::map<std::string, QImage> kept;
  for (const fs::path& path : paths) {
    IconEntry entry = MakeEntry(path);
    // Launchers marked Hidden or NoDisplay get no entry.
    if (entry.launcher && entry.launcher->hidden)
      continue;
    entry.icon = CachedIcon(entry, kept);
    entry.selected = selected.count(entry.key) != 0;
    entries_.push_back(std::move(entry));
  }
  icons_ = std::move(kept);
  // Folders first, then by label regardless of case, as file managers list a folder.
  std::sort(entries_.begin(), entries_.end(), [](const IconEntry& a, const IconEntry& b) {
    const bool aFolder = a.kind == EntryKind::kFolder, bFolder = b.kind == EntryKind::kFolder;
    if (aFolder != bFolder)
      return aFolder;
    if (const int order = a.label.compare(b.label, Qt::CaseInsensitive); order != 0)
      return order < 0;
    // Equal labels are ordered by key, so the order, and with it automatic placement, does not
    // depend on the listing order.
    return a.key < b.key;
  });
  PlaceEntries();
}

void IconModel::SetPositions(std::map<QString, QPoint> positions) {
  positions_ = std::move(positions);
  PlaceEntries();
}

void IconModel::SetGrid(const Grid& grid) {
  grid_ = grid;
  PlaceEntries();
}

void IconModel::PlaceEntries() {
  const int columns = grid_.columns(), rows = grid_.rows();
  std::set<std::pair<int, int>> taken;
  // Stored cells are granted in sort order; one outside the grid, or already taken by an earlier
  // entry, is ignored and that entry placed automatically.
  for (IconEntry& entry : entries_) {
    entry.cell = {-1, -1};
    const auto stored = positions_.find(entry.key);
    if (stored == positions_.end())
      continue;
    const QPoint cell = stored->second;
    if (cell.x() >= 0 && cell.x() < columns && cell.y() >= 0 && cell.y() < rows &&
        taken.insert({cell.x(), cell.y()}).second)
      entry.cell = cell;
  }
  // The rest fill the free cells down the columns, left to right, as desktops do; when the
  // grid is full they share its last cell.
  int next = 0;
  for (IconEntry& entry : entries_) {
    if (entry.cell.x() >= 0)
      continue;
    // Slots run down each column: with 5 rows, slot 7 is column 1, row 2.
    while (next < columns * rows && taken.count({next / rows, next % rows}) != 0)
      ++next;
    // When every cell is taken, next reaches columns × rows and the remaining entries all get the
    // last cell.
    const int slot = std::min(next, columns * rows - 1);
    entry.cell = {slot / rows, slot % rows};
    taken.insert({entry.cell.x(), entry.cell.y()});
  }
}

int IconModel::EntryAt(QPoint point) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    // The first entry in list order whose cell holds the point wins, which decides between entries
    // sharing the last cell.
    if (grid_.CellRect(entries_[i].cell).contains(point))
      return static_cast<int>(i);
  }
  return -1;
}

void IconModel::MoveEntry(int index, QPoint cell) {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size())
    return;
  cell = {std::clamp(cell.x(), 0, grid_.columns() - 1), std::clamp(cell.y(), 0, grid_.rows() - 1)};
  IconEntry& moved = entries_[static_cast<size_t>(index)];
  for (IconEntry& other : entries_) {
    // Whoever held the target cell swaps into the moved entry's old cell, and both new cells are
    // stored.
    if (&other != &moved && other.cell == cell) {
      other.cell = moved.cell;
      positions_[other.key] = other.cell;
    }
  }
  moved.cell = cell;
  positions_[moved.key] = cell;
}

}  // namespace desktop::icons
