/*
 * Tests ManagerUi, the tray menu and its command handling, against a FakePlayer that records every
 * call it receives. Describe flattens a QMenu into text lines, so the whole menu layout can be
 * compared per language. Commands arrive either through QAction::trigger or through
 * HandleManagerCommand with the same numeric ids, and the tests check that each command updates
 * the stored setting, the player, the menu check marks and any settings dialog that already
 * exists. WallpaperMenuTest swaps the file chooser for a lambda and collects Notified messages, so
 * choosing, failing and recent entries run without a real dialog. The last tests cover reusing the
 * dialog, relocalisation, tray activation and running without a system tray.
 */
#include "ui/tray_menu.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/settings.h"
#include "ui/settings_dialog.h"
#include "ui/ui_strings.h"
#include "ui_test_support.h"

namespace ui::test {
namespace {

class TrayMenuTest : public UiTest {
 protected:
  // Records the positions, volumes, smoothing flags, documents and quit calls it receives, and
  // holds the desktop-icon visibility that the menu reads.
  FakePlayer player;
};

// The menu as text: one line per item, "id text [x]" for commands, "> title" for a
// submenu whose items follow indented, "---" for the separator.
std::vector<std::string> Describe(const QMenu* menu, const std::string& indent = "") {
  // For a command, the id printed is the action's data converted to int. Submenus recurse with two
  // more spaces of indent, so nesting shows in the flat list.
  std::vector<std::string> lines;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      lines.push_back(indent + "---");
    } else if (action->menu() != nullptr) {
      lines.push_back(indent + "> " + action->text().toStdString());
      for (const std::string& line : Describe(action->menu(), indent + "  ")) {
        lines.push_back(line);
      }
    } else {
      lines.push_back(indent + std::to_string(action->data().toInt()) + " " +
                      action->text().toStdString() + (action->isChecked() ? " [x]" : ""));
    }
  }
  return lines;
}

struct MenuCase {
  int32_t language;
  std::vector<std::string> lines;
};

class TrayMenuLanguageTest : public TrayMenuTest, public ::testing::WithParamInterface<MenuCase> {};

