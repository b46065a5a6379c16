/*
 * Keeps the user's settings in one QSettings store, with a cache for the life of the process.
 * Numeric values go through NumericSetting: it reads once through ReadSettingValue, replaces a
 * value outside its range with the default, and writes through WriteSettingValue on every Set. The
 * two addresses, the wallpaper and the recent list have caches of their own. Every write opens a
 * fresh store object, sets one value and syncs, logging a failed sync. ResetSettingsCache clears
 * every cache; LoadSettings reads only the show-dialog flag, then chooses and writes the language
 * on the first run.
 */
#include "ui/settings.h"

#include <QFile>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <optional>

#include "base/log.h"
#include "ui/browser.h"
#include "ui/ui_strings.h"

namespace ui {

namespace {

// One store object per access: QSettings shares its parsed file between objects, and a
// short-lived object keeps every access independent, like opening the key each time.
QSettings OpenStore() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tessivo"),
                   QStringLiteral("Lorimbe"));
}

QString Key(std::u16string_view name) {
  return QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
}

// Text is trimmed and parsed in base 10, so " 42 " reads as 42, while "0x10" and "4.5" fail. Other
// types convert through toLongLong, except string lists, which are refused. Numbers outside int32,
// such as 3000000000, fail too.
std::optional<int32_t> ParseWholeNumber(const QVariant& value) {
  bool ok = false;
  qlonglong number = 0;
  if (value.typeId() == QMetaType::QString) {
    number = value.toString().trimmed().toLongLong(&ok, 10);
  } else if (value.canConvert<qlonglong>() && value.typeId() != QMetaType::QStringList) {
    number = value.toLongLong(&ok);
  }
  if (!ok || number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(number);
}

void Sync(QSettings& store, std::u16string_view name) {
  store.sync();
  // Failure is only logged; the caller's cache, where there is one, already holds the new value.
  if (store.status() != QSettings::NoError) {
    LogLine("settings: could not write " + ToUtf8(name) + " to " + store.fileName().toStdString());
  }
}

// A cached numeric setting: its name, default and valid range.
struct NumericSetting {
  std::u16string_view name;
  int32_t fallback;
  int32_t min;
  int32_t max;
  bool initialised = false;
  int32_t value = 0;

  // Example for Sleep time (range 0..4, default 1): 7 and -1 both give 1, and 3 stays 3.
  int32_t Valid(int32_t v) const { return v >= min && v <= max ? v : fallback; }

  int32_t Get() {
    if (!initialised) {
      initialised = true;
      // ReadSettingValue gives the fallback for a missing or non-numeric value, and Valid maps an
      // out-of-range number to it, so a stored PicPos of 9 reads as 2.
      value = Valid(ReadSettingValue(name, fallback));
    }
    return value;
  }

  // The store is not read first: a value set in this run wins over anything stored.
  int32_t Set(int32_t v) {
    initialised = true;
    // The value after Valid is what is cached, written and returned; SetPicPos(5), for example,
    // stores 2.
    value = Valid(v);
    WriteSettingValue(name, value);
    return value;
  }

  // Only marks the value stale; the next Get reads the store again.
  void Reset() { initialised = false; }
};

constexpr int32_t kAnyInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kAnyInt32Max = std::numeric_limits<int32_t>::max();

// Flag settings accept any int32, because their getters treat every non-zero value as on.
NumericSetting g_show_dialog{kShowDialogName, kDefaultShowDialog, kAnyInt32Min, kAnyInt32Max};
NumericSetting g_sleep_time{kSleepTimeName, kDefaultSleepTime, 0, kMaxSleepTime};
NumericSetting g_pic_pos{kPicPosName, kDefaultPicPos, 0, kMaxPicPos};
NumericSetting g_sound_volume{kSoundVolumeName, kDefaultSoundVolume, 0, kMaxSoundVolume};
NumericSetting g_mute{kMuteName, kDefaultMute, kAnyInt32Min, kAnyInt32Max};
// Any stored "Language" is kept as it is: a number outside the list shows the English
// interface and no selection in the dialog, and is not written back. Only the setter
// keeps to the list.
NumericSetting g_language{kLanguageName, kDefaultLanguage, kAnyInt32Min, kAnyInt32Max};
NumericSetting g_icon_smoothing{kIconSmoothingName, kDefaultIconSmoothing, kAnyInt32Min,
                                kAnyInt32Max};

NumericSetting g_pause_when_covered{kPauseWhenCoveredName, kDefaultPauseWhenCovered, kAnyInt32Min,
                                   kAnyInt32Max};
NumericSetting g_halve_on_battery{kHalveOnBatteryName, kDefaultHalveOnBattery, kAnyInt32Min,
                                  kAnyInt32Max};
NumericSetting g_screens{kScreensName, kDefaultScreens, 0, kMaxScreens};

// A NumericSetting missing from this list would keep its cached value across ResetSettingsCache.
NumericSetting* const kNumericSettings[] = {&g_show_dialog,   &g_sleep_time, &g_pic_pos,
                                            &g_sound_volume,  &g_mute,       &g_language,
                                            &g_icon_smoothing, &g_pause_when_covered,
                                            &g_halve_on_battery, &g_screens};

// A cached address, read as text: a stored web address, else one of the player's pages.
struct AddressSetting {
  std::u16string_view name;
  std::string_view own_page;
  std::optional<QString> value;

  // Only a stored text value counts. A trimmed text that is not an http or https address with a
  // host falls back to the own page. The result is cached, and that includes an empty one when the
  // page is missing.
  QString Get() {
    if (!value) {
      const QVariant stored = OpenStore().value(Key(name));
      const QString text =
          stored.typeId() == QMetaType::QString ? stored.toString().trimmed() : QString();
      value = IsWebAddress(text) ? text : OwnPageAddress(own_page);
    }
    return *value;
  }
};

AddressSetting g_wallpapers_address{kWallpapersAddressName, kWallpapersPage, {}};
AddressSetting g_faq_address{kFaqAddressName, kFaqPage, {}};

// Absolute, free of NUL and at most 4096 bytes once encoded in the local file-name encoding, so
// the limit is measured in the bytes the file system receives.
bool IsWallpaperPath(const QString& path) {
  return path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0)) &&
         QFile::encodeName(path).size() <= kMaxWallpaperPathBytes;
}

