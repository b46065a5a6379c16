#pragma once

#include <QObject>
#include <QSystemTrayIcon>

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
  };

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

  // The popup menu, with texts in the interface language and current check marks.
  QMenu* popup_menu() const { return menu_.get(); }
  // The menu action of a command, or null.
  QAction* MenuAction(int id) const;

  // Sets the menu texts and the tray tip in the interface language.
  void LocaliseMenu();
  // Sets the check marks from the settings and the player.
  void RefreshMenuChecks();

 private:
  QAction* AddCommand(QMenu* menu, int id, bool checkable);
  void SetPicturePosition(int32_t position);

  PlayerControl& player_;
  std::unique_ptr<QMenu> menu_;
  QMenu* icons_menu_ = nullptr;
  QMenu* picture_menu_ = nullptr;
  std::map<int, QAction*> actions_;
  std::unique_ptr<SettingsDialog> dialog_;
  std::unique_ptr<QSystemTrayIcon> tray_;  // after menu_: destroyed before its menu
};

}  // namespace ui