// The interface language is set before the manager is built, since the expected texts show it
// builds its menu in that language. Default marks come from first-run settings: Fill for PicPos 2,
// Built-in wallpaper because none is stored, and Show desktop icons from the player.
TEST_P(TrayMenuLanguageTest, ItemsIdsAndDefaultCheckMarks) {
  SetUiLangId(LangIdForLanguage(GetParam().language));
  ManagerUi manager(player);
  EXPECT_EQ(Describe(manager.popup_menu()), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TrayMenuLanguageTest,
    ::testing::Values(
        MenuCase{0,
                 {"40008 Settings...", "40020 Choose wallpaper…", "> Recent",
                  "  40021 Built-in wallpaper [x]", "> Icons", "  40009 Show desktop icons [x]",
                  "  40012 Icon smoothing", "> Picture position", "  40014 Stretch", "  40015 Fit",
                  "  40016 Fill [x]", "40001 Exit", "---", "40006 Get more wallpapers"}},
        MenuCase{1,
                 {"40008 Einstellungen", "40020 Wallpaper auswählen…", "> Zuletzt verwendet",
                  "  40021 Mitgeliefertes Wallpaper [x]", "> Symbole",
                  "  40009 Desktopsymbol anzeigen [x]", "  40012 Symbol glätten", "> Bildposition",
                  "  40014 Gestreckt", "  40015 Angepasst", "  40016 Gefüllt [x]", "40001 Beenden",
                  "---", "40006 Mehr Wallpaper"}},
        MenuCase{2,
                 {"40008 Paramètres", "40020 Choisir un papier-peint…", "> Récents",
                  "  40021 Papier-peint intégré [x]", "> Icônes",
                  "  40009 Montrer les icônes du Bureau [x]",
                  "  40012 Permettre le lissage de l’icône", "> Position de l’image",
                  "  40014 Étirer", "  40015 Ajuster", "  40016 Remplissage [x]", "40001 Sortie",
                  "---", "40006 Obtenir d’autres papiers-peints"}},
        MenuCase{3,
                 {"40008 Ajustes...", "40020 Elegir wallpaper…", "> Recientes",
                  "  40021 Wallpaper incluido [x]", "> Iconos",
                  "  40009 Mostrar iconos del escritorio [x]", "  40012 Suavizar iconos",
                  "> Posición de imagen", "  40014 Expandir", "  40015 Ajustar",
                  "  40016 Rellenar [x]", "40001 Salir", "---", "40006 Obtener más wallpapers"}}));

// The settings change after the menu exists, so the marks update only when aboutToShow fires. The
// desktop-icons mark follows the player's state, not a setting.
TEST_F(TrayMenuTest, CheckMarksFollowTheSettingsAtEveryOpening) {
  ManagerUi manager(player);
  SetPicPos(1);
  SetIconSmoothing(true);
  player.icons_visible = false;
  emit manager.popup_menu()->aboutToShow();
  EXPECT_FALSE(manager.MenuAction(ManagerUi::kCmdStretch)->isChecked());
  EXPECT_TRUE(manager.MenuAction(ManagerUi::kCmdFit)->isChecked());
  EXPECT_FALSE(manager.MenuAction(ManagerUi::kCmdFill)->isChecked());
  EXPECT_TRUE(manager.MenuAction(ManagerUi::kCmdIconSmoothing)->isChecked());
  EXPECT_FALSE(manager.MenuAction(ManagerUi::kCmdShowDesktopIcons)->isChecked());
}

struct PositionCase {
  int command;
  int32_t position;
};

class PicturePositionCommandTest : public TrayMenuTest,
                                   public ::testing::WithParamInterface<PositionCase> {};

// The dialog is created hidden before the command, so it must be updated while it is not visible.
// Stretch, Fit and Fill map to positions 0, 1 and 2, and the combo box index equals the stored
// position.
TEST_P(PicturePositionCommandTest, SetsTheSettingThePlayerTheMarksAndTheDialog) {
  ManagerUi manager(player);
  SettingsDialog* dialog = manager.CreateSettingsDialog(false);
  manager.MenuAction(GetParam().command)->trigger();
  EXPECT_EQ(GetPicPos(), GetParam().position);
  EXPECT_EQ(ReadRaw(kPicPosName).toInt(), GetParam().position);
  EXPECT_EQ(player.positions, std::vector<int32_t>{GetParam().position});
  for (const int id : {ManagerUi::kCmdStretch, ManagerUi::kCmdFit, ManagerUi::kCmdFill}) {
    EXPECT_EQ(manager.MenuAction(id)->isChecked(), id == GetParam().command) << id;
  }
  auto* list =
      qobject_cast<QComboBox*>(dialog->FindSettingsControl(SettingsDialog::kPicturePositionList));
  EXPECT_EQ(list->currentIndex(), GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(Positions, PicturePositionCommandTest,
                         ::testing::Values(PositionCase{ManagerUi::kCmdStretch, 0},
                                           PositionCase{ManagerUi::kCmdFit, 1},
                                           PositionCase{ManagerUi::kCmdFill, 2}));

// One toggle turns smoothing on and sends exactly one value to the player. Volume, mute and
// position stay at their first-run values, 100 and muted. The second toggle shows the player gets
// each new state in turn.
TEST_F(TrayMenuTest, IconSmoothingChangesOnlySmoothing) {
  ManagerUi manager(player);
  SettingsDialog* dialog = manager.CreateSettingsDialog(false);
  manager.HandleManagerCommand(ManagerUi::kCmdIconSmoothing);
  EXPECT_TRUE(GetIconSmoothing());
  EXPECT_EQ(player.smoothing, std::vector<bool>{true});
  EXPECT_TRUE(player.volumes.empty());
  EXPECT_TRUE(player.positions.empty());
  EXPECT_TRUE(GetMute());
  EXPECT_EQ(GetSoundVolume(), 100);
  EXPECT_TRUE(manager.MenuAction(ManagerUi::kCmdIconSmoothing)->isChecked());
  EXPECT_TRUE(
      qobject_cast<QCheckBox*>(dialog->FindSettingsControl(SettingsDialog::kIconSmoothingBox))
          ->isChecked());

  manager.HandleManagerCommand(ManagerUi::kCmdIconSmoothing);
  EXPECT_FALSE(GetIconSmoothing());
  EXPECT_EQ(player.smoothing, (std::vector<bool>{true, false}));
}

// First-run mute is on, so the first toggle unmutes and hands the player the volume 100 with mute
// off as a single pair.
TEST_F(TrayMenuTest, MuteToggleAppliesTheVolumeAndSetsTheDialogBox) {
  ManagerUi manager(player);
  SettingsDialog* dialog = manager.CreateSettingsDialog(false);
  auto* box = qobject_cast<QCheckBox*>(dialog->FindSettingsControl(SettingsDialog::kMuteBox));
  ASSERT_TRUE(box->isChecked());  // the first run is muted

  manager.HandleManagerCommand(ManagerUi::kCmdToggleMute);
  EXPECT_FALSE(GetMute());
  EXPECT_EQ(ReadRaw(kMuteName).toInt(), 0);
  EXPECT_EQ(player.volumes, (std::vector<FakePlayer::Volume>{{100, false}}));
  EXPECT_FALSE(box->isChecked());

  manager.HandleManagerCommand(ManagerUi::kCmdToggleMute);
  EXPECT_TRUE(GetMute());
  EXPECT_TRUE(box->isChecked());
}

// The box starts unchecked because the player reports icons hidden when the dialog is built. The
// command then changes the player first, and the box and menu mark follow.
TEST_F(TrayMenuTest, ShowDesktopIconsTogglesThePlayerAndTheDialogBox) {
  player.icons_visible = false;
  ManagerUi manager(player);
  SettingsDialog* dialog = manager.CreateSettingsDialog(false);
  auto* box = qobject_cast<QCheckBox*>(dialog->FindSettingsControl(SettingsDialog::kShowIconsBox));
  EXPECT_FALSE(box->isChecked());
  manager.MenuAction(ManagerUi::kCmdShowDesktopIcons)->trigger();
  EXPECT_TRUE(player.icons_visible);
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(manager.MenuAction(ManagerUi::kCmdShowDesktopIcons)->isChecked());
}

// More wallpapers opens the own wallpapers page through UrlRecorder without quitting; only Exit
// adds a quit call.
TEST_F(TrayMenuTest, ExitAndMoreWallpapers) {
  ManagerUi manager(player);
  manager.MenuAction(ManagerUi::kCmdMoreWallpapers)->trigger();
  EXPECT_EQ(UrlRecorder::Instance().opened, QStringList{UrlRecorder::OwnPage(kWallpapersPage)});
  EXPECT_EQ(player.quit_calls, 0);
  manager.MenuAction(ManagerUi::kCmdExit)->trigger();
  EXPECT_EQ(player.quit_calls, 1);
}

// Records what "Choose wallpaper…" asks and answers with a set path.
struct ChooserCall {
  // The start folder, window title and filter string passed to the chooser.
  QString folder, title, filters;
};

class WallpaperMenuTest : public TrayMenuTest {
 protected:
  // The manager member already exists here, built from the base class's player. The lambda
  // captures this, so each test can set answer before it triggers a command; an empty answer acts
  // as a cancelled dialog.
  void SetUp() override {
    TrayMenuTest::SetUp();
    manager.SetFileChooser(
        [this](const QString& folder, const QString& title, const QString& filters) {
          calls.push_back({folder, title, filters});
          return answer;
        });
    QObject::connect(&manager, &ManagerUi::Notified,
                     [this](const QString& text) { notices.append(text); });
  }

  // The "Recent" submenu as Describe shows it, after the menu has been opened.
  std::vector<std::string> RecentMenu() {
    // Opening the menu rebuilds the Recent submenu. The submenu is found by its English title, so
    // this helper only works with an English interface and returns an empty list otherwise.
    emit manager.popup_menu()->aboutToShow();
    for (const QAction* action : manager.popup_menu()->actions()) {
      if (action->menu() != nullptr && action->text() == QStringLiteral("Recent")) {
        return Describe(action->menu());
      }
    }
    return {};
  }

  // Declared in the derived class, so it is constructed after the base class's player and its
  // reference to the player is already valid.
  ManagerUi manager{player};
  QString answer;
  std::vector<ChooserCall> calls;
  QStringList notices;
};

// A chosen file is opened, played, stored as the wallpaper and put at the head of the recent list
// without any notice. In the submenu it appears by file name only, at the first recent id,
// checked.
TEST_F(WallpaperMenuTest, AChosenFilePlaysAndIsRememberedForTheNextStart) {
  answer = QStringLiteral("/home/ana/Wallpapers/lake.scene");
  manager.MenuAction(ManagerUi::kCmdChooseWallpaper)->trigger();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].folder, QDir::homePath());
  EXPECT_EQ(calls[0].title, QStringLiteral("Choose wallpaper"));
  EXPECT_EQ(calls[0].filters,
            QStringLiteral("Wallpapers (*.scene *.exe);;Scene documents "
                           "(*.scene);;Wallpaper programs (*.exe);;All files (*)"));
  EXPECT_EQ(player.documents, QStringList{answer});
  EXPECT_EQ(player.playing, answer);
  EXPECT_EQ(ReadRaw(kWallpaperName).toString(), answer);
  EXPECT_EQ(GetRecentWallpapers(), QStringList{answer});
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_EQ(RecentMenu(),
            (std::vector<std::string>{"40030 lake.scene [x]", "---", "40021 Built-in wallpaper"}));

  // The next dialog opens in the playing wallpaper's folder.
  answer.clear();  // cancelled
  // With the empty answer the chooser still runs, starting in the playing file's folder, but no
  // new document is opened.
  manager.HandleManagerCommand(ManagerUi::kCmdChooseWallpaper);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].folder, QStringLiteral("/home/ana/Wallpapers"));
  EXPECT_EQ(player.documents.size(), 1);
}

