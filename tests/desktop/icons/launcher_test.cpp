/*
 * Checks how Launcher opens desktop icons. A desktop entry with the owner's execute bit, reached
 * directly rather than through a symlink, starts its program through the start hook with its
 * arguments already split. One without that bit starts only after the askTrust hook answers yes.
 * Any other file goes to openUrl as a single file address. The fixture writes each file with
 * chosen permissions and parses it with ParseDesktopEntry into an IconEntry, and its hooks only
 * record calls into string lists, so nothing runs. Each check builds a fresh Launcher through
 * MakeLauncher, which fixes what the trust question answers.
 */
#include "desktop/icons/launcher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "icons_test_support.h"
#include "x_session.h"

namespace desktop::icons {
namespace {

namespace fs = std::filesystem;
using icons_test::WriteFile;

// Records what would have started or opened; nothing runs.
class LauncherTest : public testing::Test {
 protected:
  // A new Launcher each call; the three hooks append to the fixture's lists, which persist across
  // Launchers within one test.
  Launcher MakeLauncher(bool answer) {
    Launcher::Hooks hooks;
    hooks.start = [this](const QString& program, const QStringList& arguments) {
      // Program and arguments joined by '|', so one string shows how the command line was split: a
      // space inside "/opt/the tool/run" stays within one part.
      started_ << (QStringList{program} + arguments).join(u'|');
      return true;
    };
    hooks.openUrl = [this](const QUrl& address) {
      // FullyEncoded so the recorded address shows exactly which characters were escaped.
      opened_ << address.toString(QUrl::FullyEncoded);
      return true;
    };
    // Records the label it was asked about and returns the fixed answer; the path argument is
    // ignored.
    hooks.askTrust = [this, answer](const QString& label, const fs::path&) {
      asked_ << label;
      return answer;
    };
    return Launcher(hooks);
  }

  IconEntry Entry(const std::string& name, const std::string& text, bool executable) {
    const fs::path path = dir_.path() / name;
    WriteFile(path, text);
    // owner_all gives rwx and the other case rw only; IsTrustedLauncher is expected to follow this
    // execute bit.
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    IconEntry entry;
    entry.path = path;
    entry.label = QString::fromStdString(name);
    // Parsed with the "C" locale; an empty result, as for plain text, makes the entry kFile
    // instead of kLauncher.
    entry.launcher = ParseDesktopEntry(QByteArray::fromStdString(text), QStringLiteral("C"));
    entry.kind = entry.launcher ? EntryKind::kLauncher : EntryKind::kFile;
    return entry;
  }

  xtest::TempDir dir_;
  QStringList started_, opened_, asked_;
};

// The quoted program path contains a space, and %k and %i are field codes: the first test expects
// %k to become the entry's path and %i to become "--icon" followed by the Icon value "tool".
constexpr const char* kApp =
    "[Desktop Entry]\nType=Application\nName=Tool\nIcon=tool\nExec=\"/opt/the tool/run\" --from %k %i\n";

TEST_F(LauncherTest, ATrustedLauncherStartsItsProgramWithoutAShell) {
  const IconEntry entry = Entry("tool.desktop", kApp, true);
  EXPECT_TRUE(IsTrustedLauncher(entry.path));
  EXPECT_EQ(MakeLauncher(false).Open(entry), Launcher::Result::kStarted);
  EXPECT_EQ(started_, QStringList{"/opt/the tool/run|--from|" +
                                  QString::fromStdString(entry.path.string()) + "|--icon|tool"});
  EXPECT_TRUE(asked_.isEmpty());
}

TEST_F(LauncherTest, AnUntrustedLauncherRunsOnlyAfterAYesWhichIsStored) {
  const IconEntry entry = Entry("tool.desktop", kApp, false);
  EXPECT_FALSE(IsTrustedLauncher(entry.path));
  // The first Open answers no: refused, nothing started, and the execute bit stays unset.
  EXPECT_EQ(MakeLauncher(false).Open(entry), Launcher::Result::kRefused);
  EXPECT_TRUE(started_.isEmpty());
  EXPECT_FALSE(IsTrustedLauncher(entry.path));

  // Answering yes starts the program and stores trust as the execute bit, so the third Open with a
  // "no" answer starts without asking, leaving asked_ at 2.
  EXPECT_EQ(MakeLauncher(true).Open(entry), Launcher::Result::kStarted);
  EXPECT_EQ(started_.size(), 1);
  EXPECT_TRUE(IsTrustedLauncher(entry.path));  // asked once: the bit is set now
  EXPECT_EQ(MakeLauncher(false).Open(entry), Launcher::Result::kStarted);
  EXPECT_EQ(asked_.size(), 2);
}

TEST_F(LauncherTest, ALinkToAnExecutableLauncherIsNotTrusted) {
  const IconEntry target = Entry("real.desktop", kApp, true);
  IconEntry link = target;
  link.path = dir_.path() / "link.desktop";
  // The link points at a trusted, executable target, but trust is judged on the link path itself.
  fs::create_symlink(target.path, link.path);
  EXPECT_FALSE(IsTrustedLauncher(link.path));
  EXPECT_EQ(MakeLauncher(false).Open(link), Launcher::Result::kRefused);
  EXPECT_TRUE(started_.isEmpty());
}

TEST_F(LauncherTest, OtherFilesGoToTheHandlerAsOneAddress) {
  // Spaces, ';' and "$(...)" would matter to a shell; the expected address escapes only the space,
  // as %20.
  const IconEntry entry = Entry("a b;$(x).txt", "text", true);  // executable: still opened
  EXPECT_EQ(MakeLauncher(false).Open(entry), Launcher::Result::kOpened);
  ASSERT_EQ(opened_.size(), 1);
  EXPECT_TRUE(opened_[0].startsWith(u"file:///")) << opened_[0].toStdString();
  EXPECT_TRUE(opened_[0].endsWith(u"/a%20b;$(x).txt")) << opened_[0].toStdString();
  EXPECT_TRUE(started_.isEmpty());
}

TEST_F(LauncherTest, BrokenOrForeignLaunchersStartNothing) {
  struct Case {
    const char* text;
    Launcher::Result result;
  };
  // Cases in order: unterminated quote in Exec, no Exec, a Service type, a Link with an invalid
  // URL, and a valid Link, which is opened rather than started.
  for (const Case& c : {Case{"[Desktop Entry]\nType=Application\nName=x\nExec=run \"open\n", Launcher::Result::kFailed},
                        Case{"[Desktop Entry]\nType=Application\nName=x\n", Launcher::Result::kFailed},
                        Case{"[Desktop Entry]\nType=Service\nName=x\nExec=run\n", Launcher::Result::kFailed},
                        Case{"[Desktop Entry]\nType=Link\nName=x\nURL=not an address\n", Launcher::Result::kFailed},
                        Case{"[Desktop Entry]\nType=Link\nName=x\nURL=https://example.org/a\n", Launcher::Result::kOpened}}) {
    // Every case rewrites the same x.desktop, so each entry reflects only its own text.
    EXPECT_EQ(MakeLauncher(false).Open(Entry("x.desktop", c.text, true)), c.result) << c.text;
  }
  EXPECT_TRUE(started_.isEmpty());
  // Only the valid Link reached openUrl; no case started a program.
  EXPECT_EQ(opened_, QStringList{"https://example.org/a"});
}

}  // namespace
}  // namespace desktop::icons
