/*
 * Builds the Settings dialog and wires each control so that it writes its setting at once and
 * informs the player. The constructor builds the three tab pages, which set the control pointers.
 * It then fills every control from the settings with signals blocked. Only after that does it run
 * LocaliseSettingsDialog, which fills the three option lists and selects their stored values.
 * Every control is also entered in controls_ under its ControlId, so FindSettingsControl and the
 * localising loop can reach it by number. The Refresh methods are public so the tray menu can push
 * its own changes into the dialog, and the slots emit SettingsChanged or LanguageChanged so the
 * menu can redraw.
 */
#include "ui/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/autorun.h"
#include "ui/browser.h"
#include "ui/player_control.h"
#include "ui/settings.h"
#include "ui/ui_resources.h"
#include "ui/ui_strings.h"

namespace ui {

namespace {

// Sets a list's selection without firing its signals; an index the list does not hold
// shows no selection.
void SelectSilently(QComboBox* list, int index) {
  // Blocking keeps currentIndexChanged from reaching any listener while the code, not the user,
  // moves the selection.
  const QSignalBlocker blocker(list);
  // Example: the priority list holds three items, so a stored 3 or -2 becomes -1, the empty
  // selection.
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// Sets a box without firing toggled, so a refresh never looks like a user change.
void CheckSilently(QCheckBox* box, bool checked) {
  const QSignalBlocker blocker(box);
  box->setChecked(checked);
}

// The length is passed explicitly, so the view need not be null-terminated.
QString LanguageName(std::u16string_view name) {
  return QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

SettingsDialog::SettingsDialog(PlayerControl& player, QWidget* parent)
    : QDialog(parent), player_(player) {
  // CustomizeWindowHint with only the title and close hints leaves the frame without minimise and
  // maximise buttons; WindowStaysOnTopHint keeps it above other windows.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setModal(false);
  setWindowIcon(AppIcon());

  banner_ = new QLabel(this);
  banner_->setPixmap(BannerPixmap());  // a missing banner leaves the space empty
  // A fixed 324 by 80 area keeps the layout the same whether or not the picture loads.
  banner_->setFixedSize(324, 80);

  tabs_ = new QTabWidget(this);
  Register(kTabs, tabs_);
  tabs_->addTab(BuildAnimationPage(), QString());
  tabs_->addTab(BuildIconsPage(), QString());
  tabs_->addTab(BuildSoundPage(), QString());
  tabs_->setCurrentIndex(kAnimationPage);
  // All three labels stay visible in every language; the dialog grows instead.
  tabs_->setUsesScrollButtons(false);
  tabs_->setElideMode(Qt::ElideNone);

  auto* language_label = new QLabel(this);
  Register(kLanguageLabel, language_label);
  language_list_ = new QComboBox(this);
  Register(kLanguageList, language_list_);
  // The names are added once here and LocaliseSettingsDialog never rewrites them. The item index
  // is the language index: GetLanguage selects by it and OnLanguageActivated hands it to
  // SetLanguage.
  for (const std::u16string_view name : kLanguageNames) {
    language_list_->addItem(LanguageName(name));
  }
  language_label->setBuddy(language_list_);
  language_list_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  SelectSilently(language_list_, GetLanguage());

  auto* more_button = new QPushButton(this);
  Register(kMoreWallpapersButton, more_button);
  auto* faq_button = new QPushButton(this);
  Register(kFaqButton, faq_button);
  auto* hide_button = new QPushButton(this);
  Register(kHideButton, hide_button);
  // Enter hides the dialog; it never opens a browser by accident.
  more_button->setAutoDefault(false);
  faq_button->setAutoDefault(false);
  hide_button->setDefault(true);

  dont_show_box_ = new QCheckBox(this);
  Register(kDontShowBox, dont_show_box_);
  autorun_box_ = new QCheckBox(this);
  Register(kAutorunBox, autorun_box_);

  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);

  auto* language_row = new QHBoxLayout;
  language_row->addWidget(language_label);
  language_row->addWidget(language_list_, 1);

  auto* right = new QVBoxLayout;
  right->addLayout(language_row);
  right->addWidget(more_button);
  right->addWidget(faq_button);
  right->addWidget(hide_button);
  right->addStretch(1);

  auto* left = new QVBoxLayout;
  left->addWidget(tabs_);
  left->addWidget(dont_show_box_);
  left->addWidget(autorun_box_);

  auto* middle = new QHBoxLayout;
  middle->addLayout(left, 1);
  middle->addLayout(right);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 12, 12, 12);
  root->addWidget(banner_, 0, Qt::AlignLeft);
  root->addLayout(middle);
  root->addWidget(separator);
  // SetFixedSize gives the dialog its layout's size hint and forbids resizing, so after a language
  // change it grows or shrinks to fit the new texts.
  root->setSizeConstraint(QLayout::SetFixedSize);

  // These calls rely on the pointers the Build pages set above. The three option lists are still
  // empty here; LocaliseSettingsDialog fills and selects them.
  RefreshIconSmoothingControl();
  RefreshCostControls();
  RefreshDontShowControl();
  RefreshMuteControl();
  {
    // Blocked because valueChanged is connected to OnVolumeChanged, which would store the value
    // again and send it to the player during construction.
    const QSignalBlocker blocker(volume_slider_);
    volume_slider_->setValue(GetSoundVolume());
  }
  RefreshShowIconsControl();
  CheckSilently(autorun_box_, IsAutorunRegistered());
  LocaliseSettingsDialog();

  // Fixes keyboard focus from the tabs through every page's controls to the buttons; Qt skips
  // controls on pages that are not shown.
  setTabOrder(tabs_, priority_list_);
  setTabOrder(priority_list_, picture_position_list_);
  setTabOrder(picture_position_list_, screens_list_);
  setTabOrder(screens_list_, show_icons_box_);
  setTabOrder(show_icons_box_, icon_smoothing_box_);
  setTabOrder(icon_smoothing_box_, mute_box_);
  setTabOrder(mute_box_, volume_slider_);
  setTabOrder(volume_slider_, dont_show_box_);
  setTabOrder(dont_show_box_, autorun_box_);
  setTabOrder(autorun_box_, language_list_);
  setTabOrder(language_list_, more_button);
  setTabOrder(more_button, faq_button);
  setTabOrder(faq_button, hide_button);

  connect(hide_button, &QPushButton::clicked, this, &QDialog::reject);
  // With this as context, the connections end when the dialog is destroyed.
  connect(more_button, &QPushButton::clicked, this, [] { OpenInBrowser(GetWallpapersAddress()); });
  connect(faq_button, &QPushButton::clicked, this, [] { OpenInBrowser(GetFaqAddress()); });
  // activated fires only on a user's choice, unlike currentIndexChanged, so selections made by
  // code never reach these slots.
  connect(language_list_, &QComboBox::activated, this, &SettingsDialog::OnLanguageActivated);
  // clicked is not emitted by setChecked, so refreshes never call these slots.
  connect(dont_show_box_, &QCheckBox::clicked, this, &SettingsDialog::OnDontShowClicked);
  connect(autorun_box_, &QCheckBox::clicked, this, &SettingsDialog::OnAutorunClicked);
}

SettingsDialog::~SettingsDialog() = default;

// The page is created unparented; addTab in the constructor reparents it to the tab widget, which
// then owns it.
QWidget* SettingsDialog::BuildAnimationPage() {
  auto* page = new QWidget;
  auto* priority_label = new QLabel(page);
  Register(kPriorityLabel, priority_label);
  priority_list_ = new QComboBox(page);
  Register(kPriorityList, priority_list_);
  priority_label->setBuddy(priority_list_);

  auto* position_label = new QLabel(page);
  Register(kPicturePositionLabel, position_label);
  picture_position_list_ = new QComboBox(page);
  Register(kPicturePositionList, picture_position_list_);
  position_label->setBuddy(picture_position_list_);
  // Localised items differ in length; the lists follow them.
  priority_list_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  picture_position_list_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto* screens_label = new QLabel(page);
  Register(kScreensLabel, screens_label);
  screens_list_ = new QComboBox(page);
  Register(kScreensList, screens_list_);
  screens_label->setBuddy(screens_list_);
  screens_list_->setSizeAdjustPolicy(QComboBox::AdjustToContents);

  pause_when_covered_box_ = new QCheckBox(page);
  Register(kPauseWhenCoveredBox, pause_when_covered_box_);
  halve_on_battery_box_ = new QCheckBox(page);
  Register(kHalveOnBatteryBox, halve_on_battery_box_);

  auto* layout = new QGridLayout(page);
  layout->addWidget(priority_label, 0, 0);
  layout->addWidget(priority_list_, 0, 1);
  layout->addWidget(position_label, 1, 0);
  layout->addWidget(picture_position_list_, 1, 1);
  // The two boxes span both grid columns.
  layout->addWidget(pause_when_covered_box_, 2, 0, 1, 2);
  layout->addWidget(halve_on_battery_box_, 3, 0, 1, 2);
  layout->addWidget(screens_label, 4, 0);
  layout->addWidget(screens_list_, 4, 1);
  // Row 5 takes the spare height, keeping the rows at the top of the page.
  layout->setRowStretch(5, 1);

  connect(pause_when_covered_box_, &QCheckBox::clicked, this,
          &SettingsDialog::OnPauseWhenCoveredClicked);
  connect(halve_on_battery_box_, &QCheckBox::clicked, this,
          &SettingsDialog::OnHalveOnBatteryClicked);

  connect(priority_list_, &QComboBox::activated, this, &SettingsDialog::OnPriorityActivated);
  connect(picture_position_list_, &QComboBox::activated, this,
          &SettingsDialog::OnPicturePositionActivated);
  connect(screens_list_, &QComboBox::activated, this, &SettingsDialog::OnScreensActivated);
  return page;
}

QWidget* SettingsDialog::BuildIconsPage() {
  auto* page = new QWidget;
  show_icons_box_ = new QCheckBox(page);
  Register(kShowIconsBox, show_icons_box_);
  icon_smoothing_box_ = new QCheckBox(page);
  Register(kIconSmoothingBox, icon_smoothing_box_);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(show_icons_box_);
  layout->addWidget(icon_smoothing_box_);
  layout->addStretch(1);

  connect(show_icons_box_, &QCheckBox::clicked, this, &SettingsDialog::OnShowIconsClicked);
  connect(icon_smoothing_box_, &QCheckBox::clicked, this, &SettingsDialog::OnIconSmoothingClicked);
  return page;
}

QWidget* SettingsDialog::BuildSoundPage() {
  auto* page = new QWidget;
  mute_box_ = new QCheckBox(page);
  Register(kMuteBox, mute_box_);
  auto* volume_label = new QLabel(page);
  Register(kSoundVolumeLabel, volume_label);
  volume_slider_ = new QSlider(Qt::Horizontal, page);
  Register(kVolumeSlider, volume_slider_);
  // The range matches the stored volume; a page step moves by 10, for example from 40 to 50 on a
  // click beside the thumb.
  volume_slider_->setRange(0, kMaxSoundVolume);
  volume_slider_->setPageStep(10);
  volume_slider_->setTickPosition(QSlider::NoTicks);
  volume_label->setBuddy(volume_slider_);

  auto* layout = new QGridLayout(page);
  layout->addWidget(mute_box_, 0, 0, 1, 2);
  layout->addWidget(volume_label, 1, 0);
  layout->addWidget(volume_slider_, 1, 1);
  layout->setRowStretch(2, 1);

  connect(mute_box_, &QCheckBox::clicked, this, &SettingsDialog::OnMuteClicked);
  // Tracking is on: the volume follows the thumb while it is dragged.
  connect(volume_slider_, &QSlider::valueChanged, this, &SettingsDialog::OnVolumeChanged);
  return page;
}

// A repeated id replaces the earlier entry.
void SettingsDialog::Register(int id, QWidget* control) {
  controls_[id] = control;
  // Gives each control a stable object name, such as control1004 for kMoreWallpapersButton.
  control->setObjectName(QStringLiteral("control%1").arg(id));
}

QWidget* SettingsDialog::FindSettingsControl(int id) const {
  // find does not insert, so an unknown id leaves controls_ unchanged and yields null.
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void SettingsDialog::LocaliseSettingsDialog() {
  setWindowTitle(UiText(kStrSettingsCaption));

  const std::pair<int, int> texts[] = {
      {kPriorityLabel, kStrExecutionPriority},
      {kPicturePositionLabel, kStrPicturePosition},
      {kScreensLabel, kStrScreens},
      {kShowIconsBox, kStrShowDesktopIcons},
      {kIconSmoothingBox, kStrEnableIconSmoothing},
      {kPauseWhenCoveredBox, kStrPauseWhenCovered},
      {kHalveOnBatteryBox, kStrHalveOnBattery},
      {kMuteBox, kStrMuteSound},
      {kSoundVolumeLabel, kStrSoundVolume},
      {kDontShowBox, kStrDontShowAtStartup},
      {kAutorunBox, kStrAutorun},
      {kLanguageLabel, kStrLanguage},
      {kMoreWallpapersButton, kStrGetMoreWallpapers},
      {kFaqButton, kStrOpenFaq},
      {kHideButton, kStrHideWindow},
  };
  for (const auto& [control, string] : texts) {
    QWidget* widget = FindSettingsControl(control);
    // qobject_cast of null gives null, so an unregistered id is skipped, as is any widget that is
    // neither a label nor a button.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(UiText(string));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      button->setText(UiText(string));
    }
  }

  {
    // Clearing drops the selection, so each list is refilled with signals blocked and then
    // reselected from its setting. Item order must match the stored index: 0 High, 1 Normal, 2
    // Low.
    const QSignalBlocker blocker(priority_list_);
    priority_list_->clear();
    priority_list_->addItems(
        {UiText(kStrPriorityHigh), UiText(kStrPriorityNormal), UiText(kStrPriorityLow)});
  }
  RefreshPriorityControl();

  // Setting texts by index leaves the selected tab unchanged.
  tabs_->setTabText(kAnimationPage, UiText(kStrTabAnimation));
  tabs_->setTabText(kIconsPage, UiText(kStrTabIcons));
  tabs_->setTabText(kSoundPage, UiText(kStrTabSound));

  {
    const QSignalBlocker blocker(picture_position_list_);
    picture_position_list_->clear();
    // Items are 0 Stretch, 1 Fit and 2 Fill, the same values as the tray menu's picture-position
    // commands.
    picture_position_list_->addItems({UiText(kStrStretch), UiText(kStrFit), UiText(kStrFill)});
  }
  RefreshPicPosControl();

  {
    const QSignalBlocker blocker(screens_list_);
    screens_list_->clear();
    // Index 0 means each screen and 1 means span, the mapping RefreshScreensControl and
    // OnScreensActivated use.
    screens_list_->addItems({UiText(kStrScreensEach), UiText(kStrScreensSpan)});
  }
  RefreshScreensControl();
}

void SettingsDialog::RefreshPriorityControl() {
  // GetSleepTime is used directly as the item index; a value outside 0..2 shows no selection.
  SelectSilently(priority_list_, GetSleepTime());
}

void SettingsDialog::RefreshPicPosControl() {
  SelectSilently(picture_position_list_, GetPicPos());
}

void SettingsDialog::RefreshScreensControl() {
  SelectSilently(screens_list_, GetSpanScreens() ? 1 : 0);
}

void SettingsDialog::RefreshIconSmoothingControl() {
  CheckSilently(icon_smoothing_box_, GetIconSmoothing());
}

void SettingsDialog::RefreshCostControls() {
  CheckSilently(pause_when_covered_box_, GetPauseWhenCovered());
  CheckSilently(halve_on_battery_box_, GetHalveOnBattery());
}

void SettingsDialog::RefreshDontShowControl() {
  // Inverted: the box is checked when the dialog is not to be shown at start-up.
  CheckSilently(dont_show_box_, !GetShowDialog());
}

void SettingsDialog::RefreshShowIconsControl() {
  // Read from the player, not from a setting, so the box shows whether the icons are actually
  // visible.
  CheckSilently(show_icons_box_, player_.AreDesktopIconsVisible());
}

void SettingsDialog::RefreshMuteControl() {
  CheckSilently(mute_box_, GetMute());
}

void SettingsDialog::OnPriorityActivated(int index) {
  // Stores the index, reselects from the stored value, then passes the player the frame interval
  // that follows from it. No SettingsChanged is emitted because the tray menu has no priority
  // entry.
  SetSleepTime(index);
  RefreshPriorityControl();
  player_.FrameIntervalChanged(FrameIntervalMs());
}

void SettingsDialog::OnScreensActivated(int index) {
  // Any index other than 1 stores "each screen".
  SetSpanScreens(index == 1);
  player_.ScreensChanged();
  RefreshScreensControl();
  emit SettingsChanged();
}

void SettingsDialog::OnPicturePositionActivated(int index) {
  // The player gets SetPicPos's result, not the raw index, and the list is then reselected from
  // the stored value.
  player_.SetPicturePosition(SetPicPos(index));
  RefreshPicPosControl();
  emit SettingsChanged();
}

void SettingsDialog::OnLanguageActivated(int index) {
  // UiLangId must be set before localising so that UiText returns the new language.
  // LanguageChanged then lets the tray menu relocalise.
  SetUiLangId(LangIdForLanguage(SetLanguage(index)));
  LocaliseSettingsDialog();
  emit LanguageChanged();
}

void SettingsDialog::OnVolumeChanged(int position) {
  // Runs on every step of a drag and on any unblocked setValue. The player gets the volume read
  // back after storing, plus the unchanged mute state.
  SetSoundVolume(position);
  player_.ApplyVolume(GetSoundVolume(), GetMute());
}

// The boxes below take the state the user gave the box, so box and setting cannot
// drift apart even if something else changed the setting meanwhile.
void SettingsDialog::OnMuteClicked(bool checked) {
  SetMute(checked);
  // The player takes volume and mute together, so muting passes the current volume as well.
  player_.ApplyVolume(GetSoundVolume(), GetMute());
  emit SettingsChanged();
}

void SettingsDialog::OnShowIconsClicked(bool checked) {
  player_.ShowDesktopIcons(checked);
  // Rereads the player, so the box shows the real state even if the icons did not change.
  RefreshShowIconsControl();
  emit SettingsChanged();
}

void SettingsDialog::OnIconSmoothingClicked(bool checked) {
  // The player gets SetIconSmoothing's result; the box keeps the state the user gave it.
  player_.SetIconSmoothing(SetIconSmoothing(checked));
  emit SettingsChanged();
}

void SettingsDialog::OnPauseWhenCoveredClicked(bool checked) {
  // Neither cost box emits SettingsChanged; the tray menu has no items for them.
  player_.SetPauseWhenCovered(SetPauseWhenCovered(checked));
}

void SettingsDialog::OnHalveOnBatteryClicked(bool checked) {
  player_.SetHalveOnBattery(SetHalveOnBattery(checked));
}

void SettingsDialog::OnAutorunClicked(bool checked) {
  SetAutorun(checked);
  CheckSilently(autorun_box_, IsAutorunRegistered());  // shows a failed write as it is
}

void SettingsDialog::OnDontShowClicked(bool checked) {
  // Inverted as in RefreshDontShowControl: a checked box stores false, and the tray code's
  // CreateSettingsDialog reads it to decide whether to show the dialog.
  SetShowDialog(!checked);
}

}  // namespace ui