// QSettings gives a list of one text back as a plain text.
QStringList TextsOf(const QVariant& stored) {
  if (stored.typeId() == QMetaType::QStringList)
    return stored.toStringList();
  // An empty text gives an empty list, not a list holding one empty entry.
  if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
    return {stored.toString()};
  return {};
}

std::optional<QString> g_wallpaper;
std::optional<QStringList> g_recent_wallpapers;

}  // namespace

int32_t ReadSettingValue(std::u16string_view name, int32_t fallback) {
  const QSettings store = OpenStore();
  // An unreadable store gives the fallback without logging; LoadSettings logs the access error.
  if (store.status() != QSettings::NoError) {
    return fallback;
  }
  const QVariant stored = store.value(Key(name));
  if (!stored.isValid()) {
    return fallback;
  }
  const std::optional<int32_t> number = ParseWholeNumber(stored);
  if (!number) {
    LogLine("settings: " + ToUtf8(name) + " is not a whole number; using the default");
  }
  return number.value_or(fallback);
}

void WriteSettingValue(std::u16string_view name, int32_t value) {
  QSettings store = OpenStore();
  store.setValue(Key(name), value);
  Sync(store, name);
}

bool LoadSettings(const QLocale& system_locale) {
  {
    const QSettings store = OpenStore();
    // Only AccessError stops the start. A missing file has no error here and is created by the
    // first write.
    if (store.status() == QSettings::AccessError) {
      LogLine("settings: cannot read " + store.fileName().toStdString());
      return false;
    }
  }
  // Reset makes the flag read afresh, even when something read it before LoadSettings.
  g_show_dialog.Reset();
  g_show_dialog.Get();

  int32_t language = GetLanguage();
  // -1 means no language has been chosen yet, whether the value is absent or stored as -1. The
  // locale's choice is written at once and becomes the cached value.
  if (language == kDefaultLanguage) {
    language = SetLanguage(LanguageIndexForLocale(system_locale));
  }
  SetUiLangId(LangIdForLanguage(language));
  return true;
}

int32_t GetSleepTime() {
  return g_sleep_time.Get();
}
int32_t SetSleepTime(int32_t steps) {
  return g_sleep_time.Set(steps);
}
int32_t GetPicPos() {
  return g_pic_pos.Get();
}
int32_t SetPicPos(int32_t position) {
  return g_pic_pos.Set(position);
}
int32_t GetSoundVolume() {
  return g_sound_volume.Get();
}
int32_t SetSoundVolume(int32_t volume) {
  return g_sound_volume.Set(volume);
}
bool GetMute() {
  return g_mute.Get() != 0;
}
bool SetMute(bool muted) {
  return g_mute.Set(muted ? 1 : 0) != 0;
}
int32_t GetLanguage() {
  return g_language.Get();
}
int32_t SetLanguage(int32_t index) {
  // -1 stays allowed as the "not chosen" value, and anything outside -1..3, such as 4 or -2,
  // stores -1.
  return g_language.Set(index >= -1 && index < kLanguageCount ? index : kDefaultLanguage);
}
bool GetIconSmoothing() {
  return g_icon_smoothing.Get() != 0;
}
bool SetIconSmoothing(bool on) {
  return g_icon_smoothing.Set(on ? 1 : 0) != 0;
}
bool GetPauseWhenCovered() {
  return g_pause_when_covered.Get() != 0;
}
bool SetPauseWhenCovered(bool on) {
  return g_pause_when_covered.Set(on ? 1 : 0) != 0;
}
bool GetHalveOnBattery() {
  return g_halve_on_battery.Get() != 0;
}
bool SetHalveOnBattery(bool on) {
  return g_halve_on_battery.Set(on ? 1 : 0) != 0;
}
bool GetSpanScreens() {
  return g_screens.Get() == 1;
}
// With range 0..1, only a stored 1 spans; any other stored number reads as the default 0.
bool SetSpanScreens(bool span) {
  return g_screens.Set(span ? 1 : 0) == 1;
}
bool GetShowDialog() {
  return g_show_dialog.Get() != 0;
}
bool SetShowDialog(bool show) {
  return g_show_dialog.Set(show ? 1 : 0) != 0;
}

