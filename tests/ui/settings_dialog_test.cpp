/*
 * Tests the settings dialog against stored settings and a FakePlayer that records every call it
 * receives. The dialog is built from the stored values without telling the player anything, and
 * its controls are found by id through FindSettingsControl. A user action on a list, slider or box
 * stores the new setting and passes the value to the player at once, so both are checked after
 * each action. Choosing a language relabels every text in place while keeping selections and the
 * open tab. ManagerUi shows the dialog at start unless the show-dialog setting is off, and the
 * dialog's buttons and keys only hide it or open its pages through OpenInBrowser.
 */
#include "ui/settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/autorun.h"
#include "ui/settings.h"
#include "ui/tray_menu.h"
#include "ui/ui_strings.h"
#include "ui_test_support.h"

namespace ui::test {
namespace {

class SettingsDialogTest : public UiTest {
 protected:
  // qobject_cast gives null when the id is unknown or the control is of another type; the failure
  // is recorded, the test goes on, and the caller gets null.
  template <typename T>
  static T* Control(const SettingsDialog& dialog, int id) {
    auto* control = qobject_cast<T*>(dialog.FindSettingsControl(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
  }

  // What a user's choice in a drop-down list does: select, then report the choice.
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, the signal Qt sends for a user's pick, so it is
    // emitted here to make the change count as a user choice.
    emit list->activated(index);
  }

  static QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
      items << list->itemText(i);
    }
    return items;
  }

  // Each test gets its own player, so the recorded call lists start empty.
  FakePlayer player;
};

TEST_F(SettingsDialogTest, ControlsReflectTheStoredSettings) {
  // Stored directly, so the dialog has to read them back; ShowDialog 0 must appear as a checked
  // "don't show" box.
  StoreRaw(kSleepTimeName, 2);
  StoreRaw(kPicPosName, 0);
  StoreRaw(kSoundVolumeName, 40);
  StoreRaw(kMuteName, 0);
  StoreRaw(kLanguageName, 0);
  StoreRaw(kIconSmoothingName, 1);
  StoreRaw(kShowDialogName, 0);
  // Icon visibility comes from the player, not from the stored settings.
  player.icons_visible = false;
  // The autorun box reflects the actual entry, so one is written first.
  ASSERT_TRUE(SetAutorun(true));

  SettingsDialog dialog(player);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(Control<QComboBox>(dialog, SettingsDialog::kPriorityList)->currentIndex(), 2);
  EXPECT_EQ(Control<QComboBox>(dialog, SettingsDialog::kPicturePositionList)->currentIndex(), 0);
  EXPECT_EQ(Control<QSlider>(dialog, SettingsDialog::kVolumeSlider)->value(), 40);
  EXPECT_FALSE(Control<QCheckBox>(dialog, SettingsDialog::kMuteBox)->isChecked());
  EXPECT_EQ(Control<QComboBox>(dialog, SettingsDialog::kLanguageList)->currentIndex(), 0);
  EXPECT_TRUE(Control<QCheckBox>(dialog, SettingsDialog::kIconSmoothingBox)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(dialog, SettingsDialog::kDontShowBox)->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(dialog, SettingsDialog::kShowIconsBox)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(dialog, SettingsDialog::kAutorunBox)->isChecked());
  // Building the dialog tells the player nothing.
  EXPECT_TRUE(player.volumes.empty());
  EXPECT_TRUE(player.positions.empty());
}

// Checks the English texts, list items, slider range and window behaviour of a freshly built
// dialog.
TEST_F(SettingsDialogTest, EnglishTextsListsSliderAndBanner) {
  SettingsDialog dialog(player);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings"));
  auto* tabs = Control<QTabWidget>(dialog, SettingsDialog::kTabs);
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Animation"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Icons"));
  EXPECT_EQ(tabs->tabText(2), QStringLiteral("Sound"));
  EXPECT_EQ(tabs->currentIndex(), SettingsDialog::kAnimationPage);
  EXPECT_EQ(Items(Control<QComboBox>(dialog, SettingsDialog::kPriorityList)),
            (QStringList{"High", "Normal", "Low"}));
  EXPECT_EQ(Items(Control<QComboBox>(dialog, SettingsDialog::kPicturePositionList)),
            (QStringList{"Stretch", "Fit", "Fill"}));
  EXPECT_EQ(Items(Control<QComboBox>(dialog, SettingsDialog::kLanguageList)),
            (QStringList{"English", "Deutsch", "Français", "Español"}));
  EXPECT_EQ(Control<QAbstractButton>(dialog, SettingsDialog::kHideButton)->text(),
            QStringLiteral("Hide this window"));
  EXPECT_EQ(Control<QAbstractButton>(dialog, SettingsDialog::kDontShowBox)->text(),
            QStringLiteral("Don’t show this at startup"));
  EXPECT_EQ(Control<QLabel>(dialog, SettingsDialog::kSoundVolumeLabel)->text(),
            QStringLiteral("Sound volume"));

  auto* slider = Control<QSlider>(dialog, SettingsDialog::kVolumeSlider);
  EXPECT_EQ(slider->minimum(), 0);
  EXPECT_EQ(slider->maximum(), 100);
  EXPECT_EQ(slider->pageStep(), 10);
  EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
  // An id no control has gives null.
  EXPECT_EQ(dialog.FindSettingsControl(4242), nullptr);

  const QLabel* banner = dialog.findChild<QLabel*>();
  ASSERT_NE(banner, nullptr);
  // The banner is the first QLabel child and shows a 324 by 80 picture.
  EXPECT_EQ(banner->pixmap().size(), QSize(324, 80));
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  // The dialog stays above other windows without blocking the rest of the program.
  EXPECT_FALSE(dialog.isModal());
}

