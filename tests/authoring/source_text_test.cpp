/*
 * Checks the parser of commented source text: each key and element of a parsed value is noted
 * under a slash-separated path with the line it starts on, and syntax errors carry the line where
 * they occur. It also checks two size limits: nesting deeper than 64 levels, and objects with more
 * than 1024 distinct fields, are both refused. A last case checks that the line notes stay smaller
 * than the text itself.
 */
#include "authoring/source_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds `depth` empty arrays, each inside the next; a depth of 3 gives "[[[]]]".
std::string Nested(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Adds up the lengths of every noted path.
size_t NotedBytes(const tools::SourceText& text) {
  size_t bytes = 0;
  for (const auto& [pointer, line] : text.lines)
    bytes += pointer.size();
  return bytes;
}

}  // namespace

TEST(SourceText, KeysAndElementsKnowTheirLinesAfterCommentsAndLongRuns) {
  const std::string text = "// a source\n{\"slides\": [\n  {\"display\": 3},\n" + std::string(5000, '\n') +
                           "  /* the second */ {\"name\": \"x\",\n\"effects\": [1,\n2]}]}";
  const tools::SourceText parsed = tools::ParseSourceText(text);
  EXPECT_EQ(parsed.LineOf("/slides"), 2);
  EXPECT_EQ(parsed.LineOf("/slides/0/display"), 3);
  EXPECT_EQ(parsed.LineOf("/slides/1"), 5004);
  EXPECT_EQ(parsed.LineOf("/slides/1/effects/1"), 5006);
  // A path that has no note of its own falls back to its deepest noted ancestor.
  EXPECT_EQ(parsed.LineOf("/slides/1/effects/1/missing"), 5006);  // the nearest noted
  try {
    tools::ParseSourceText(text + "\n,");
    ADD_FAILURE() << "no error";
  } catch (const tools::SourceSyntaxError& error) {
    EXPECT_EQ(error.line, 5007);
  }
}

TEST(SourceText, ValuesNestedDeeperThanAnySourceNeedsAreRefusedAtTheirLine) {
  // The outer object plus 63 arrays is 64 levels, still accepted; one more array is refused.
  EXPECT_NO_THROW(tools::ParseSourceText("{\"a\": " + Nested(63) + "}"));
  try {
    tools::ParseSourceText("{\"a\":\n" + Nested(64) + "}");
    ADD_FAILURE() << "no error";
  } catch (const tools::SourceSyntaxError& error) {
    EXPECT_EQ(error.line, 2);
    EXPECT_NE(error.message.find("nested more than 64 deep"), std::string::npos) << error.message;
  }
}

TEST(SourceText, AnObjectOfMoreFieldsThanAnySourceNeedsIsRefused) {
  // Builds the keys f0 up to f(fields-1), then gives f0 again, so the object has exactly `fields`
  // distinct keys.
  auto object = [](int fields) {
    std::string text = "{";
    for (int i = 0; i < fields; ++i)
      text += (i ? ",\"f" : "\"f") + std::to_string(i) + "\": 1";
    return text + ", \"f0\": 2}";  // a field given again is no new field
  };
  // The repeated f0 adds no member, so the count stays 1024.
  EXPECT_EQ(tools::ParseSourceText(object(1024)).root.size(), 1024u);
  EXPECT_THROW(tools::ParseSourceText(object(1025)), tools::SourceSyntaxError);
}

// Each note names the whole path to its value; long names over many values must not make
// the notes outgrow the text by far.
TEST(SourceText, TheLineNotesOfLongNamesOverManyValuesStayNearTheTextsSize) {
  // The text comes to 20014 bytes, and more than 2000 values lie under the 10000-character key. If
  // each note spelled out that key in full, the notes would far exceed the text.
  std::string text = "{\"" + std::string(10000, 'k') + "\": [" + Nested(3);
  for (int i = 0; i < 1000; ++i)
    text += ", {\"a\": 1}";
  text += "]}";
  const tools::SourceText parsed = tools::ParseSourceText(text);
  // The single key's array holds the nested arrays plus the 1000 objects.
  EXPECT_EQ(parsed.root.begin()->size(), 1001u);
  EXPECT_LT(NotedBytes(parsed), text.size());
}