// The document was tried but failed, so the current wallpaper keeps playing. The German notice
// names the file, and neither the stored wallpaper nor the recent list changes.
TEST_F(WallpaperMenuTest, AFileThatDoesNotOpenIsReportedAndTheShowPlaysOn) {
  SetUiLangId(kLangGerman);
  player.playing = QStringLiteral("/w/good.scene");
  SetWallpaper(player.playing);
  answer = QStringLiteral("/w/broken.scene");
  player.unopenable.append(answer);
  manager.HandleManagerCommand(ManagerUi::kCmdChooseWallpaper);
  EXPECT_EQ(player.documents, QStringList{answer});
  EXPECT_EQ(player.playing, QStringLiteral("/w/good.scene"));
  EXPECT_EQ(notices, QStringList{QStringLiteral(
                         "„/w/broken.scene“ kann nicht geöffnet werden. Das aktuelle Wallpaper "
                         "läuft weiter.")});
  EXPECT_EQ(ReadRaw(kWallpaperName).toString(), QStringLiteral("/w/good.scene"));
  EXPECT_TRUE(GetRecentWallpapers().isEmpty());
}

// Six adds leave the five newest, so a.scene is gone. Recent ids run 40030 upward in list order,
// the menu text doubles "&" so it is not taken as a shortcut marker, and the tooltip keeps the
// full path.
TEST_F(WallpaperMenuTest, RecentEntriesAndTheBuiltInSceneSwitchTheShow) {
  for (const char* path :
       {"/w/a.scene", "/w/b&c.exe", "/w/d.scene", "/w/e.scene", "/w/f.scene", "/w/g.scene"}) {
    AddRecentWallpaper(QString::fromUtf8(path));
  }
  player.playing = QStringLiteral("/w/e.scene");
  EXPECT_EQ(RecentMenu(),
            (std::vector<std::string>{"40030 g.scene", "40031 f.scene", "40032 e.scene [x]",
                                      "40033 d.scene", "40034 b&&c.exe", "---",
                                      "40021 Built-in wallpaper"}));
  EXPECT_EQ(manager.MenuAction(ManagerUi::kCmdRecentWallpaper + 4)->toolTip(),
            QStringLiteral("/w/b&c.exe"));

  // The check marks move on the existing actions even though the recent list now starts with this
  // file. The menu is rebuilt only at its next opening.
  manager.MenuAction(ManagerUi::kCmdRecentWallpaper + 4)->trigger();
  EXPECT_EQ(player.playing, QStringLiteral("/w/b&c.exe"));
  EXPECT_EQ(GetWallpaper(), QStringLiteral("/w/b&c.exe"));
  EXPECT_EQ(GetRecentWallpapers().first(), QStringLiteral("/w/b&c.exe"));
  EXPECT_TRUE(manager.MenuAction(ManagerUi::kCmdRecentWallpaper + 4)->isChecked());
  EXPECT_FALSE(manager.MenuAction(ManagerUi::kCmdRecentWallpaper + 2)->isChecked());

  // The built-in scene is opened as an empty document and stored as an empty path. It is not added
  // to the recent list, so the list keeps five entries.
  manager.MenuAction(ManagerUi::kCmdBuiltInWallpaper)->trigger();
  EXPECT_EQ(player.documents.last(), QString());
  EXPECT_TRUE(player.playing.isEmpty());
  EXPECT_TRUE(GetWallpaper().isEmpty());
  EXPECT_TRUE(ReadRaw(kWallpaperName).toString().isEmpty());
  EXPECT_EQ(GetRecentWallpapers().size(), 5);  // the built-in scene is not a recent file
  EXPECT_TRUE(manager.MenuAction(ManagerUi::kCmdBuiltInWallpaper)->isChecked());
}

