/*
 * Drives the desktop icon layer: it owns the IconModel of the desktop folder, the IconView that
 * paints it and the Launcher that opens entries, and turns pointer, key and drop events into
 * changes of the model and the folder. Every visible change goes through MarkChanged, which sets
 * dirty_ and emits changed; SyncTexture later paints and uploads only while dirty_ is set.
 * pressed_, anchor_, lastClicked_ and editing_ are indices into model_.entries(), so Reload, which
 * rebuilds that list, first ends any rename and resets them.
 */
#include "desktop/icons/desktop_icons.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QStyleHints>

#include <algorithm>
#include <system_error>

#include "base/log.h"
#include "gfx/resources.h"

namespace desktop::icons {

namespace fs = std::filesystem;

namespace {

constexpr int kReloadDelayMs = 150;  // a burst of changes (a copy, an unpack) reloads once

QString FromPath(const fs::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

bool HasModifier(uint32_t modifiers, Qt::KeyboardModifier modifier) {
  return (modifiers & static_cast<uint32_t>(modifier)) != 0;
}

// A name a file in the desktop folder may take: not empty, no folder separator, and not
// one of the two names every folder already has.
bool IsAcceptableName(const QString& name) {
  return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

}  // namespace

DesktopIcons::DesktopIcons(Options options)
    : model_(options.folder.empty() ? DesktopFolder() : options.folder, options.thumbnailCache),
      launcher_(std::move(options.launch)),
      savePositions_(std::move(options.savePositions)) {
  reloadTimer_.setSingleShot(true);
  reloadTimer_.setInterval(kReloadDelayMs);
  connect(&reloadTimer_, &QTimer::timeout, this, &DesktopIcons::Reload);
  // Each change restarts the single-shot timer, so Reload runs once, kReloadDelayMs after the last
  // change of a burst.
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
          [this] { reloadTimer_.start(); });
}

DesktopIcons::~DesktopIcons() = default;

void DesktopIcons::SetOutput(QSize pixels, QRect workArea) {
  view_.Resize(pixels);
  model_.SetGrid(Grid{workArea.isEmpty() ? QRect(QPoint(0, 0), pixels) : workArea});
  // Only the first call watches the folder and reads it; later calls just re-lay the grid. A
  // folder that cannot be watched is still read but will not reload on its own.
  if (!loaded_) {
    loaded_ = true;
    const QString folder = FromPath(model_.folder());
    if (!watcher_.addPath(folder))
      LogLine("icons: the desktop folder " + model_.folder().string() + " cannot be watched");
    model_.Reload();
  }
  MarkChanged();
}

void DesktopIcons::SetPositions(std::map<QString, QPoint> positions) {
  model_.SetPositions(std::move(positions));
  MarkChanged();
}

void DesktopIcons::Reload() {
  // Cancelled rather than committed: editing_ indexes an entry list about to be rebuilt.
  if (editing_ >= 0)
    FinishRename(false);
  model_.Reload();
  // These indices point into the old list.
  pressed_ = lastClicked_ = anchor_ = -1;
  dragging_ = false;
  MarkChanged();
}

void DesktopIcons::MarkChanged() {
  dirty_ = true;
  emit changed();
}

void DesktopIcons::SyncTexture(const std::shared_ptr<gfx::Texture>& texture, QPoint origin) {
  if (!texture)
    return;
  // A different texture, or an expired one whose lock() yields null, counts as new and gets a full
  // repaint.
  if (texture != texture_.lock() || origin != origin_) {
    texture_ = texture;
    origin_ = origin;
    view_.Invalidate();  // a new texture holds nothing of ours yet
    dirty_ = true;
  }
  if (!dirty_)
    return;
  dirty_ = false;
  const std::vector<QRect> rects = view_.Update(model_, editing_, editText_, band_);
  // Only the rectangles Update reports are uploaded; with none, nothing is sent.
  if (!rects.empty() && !UploadRects(view_.image(), *texture, rects, origin))
    LogLine("icons: the icon texture did not take the changed icons");
}

int DesktopIcons::SelectedCount() const {
  return static_cast<int>(std::count_if(model_.entries().begin(), model_.entries().end(),
                                        [](const IconEntry& entry) { return entry.selected; }));
}

void DesktopIcons::SelectOnly(int index) {
  auto& entries = model_.entries();
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i].selected = static_cast<int>(i) == index;
  // The entry becomes the anchor of a later Shift range; -1 clears the selection.
  anchor_ = index;
  MarkChanged();
}

void DesktopIcons::Pointer(const PointerEvent& event) {
  const QPoint point(static_cast<int>(event.x), static_cast<int>(event.y));
  auto& entries = model_.entries();
  switch (event.kind) {
    case PointerEvent::Kind::kPress: {
      // Button 3 asks for the context menu. A right click on an already selected icon keeps the
      // selection so the menu acts on all of it; otherwise only the hit entry, or nothing, is
      // selected.
      if (event.button == 3) {
        const int hit = model_.EntryAt(point);
        if (editing_ >= 0)
          FinishRename(true);
        if (hit < 0 || !entries[static_cast<size_t>(hit)].selected)
          SelectOnly(hit);
        emit contextMenuWanted(hit >= 0);
        return;
      }
      if (event.button != 1)
        return;
      const int hit = model_.EntryAt(point);
      // Pressing on the label being edited keeps editing; any other press commits it.
      if (editing_ >= 0 && hit != editing_)
        FinishRename(true);
      const bool control = HasModifier(event.modifiers, Qt::ControlModifier);
      const bool shift = HasModifier(event.modifiers, Qt::ShiftModifier);
      if (hit >= 0 && control) {
        entries[static_cast<size_t>(hit)].selected = !entries[static_cast<size_t>(hit)].selected;
        anchor_ = hit;
        MarkChanged();
      } else if (hit >= 0 && shift && anchor_ >= 0 &&
                 static_cast<size_t>(anchor_) < entries.size()) {
        // Adds every index from anchor to hit, inclusive, in list order; the anchor stays. Worked:
        // anchor 5, hit 2 selects 2, 3, 4 and 5.
        const auto [low, high] = std::minmax(anchor_, hit);
        for (int i = low; i <= high; ++i)
          entries[static_cast<size_t>(i)].selected = true;
        MarkChanged();
      } else if (hit < 0 || !entries[static_cast<size_t>(hit)].selected) {
        SelectOnly(hit);
      }
      const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
      // A second plain press on the same entry within the double-click interval opens the
      // selection; clearing lastClicked_ keeps a third click from counting again.
      if (hit >= 0 && hit == lastClicked_ && lastClickTime_.isValid() &&
          lastClickTime_.elapsed() <= interval && !control && !shift) {
        lastClicked_ = -1;
        pressed_ = -1;
        OpenSelection();
        return;
      }
      lastClicked_ = hit;
      lastClickTime_.start();
      pressed_ = hit;
      pressPoint_ = point;
      dragging_ = false;
      banding_ = hit < 0;
      return;
    }
    case PointerEvent::Kind::kMove:
      if (banding_) {
        UpdateBand(point);
        return;
      }
      // A press becomes a drag only once the pointer has moved the start-drag distance, as
      // Manhattan length from the press point.
      if (pressed_ >= 0 && !dragging_ &&
          (point - pressPoint_).manhattanLength() >=
              QGuiApplication::styleHints()->startDragDistance())
        dragging_ = true;
      return;
    case PointerEvent::Kind::kRelease:
      if (event.button != 1)
        return;
      if (banding_) {
        banding_ = false;
        if (!band_.isNull()) {
          band_ = QRect();
          MarkChanged();
        }
      } else if (dragging_) {
        DropDragged(point);
      } else if (pressed_ >= 0 && event.modifiers == 0 && model_.EntryAt(point) == pressed_ &&
                 SelectedCount() > 1) {
        SelectOnly(pressed_);  // a plain click inside a selection keeps only that one
      }
      pressed_ = -1;
      dragging_ = false;
      return;
    case PointerEvent::Kind::kWheel:
    case PointerEvent::Kind::kLeave:
      return;
  }
}

// Selects the entries whose icon or label the band touches (Ctrl and Shift are not
// kept: a band starts a new selection).
void DesktopIcons::UpdateBand(QPoint to) {
  // Normalised so the band is the same whichever way the pointer went from the press.
  band_ = QRect(QPoint(std::min(pressPoint_.x(), to.x()), std::min(pressPoint_.y(), to.y())),
                QPoint(std::max(pressPoint_.x(), to.x()), std::max(pressPoint_.y(), to.y())));
  const Grid& grid = model_.grid();
  for (IconEntry& entry : model_.entries())
    entry.selected = grid.CellRect(entry.cell).adjusted(8, 4, -8, -4).intersects(band_);
  MarkChanged();
}

namespace {

// `name` in `folder`, or with " 2", " 3"... before its extension when that is taken.
fs::path FreeName(const fs::path& folder, const fs::path& name) {
  std::error_code error;
  fs::path target = folder / name;
  // Worked: "photo.jpg" is tried, then "photo 2.jpg", "photo 3.jpg" and so on; the loop stops
  // after "photo 999.jpg" and returns the last name tried.
  for (int number = 2; fs::exists(fs::symlink_status(target, error)) && number < 1000; ++number) {
    target = folder / (name.stem().string() + " " + std::to_string(number) +
                       name.extension().string());
  }
  return target;
}

}  // namespace

void DesktopIcons::Drop(const DropEvent& event) {
  std::map<QString, QPoint> positions = model_.positions();
  // The files go from the drop cell downward, one cell each.
  QPoint cell = model_.grid().CellAt(QPoint(static_cast<int>(event.x), static_cast<int>(event.y)));
  bool any = false;
  std::error_code error;
  // weakly_canonical resolves links and "..", so a file from this folder is recognised even
  // through another path.
  const fs::path folder = fs::weakly_canonical(model_.folder(), error);
  for (const std::string& given : event.paths) {
    const fs::path source(given);
    if (!fs::exists(fs::symlink_status(source, error)) || source.filename().empty())
      continue;
    if (fs::weakly_canonical(source.parent_path(), error) == folder)
      continue;  // dropped on its own desktop
    const fs::path target = FreeName(model_.folder(), source.filename());
    error.clear();
    if (event.move)
      fs::rename(source, target, error);
    // A move tries rename first; only across file systems does it copy, and the source is deleted
    // only after the copy succeeded.
    if (!event.move || error == std::errc::cross_device_link) {
      error.clear();
      fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
      if (!error && event.move)
        fs::remove_all(source, error);
    }
    if (error) {
      LogLine("icons: cannot put " + source.string() + " on the desktop: " + error.message());
      continue;
    }
    any = true;
    // Stored under the name the file actually got; cells past the bottom of the grid are ignored
    // by PlaceEntries, which then places those files itself.
    positions[PositionKey(target.filename())] = cell;
    cell.ry() += 1;  // the next ones below it
  }
  if (!any)
    return;
  // Positions are set and saved before Reload, so the new files appear at their cells.
  model_.SetPositions(std::move(positions));
  if (savePositions_)
    savePositions_(model_.positions());
  Reload();
}

void DesktopIcons::DropDragged(QPoint to) {
  const Grid& grid = model_.grid();
  // Counted in whole cells, so a drag ending in its starting cell moves nothing.
  const QPoint step = grid.CellAt(to) - grid.CellAt(pressPoint_);
  lastClicked_ = -1;
  if (step.isNull() || pressed_ < 0)
    return;
  // The pressed entry goes first, so it lands where the pointer let go.
  std::vector<int> moved{pressed_};
  for (size_t i = 0; i < model_.entries().size(); ++i) {
    if (model_.entries()[i].selected && static_cast<int>(i) != pressed_)
      moved.push_back(static_cast<int>(i));
  }
  // Every selected entry moves by the same step, clamped to the grid; MoveEntry swaps with
  // whatever sits at the target.
  for (const int index : moved)
    model_.MoveEntry(index, model_.entries()[static_cast<size_t>(index)].cell + step);
  if (savePositions_)
    savePositions_(model_.positions());
  MarkChanged();
}

void DesktopIcons::OpenSelection() {
  // A copy: asking about an untrusted launcher runs a nested event loop, in which the
  // watcher may read the folder again.
  std::vector<IconEntry> selected;
  for (const IconEntry& entry : model_.entries()) {
    if (entry.selected)
      selected.push_back(entry);
  }
  for (const IconEntry& entry : selected)
    launcher_.Open(entry);
}

void DesktopIcons::TrashSelection() {
  bool any = false;
  // The home trash lives in the data folder, which a fresh account may not have yet.
  QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  for (const IconEntry& entry : model_.entries()) {
    if (!entry.selected)
      continue;
    any = true;
    // A failure is logged and the other entries are still tried.
    if (!QFile::moveToTrash(FromPath(entry.path)))
      LogLine("icons: cannot move " + entry.path.string() + " to the Trash");
  }
  if (any)
    Reload();  // the watcher would too, later
}

void DesktopIcons::ShowInFileManager() {
  launcher_.OpenWithHandler(model_.folder());
}

void DesktopIcons::OpenDesktopFolder() {
  launcher_.OpenWithHandler(model_.folder());
}

void DesktopIcons::NewFolder(const QString& name) {
  if (!IsAcceptableName(name))
    return;
  std::error_code error;
  // The number goes after the whole name, as in "Work 2", unlike FreeName, which keeps an
  // extension at the end.
  fs::path folder = model_.folder() / fs::path(QFile::encodeName(name).toStdString());
  for (int number = 2; fs::exists(fs::symlink_status(folder, error)) && number < 1000; ++number)
    folder = model_.folder() / fs::path(QFile::encodeName(name + u' ' + QString::number(number)).toStdString());
  if (!fs::create_directory(folder, error)) {
    LogLine("icons: cannot make the folder " + folder.string() + ": " + error.message());
    return;
  }
  // Reload rebuilds and sorts the list, so the new folder is found by its position key, then
  // selected alone and put into rename.
  Reload();
  const QString key = PositionKey(folder.filename());
  auto& entries = model_.entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].key == key) {
      SelectOnly(static_cast<int>(i));
      StartRename();
      return;
    }
  }
}

