#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace ui {

class PlayerControl;
class SettingsDialog;

// The player's interface: the tray icon with its popup menu, the command handler that
// serves the menu, and the Settings dialog. The application shell creates one after
// the player has started, keeps it for the life of the process, and routes its own
// requests (such as --settings) here. GUI thread only.
class ManagerUi : public QObject {
  Q_OBJECT

 public:
  // Command identifiers of the popup menu, and the mute toggle that has no item.
  enum Command : int {
    kCmdExit = 40001,
    kCmdMoreWallpapers = 40006,
    kCmdSettings = 40008,
    kCmdShowDesktopIcons = 40009,
    kCmdToggleMute = 40010,
    kCmdIconSmoothing = 40012,
    kCmdStretch = 40014,
    kCmdFit = 40015,
    kCmdFill = 40016,
    kCmdChooseWallpaper = 40020,
    kCmdBuiltInWallpaper = 40021,
    // The entries of the "Recent" submenu, newest first: this id and the next four.
    kCmdRecentWallpaper = 40030,
  };

  // Asks the user for a file to play: the folder to start in, the dialog's title and its
  // name filters (";;" between them). Returns the chosen path, empty when cancelled.
  using FileChooser =
      std::function<QString(const QString& folder, const QString& title, const QString& filters)>;

  // Builds the popup menu in the interface language. `player` must outlive this object.
  explicit ManagerUi(PlayerControl& player, QObject* parent = nullptr);
  ~ManagerUi() override;

  // Creates the Settings dialog once (later calls return the same one) and shows it
  // when `show` is true or "Show dialog" is set.
  SettingsDialog* CreateSettingsDialog(bool show);
  // The dialog, or null before CreateSettingsDialog.
  SettingsDialog* settings_dialog() const { return dialog_.get(); }
  // Shows the dialog, creating it when needed, and brings it to the front.
  void ShowSettingsDialog();

  // Shows the tray icon with its tip, menu and the "running" balloon. Returns false,
  // leaving the icon unshown and everything else working, when the desktop has no
  // system tray.
  bool AddTrayIcon();
  // Hides the tray icon (suspend and shutdown); AddTrayIcon shows it again.
  void RemoveTrayIcon();
  // The icon, or null before the first AddTrayIcon.
  QSystemTrayIcon* tray_icon() const { return tray_.get(); }

  // Activation of the tray icon: a click (either button) opens the popup menu at the
  // cursor; double and middle clicks do nothing. The tray shows the context menu on
  // the secondary button itself.
  void OnTrayNotify(QSystemTrayIcon::ActivationReason reason);

  // Carries out one command; unknown identifiers are ignored.
  void HandleManagerCommand(int id);

  // Replaces the file dialog of "Choose wallpaper…" (tests; the default is Qt's).
  void SetFileChooser(FileChooser chooser) { choose_file_ = std::move(chooser); }

  // Plays `path` (empty: the built-in scene) through the player. When it plays, it
  // becomes the wallpaper of the next start and the newest entry of "Recent"; when it
  // does not open, the user is told and the show on screen plays on. Returns whether the
  // new show plays. "Choose wallpaper…", "Recent" and a file handed over by another
  // start all come here.
  bool OpenWallpaper(const QString& path);

  // Tells the user something that needs no answer: a tray message while the tray icon
  // shows, else a line on standard error. Emits Notified either way.
  void Notify(const QString& text);

  // The popup menu, with texts in the interface language and current check marks.
  QMenu* popup_menu() const { return menu_.get(); }
  // The menu action of a command, or null.
  QAction* MenuAction(int id) const;

  // Sets the menu texts and the tray tip in the interface language.
  void LocaliseMenu();
  // Sets the check marks from the settings and the player.
  void RefreshMenuChecks();
  // Fills the "Recent" submenu from the recent list (at every opening of the menu).
  void RefreshRecentMenu();

 signals:
  // Notify was called with `text`.
  void Notified(const QString& text);

 private:
  QAction* AddCommand(QMenu* menu, int id, bool checkable);
  void ChooseWallpaper();
  void SetPicturePosition(int32_t position);

  PlayerControl& player_;
  std::unique_ptr<QMenu> menu_;
  QMenu* recent_menu_ = nullptr;
  QMenu* icons_menu_ = nullptr;
  QMenu* picture_menu_ = nullptr;
  // The paths the "Recent" entries stood for when the menu was last filled.
  QStringList recent_paths_;
  FileChooser choose_file_;
  bool choosing_ = false;
  std::map<int, QAction*> actions_;
  std::unique_ptr<SettingsDialog> dialog_;
  std::unique_ptr<QSystemTrayIcon> tray_;  // after menu_: destroyed before its menu
};

}  // namespace ui
