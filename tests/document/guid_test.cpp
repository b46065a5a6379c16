/*
 * Tests Guid::Parse and ToString on the braced text form. Hex digits of either case are accepted
 * and ToString prints upper case. A missing brace, a wrong digit count, a wrong separator, a
 * non-hex digit, a space, or parentheses instead of braces all give no value.
 */
#include "document/guid.h"

#include <gtest/gtest.h>

TEST(Guid, ParsesAndPrintsTheBracedForm) {
  const auto guid = Guid::Parse(u"{b5ca2ca6-36C6-4da9-9302-FC1738AD5066}");
  ASSERT_TRUE(guid);
  EXPECT_EQ(guid->data1, 0xB5CA2CA6u);
  EXPECT_EQ(guid->data2, 0x36C6u);
  EXPECT_EQ(guid->data3, 0x4DA9u);
  // data4 holds the last eight bytes in text order, "93 02 FC 17 38 AD 50 66", so index 0 is 0x93
  // and index 7 is 0x66.
  EXPECT_EQ(guid->data4[0], 0x93);
  EXPECT_EQ(guid->data4[7], 0x66);
  EXPECT_EQ(guid->ToString(), u"{B5CA2CA6-36C6-4DA9-9302-FC1738AD5066}");
}

TEST(Guid, RefusesMalformedText) {
  for (const char16_t* text :
       {u"", u"B5CA2CA6-36C6-4DA9-9302-FC1738AD5066", u"{B5CA2CA6-36C6-4DA9-9302-FC1738AD506}",
        u"{B5CA2CA6-36C6-4DA9-9302-FC1738AD50666}", u"{B5CA2CA6_36C6-4DA9-9302-FC1738AD5066}",
        u"{G5CA2CA6-36C6-4DA9-9302-FC1738AD5066}", u"{B5CA2CA6-36C6-4DA9-9302-FC1738AD50 6}",
        u"(B5CA2CA6-36C6-4DA9-9302-FC1738AD5066)"}) {
    EXPECT_FALSE(Guid::Parse(text)) << ToUtf8(text);
  }
}
