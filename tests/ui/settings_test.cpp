/*
 * Tests the cached settings layer that sits between the player and its value store. Each numeric
 * setting is reached through a table of getter and setter lambdas, with booleans widened to 0 or
 * 1, so one loop or one parameterised test can cover all of them. ReadRaw and StoreRaw go to the
 * store directly and bypass the cache, and ResetSettingsCache acts as a restart, so the tests can
 * separate what is cached from what was written. The cases cover defaults, range checks on read
 * and write, read-once caching, the first-run language choice from a QLocale, stored wallpaper
 * path lists and which help addresses are accepted.
 */
#include "ui/settings.h"

#include <QLocale>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/ui_strings.h"
#include "ui_test_support.h"

namespace ui::test {
namespace {

using SettingsTest = UiTest;

// One cached numeric setting seen through its accessors.
struct Accessors {
  // The stored value's name, used both as the key for Find and for ReadRaw or StoreRaw.
  std::u16string_view name;
  // The value the getter yields when the store has no value or rejects the stored one.
  int32_t fallback;
  // set returns the value actually kept after its range check, so a test can compare it with the
  // value it passed in.
  std::function<int32_t()> get;
  std::function<int32_t(int32_t)> set;
};

// Boolean setters treat any nonzero input as true. Language's fallback of -1 is the value that
// makes LoadSettings consult the system locale.
const Accessors kAccessors[] = {
    {kShowDialogName, 1, [] { return GetShowDialog() ? 1 : 0; },
     [](int32_t v) { return SetShowDialog(v != 0) ? 1 : 0; }},
    {kSleepTimeName, 1, [] { return GetSleepTime(); }, [](int32_t v) { return SetSleepTime(v); }},
    {kPicPosName, 2, [] { return GetPicPos(); }, [](int32_t v) { return SetPicPos(v); }},
    {kSoundVolumeName, 100, [] { return GetSoundVolume(); },
     [](int32_t v) { return SetSoundVolume(v); }},
    {kMuteName, 1, [] { return GetMute() ? 1 : 0; },
     [](int32_t v) { return SetMute(v != 0) ? 1 : 0; }},
    {kLanguageName, -1, [] { return GetLanguage(); }, [](int32_t v) { return SetLanguage(v); }},
    {kIconSmoothingName, 0, [] { return GetIconSmoothing() ? 1 : 0; },
     [](int32_t v) { return SetIconSmoothing(v != 0) ? 1 : 0; }},
    {kPauseWhenCoveredName, 1, [] { return GetPauseWhenCovered() ? 1 : 0; },
     [](int32_t v) { return SetPauseWhenCovered(v != 0) ? 1 : 0; }},
    {kHalveOnBatteryName, 0, [] { return GetHalveOnBattery() ? 1 : 0; },
     [](int32_t v) { return SetHalveOnBattery(v != 0) ? 1 : 0; }},
};

// Linear search over the table. An unknown name throws, so a test case naming a setting missing
// from the table fails instead of reading some other entry.
const Accessors& Find(std::u16string_view name) {
  for (const Accessors& a : kAccessors) {
    if (a.name == name) {
      return a;
    }
  }
  throw std::invalid_argument("no such setting");
}

// An invalid ReadRaw result means the key is absent, so this loop also shows that a getter's first
// read does not persist its default. Both address defaults point at the player's own help pages.
TEST_F(SettingsTest, EmptyStoreGivesDefaultsAndReadingWritesNothing) {
  for (const Accessors& a : kAccessors) {
    SCOPED_TRACE(ToUtf8(a.name));
    EXPECT_EQ(a.get(), a.fallback);
    EXPECT_FALSE(ReadRaw(a.name).isValid());
  }
  EXPECT_EQ(GetWallpapersAddress(), UrlRecorder::OwnPage("help/scenes.html"));
  EXPECT_EQ(GetFaqAddress(), UrlRecorder::OwnPage("help/index.html"));
}

// The quotation marks are part of some keys: kPicPosName is 8 code units, the six letters plus two
// quote marks. A set lands under the quoted key, and the unquoted key stays absent. "Show dialog"
// is the one shown without quotes.
TEST_F(SettingsTest, ValueNamesCarryTheirLiteralQuotationMarks) {
  EXPECT_EQ(kShowDialogName, u"Show dialog");
  EXPECT_EQ(kSleepTimeName, u"\"Sleep time\"");
  EXPECT_EQ(kPicPosName.size(), 8u);
  SetPicPos(0);
  EXPECT_EQ(ReadRaw(u"\"PicPos\"").toInt(), 0);
  EXPECT_FALSE(ReadRaw(u"PicPos").isValid());
}

struct WriteCase {
  std::u16string_view name;
  int32_t value;
};

class SettingsWriteThroughTest : public UiTest, public ::testing::WithParamInterface<WriteCase> {};

// The setter writes through to the store at once. Dropping the cache then forces the getter to
// load from the store, which proves the value really round-trips.
TEST_P(SettingsWriteThroughTest, SetterWritesAtOnceAndANewProcessReadsItBack) {
  const WriteCase& c = GetParam();
  const Accessors& a = Find(c.name);
  EXPECT_EQ(a.set(c.value), c.value);
  EXPECT_EQ(ReadRaw(c.name).toInt(), c.value);  // in the store before any shutdown
  ResetSettingsCache();                         // as after a restart
  EXPECT_EQ(a.get(), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsWriteThroughTest,
    ::testing::Values(WriteCase{kShowDialogName, 0}, WriteCase{kSleepTimeName, 0},
                      WriteCase{kSleepTimeName, 4}, WriteCase{kPicPosName, 0},
                      WriteCase{kPicPosName, 1}, WriteCase{kSoundVolumeName, 0},
                      WriteCase{kSoundVolumeName, 37}, WriteCase{kMuteName, 0},
                      WriteCase{kLanguageName, 3}, WriteCase{kIconSmoothingName, 1}));

struct RawCase {
  std::u16string_view name;
  QVariant stored;
  int32_t expected;
};

class SettingsRawValueTest : public UiTest, public ::testing::WithParamInterface<RawCase> {};

// The raw value is stored before any getter call, so the getter's first read runs it through
// validation. On failure the streamed text shows which stored value was at fault.
TEST_P(SettingsRawValueTest, InvalidOrOutOfRangeValuesReadAsTheDefault) {
  const RawCase& c = GetParam();
  StoreRaw(c.name, c.stored);
  EXPECT_EQ(Find(c.name).get(), c.expected) << c.stored.toString().toStdString();
}

// Worked cases: " 3 " reads as 3, so surrounding spaces are accepted, but "2.5", a number beyond
// int32 and a two-item list all give the default 1. PicPos 3 lies outside 0..2 and gives 2. Volume
// outside 0..100 gives 100. Non-numeric text on a boolean reads as that setting's default, and any
// nonzero number reads as true.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsRawValueTest,
    ::testing::Values(
        // "Sleep time" outside 0..4 would give a busy loop or an overflowing interval.
        RawCase{kSleepTimeName, 4, 4}, RawCase{kSleepTimeName, 5, 1},
        RawCase{kSleepTimeName, -1, 1}, RawCase{kSleepTimeName, QStringLiteral("fast"), 1},
        RawCase{kSleepTimeName, QStringLiteral("2.5"), 1},
        RawCase{kSleepTimeName, QStringLiteral(" 3 "), 3},
        RawCase{kSleepTimeName, QStringLiteral("99999999999"), 1},
        RawCase{kSleepTimeName, QStringList{QStringLiteral("1"), QStringLiteral("2")}, 1},
        RawCase{kPicPosName, 3, 2}, RawCase{kPicPosName, QString(), 2},
        RawCase{kSoundVolumeName, 101, 100}, RawCase{kSoundVolumeName, -5, 100},
        // "Language" is kept as stored, whatever the number.
        RawCase{kLanguageName, 7, 7}, RawCase{kLanguageName, -2, -2},
        RawCase{kLanguageName, QStringLiteral("de"), -1},
        RawCase{kShowDialogName, QStringLiteral("yes"), 1}, RawCase{kMuteName, 0, 0},
        RawCase{kMuteName, 5, 1}, RawCase{kIconSmoothingName, QStringLiteral("on"), 0}));

// An out-of-range input is replaced by the default, not by the nearest bound: 9 stores 1, not 4,
// and 250 stores 100. Language index 4 is refused on write even though a stored 7 is kept on read.
TEST_F(SettingsTest, SetterOutsideTheRangeStoresTheDefault) {
  EXPECT_EQ(SetSleepTime(9), 1);
  EXPECT_EQ(ReadRaw(kSleepTimeName).toInt(), 1);
  EXPECT_EQ(SetPicPos(-1), 2);
  EXPECT_EQ(SetSoundVolume(250), 100);
  EXPECT_EQ(SetLanguage(4), -1);
  EXPECT_EQ(ReadRaw(kLanguageName).toInt(), -1);
}

// The first get caches the value, so a later store change made by another process stays unseen. A
// set before any get also fills the cache, so the older stored 0 is never loaded afterwards.
TEST_F(SettingsTest, ValuesAreReadOnceAndASetValueWinsOverTheStore) {
  StoreRaw(kSoundVolumeName, 40);
  EXPECT_EQ(GetSoundVolume(), 40);
  StoreRaw(kSoundVolumeName, 70);  // another process after the first read
  EXPECT_EQ(GetSoundVolume(), 40);

  StoreRaw(kPicPosName, 0);
  SetPicPos(1);  // first access is a set: the stored 0 must not come back
  EXPECT_EQ(GetPicPos(), 1);
}

// The interval is 5*s*(s+3)+10; for example s=1 gives 5*1*4+10=30 and s=4 gives 5*4*7+10=150.
// Unlike the setter, an out-of-range argument here is clamped to the nearest end (-3 gives 10,
// 1000 gives 150). The no-argument form uses the current sleep time.
TEST_F(SettingsTest, FrameIntervalIsFiveTimesStepsTimesStepsPlusThreePlusTen) {
  const uint32_t expected[] = {10, 30, 60, 100, 150};
  for (int32_t s = 0; s <= 4; ++s) {
    EXPECT_EQ(FrameIntervalMs(s), expected[s]) << "s = " << s;
  }
  EXPECT_EQ(FrameIntervalMs(), 30u);  // default step 1
  SetSleepTime(2);
  EXPECT_EQ(FrameIntervalMs(), 60u);
  EXPECT_EQ(FrameIntervalMs(-3), 10u);
  EXPECT_EQ(FrameIntervalMs(1000), 150u);
}

// The level is linear, (volume-100)*50, so 50 gives -2500. Mute gives -10000 whatever the volume.
TEST_F(SettingsTest, SoundEffectLevelInHundredthsOfADecibel) {
  EXPECT_EQ(SoundEffectLevel(100, false), 0);
  EXPECT_EQ(SoundEffectLevel(0, false), -5000);
  EXPECT_EQ(SoundEffectLevel(50, false), -2500);
  EXPECT_EQ(SoundEffectLevel(100, true), -10000);
  EXPECT_EQ(SoundEffectLevel(0, true), -10000);
}

// The locale name to load, the language index expected to be chosen and stored, and the expected
// UiLangId.
struct LocaleCase {
  const char* locale;
  int32_t index;
  uint16_t lang_id;
};

class FirstRunLanguageTest : public UiTest, public ::testing::WithParamInterface<LocaleCase> {};

// With no stored language, LoadSettings maps the locale's language, ignoring country, to a list
// index, writes it and sets the interface language. de_AT therefore matches de_DE, and unlisted
// languages such as en_GB or ja_JP take index 0.
TEST_P(FirstRunLanguageTest, SystemLanguageChoosesAndWritesTheInterfaceLanguage) {
  const LocaleCase& c = GetParam();
  ASSERT_TRUE(LoadSettings(QLocale(QString::fromLatin1(c.locale))));
  EXPECT_EQ(GetLanguage(), c.index);
  EXPECT_EQ(ReadRaw(kLanguageName).toInt(), c.index);
  EXPECT_EQ(UiLangId(), c.lang_id);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, FirstRunLanguageTest,
    ::testing::Values(LocaleCase{"de_DE", 1, 1031}, LocaleCase{"de_AT", 1, 1031},
                      LocaleCase{"fr_CA", 2, 1036}, LocaleCase{"es_MX", 3, 1034},
                      LocaleCase{"en_GB", 0, 1033}, LocaleCase{"ja_JP", 0, 1033}));

// A stored index overrides the locale: 2 gives French even though the system locale is German.
// LoadSettings also reads the show-dialog flag.
TEST_F(SettingsTest, LoadSettingsKeepsAChosenLanguageAndReadsShowDialog) {
  StoreRaw(kLanguageName, 2);
  StoreRaw(kShowDialogName, 0);
  ASSERT_TRUE(LoadSettings(QLocale(QStringLiteral("de_DE"))));
  EXPECT_EQ(GetLanguage(), 2);
  EXPECT_EQ(UiLangId(), kLangFrench);
  EXPECT_FALSE(GetShowDialog());
}

// Each round drops the cache so LoadSettings sees the new stored value. An index outside the list
// is kept and not rewritten, while the interface falls back to English even though it was Spanish
// and the locale is es_ES.
TEST_F(SettingsTest, LoadSettingsKeepsALanguageOutsideTheListAndShowsEnglish) {
  for (const int32_t stored : {7, -2, 1041}) {
    SCOPED_TRACE(stored);
    StoreRaw(kLanguageName, stored);
    ResetSettingsCache();
    SetUiLangId(kLangSpanish);
    ASSERT_TRUE(LoadSettings(QLocale(QStringLiteral("es_ES"))));
    EXPECT_EQ(GetLanguage(), stored);
    EXPECT_EQ(UiLangId(), kLangEnglish);
    EXPECT_EQ(ReadRaw(kLanguageName).toInt(), stored);  // not written back
  }
}

// Only -1 triggers the locale lookup; fr_FR then resolves to index 2, which is written back.
TEST_F(SettingsTest, OnlyMinusOneAsksTheSystemLanguage) {
  StoreRaw(kLanguageName, -1);
  ASSERT_TRUE(LoadSettings(QLocale(QStringLiteral("fr_FR"))));
  EXPECT_EQ(GetLanguage(), 2);
  EXPECT_EQ(ReadRaw(kLanguageName).toInt(), 2);
}

// With a language already chosen, loading persists nothing, so defaults of the other settings
// never reach the store.
TEST_F(SettingsTest, LoadSettingsWithAChosenLanguageWritesNothing) {
  StoreRaw(kLanguageName, 1);
  ASSERT_TRUE(LoadSettings(QLocale(QStringLiteral("fr_FR"))));
  for (const Accessors& a : kAccessors) {
    if (a.name != kLanguageName) {
      EXPECT_FALSE(ReadRaw(a.name).isValid()) << ToUtf8(a.name);
    }
  }
  EXPECT_EQ(ReadRaw(kLanguageName).toInt(), 1);
}

// An empty wallpaper path stands for the built-in scene. The comma inside the path has to survive
// storage as a list entry. The recent list is newest first.
TEST_F(SettingsTest, ChosenWallpaperAndRecentListSurviveARestart) {
  EXPECT_TRUE(GetWallpaper().isEmpty());  // the built-in scene
  EXPECT_TRUE(GetRecentWallpapers().isEmpty());
  EXPECT_FALSE(ReadRaw(kWallpaperName).isValid());

  SetWallpaper(QStringLiteral("/home/ana/Wallpapers/Lake, at night.scene"));
  AddRecentWallpaper(QStringLiteral("/home/ana/Wallpapers/Lake, at night.scene"));
  AddRecentWallpaper(QStringLiteral("/media/usb/Fish.exe"));
  ResetSettingsCache();  // as after a restart
  EXPECT_EQ(GetWallpaper(), QStringLiteral("/home/ana/Wallpapers/Lake, at night.scene"));
  EXPECT_EQ(GetRecentWallpapers(),
            (QStringList{QStringLiteral("/media/usb/Fish.exe"),
                         QStringLiteral("/home/ana/Wallpapers/Lake, at night.scene")}));

  SetWallpaper(QString());  // back to the built-in scene
  ResetSettingsCache();
  EXPECT_TRUE(GetWallpaper().isEmpty());
}

// Six adds keep 6,5,4,3,2, since the list is capped at five and 1 drops out. Re-adding 4 removes
// it from the middle and puts it in front, giving 4,6,5,3,2 with no duplicate and nothing further
// dropped.
TEST_F(SettingsTest, RecentListKeepsTheNewestFiveOnceEach) {
  for (int i = 1; i <= 6; ++i) {
    AddRecentWallpaper(QStringLiteral("/w/%1.scene").arg(i));
  }
  AddRecentWallpaper(QStringLiteral("/w/4.scene"));
  const QStringList expected = {QStringLiteral("/w/4.scene"), QStringLiteral("/w/6.scene"),
                                QStringLiteral("/w/5.scene"), QStringLiteral("/w/3.scene"),
                                QStringLiteral("/w/2.scene")};
  EXPECT_EQ(GetRecentWallpapers(), expected);
  ResetSettingsCache();
  EXPECT_EQ(GetRecentWallpapers(), expected);
}

// The long path is one slash plus kMaxWallpaperPathBytes characters, just over the limit. Reading
// drops relative, empty and too-long entries and later duplicates, and keeps the first occurrence.
TEST_F(SettingsTest, StoredWallpaperPathsThatAreNotAbsolutePathsAreLeftOut) {
  const QString tooLong = QStringLiteral("/") + QString(kMaxWallpaperPathBytes, QLatin1Char('a'));
  StoreRaw(kWallpaperName, QStringLiteral("relative/lake.scene"));
  StoreRaw(kRecentWallpapersName,
           QStringList{QStringLiteral("/a.scene"), QString(), QStringLiteral("b.scene"), tooLong,
                       QStringLiteral("/a.scene"), QStringLiteral("/c.exe")});
  EXPECT_TRUE(GetWallpaper().isEmpty());
  EXPECT_EQ(GetRecentWallpapers(),
            (QStringList{QStringLiteral("/a.scene"), QStringLiteral("/c.exe")}));
  AddRecentWallpaper(QStringLiteral("d.scene"));  // ignored
  EXPECT_EQ(GetRecentWallpapers().size(), 2);

  // The cache is dropped first so the new raw values are read. A non-string wallpaper reads as
  // empty, and a single stored string reads as a list of one. The setter refuses relative paths as
  // well.
  ResetSettingsCache();
  StoreRaw(kWallpaperName, 42);
  StoreRaw(kRecentWallpapersName, QStringLiteral("/only.scene"));  // a list of one, as stored
  EXPECT_TRUE(GetWallpaper().isEmpty());
  EXPECT_EQ(GetRecentWallpapers(), QStringList{QStringLiteral("/only.scene")});
  SetWallpaper(QStringLiteral("not/absolute.scene"));
  EXPECT_TRUE(GetWallpaper().isEmpty());
}

struct AddressCase {
  const char* stored;
  // A null expected value means the player's own FAQ page, built from kFaqPage.
  const char* expected;  // nullptr: the player's own help page
};

class WebAddressSettingTest : public UiTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(WebAddressSettingTest, OnlyWebAddressesAreTaken) {
  StoreRaw(kFaqAddressName, QString::fromUtf8(GetParam().stored));
  const QString expected = GetParam().expected != nullptr ? QString::fromUtf8(GetParam().expected)
                                                          : UrlRecorder::OwnPage(kFaqPage);
  EXPECT_EQ(GetFaqAddress(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, WebAddressSettingTest,
    ::testing::Values(AddressCase{"https://help.example.org/quenlow?x=1",
                                  "https://help.example.org/quenlow?x=1"},
                      AddressCase{"http://help.example.org/", "http://help.example.org/"},
                      AddressCase{"file:///etc/passwd", nullptr},
                      AddressCase{"javascript:alert(1)", nullptr},
                      AddressCase{"https://", nullptr},
                      AddressCase{"xdg-open; rm -rf ~", nullptr},
                      AddressCase{"", nullptr}));

}  // namespace
}  // namespace ui::test
