#pragma once

#include <QDialog>

#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;

namespace ui {

class PlayerControl;

// The modeless, always-on-top Settings dialog: a banner, the tabs Animation, Icons and
// Sound, the language list, the browser buttons and the start-up boxes. Every control
// edits its setting at once (write-through) and tells the player. Created once and
// never destroyed while the player runs: "Hide this window", the close box and Escape
// hide it; showing it again keeps the selected tab and every value. Tab moves between
// controls, Enter hides the dialog like "Hide this window". GUI thread only.
class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // Control identifiers, for FindSettingsControl.
  enum ControlId : int {
    kHideButton = 2,
    kMoreWallpapersButton = 1004,
    kFaqButton = 1005,
    kAutorunBox = 1007,
    kDontShowBox = 1009,
    kMuteBox = 1016,
    kShowIconsBox = 1017,
    kIconSmoothingBox = 1018,
    kPauseWhenCoveredBox = 1040,
    kHalveOnBatteryBox = 1041,
    kVolumeSlider = 1020,
    kPriorityList = 1022,
    kSoundVolumeLabel = 1023,
    kLanguageList = 1024,
    kTabs = 1025,
    kLanguageLabel = 1028,
    kPriorityLabel = 1029,
    kPicturePositionLabel = 1031,
    kPicturePositionList = 1032,
    kScreensLabel = 1033,
    kScreensList = 1034,
  };
  // Tab indices.
  enum Page : int { kAnimationPage = 0, kIconsPage = 1, kSoundPage = 2 };

  // Builds the dialog hidden, every control reflecting the current settings and the
  // player, texts in the interface language. `player` must outlive the dialog.
  explicit SettingsDialog(PlayerControl& player, QWidget* parent = nullptr);
  ~SettingsDialog() override;

  // The control with that identifier, or null.
  QWidget* FindSettingsControl(int id) const;

  // Sets every text from the string table in the interface language; the lists keep
  // their selections and the selected tab stays selected.
  void LocaliseSettingsDialog();

  // Bring one control in step with its setting (or with the player, for the icons).
  void RefreshPicPosControl();
  void RefreshScreensControl();
  void RefreshIconSmoothingControl();
  void RefreshDontShowControl();
  void RefreshShowIconsControl();
  void RefreshMuteControl();
  void RefreshCostControls();

 signals:
  // The user picked another language; UiLangId has been set and the dialog localised.
  void LanguageChanged();
  // The user changed a setting that the tray menu shows with a check mark.
  void SettingsChanged();

 private:
  QWidget* BuildAnimationPage();
  QWidget* BuildIconsPage();
  QWidget* BuildSoundPage();
  void Register(int id, QWidget* control);
  void RefreshPriorityControl();

  void OnPriorityActivated(int index);
  void OnPicturePositionActivated(int index);
  void OnScreensActivated(int index);
  void OnLanguageActivated(int index);
  void OnVolumeChanged(int position);
  void OnMuteClicked(bool checked);
  void OnShowIconsClicked(bool checked);
  void OnIconSmoothingClicked(bool checked);
  void OnAutorunClicked(bool checked);
  void OnDontShowClicked(bool checked);
  void OnPauseWhenCoveredClicked(bool checked);
  void OnHalveOnBatteryClicked(bool checked);

  PlayerControl& player_;
  std::map<int, QWidget*> controls_;
  QLabel* banner_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QComboBox* priority_list_ = nullptr;
  QComboBox* picture_position_list_ = nullptr;
  QComboBox* screens_list_ = nullptr;  // 0 each screen its own layout, 1 one show spanning
  QComboBox* language_list_ = nullptr;
  QCheckBox* show_icons_box_ = nullptr;
  QCheckBox* icon_smoothing_box_ = nullptr;
  QCheckBox* mute_box_ = nullptr;
  QSlider* volume_slider_ = nullptr;
  QCheckBox* dont_show_box_ = nullptr;
  QCheckBox* autorun_box_ = nullptr;
  QCheckBox* pause_when_covered_box_ = nullptr;
  QCheckBox* halve_on_battery_box_ = nullptr;
};

}  // namespace ui
