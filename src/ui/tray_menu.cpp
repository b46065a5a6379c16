/*
 * Builds and runs the tray icon's context menu and owns the single Settings dialog. Each menu
 * action carries its command id and is kept in actions_. Triggering an action passes its id to
 * HandleManagerCommand, which changes the setting or player and then resets the check marks from
 * the settings. Texts, the recent list and the check marks are rebuilt before each opening. The
 * dialog's LanguageChanged and SettingsChanged signals reach LocaliseMenu and RefreshMenuChecks,
 * while changes made from the menu go back to the dialog through its Refresh methods.
 */
#include "ui/tray_menu.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScopedValueRollback>

#include <cstdio>

#include "base/log.h"
#include "ui/browser.h"
#include "ui/player_control.h"
#include "ui/settings.h"
#include "ui/settings_dialog.h"
#include "ui/ui_resources.h"
#include "ui/ui_strings.h"

namespace ui {

namespace {

// Ties each picture-position command to its stored position value; this one table drives the
// items, their check marks and the command handling.
struct PositionCommand {
  int id;
  int32_t position;
};
constexpr PositionCommand kPositionCommands[] = {
    {ManagerUi::kCmdStretch, 0}, {ManagerUi::kCmdFit, 1}, {ManagerUi::kCmdFill, 2}};

// Default for choose_file_: a modal open dialog with no parent that starts in folder.
QString DefaultFileChooser(const QString& folder, const QString& title, const QString& filters) {
  return QFileDialog::getOpenFileName(nullptr, title, folder, filters);
}

// The name filters of the file dialog; Qt's own dialog matches them ignoring case.
QString WallpaperFilters() {
  // Each filter is a localised name followed by its patterns, for example " (*.scene)", with
  // filters separated by ";;".
  return UiText(kStrWallpaperFiles) + QStringLiteral(" (*.scene *.exe);;") +
         UiText(kStrSceneDocuments) + QStringLiteral(" (*.scene);;") +
         UiText(kStrWallpaperPrograms) + QStringLiteral(" (*.exe);;") + UiText(kStrAllFiles) +
         QStringLiteral(" (*)");
}

// A path as a menu item's text: its file name, with '&' kept from becoming a shortcut.
QString MenuTextOfPath(const QString& path) {
  QString name = QFileInfo(path).fileName();
  // Example: a&b.scene becomes a&&b.scene, which the menu shows as a&b.scene.
  return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

ManagerUi::ManagerUi(PlayerControl& player, QObject* parent)
    : QObject(parent),
      player_(player),
      menu_(std::make_unique<QMenu>()),
      choose_file_(DefaultFileChooser) {
  // The order of the AddCommand calls is the order of the items in the menu.
  AddCommand(menu_.get(), kCmdSettings, false);
  AddCommand(menu_.get(), kCmdChooseWallpaper, false);
  recent_menu_ = menu_->addMenu(QString());
  recent_menu_->setToolTipsVisible(true);  // each entry's full path
  icons_menu_ = menu_->addMenu(QString());
  AddCommand(icons_menu_, kCmdShowDesktopIcons, true);
  AddCommand(icons_menu_, kCmdIconSmoothing, true);
  picture_menu_ = menu_->addMenu(QString());
  for (const PositionCommand& command : kPositionCommands) {
    AddCommand(picture_menu_, command.id, true);
  }
  AddCommand(menu_.get(), kCmdExit, false);
  menu_->addSeparator();
  AddCommand(menu_.get(), kCmdMoreWallpapers, false);

  // Texts and check marks are set again for every opening, as the settings or the
  // language may have changed since.
  connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
    // Must run first, because it recreates the recent and built-in actions that the next two calls
    // look up with at(), which throws for a missing id.
    RefreshRecentMenu();
    LocaliseMenu();
    RefreshMenuChecks();
  });
  // Also run once now, so every action exists and has text before the first opening.
  RefreshRecentMenu();
  LocaliseMenu();
  RefreshMenuChecks();
}

ManagerUi::~ManagerUi() = default;

QAction* ManagerUi::AddCommand(QMenu* menu, int id, bool checkable) {
  QAction* action = menu->addAction(QString());
  // Stores the id on the action and captures it by value, so each action reports its own command;
  // a reused id replaces the earlier map entry.
  action->setData(id);
  action->setCheckable(checkable);
  actions_[id] = action;
  connect(action, &QAction::triggered, this, [this, id] { HandleManagerCommand(id); });
  return action;
}

QAction* ManagerUi::MenuAction(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void ManagerUi::LocaliseMenu() {
  const std::pair<int, MenuString> texts[] = {
      {kCmdSettings, MenuString::kSettings},
      {kCmdShowDesktopIcons, MenuString::kShowDesktopIcons},
      {kCmdIconSmoothing, MenuString::kIconSmoothing},
      {kCmdStretch, MenuString::kStretch},
      {kCmdFit, MenuString::kFit},
      {kCmdFill, MenuString::kFill},
      {kCmdExit, MenuString::kExit},
      {kCmdMoreWallpapers, MenuString::kMoreWallpapers},
      {kCmdChooseWallpaper, MenuString::kChooseWallpaper},
      {kCmdBuiltInWallpaper, MenuString::kBuiltInWallpaper},
  };
  for (const auto& [id, text] : texts) {
    actions_.at(id)->setText(MenuText(text));
  }
  recent_menu_->setTitle(MenuText(MenuString::kRecentWallpapers));
  icons_menu_->setTitle(MenuText(MenuString::kIcons));
  picture_menu_->setTitle(MenuText(MenuString::kPicturePosition));
  // tray_ is null until AddTrayIcon, which calls this again.
  if (tray_) {
    tray_->setToolTip(UiText(kStrTrayTip));
  }
}

void ManagerUi::RefreshMenuChecks() {
  actions_.at(kCmdShowDesktopIcons)->setChecked(player_.AreDesktopIconsVisible());
  actions_.at(kCmdIconSmoothing)->setChecked(GetIconSmoothing());
  // Exactly one position item is checked when the stored value is 0, 1 or 2, and none otherwise.
  const int32_t position = GetPicPos();
  for (const PositionCommand& command : kPositionCommands) {
    actions_.at(command.id)->setChecked(command.position == position);
  }
  const QString playing = player_.PlayingDocument();
  // An empty playing path means the built-in wallpaper; a recent entry is checked only when its
  // path matches the playing one exactly.
  actions_.at(kCmdBuiltInWallpaper)->setChecked(playing.isEmpty());
  for (int i = 0; i < recent_paths_.size(); ++i) {
    actions_.at(kCmdRecentWallpaper + i)->setChecked(recent_paths_[i] == playing);
  }
}

void ManagerUi::RefreshRecentMenu() {
  // Erases every possible recent id before clear, not just the current count, so actions_ never
  // keeps a pointer to a deleted action.
  for (int i = 0; i < kMaxRecentWallpapers; ++i) {
    actions_.erase(kCmdRecentWallpaper + i);
  }
  actions_.erase(kCmdBuiltInWallpaper);
  recent_menu_->clear();  // deletes the old entries
  recent_paths_ = GetRecentWallpapers();
  for (int i = 0; i < recent_paths_.size(); ++i) {
    // Ids run consecutively from kCmdRecentWallpaper: with three paths they are base, base+1 and
    // base+2, matching the indices into recent_paths_.
    QAction* action = AddCommand(recent_menu_, kCmdRecentWallpaper + i, true);
    action->setText(MenuTextOfPath(recent_paths_[i]));
    action->setToolTip(recent_paths_[i]);
  }
  if (!recent_paths_.isEmpty()) {
    recent_menu_->addSeparator();
  }
  AddCommand(recent_menu_, kCmdBuiltInWallpaper, true)
      ->setText(MenuText(MenuString::kBuiltInWallpaper));
}

SettingsDialog* ManagerUi::CreateSettingsDialog(bool show) {
  // Created once and kept; the connections are made only here, so they never duplicate.
  if (!dialog_) {
    dialog_ = std::make_unique<SettingsDialog>(player_);
    connect(dialog_.get(), &SettingsDialog::LanguageChanged, this, &ManagerUi::LocaliseMenu);
    connect(dialog_.get(), &SettingsDialog::SettingsChanged, this, &ManagerUi::RefreshMenuChecks);
  }
  // With show false, as at start-up, the dialog appears only if GetShowDialog is true; it is built
  // and returned either way.
  if (show || GetShowDialog()) {
    dialog_->show();
  }
  return dialog_.get();
}

void ManagerUi::ShowSettingsDialog() {
  CreateSettingsDialog(true);
  dialog_->raise();
  dialog_->activateWindow();
}

bool ManagerUi::AddTrayIcon() {
  // The icon is created once and reuses the same menu.
  if (!tray_) {
    tray_ = std::make_unique<QSystemTrayIcon>(AppIcon());
    tray_->setContextMenu(menu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this, &ManagerUi::OnTrayNotify);
  }
  // Runs before the availability check, so the tooltip has its text even when the icon is not
  // shown.
  LocaliseMenu();
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    LogLine("tray: the desktop has no system tray; use quenlow --settings for the dialog");
    // The icon exists but stays hidden, so Notify then writes to stderr.
    return false;
  }
  tray_->show();
  tray_->showMessage(UiText(kStrBalloonTitle), UiText(kStrBalloonText), AppIcon());
  return true;
}

void ManagerUi::RemoveTrayIcon() {
  // Hides without deleting, so a later AddTrayIcon shows the same icon again.
  menu_->hide();
  if (tray_) {
    tray_->hide();
  }
}

void ManagerUi::OnTrayNotify(QSystemTrayIcon::ActivationReason reason) {
  // Only a plain activation pops up the menu here; other reasons are ignored.
  if (reason != QSystemTrayIcon::Trigger) {
    return;
  }
  menu_->popup(QCursor::pos());
}

void ManagerUi::SetPicturePosition(int32_t position) {
  player_.SetPicturePosition(SetPicPos(position));
  if (dialog_) {
    dialog_->RefreshPicPosControl();
  }
}

bool ManagerUi::OpenWallpaper(const QString& path) {
  // An empty path asks the player for the built-in wallpaper. On failure nothing is stored, and
  // the message shows the path in native form.
  if (!player_.PlayDocument(path)) {
    Notify(UiText(kStrWallpaperNotOpened).arg(QDir::toNativeSeparators(path)));
    return false;
  }
  // Only a played path is stored, and only a non-empty one joins the recent list.
  SetWallpaper(path);
  if (!path.isEmpty()) {
    AddRecentWallpaper(path);
  }
  RefreshMenuChecks();
  return true;
}

void ManagerUi::Notify(const QString& text) {
  // Uses a balloon only when the icon is visible and stderr otherwise; Notified is emitted in both
  // cases.
  if (tray_ && tray_->isVisible()) {
    tray_->showMessage(UiText(kStrBalloonTitle), text, QSystemTrayIcon::Warning);
  } else {
    std::fprintf(stderr, "quenlow: %s\n", text.toUtf8().constData());
  }
  emit Notified(text);
}

void ManagerUi::ChooseWallpaper() {
  // The tray menu stays usable while the dialog is open: one dialog at a time.
  if (choosing_) {
    return;
  }
  // The rollback clears choosing_ on every return, so a later choice is allowed again.
  const QScopedValueRollback<bool> choosing(choosing_, true);
  // The dialog opens where the playing wallpaper, else the newest recent one, lies.
  QString folder = player_.PlayingDocument();
  if (folder.isEmpty() && !GetRecentWallpapers().isEmpty()) {
    folder = GetRecentWallpapers().first();
  }
  // Example: while /data/walls/x.scene plays, the dialog opens in /data/walls; with nothing
  // playing and no recent list, it opens in the home folder.
  folder = folder.isEmpty() ? QDir::homePath() : QFileInfo(folder).absolutePath();
  const QString chosen = choose_file_(folder, UiText(kStrChooseWallpaperTitle), WallpaperFilters());
  if (!chosen.isEmpty()) {
    // The absolute path is what gets played, stored and compared when setting check marks.
    OpenWallpaper(QFileInfo(chosen).absoluteFilePath());
  }
}

void ManagerUi::HandleManagerCommand(int id) {
  // Recent ids are checked against the current count first: with two paths only base and base+1
  // match, and any higher id goes to the switch and its default.
  if (id >= kCmdRecentWallpaper && id < kCmdRecentWallpaper + recent_paths_.size()) {
    OpenWallpaper(recent_paths_[id - kCmdRecentWallpaper]);
    RefreshMenuChecks();
    return;
  }
  switch (id) {
    case kCmdChooseWallpaper:
      ChooseWallpaper();
      break;
    case kCmdBuiltInWallpaper:
      OpenWallpaper(QString());
      break;
    case kCmdExit:
      player_.Quit();
      break;
    case kCmdMoreWallpapers:
      OpenInBrowser(GetWallpapersAddress());
      break;
    case kCmdSettings:
      ShowSettingsDialog();
      break;
    case kCmdShowDesktopIcons:
      // Toggles from the player's actual state, not from a stored setting.
      player_.ShowDesktopIcons(!player_.AreDesktopIconsVisible());
      if (dialog_) {
        dialog_->RefreshShowIconsControl();
      }
      break;
    // No menu item carries this id here, but it is handled like the others.
    case kCmdToggleMute:
      SetMute(!GetMute());
      player_.ApplyVolume(GetSoundVolume(), GetMute());
      if (dialog_) {
        dialog_->RefreshMuteControl();
      }
      break;
    case kCmdIconSmoothing:
      player_.SetIconSmoothing(SetIconSmoothing(!GetIconSmoothing()));
      if (dialog_) {
        dialog_->RefreshIconSmoothingControl();
      }
      break;
    case kCmdStretch:
    case kCmdFit:
    case kCmdFill:
      // Finds the stored position that belongs to the chosen command.
      for (const PositionCommand& command : kPositionCommands) {
        if (command.id == id) {
          SetPicturePosition(command.position);
        }
      }
      break;
    default:
      // Unknown ids return without touching the check marks.
      return;
  }
  // A checkable item flips its own mark when chosen; the settings decide the marks.
  RefreshMenuChecks();
}

}  // namespace ui