QString GetWallpapersAddress() {
  return g_wallpapers_address.Get();
}
QString GetFaqAddress() {
  return g_faq_address.Get();
}

QString GetWallpaper() {
  if (!g_wallpaper) {
    const QVariant stored = OpenStore().value(Key(kWallpaperName));
    const QString path = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    // A stored value that is invalid or not text is cached as empty, so no relative path is ever
    // returned.
    g_wallpaper = IsWallpaperPath(path) ? path : QString();
  }
  return *g_wallpaper;
}

void SetWallpaper(const QString& path) {
  // An invalid path is written as empty, which clears a previous choice rather than keeping it.
  g_wallpaper = IsWallpaperPath(path) ? path : QString();
  QSettings store = OpenStore();
  store.setValue(Key(kWallpaperName), *g_wallpaper);
  Sync(store, kWallpaperName);
}

QStringList GetRecentWallpapers() {
  if (!g_recent_wallpapers) {
    QStringList recent;
    for (const QString& path : TextsOf(OpenStore().value(Key(kRecentWallpapersName)))) {
      // Invalid paths and repeats are dropped, the first occurrence is kept, and at most 5 entries
      // are taken.
      if (IsWallpaperPath(path) && !recent.contains(path) && recent.size() < kMaxRecentWallpapers) {
        recent.append(path);
      }
    }
    g_recent_wallpapers = recent;
  }
  return *g_recent_wallpapers;
}

void AddRecentWallpaper(const QString& path) {
  if (!IsWallpaperPath(path))
    return;
  QStringList recent = GetRecentWallpapers();
  // removeAll followed by prepend moves an existing entry to the front. For example, [a,b,c,d,e]
  // plus c gives [c,a,b,d,e], and plus f gives [f,a,b,c,d].
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > kMaxRecentWallpapers)
    recent.removeLast();
  g_recent_wallpapers = recent;
  QSettings store = OpenStore();
  store.setValue(Key(kRecentWallpapersName), recent);
  Sync(store, kRecentWallpapersName);
}

void ResetSettingsCache() {
  for (NumericSetting* setting : kNumericSettings) {
    setting->Reset();
  }
  g_wallpapers_address.value.reset();
  g_faq_address.value.reset();
  g_wallpaper.reset();
  g_recent_wallpapers.reset();
}

uint32_t FrameIntervalMs(int32_t steps) {
  // Example: steps 2 gives 5·2·5+10 = 60 ms. The clamp keeps s within 0..4, so the largest result
  // is 150.
  const auto s = static_cast<uint32_t>(std::clamp(steps, 0, kMaxSleepTime));
  return 5 * s * (s + 3) + 10;
}

uint32_t FrameIntervalMs() {
  return FrameIntervalMs(GetSleepTime());
}

int32_t SoundEffectLevel(int32_t volume, bool muted) {
  if (muted) {
    return -10000;
  }
  // Volume 40 gives 40·50−5000 = −3000, that is −30 dB; muted gives −10000 whatever the volume.
  return std::clamp(volume, 0, kMaxSoundVolume) * 50 - 5000;
}

std::map<QString, QPoint> GetDesktopIconPositions() {
  std::map<QString, QPoint> positions;
  for (const QString& text : TextsOf(OpenStore().value(Key(kDesktopIconPositionsName)))) {
    // Only the first two commas split the entry, because section(',', 2) keeps the rest: "3,1,a,b"
    // gives column 3, row 1 and name "a,b".
    const QStringList parts = text.split(u',');
    if (parts.size() < 3)
      continue;
    bool columnOk = false, rowOk = false;
    const int column = parts[0].toInt(&columnOk), row = parts[1].toInt(&rowOk);
    const QString name = text.section(u',', 2);
    if (columnOk && rowOk && column >= 0 && row >= 0 && !name.isEmpty())
      positions[name] = QPoint(column, row);
  }
  return positions;
}

void SetDesktopIconPositions(const std::map<QString, QPoint>& positions) {
  QStringList texts;
  // The map is ordered by name, so the stored list is sorted by name and holds each name once.
  for (const auto& [name, cell] : positions)
    texts << QStringLiteral("%1,%2,%3").arg(cell.x()).arg(cell.y()).arg(name);
  QSettings store = OpenStore();
  store.setValue(Key(kDesktopIconPositionsName), texts);
  Sync(store, kDesktopIconPositionsName);
}

}  // namespace ui
