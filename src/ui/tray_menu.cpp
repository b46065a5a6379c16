#include "ui/tray_menu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "base/log.h"
#include "ui/browser.h"
#include "ui/player_control.h"
#include "ui/settings.h"
#include "ui/settings_dialog.h"
#include "ui/ui_resources.h"
#include "ui/ui_strings.h"

namespace ui {

namespace {

struct PositionCommand {
  int id;
  int32_t position;
};
constexpr PositionCommand kPositionCommands[] = {
    {ManagerUi::kCmdStretch, 0}, {ManagerUi::kCmdFit, 1}, {ManagerUi::kCmdFill, 2}};

}  // namespace

ManagerUi::ManagerUi(PlayerControl& player, QObject* parent)
    : QObject(parent), player_(player), menu_(std::make_unique<QMenu>()) {
  AddCommand(menu_.get(), kCmdSettings, false);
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
    LocaliseMenu();
    RefreshMenuChecks();
  });
  LocaliseMenu();
  RefreshMenuChecks();
}

ManagerUi::~ManagerUi() = default;

QAction* ManagerUi::AddCommand(QMenu* menu, int id, bool checkable) {
  QAction* action = menu->addAction(QString());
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
  };
  for (const auto& [id, text] : texts) {
    actions_.at(id)->setText(MenuText(text));
  }
  icons_menu_->setTitle(MenuText(MenuString::kIcons));
  picture_menu_->setTitle(MenuText(MenuString::kPicturePosition));
  if (tray_) {
    tray_->setToolTip(UiText(kStrTrayTip));
  }
}

void ManagerUi::RefreshMenuChecks() {
  actions_.at(kCmdShowDesktopIcons)->setChecked(player_.AreDesktopIconsVisible());
  actions_.at(kCmdIconSmoothing)->setChecked(GetIconSmoothing());
  const int32_t position = GetPicPos();
  for (const PositionCommand& command : kPositionCommands) {
    actions_.at(command.id)->setChecked(command.position == position);
  }
}

SettingsDialog* ManagerUi::CreateSettingsDialog(bool show) {
  if (!dialog_) {
    dialog_ = std::make_unique<SettingsDialog>(player_);
    connect(dialog_.get(), &SettingsDialog::LanguageChanged, this, &ManagerUi::LocaliseMenu);
    connect(dialog_.get(), &SettingsDialog::SettingsChanged, this, &ManagerUi::RefreshMenuChecks);
  }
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
  if (!tray_) {
    tray_ = std::make_unique<QSystemTrayIcon>(AppIcon());
    tray_->setContextMenu(menu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this, &ManagerUi::OnTrayNotify);
  }
  LocaliseMenu();
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    LogLine("tray: the desktop has no system tray; use quenlow --settings for the dialog");
    return false;
  }
  tray_->show();
  tray_->showMessage(UiText(kStrBalloonTitle), UiText(kStrBalloonText), AppIcon());
  return true;
}

void ManagerUi::RemoveTrayIcon() {
  menu_->hide();
  if (tray_) {
    tray_->hide();
  }
}

void ManagerUi::OnTrayNotify(QSystemTrayIcon::ActivationReason reason) {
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

void ManagerUi::HandleManagerCommand(int id) {
  switch (id) {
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
      player_.ShowDesktopIcons(!player_.AreDesktopIconsVisible());
      if (dialog_) {
        dialog_->RefreshShowIconsControl();
      }
      break;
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
      for (const PositionCommand& command : kPositionCommands) {
        if (command.id == id) {
          SetPicturePosition(command.position);
        }
      }
      break;
    default:
      return;
  }
  // A checkable item flips its own mark when chosen; the settings decide the marks.
  RefreshMenuChecks();
}

}  // namespace ui