TEST_F(SettingsDialogTest, ValuesOutsideTheListsShowNoSelection) {
  // Sleep time 4 and language 7 lie beyond their lists, so the lists show no selection; the frame
  // interval still follows the stored 4, giving 150 ms.
  StoreRaw(kSleepTimeName, 4);
  StoreRaw(kLanguageName, 7);
  SettingsDialog dialog(player);
  EXPECT_EQ(Control<QComboBox>(dialog, SettingsDialog::kPriorityList)->currentIndex(), -1);
  EXPECT_EQ(Control<QComboBox>(dialog, SettingsDialog::kLanguageList)->currentIndex(), -1);
  EXPECT_EQ(FrameIntervalMs(), 150u);
}

// Picking Low (index 2) stores sleep time 2, which gives a 60 ms frame interval, and passes 60 to
// the player in one call.
TEST_F(SettingsDialogTest, ListsChangeTheirSettingsAndThePlayer) {
  SettingsDialog dialog(player);
  Choose(Control<QComboBox>(dialog, SettingsDialog::kPriorityList), 2);  // "Low"
  EXPECT_EQ(GetSleepTime(), 2);
  EXPECT_EQ(ReadRaw(kSleepTimeName).toInt(), 2);
  EXPECT_EQ(FrameIntervalMs(), 60u);
  EXPECT_EQ(player.intervals, std::vector<uint32_t>{60});

  Choose(Control<QComboBox>(dialog, SettingsDialog::kPicturePositionList), 1);
  EXPECT_EQ(GetPicPos(), 1);
  EXPECT_EQ(player.positions, std::vector<int32_t>{1});
}

TEST_F(SettingsDialogTest, ArrowKeysInAListAreAUserChoice) {
  SettingsDialog dialog(player);
  auto* list = Control<QComboBox>(dialog, SettingsDialog::kPicturePositionList);
  // The picture position starts on Fill (index 2), so one Up arrow selects Fit (1), and that key
  // press counts as a user choice.
  QTest::keyClick(list, Qt::Key_Up);  // Fill to Fit
  EXPECT_EQ(GetPicPos(), 1);
  EXPECT_EQ(player.positions, std::vector<int32_t>{1});
}

TEST_F(SettingsDialogTest, VolumeFollowsTheSliderWhileItMoves) {
  SetMute(false);
  SettingsDialog dialog(player);
  auto* slider = Control<QSlider>(dialog, SettingsDialog::kVolumeSlider);
  // Every slider step reaches the player, not just the last one: 60 and then 0, both unmuted.
  slider->setValue(60);
  slider->setValue(0);
  EXPECT_EQ(GetSoundVolume(), 0);
  EXPECT_EQ(ReadRaw(kSoundVolumeName).toInt(), 0);
  EXPECT_EQ(player.volumes, (std::vector<FakePlayer::Volume>{{60, false}, {0, false}}));
  // The last recorded volume, 0 unmuted, maps to an effect level of -5000.
  EXPECT_EQ(SoundEffectLevel(player.volumes.back().volume, player.volumes.back().muted), -5000);
}