// Opening the menu first creates the recent action. The failed open raises one notice and leaves
// the built-in scene marked, since nothing else plays.
TEST_F(WallpaperMenuTest, ARecentFileThatIsGoneKeepsItsMarkOff) {
  AddRecentWallpaper(QStringLiteral("/w/gone.scene"));
  player.unopenable.append(QStringLiteral("/w/gone.scene"));
  RecentMenu();
  manager.MenuAction(ManagerUi::kCmdRecentWallpaper)->trigger();
  EXPECT_EQ(notices.size(), 1);
  EXPECT_FALSE(manager.MenuAction(ManagerUi::kCmdRecentWallpaper)->isChecked());
  EXPECT_TRUE(manager.MenuAction(ManagerUi::kCmdBuiltInWallpaper)->isChecked());
}

// The ids sit next to real commands. 40030 is the first recent id, but the list is empty, and
// 40035 is past the fifth slot. None of them creates a dialog, opens a page or reaches the player.
TEST_F(TrayMenuTest, UnknownCommandsAreIgnored) {
  ManagerUi manager(player);
  for (const int id : {0, 2, 40002, 40011, 40013, 40017, 40030, 40035, -40001}) {
    manager.HandleManagerCommand(id);
  }
  EXPECT_EQ(player.quit_calls, 0);
  EXPECT_TRUE(player.positions.empty());
  EXPECT_TRUE(player.volumes.empty());
  EXPECT_TRUE(player.smoothing.empty());
  EXPECT_TRUE(player.icons_visible);
  EXPECT_EQ(manager.settings_dialog(), nullptr);
  EXPECT_TRUE(UrlRecorder::Instance().opened.isEmpty());
  EXPECT_TRUE(player.documents.isEmpty());
}

