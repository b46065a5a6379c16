#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/ds_string.h"

// The interface language and the localised texts of the tray menu, the tray icon and
// the Settings dialog, in English, German, French and Spanish. GUI thread only.
namespace ui {

// Interface language identifiers.
inline constexpr uint16_t kLangEnglish = 1033;
inline constexpr uint16_t kLangGerman = 1031;
inline constexpr uint16_t kLangFrench = 1036;
inline constexpr uint16_t kLangSpanish = 1034;

// The process-wide interface language; English until LoadSettings or the dialog's
// language list sets it. Any identifier may be set; one without texts shows English.
uint16_t UiLangId();
void SetUiLangId(uint16_t lang_id);

// "Language" index to identifier: 1 German, 2 French, 3 Spanish, anything else English.
uint16_t LangIdForLanguage(int32_t index);
// First-run choice: German gives 1, French 2, Spanish 3, any other language 0.
int32_t LanguageIndexForLocale(const QLocale& locale);

// Names of the language list, not localised, in "Language" index order.
inline constexpr std::array<std::u16string_view, 4> kLanguageNames = {u"English", u"Deutsch",
                                                                      u"Français", u"Español"};

// Entries of the string table.
enum UiString : int {
  kStrSettingsCaption = 300,
  kStrBalloonText = 301,
  kStrBalloonTitle = 302,
  kStrTrayTip = 303,
  kStrTabAnimation = 304,
  kStrTabIcons = 305,
  kStrExecutionPriority = 306,
  kStrDontShowAtStartup = 308,
  kStrShowDesktopIcons = 309,
  kStrEnableIconSmoothing = 310,
  kStrAutorun = 311,
  kStrLanguage = 312,
  kStrGetMoreWallpapers = 313,
  kStrOpenFaq = 314,
  kStrHideWindow = 315,
  kStrPriorityHigh = 316,
  kStrPriorityNormal = 317,
  kStrPriorityLow = 318,
  kStrPicturePosition = 320,
  kStrStretch = 321,
  kStrFit = 322,
  kStrFill = 323,
  kStrTabSound = 324,
  kStrSoundVolume = 325,
  kStrMuteSound = 326,
  // Several screens.
  kStrScreens = 327,
  kStrScreensEach = 328,
  kStrScreensSpan = 329,
  // Choosing what to play.
  kStrChooseWallpaperTitle = 330,
  kStrWallpaperFiles = 331,
  kStrSceneDocuments = 332,
  kStrWallpaperPrograms = 333,
  kStrAllFiles = 334,
  kStrWallpaperNotOpened = 335,  // %1: the file; the current wallpaper plays on
  kStrWallpaperFellBack = 336,   // %1: the file; the built-in wallpaper plays instead
  kStrOtherDesktopRunning = 337,  // %1: the other desktop window's title
  kStrUntrustedLauncherTitle = 338,
  kStrUntrustedLauncherQuestion = 339,  // %1: the launcher's name
  // The desktop icons' context menus.
  kStrIconOpen = 340,
  kStrIconRename = 341,
  kStrIconMoveToTrash = 342,
  kStrIconShowInFileManager = 343,
  kStrDesktopNewFolder = 344,
  kStrDesktopArrangeIcons = 345,
  kStrDesktopOpenFolder = 346,
  kStrDesktopSettings = 347,
  kStrNewFolderName = 348,
  // What the wallpaper costs.
  kStrPauseWhenCovered = 350,
  kStrHalveOnBattery = 351,
};

// Longest text LoadUiString returns, in UTF-16 units.
inline constexpr std::size_t kMaxUiStringLength = 259;

// The table entry `id` in the interface language, else in English; empty when the table
// has no such entry. Never longer than kMaxUiStringLength.
ds_string LoadUiString(int id);
QString UiText(int id);

// Cuts `text` to kMaxUiStringLength units without leaving half a surrogate pair.
ds_string CutUiString(std::u16string_view text);

// Items of the tray popup menu.
enum class MenuString {
  kSettings,
  kIcons,
  kShowDesktopIcons,
  kIconSmoothing,
  kPicturePosition,
  kStretch,
  kFit,
  kFill,
  kExit,
  kMoreWallpapers,
  kChooseWallpaper,
  kRecentWallpapers,
  kBuiltInWallpaper,
  kLast = kBuiltInWallpaper,
};

// A menu item's text in the interface language, else in English.
ds_string LoadMenuString(MenuString item);
QString MenuText(MenuString item);

}  // namespace ui