TEST_F(SettingsDialogTest, BoxesChangeTheirSettingsAndThePlayer) {
  SettingsDialog dialog(player);
  // Shown so that the mouse clicks reach the boxes.
  dialog.show();

  // Mute starts checked, so the click unmutes and sends the player volume 100 unmuted.
  QTest::mouseClick(Control<QCheckBox>(dialog, SettingsDialog::kMuteBox), Qt::LeftButton);
  EXPECT_FALSE(GetMute());
  EXPECT_EQ(player.volumes, (std::vector<FakePlayer::Volume>{{100, false}}));

  QTest::mouseClick(Control<QCheckBox>(dialog, SettingsDialog::kIconSmoothingBox), Qt::LeftButton);
  EXPECT_TRUE(GetIconSmoothing());
  EXPECT_EQ(player.smoothing, std::vector<bool>{true});

  // The icon box starts from the player's visibility, so the click hides the icons.
  QTest::mouseClick(Control<QCheckBox>(dialog, SettingsDialog::kShowIconsBox), Qt::LeftButton);
  EXPECT_FALSE(player.icons_visible);

  // Pausing when covered starts on, halving on battery off.
  auto* pause = Control<QCheckBox>(dialog, SettingsDialog::kPauseWhenCoveredBox);
  auto* battery = Control<QCheckBox>(dialog, SettingsDialog::kHalveOnBatteryBox);
  EXPECT_EQ(pause->text(), QStringLiteral("Pause when the desktop is covered"));
  EXPECT_TRUE(pause->isChecked());
  EXPECT_FALSE(battery->isChecked());
  // Each click flips its box, stores the setting and tells the player once.
  QTest::mouseClick(pause, Qt::LeftButton);
  QTest::mouseClick(battery, Qt::LeftButton);
  EXPECT_FALSE(GetPauseWhenCovered());
  EXPECT_TRUE(GetHalveOnBattery());
  EXPECT_EQ(ReadRaw(kPauseWhenCoveredName).toInt(), 0);
  EXPECT_EQ(player.pauseWhenCovered, std::vector<bool>{false});
  EXPECT_EQ(player.halveOnBattery, std::vector<bool>{true});

  // The box shows the inverse of ShowDialog, so checking it stores 0.
  QTest::mouseClick(Control<QCheckBox>(dialog, SettingsDialog::kDontShowBox), Qt::LeftButton);
  EXPECT_FALSE(GetShowDialog());
  EXPECT_EQ(ReadRaw(kShowDialogName).toInt(), 0);

  auto* autorun = Control<QCheckBox>(dialog, SettingsDialog::kAutorunBox);
  // The first click writes the entry, the second removes its file.
  QTest::mouseClick(autorun, Qt::LeftButton);
  EXPECT_TRUE(IsAutorunRegistered());
  QTest::mouseClick(autorun, Qt::LeftButton);
  EXPECT_FALSE(IsAutorunRegistered());
  EXPECT_FALSE(QFile::exists(AutorunEntryPath()));
}

// The first ManagerUi shows its dialog because no ShowDialog value is stored, and the click stores
// 0; the inner scope ends it before the restart.
TEST_F(SettingsDialogTest, DontShowAtStartupKeepsTheNextStartHidden) {
  {
    ManagerUi first(player);
    SettingsDialog* dialog = first.CreateSettingsDialog(false);
    EXPECT_TRUE(dialog->isVisible());  // "Show dialog" absent: shown
    QTest::mouseClick(Control<QCheckBox>(*dialog, SettingsDialog::kDontShowBox), Qt::LeftButton);
  }
  // Clears cached settings so the second ManagerUi reads the stored 0, as a new start would.
  ResetSettingsCache();  // next start
  ManagerUi second(player);
  EXPECT_FALSE(second.CreateSettingsDialog(false)->isVisible());
}

