#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "desktop/backend.h"
#include "desktop/icons/icon_model.h"
#include "desktop/icons/icon_view.h"
#include "desktop/icons/launcher.h"

namespace gfx {
class Texture;
}  // namespace gfx

// The desktop icon layer's controller: the model of the desktop folder, its picture, and
// the user's input turned into actions (select, open, move, rename, move to the Trash).
// The shell feeds it the backend's pointer and key events and, before each frame, lets it
// bring the player's icon texture up to date; it asks for a frame (changed) when the
// picture changes. GUI thread.
namespace desktop::icons {

class DesktopIcons : public QObject {
  Q_OBJECT

 public:
  struct Options {
    std::filesystem::path folder;          // empty: DesktopFolder()
    std::filesystem::path thumbnailCache;  // empty: the standard place
    Launcher::Hooks launch;
    // Called with every position change (by PositionKey), to be stored.
    std::function<void(const std::map<QString, QPoint>&)> savePositions;
  };

  explicit DesktopIcons(Options options);
  ~DesktopIcons() override;

  // The output's size and its work area, both in device pixels of the output; reads the
  // folder the first time.
  void SetOutput(QSize pixels, QRect workArea);
  void SetPositions(std::map<QString, QPoint> positions);

  // Input from the backend, in device pixels of the output.
  void Pointer(const PointerEvent& event);
  void Key(const KeyEvent& event);
  // Files dropped from another program: copied (or moved) into the desktop folder, the
  // first one placed at the drop point. Files already in the folder stay where they are;
  // a taken name gets " 2", " 3"... before its extension.
  void Drop(const DropEvent& event);

  // Paints what changed and uploads only those rectangles, the output's top-left corner at
  // `origin` of the texture; a texture or origin not seen before is filled whole (the
  // output's part of it). Nothing is done (no painting, no upload) when nothing changed.
  void SyncTexture(const std::shared_ptr<gfx::Texture>& texture, QPoint origin = {});

  // Reads the folder again now (the watcher does it on its own after a change).
  void Reload();

  // The context menu's actions. On the selection:
  void OpenSelection();
  void TrashSelection();
  void StartRename();
  // Opens the folder holding the selection (the desktop folder) with the desktop's handler.
  void ShowInFileManager();
  // On the empty desktop: a new folder named `name` (" 2", " 3"... added when taken),
  // selected and with its name being edited.
  void NewFolder(const QString& name);
  // Forgets every stored position: the icons line up down the columns by name.
  void ArrangeIcons();
  void OpenDesktopFolder();

  IconModel& model() { return model_; }
  const IconView& view() const { return view_; }
  // -1 when no label is being edited.
  int editing() const { return editing_; }
  // The rubber band being drawn, in output pixels; empty when none.
  QRect band() const { return band_; }

 signals:
  // The picture changed: a frame should be drawn.
  void changed();
  // A right click: the shell shows the menu for icons (`onIcon`, the one under the
  // pointer is selected) or for the empty desktop, at the pointer.
  void contextMenuWanted(bool onIcon);

 private:
  void MarkChanged();
  int SelectedCount() const;
  void SelectOnly(int index);
  void FinishRename(bool commit);
  void UpdateBand(QPoint to);
  void MoveSelectionBy(QPoint step);
  void DropDragged(QPoint to);
  void EditKey(const KeyEvent& event);

  IconModel model_;
  IconView view_;
  Launcher launcher_;
  std::function<void(const std::map<QString, QPoint>&)> savePositions_;
  QFileSystemWatcher watcher_;
  QTimer reloadTimer_;
  bool loaded_ = false;
  bool dirty_ = true;
  std::weak_ptr<gfx::Texture> texture_;  // the texture filled last
  QPoint origin_;                        // where in it
  std::vector<QRect> pending_;           // painted, not yet uploaded

  // Pointer state.
  int pressed_ = -1;  // the entry under the last left press, or -1
  QPoint pressPoint_;
  bool dragging_ = false;
  int lastClicked_ = -1;
  QElapsedTimer lastClickTime_;
  int anchor_ = -1;  // of Shift selection
  bool banding_ = false;  // a rubber band from pressPoint_ is being drawn
  QRect band_;
  // Rename in place.
  int editing_ = -1;
  QString editText_;
};

}  // namespace desktop::icons
