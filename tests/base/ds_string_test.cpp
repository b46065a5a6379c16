/*
 * Checks that ToUtf8 and FromUtf8 round-trip one- to four-byte sequences, and that malformed input
 * in either encoding becomes U+FFFD.
 */
#include "base/ds_string.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::u16string utf16;
  std::string utf8;
};

TEST(DsString, ConvertsBothWays) {
  const Case cases[] = {
      {u"", ""},
      {u"DS_SlideShow_Light", "DS_SlideShow_Light"},
      {u"Stra\u00dfe",
       "Stra\xc3\x9f"
       "e"},
      {u"\u20ac", "\xe2\x82\xac"},
      {u"\U0001F41F", "\xf0\x9f\x90\x9f"},  // a surrogate pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8), c.utf16);
  }
}

TEST(DsString, UnpairedSurrogateBecomesReplacement) {
  // A high surrogate followed by an ordinary unit is unpaired, so it is replaced while the "a" is
  // kept.
  EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800)) + u"a"),
            "\xef\xbf\xbd"
            "a");
  EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xef\xbf\xbd");
}

TEST(DsString, MalformedUtf8BecomesReplacement) {
  EXPECT_EQ(FromUtf8("\xff"), u"\ufffd");
  // In the cases below, each rejected byte of a bad sequence is replaced on its own.
  EXPECT_EQ(FromUtf8("a\xc3"), u"a\ufffd");                    // truncated sequence
  EXPECT_EQ(FromUtf8("\xc0\xaf"), u"\ufffd\ufffd");            // overlong slash
  EXPECT_EQ(FromUtf8("\xed\xa0\x80"), u"\ufffd\ufffd\ufffd");  // encoded surrogate
}

}  // namespace
