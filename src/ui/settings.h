#pragma once

#include <QLocale>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <string_view>

#include "base/ds_string.h"

// The user's settings: one QSettings store (organisation "Tessivo", application
// "Lorimbe", the platform's native format, user scope). Every value is read lazily on
// first use, cached for the life of the process, and written through at once on every
// change. Values changed in the store by another process after the first read are not
// seen. GUI thread only; the caches have no lock.
//
// A stored value that is not a whole number, or lies outside its range, reads as the
// default of that value ("Language" excepted, see GetLanguage). Setters store and return
// the default when handed a value outside the range.
namespace ui {

// Value names, exactly as stored. All but the first contain literal quotation marks.
inline constexpr std::u16string_view kShowDialogName = u"Show dialog";
inline constexpr std::u16string_view kSleepTimeName = u"\"Sleep time\"";
inline constexpr std::u16string_view kPicPosName = u"\"PicPos\"";
inline constexpr std::u16string_view kSoundVolumeName = u"\"Sound Volume\"";
inline constexpr std::u16string_view kMuteName = u"\"Mute\"";
inline constexpr std::u16string_view kLanguageName = u"\"Language\"";
inline constexpr std::u16string_view kIconSmoothingName = u"\"Icon smoothing\"";
// Whether rendering pauses while nobody can see the desktop (covered on every screen,
// screen saver, display off, session locked), and whether the frame rate halves on battery.
inline constexpr std::u16string_view kPauseWhenCoveredName = u"\"Pause when covered\"";
inline constexpr std::u16string_view kHalveOnBatteryName = u"\"Halve frame rate on battery\"";
// Several screens: 0 each screen shows the whole show laid out for its own size, 1 one
// show spans all screens.
inline constexpr std::u16string_view kScreensName = u"\"Screens\"";
// Web addresses opened by "Get more wallpapers" and "Open FAQ" instead of the player's own
// pages; text values, absent by default.
inline constexpr std::u16string_view kWallpapersAddressName = u"\"Wallpapers address\"";
inline constexpr std::u16string_view kFaqAddressName = u"\"FAQ address\"";
// The wallpaper the user chose (a scene document or a wallpaper program, by absolute
// path), played at start; absent or empty for the built-in scene. Text value.
inline constexpr std::u16string_view kWallpaperName = u"\"Wallpaper\"";
// The wallpapers opened last, newest first. List of texts.
inline constexpr std::u16string_view kRecentWallpapersName = u"\"Recent wallpapers\"";
// Where the user put the desktop icons: list of texts "column,row,name", the name being
// the file's name percent-encoded.
inline constexpr std::u16string_view kDesktopIconPositionsName = u"\"Desktop icon positions\"";

inline constexpr int32_t kDefaultShowDialog = 1;
inline constexpr int32_t kDefaultSleepTime = 1;
inline constexpr int32_t kDefaultPicPos = 2;
inline constexpr int32_t kDefaultSoundVolume = 100;
inline constexpr int32_t kDefaultMute = 1;
inline constexpr int32_t kDefaultLanguage = -1;  // not chosen yet
inline constexpr int32_t kDefaultIconSmoothing = 0;
inline constexpr int32_t kDefaultPauseWhenCovered = 1;
inline constexpr int32_t kDefaultHalveOnBattery = 0;
inline constexpr int32_t kDefaultScreens = 0;
// The player's own pages (in its data folder) that those two open by default.
inline constexpr std::string_view kWallpapersPage = "help/scenes.html";
inline constexpr std::string_view kFaqPage = "help/index.html";

// How many wallpapers the recent list keeps.
inline constexpr int kMaxRecentWallpapers = 5;
// The longest wallpaper path taken, in bytes of its local encoding (PATH_MAX).
inline constexpr int kMaxWallpaperPathBytes = 4096;

// Ranges of the numeric values; a value outside reads as its default.
inline constexpr int32_t kMaxSleepTime = 4;
inline constexpr int32_t kMaxPicPos = 2;  // 0 stretch, 1 fit, 2 fill
inline constexpr int32_t kMaxSoundVolume = 100;
inline constexpr int32_t kMaxScreens = 1;  // 0 each its own layout, 1 spanning
inline constexpr int32_t kLanguageCount = 4;  // 0 English, 1 German, 2 French, 3 Spanish

// Loads what the start needs: the show-dialog flag, and on the first run ("Language"
// absent or -1) the interface language chosen from `system_locale` (German, French,
// Spanish, else English), which is written at once; nothing else is written. Sets
// UiLangId from the language (English for a stored number outside the list).
// Returns false only when the store exists but cannot be read (start then ends); a
// missing store is created on the first write. Nothing is sent to other programs.
bool LoadSettings(const QLocale& system_locale = QLocale::system());

// Raw access by name. A missing value, a value that is not a whole 32-bit number, or
// an unreadable store gives `fallback`. A failed write is logged in verbose mode.
int32_t ReadSettingValue(std::u16string_view name, int32_t fallback);
void WriteSettingValue(std::u16string_view name, int32_t value);

// Cached settings. Setters return the value stored.
int32_t GetSleepTime();
int32_t SetSleepTime(int32_t steps);
int32_t GetPicPos();
int32_t SetPicPos(int32_t position);
int32_t GetSoundVolume();
int32_t SetSoundVolume(int32_t volume);
bool GetMute();
bool SetMute(bool muted);
// -1 until chosen, 0..3 for a language of the list; any other stored whole number comes
// back as it is (another program may have written it) and means English.
int32_t GetLanguage();
// Stores -1..3; anything else stores -1.
int32_t SetLanguage(int32_t index);
bool GetIconSmoothing();
bool SetIconSmoothing(bool on);
bool GetPauseWhenCovered();
bool SetPauseWhenCovered(bool on);
bool GetHalveOnBattery();
bool SetHalveOnBattery(bool on);
// True when one show spans all screens ("Screens" 1).
bool GetSpanScreens();
bool SetSpanScreens(bool span);
// Whether the Settings dialog appears at start ("Show dialog" non-zero).
bool GetShowDialog();
bool SetShowDialog(bool show);
// Desktop icon cells by the file's percent-encoded name; entries that do not read as
// "column,row,name" with a non-negative column and row are left out.
std::map<QString, QPoint> GetDesktopIconPositions();
void SetDesktopIconPositions(const std::map<QString, QPoint>& positions);

// Addresses for the two browser actions: the stored web address when there is one (only
// absolute http and https addresses with a host count), else the file address of the
// player's own page (OwnPageAddress of kWallpapersPage, kFaqPage); empty when neither
// is there.
QString GetWallpapersAddress();
QString GetFaqAddress();

// The chosen wallpaper; empty for the built-in scene. A stored value that is not an
// absolute path of at most kMaxWallpaperPathBytes reads as empty.
QString GetWallpaper();
// Stores the chosen wallpaper (empty: the built-in scene); a path that GetWallpaper would
// not take stores empty.
void SetWallpaper(const QString& path);
// The recent wallpapers, newest first, at most kMaxRecentWallpapers, each a path that
// GetWallpaper would take; stored entries that are not are left out.
QStringList GetRecentWallpapers();
// Puts `path` first in the recent list, drops it further down and keeps the newest
// kMaxRecentWallpapers; writes the list. A path GetWallpaper would not take is ignored.
void AddRecentWallpaper(const QString& path);

// Forgets every cached value so that the next read goes to the store again. For tests
// and for a shell that wants to re-read the store; the running player is not told.
void ResetSettingsCache();

// Frame interval for the priority step s: 5 × s × (s + 3) + 10 milliseconds, so 10, 30,
// 60, 100 and 150 ms for s = 0..4. Steps outside 0..4 are clamped into it.
uint32_t FrameIntervalMs(int32_t steps);
// The frame interval for the current "Sleep time".
uint32_t FrameIntervalMs();

// Level of the sound-effect output for a volume (0..100) and mute state, in hundredths
// of a decibel: -10000 when muted, else volume × 50 − 5000 (100 gives 0, 0 gives −5000).
int32_t SoundEffectLevel(int32_t volume, bool muted);

}  // namespace ui
