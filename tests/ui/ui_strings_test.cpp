/*
 * Tests the interface string table across the four supported languages. SetUiLangId picks the
 * interface language, and LoadUiString then returns that language's text, English for a language
 * without texts, and an empty string for an id the table lacks. The UiTest fixture resets the
 * language to English before each test, so every test sets its language first. Other tests check
 * that every entry exists within kMaxUiStringLength, that no text from UiText or MenuText names
 * another platform, how CutUiString trims long text, and how LangIdForLanguage maps indices.
 */
#include "ui/ui_strings.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

#include "ui_test_support.h"

namespace ui::test {
namespace {

using UiStringsTest = UiTest;

// One table row: the language identifier handed to SetUiLangId, the string id, and the expected
// text, where an empty text means the id is absent.
struct StringCase {
  uint16_t lang_id;
  int id;
  std::u16string_view text;
};

// Derives from UiTest so that each row starts from cleared settings and the English interface.
class LoadUiStringTest : public UiTest, public ::testing::WithParamInterface<StringCase> {};

// The language must be set before loading, because LoadUiString reads the current interface
// language.
TEST_P(LoadUiStringTest, TextInTheInterfaceLanguageWithEnglishAsFallback) {
  SetUiLangId(GetParam().lang_id);
  EXPECT_EQ(LoadUiString(GetParam().id), GetParam().text);
}

// The 1041 and 0 rows expect the English text, and ids 307, 3 and -1 expect an empty string rather
// than a failure.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadUiStringTest,
    ::testing::Values(
        StringCase{kLangEnglish, kStrSettingsCaption, u"Settings"},
        StringCase{kLangGerman, kStrSettingsCaption, u"Einstellungen"},
        StringCase{kLangFrench, kStrSettingsCaption, u"Paramètres"},
        StringCase{kLangSpanish, kStrSettingsCaption, u"Ajustes"},
        StringCase{kLangEnglish, kStrDontShowAtStartup, u"Don’t show this at startup"},
        StringCase{kLangFrench, kStrTabSound, u"Options du son"},
        StringCase{kLangGerman, kStrSoundVolume, u"Lautstärke"},
        StringCase{kLangSpanish, kStrHideWindow, u"Esconder esta ventana"},
        StringCase{kLangGerman, kStrBalloonText, u"Animierte Wallpaper werden ausgeführt."},
        // a language without texts shows English
        StringCase{1041, kStrTabIcons, u"Icons"}, StringCase{0, kStrPriorityLow, u"Low"},
        // entries the table does not hold
        StringCase{kLangEnglish, 307, u""}, StringCase{kLangGerman, 3, u""},
        StringCase{kLangEnglish, -1, u""}));

TEST_F(UiStringsTest, EveryEntryExistsInEveryLanguageWithinTheLengthLimit) {
  for (const uint16_t lang : {kLangEnglish, kLangGerman, kLangFrench, kLangSpanish}) {
    SetUiLangId(lang);
    // Walks the whole numbered range, so a new id added inside 300..326 is checked without editing
    // the test.
    for (int id = 300; id <= 326; ++id) {
      if (id == 307 || id == 319) {
        continue;  // unused numbers
      }
      const ds_string text = LoadUiString(id);
      EXPECT_FALSE(text.empty()) << lang << " " << id;
      EXPECT_LE(text.size(), kMaxUiStringLength);
    }
    // These two entries are checked separately from the 300..326 range.
    for (const int id : {kStrPauseWhenCovered, kStrHalveOnBattery}) {
      EXPECT_FALSE(LoadUiString(id).empty()) << lang << " " << id;
      EXPECT_LE(LoadUiString(id).size(), kMaxUiStringLength);
    }
  }
}

// The interface runs on a Linux desktop: no text may send the user to Windows, its
// registry or Explorer, in any language.
TEST_F(UiStringsTest, NoTextNamesAnotherPlatform) {
  // Stems rather than whole words, matched case-insensitively as substrings, so inflected forms
  // are caught too.
  const QStringList foreign = {QStringLiteral("Windows"), QStringLiteral("registr"),
                               QStringLiteral("Registrier"), QStringLiteral("registre"),
                               QStringLiteral("Explor")};
  for (const uint16_t lang : {kLangEnglish, kLangGerman, kLangFrench, kLangSpanish}) {
    SetUiLangId(lang);
    QStringList texts;
    // Every id below 1000 is scanned, used or not.
    for (int id = 0; id < 1000; ++id) {
      texts.append(UiText(id));
    }
    // Casts each integer from 0 up to kLast back to MenuString, so the enumerators must stay
    // contiguous from zero.
    for (int item = 0; item <= static_cast<int>(MenuString::kLast); ++item) {
      texts.append(MenuText(static_cast<MenuString>(item)));
    }
    for (const QString& text : texts) {
      for (const QString& word : foreign) {
        EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive))
            << lang << ": " << text.toStdString();
      }
    }
  }
}

TEST_F(UiStringsTest, AutorunSpeaksOfLoggingIn) {
  const std::pair<uint16_t, std::u16string_view> expected[] = {
      {kLangEnglish, u"Start when I log in"},
      {kLangGerman, u"Beim Anmelden starten"},
      {kLangFrench, u"Démarrer à l’ouverture de session"},
      {kLangSpanish, u"Ejecutar al iniciar sesión"}};
  for (const auto& [lang, text] : expected) {
    SetUiLangId(lang);
    EXPECT_EQ(LoadUiString(kStrAutorun), text) << lang;
  }
}

// Worked cases: 300 units become 259. With 258 units before U+1F30A, the pair would take units 259
// and 260, so it is dropped whole and 258 remain. With 257 units before it, the pair ends exactly
// at 259 and is kept.
TEST_F(UiStringsTest, TextsAreCutTo259UnitsWithoutSplittingAPair) {
  EXPECT_EQ(CutUiString(std::u16string(300, u'a')), std::u16string(259, u'a'));
  EXPECT_EQ(CutUiString(std::u16string(259, u'b')), std::u16string(259, u'b'));
  EXPECT_EQ(CutUiString(u"short"), u"short");
  // U+1F30A (two units) straddling the limit is dropped whole.
  const std::u16string straddling = std::u16string(258, u'c') + u"\U0001F30A" + u"tail";
  EXPECT_EQ(CutUiString(straddling), std::u16string(258, u'c'));
  // Ending exactly at the limit keeps it.
  const std::u16string fitting = std::u16string(257, u'c') + u"\U0001F30A" + u"tail";
  EXPECT_EQ(CutUiString(fitting), std::u16string(257, u'c') + u"\U0001F30A");
}

// Indices 0 to 3 map to four distinct identifiers, and out-of-range indices -1 and 7 give the same
// identifier as index 0.
TEST_F(UiStringsTest, LanguageIndexToIdentifier) {
  const std::pair<int32_t, uint16_t> table[] = {{0, 1033}, {1, 1031},  {2, 1036},
                                                {3, 1034}, {-1, 1033}, {7, 1033}};
  for (const auto& [index, id] : table) {
    EXPECT_EQ(LangIdForLanguage(index), id) << index;
  }
}

}  // namespace
}  // namespace ui::test