// Rejecting only hides the dialog. The next Settings command shows the same instance with the
// Sound tab still selected. The final hide keeps the window from staying visible after the test.
TEST_F(TrayMenuTest, SettingsShowsTheSameDialogWithItsLastPage) {
  SetShowDialog(false);
  ManagerUi manager(player);
  SettingsDialog* dialog = manager.CreateSettingsDialog(false);
  EXPECT_FALSE(dialog->isVisible());

  manager.HandleManagerCommand(ManagerUi::kCmdSettings);
  EXPECT_TRUE(dialog->isVisible());
  auto* tabs = qobject_cast<QTabWidget*>(dialog->FindSettingsControl(SettingsDialog::kTabs));
  tabs->setCurrentIndex(SettingsDialog::kSoundPage);
  dialog->reject();  // "Hide this window"
  EXPECT_FALSE(dialog->isVisible());

  manager.HandleManagerCommand(ManagerUi::kCmdSettings);
  EXPECT_EQ(manager.settings_dialog(), dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(tabs->currentIndex(), SettingsDialog::kSoundPage);
  dialog->hide();
}

// The dialog is created on demand when none exists yet, and shown at once.
TEST_F(TrayMenuTest, SettingsCreatesTheDialogWhenThereIsNoneYet) {
  ManagerUi manager(player);
  manager.HandleManagerCommand(ManagerUi::kCmdSettings);
  ASSERT_NE(manager.settings_dialog(), nullptr);
  EXPECT_TRUE(manager.settings_dialog()->isVisible());
  manager.settings_dialog()->hide();
}

// The language is applied on the activated signal, which the test emits itself to stand for a user
// choice; index 2 is French. The menu texts change without reopening the manager.
TEST_F(TrayMenuTest, LanguagePickedInTheDialogRelocalisesTheMenuAtOnce) {
  ManagerUi manager(player);
  SettingsDialog* dialog = manager.CreateSettingsDialog(false);
  auto* list = qobject_cast<QComboBox*>(dialog->FindSettingsControl(SettingsDialog::kLanguageList));
  list->setCurrentIndex(2);
  emit list->activated(2);
  EXPECT_EQ(manager.MenuAction(ManagerUi::kCmdSettings)->text(), QStringLiteral("Paramètres"));
  EXPECT_EQ(manager.MenuAction(ManagerUi::kCmdExit)->text(), QStringLiteral("Sortie"));
}

// The tray icon uses the same popup menu as the manager. The tooltip is relocalised along with the
// menu when German is picked.
TEST_F(TrayMenuTest, TrayIconCarriesIconTipAndMenuInTheInterfaceLanguage) {
  ManagerUi manager(player);
  manager.AddTrayIcon();
  QSystemTrayIcon* tray = manager.tray_icon();
  ASSERT_NE(tray, nullptr);
  EXPECT_FALSE(tray->icon().isNull());
  EXPECT_EQ(tray->toolTip(), QStringLiteral("Animated Wallpaper"));
  EXPECT_EQ(tray->contextMenu(), manager.popup_menu());

  SettingsDialog* dialog = manager.CreateSettingsDialog(false);
  auto* list = qobject_cast<QComboBox*>(dialog->FindSettingsControl(SettingsDialog::kLanguageList));
  list->setCurrentIndex(1);
  emit list->activated(1);
  EXPECT_EQ(tray->toolTip(), QStringLiteral("Animierte Wallpaper"));
}

// Only Trigger, a single click, opens the menu. Removing the tray icon also closes a menu that is
// open.
TEST_F(TrayMenuTest, AClickOpensTheMenuOtherActivationsDoNot) {
  ManagerUi manager(player);
  QMenu* menu = manager.popup_menu();
  for (const auto reason :
       {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
    manager.OnTrayNotify(reason);
    EXPECT_FALSE(menu->isVisible()) << reason;
  }
  manager.OnTrayNotify(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(menu->isVisible());
  manager.RemoveTrayIcon();
  EXPECT_FALSE(menu->isVisible());
}

// Runs only where no tray exists. AddTrayIcon reports false but still creates a hidden icon, and
// the settings dialog can still be shown directly.
TEST_F(TrayMenuTest, WithoutASystemTrayThePlayerRunsAndTheDialogStaysReachable) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    GTEST_SKIP() << "this platform has a system tray";
  }
  ManagerUi manager(player);
  EXPECT_FALSE(manager.AddTrayIcon());
  ASSERT_NE(manager.tray_icon(), nullptr);
  EXPECT_FALSE(manager.tray_icon()->isVisible());
  manager.RemoveTrayIcon();
  manager.ShowSettingsDialog();
  ASSERT_NE(manager.settings_dialog(), nullptr);
  EXPECT_TRUE(manager.settings_dialog()->isVisible());
  manager.settings_dialog()->hide();
}

}  // namespace
}  // namespace ui::test