TEST_F(SettingsDialogTest, PickingDeutschRelocalisesEverythingAtOnce) {
  // Sleep time 0 selects High, which must stay selected after the relabelling.
  SetSleepTime(0);
  SettingsDialog dialog(player);
  auto* tabs = Control<QTabWidget>(dialog, SettingsDialog::kTabs);
  // The Sound tab is opened first, to show that relabelling keeps the open tab.
  tabs->setCurrentIndex(SettingsDialog::kSoundPage);

  Choose(Control<QComboBox>(dialog, SettingsDialog::kLanguageList), 1);
  EXPECT_EQ(GetLanguage(), 1);
  EXPECT_EQ(ReadRaw(kLanguageName).toInt(), 1);
  // Language index 1 maps to kLangGerman.
  EXPECT_EQ(UiLangId(), kLangGerman);

  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Einstellungen"));
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Animation"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Symbole"));
  EXPECT_EQ(tabs->tabText(2), QStringLiteral("Sound"));
  EXPECT_EQ(tabs->currentIndex(), SettingsDialog::kSoundPage);
  auto* priority = Control<QComboBox>(dialog, SettingsDialog::kPriorityList);
  EXPECT_EQ(Items(priority), (QStringList{"Hoch", "Normal", "Niedrig"}));
  // Items are replaced, yet each list keeps its index: High stays 0 and the default Fill stays 2.
  EXPECT_EQ(priority->currentIndex(), 0);
  auto* position = Control<QComboBox>(dialog, SettingsDialog::kPicturePositionList);
  EXPECT_EQ(Items(position), (QStringList{"Gestreckt", "Angepasst", "Gefüllt"}));
  EXPECT_EQ(position->currentIndex(), 2);

  // Each id must be a QLabel or a QAbstractButton, since the loop below reads the text through one
  // of these two casts.
  const std::pair<int, const char*> texts[] = {
      {SettingsDialog::kPriorityLabel, "Priorität:"},
      {SettingsDialog::kPicturePositionLabel, "Bildposition:"},
      {SettingsDialog::kShowIconsBox, "Desktopsymbol anzeigen"},
      {SettingsDialog::kIconSmoothingBox, "Symbol glätten"},
      {SettingsDialog::kMuteBox, "Stummschaltung"},
      {SettingsDialog::kSoundVolumeLabel, "Lautstärke"},
      {SettingsDialog::kDontShowBox, "Beim Start diesen Dialog nicht zeigen"},
      {SettingsDialog::kAutorunBox, "Beim Anmelden starten"},
      {SettingsDialog::kLanguageLabel, "Sprache:"},
      {SettingsDialog::kMoreWallpapersButton, "Mehr Wallpaper"},
      {SettingsDialog::kFaqButton, "FAQ anzeigen"},
      {SettingsDialog::kHideButton, "Dieses Fenster minimieren"},
  };
  for (const auto& [id, text] : texts) {
    QWidget* control = dialog.FindSettingsControl(id);
    const QString shown = qobject_cast<QLabel*>(control) != nullptr
                              ? qobject_cast<QLabel*>(control)->text()
                              : qobject_cast<QAbstractButton*>(control)->text();
    EXPECT_EQ(shown, QString::fromUtf8(text)) << id;
  }
  // The language list itself is not localised.
  EXPECT_EQ(Control<QComboBox>(dialog, SettingsDialog::kLanguageList)->itemText(0),
            QStringLiteral("English"));
}

TEST_F(SettingsDialogTest, BrowserButtonsOpenTheirAddresses) {
  SettingsDialog dialog(player);
  // Each button opens its own page through the recorder, in the order clicked.
  Control<QPushButton>(dialog, SettingsDialog::kMoreWallpapersButton)->click();
  Control<QPushButton>(dialog, SettingsDialog::kFaqButton)->click();
  EXPECT_EQ(UrlRecorder::Instance().opened,
            (QStringList{UrlRecorder::OwnPage(kWallpapersPage), UrlRecorder::OwnPage(kFaqPage)}));
}

TEST_F(SettingsDialogTest, HideButtonEscapeEnterAndCloseBoxOnlyHide) {
  SettingsDialog dialog(player);
  // Reuses one dialog: shows it, runs the action, and expects it hidden; the how text names the
  // case that failed.
  const auto hides = [&dialog](const char* how, const std::function<void()>& action) {
    dialog.show();
    ASSERT_TRUE(dialog.isVisible()) << how;
    action();
    EXPECT_FALSE(dialog.isVisible()) << how;
  };
  hides("button", [&] { Control<QPushButton>(dialog, SettingsDialog::kHideButton)->click(); });
  hides("escape", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  // Return only hides, so the empty recorder at the end shows no browser button acted as the
  // default.
  hides("enter", [&] { QTest::keyClick(&dialog, Qt::Key_Return); });
  hides("close box", [&] { dialog.close(); });
  EXPECT_TRUE(UrlRecorder::Instance().opened.isEmpty());  // Enter opened no browser
}

TEST_F(SettingsDialogTest, TabMovesBetweenControls) {
  SettingsDialog dialog(player);
  dialog.show();
  // Activating the window lets the focus calls below take effect.
  QApplication::setActiveWindow(&dialog);
  auto* priority = Control<QComboBox>(dialog, SettingsDialog::kPriorityList);
  priority->setFocus();
  // Focus arrives through events, so the test waits up to 1000 ms before pressing keys.
  ASSERT_TRUE(QTest::qWaitFor([&] { return priority->hasFocus(); }, 1000));
  // Tab goes from the priority list to the picture position list, and Backtab returns to the
  // priority list.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(),
            dialog.FindSettingsControl(SettingsDialog::kPicturePositionList));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), priority);
  // Hidden so the next test does not start with this window shown.
  dialog.hide();
}

}  // namespace
}  // namespace ui::test
