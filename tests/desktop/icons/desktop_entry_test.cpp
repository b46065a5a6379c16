/*
 * Checks the desktop entry reader and the Exec splitter only through what they return.
 * ParseDesktopEntry gets whole entry texts with a locale, and the returned fields are compared.
 * SplitExec gets Exec lines with an ExecContext, and the program and arguments are compared. Lines
 * that must be refused expect an empty result. The last test replays every file in the fuzz corpus
 * folder through CheckDesktopEntryBytes, so inputs found by fuzzing stay as regression cases.
 */
#include "desktop/icons/desktop_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "desktop_entry_target.h"

namespace desktop::icons {
namespace {

TEST(DesktopEntry, TheUsersLocaleChoosesTheNameByTheFallbackOrder) {
  // The text also holds a comment line and a second group. Every case still expects the main
  // group's values, so the action group's Name=New window must not replace the main Name.
  const QByteArray text =
      "# a comment\n[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\n"
      "Name[de_AT]=Editor AT\nName[sr@latin]=Urednik\nIcon=accessories-text-editor\n"
      "Exec=editor %F\n[Desktop Action new]\nName=New window\n";
  struct Case {
    const char* locale;
    const char* name;
  };
  // Expected outcomes of the fallback. "de_DE.UTF-8" has no Name[de_DE] and gets Name[de]. "de_AT"
  // matches its own key. "sr_RS@latin" gets Name[sr@latin]. "fr_FR" and "C" have no localized key
  // and get the plain Name.
  for (const Case& c : {Case{"C", "Editor"}, Case{"de_DE.UTF-8", "Bearbeiter"},
                        Case{"de_AT", "Editor AT"}, Case{"sr_RS@latin", "Urednik"},
                        Case{"fr_FR", "Editor"}}) {
    const auto entry = ParseDesktopEntry(text, QString::fromLatin1(c.locale));
    // ASSERT ends the test before an empty result is dereferenced, and the streamed locale names
    // the failing case.
    ASSERT_TRUE(entry) << c.locale;
    EXPECT_EQ(entry->name, QString::fromUtf8(c.name)) << c.locale;
    EXPECT_EQ(entry->type, u"Application");
    EXPECT_EQ(entry->icon, u"accessories-text-editor");
    EXPECT_EQ(entry->exec, u"editor %F");
  }
}

TEST(DesktopEntry, ReadsEscapesHiddenFlagsAndRejectsFilesWithoutTheGroupOrAName) {
  // In the entry text the value reads Two\sWords\\. The \s must become a space and the doubled
  // backslash one backslash, giving "Two Words\".
  const auto entry = ParseDesktopEntry(
      "[Desktop Entry]\nName=Two\\sWords\\\\\nNoDisplay=true\nTerminal=true\nType=Link\n"
      "URL=https://example.org/\n",
      QStringLiteral("C"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, u"Two Words\\");
  // NoDisplay=true is expected to set hidden, just as Hidden=true does in the last check.
  EXPECT_TRUE(entry->hidden);
  EXPECT_TRUE(entry->terminal);
  EXPECT_EQ(entry->url, u"https://example.org/");
  // Refused: a file without the Desktop Entry group, one whose group has no Name, and bytes that
  // are not entry text at all.
  EXPECT_FALSE(ParseDesktopEntry("[Other]\nName=x\n", QStringLiteral("C")));
  EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nType=Application\n", QStringLiteral("C")));
  EXPECT_FALSE(ParseDesktopEntry("\xff\xfe garbage \x01", QStringLiteral("C")));
  EXPECT_TRUE(ParseDesktopEntry("[Desktop Entry]\nName=x\nHidden=true\n", QStringLiteral("C"))->hidden);
}

TEST(SplitExec, QuotingAndFieldCodesFollowTheDesktopEntryRules) {
  ExecContext context;
  context.files = {QStringLiteral("/home/u/a b.txt"), QStringLiteral("/home/u/c.txt")};
  context.urls = {QStringLiteral("file:///home/u/a%20b.txt")};
  context.icon = QStringLiteral("editor-icon");
  context.name = QStringLiteral("My Editor");
  context.desktopFile = QStringLiteral("/home/u/Desktop/editor.desktop");
  struct Case {
    const char* exec;
    QStringList expected;  // program first
  };
  // An empty expected list marks a line that must be refused. %i expands to two arguments,
  // "--icon" and the icon name. %% gives one literal percent sign. The codes in the %d case expand
  // to nothing.
  const Case cases[] = {
      {"editor", {"editor"}},
      {"  editor   --new  ", {"editor", "--new"}},
      {"editor %f", {"editor", "/home/u/a b.txt"}},
      {"editor %F", {"editor", "/home/u/a b.txt", "/home/u/c.txt"}},
      {"editor %U --x", {"editor", "file:///home/u/a%20b.txt", "--x"}},
      {"editor --file=%f", {"editor", "--file=/home/u/a b.txt"}},
      {"editor %i %c %k", {"editor", "--icon", "editor-icon", "My Editor", "/home/u/Desktop/editor.desktop"}},
      {"editor 100%%", {"editor", "100%"}},
      {"editor %d %D %n %N %v %m", {"editor"}},
      {"\"/opt/my app/run\" \"a \\\"quoted\\\" \\$HOME \\\\ \\`x\\`\"", {"/opt/my app/run", "a \"quoted\" $HOME \\ `x`"}},
      {"sh -c \"echo hi; rm -rf ~\"", {"sh", "-c", "echo hi; rm -rf ~"}},  // one argument, no shell of ours
      {"run a;b|c>d", {"run", "a;b|c>d"}},
      {"\"\" x", {}},
  };
  for (const Case& c : cases) {
    const auto command = SplitExec(QString::fromUtf8(c.exec), context);
    if (c.expected.isEmpty()) {
      EXPECT_FALSE(command) << c.exec;
      continue;
    }
    ASSERT_TRUE(command) << c.exec;
    // Putting the program in front lets one list comparison cover both fields.
    EXPECT_EQ(QStringList{command->program} + command->arguments, c.expected) << c.exec;
  }
}

TEST(SplitExec, NothingRunsFromLinesThatDoNotParse) {
  // Refused: empty or blank lines, an unclosed quote, the unknown code %z, a field code inside
  // quotes, %F joined to other text, a lone trailing %, and a field code as the program.
  for (const char* exec : {"", "   ", "editor \"unterminated", "editor %z", "editor \"%f\"",
                           "editor x%F", "editor %", "%f"}) {
    EXPECT_FALSE(SplitExec(QString::fromUtf8(exec), ExecContext{})) << exec;
  }
}

TEST(SplitExec, FileCodesWithoutFilesLeaveNoEmptyArgument) {
  // With no files or URLs, %f, %u, %F and %U expand to no argument at all rather than an empty
  // string, so --end is left alone.
  const auto command = SplitExec(QStringLiteral("editor %f %u %F %U --end"), ExecContext{});
  ASSERT_TRUE(command);
  EXPECT_EQ(command->arguments, QStringList{QStringLiteral("--end")});
}

TEST(DesktopEntryFuzzCorpus, EveryInputIsReadOrRefusedCleanly) {
  // The count keeps a missing or empty corpus folder from letting the test pass without replaying
  // anything.
  size_t replayed = 0;
  for (const auto& file :
       std::filesystem::directory_iterator(std::filesystem::path(QUENLOW_FUZZ_CORPUS_DIR) / "desktop_entry")) {
    std::ifstream in(file.path(), std::ios::binary);
    // Binary mode and a byte iterator keep the input exactly as stored, with no newline
    // translation.
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // The trace adds the corpus file name to any failure raised inside CheckDesktopEntryBytes.
    SCOPED_TRACE(file.path().filename().string());
    CheckDesktopEntryBytes(bytes.data(), bytes.size());
    ++replayed;
  }
  EXPECT_GT(replayed, 0u);
}

}  // namespace
}  // namespace desktop::icons