void DesktopIcons::ArrangeIcons() {
  // With no stored positions every entry is placed in sort order down the columns; the empty map
  // is saved too.
  model_.SetPositions({});
  if (savePositions_)
    savePositions_(model_.positions());
  MarkChanged();
}

void DesktopIcons::StartRename() {
  const auto& entries = model_.entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].selected) {
      // The first selected entry in list order is renamed, its edit starting from the full file
      // name, extension included; with nothing selected nothing happens.
      editing_ = static_cast<int>(i);
      editText_ = FromPath(entries[i].path.filename());
      MarkChanged();
      return;
    }
  }
}

void DesktopIcons::FinishRename(bool commit) {
  if (editing_ < 0)
    return;
  const IconEntry& entry = model_.entries()[static_cast<size_t>(editing_)];
  const fs::path from = entry.path;
  const QString text = editText_.trimmed();
  // Cleared before any early return, so a refused or failed rename still ends editing.
  editing_ = -1;
  editText_.clear();
  MarkChanged();
  // The text is trimmed first; a cancel or an unchanged name renames nothing.
  if (!commit || text == FromPath(from.filename()))
    return;
  const fs::path to = from.parent_path() / fs::path(QFile::encodeName(text).toStdString());
  std::error_code error;
  // An existing target is refused rather than replaced by rename.
  if (!IsAcceptableName(text) || fs::exists(fs::symlink_status(to, error))) {
    LogLine("icons: " + from.string() + " keeps its name: \"" + text.toStdString() +
            "\" is taken or not a file name");
    return;
  }
  fs::rename(from, to, error);
  if (error) {
    LogLine("icons: cannot rename " + from.string() + ": " + error.message());
    return;
  }
  // The entry keeps its place under its new name.
  std::map<QString, QPoint> positions = model_.positions();
  // The stored cell moves from the old key to the new, so the file reappears where it was after
  // Reload.
  positions[PositionKey(to.filename())] = entry.cell;
  positions.erase(entry.key);
  model_.SetPositions(std::move(positions));
  if (savePositions_)
    savePositions_(model_.positions());
  Reload();
}

void DesktopIcons::EditKey(const KeyEvent& event) {
  switch (event.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      FinishRename(true);
      return;
    case Qt::Key_Escape:
      FinishRename(false);
      return;
    case Qt::Key_Backspace:
      editText_.chop(1);
      break;
    default: {
      const QString typed = QString::fromStdString(event.text);
      // Keys without printable text, such as arrows, are ignored while editing.
      if (typed.isEmpty() || !typed.front().isPrint())
        return;
      editText_ += typed;
    }
  }
  MarkChanged();
}

void DesktopIcons::MoveSelectionBy(QPoint step) {
  auto& entries = model_.entries();
  if (entries.empty())
    return;
  // Starts from the anchor if it is still selected, else from the first selected entry; with
  // nothing selected, the key just selects entry 0.
  int current = anchor_;
  if (current < 0 || static_cast<size_t>(current) >= entries.size() ||
      !entries[static_cast<size_t>(current)].selected) {
    const auto first = std::find_if(entries.begin(), entries.end(),
                                    [](const IconEntry& entry) { return entry.selected; });
    if (first == entries.end()) {
      SelectOnly(0);
      return;
    }
    current = static_cast<int>(first - entries.begin());
  }
  // The nearest entry in that direction, along the row or column first.
  const QPoint from = entries[static_cast<size_t>(current)].cell;
  int best = -1, bestDistance = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const QPoint delta = entries[i].cell - from;
    // along measures progress in the step's direction and across the offset from that line;
    // entries level or behind are skipped. Worked for Right (1,0): delta (1,2) scores 1 + 4·2 = 9
    // and delta (3,0) scores 3, so the same row wins.
    const int along = delta.x() * step.x() + delta.y() * step.y();
    if (along <= 0)
      continue;
    const int across = std::abs(delta.x() * step.y()) + std::abs(delta.y() * step.x());
    const int distance = along + 4 * across;
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  if (best >= 0)
    SelectOnly(best);
}

void DesktopIcons::Key(const KeyEvent& event) {
  // Releases are ignored; during a rename every key goes to EditKey.
  if (!event.pressed)
    return;
  if (editing_ >= 0) {
    EditKey(event);
    return;
  }
  switch (event.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OpenSelection();
      return;
    case Qt::Key_Delete:
      TrashSelection();
      return;
    case Qt::Key_F2:
      StartRename();
      return;
    case Qt::Key_Left:
      MoveSelectionBy({-1, 0});
      return;
    case Qt::Key_Right:
      MoveSelectionBy({1, 0});
      return;
    case Qt::Key_Up:
      MoveSelectionBy({0, -1});
      return;
    case Qt::Key_Down:
      MoveSelectionBy({0, 1});
      return;
    default:
      return;
  }
}

}  // namespace desktop::icons
