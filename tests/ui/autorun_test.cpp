/*
 * Tests registering the player for startup through an autostart desktop entry, and opening
 * addresses in a browser. AutorunExecValue turns an absolute path into one quoted Exec value, or
 * nothing for paths it cannot write; SetAutorun writes or removes the entry at AutorunEntryPath,
 * and IsAutorunRegistered reads it back, matching only a visible [Desktop Entry] group whose Exec
 * names exactly the given path. When no path is given, the running executable is used.
 * OpenInBrowser hands web addresses unchanged to the URL handler, which UrlRecorder records, and
 * accepts file addresses only for existing pages inside the player's own help folder, refusing
 * everything else without calling the handler.
 */
#include "ui/autorun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "ui/browser.h"
#include "ui_test_support.h"

namespace ui::test {
namespace {

using AutorunTest = UiTest;

// Gives an empty string when the entry cannot be opened, so a missing file reads the same as an
// empty one.
QString ReadEntryFile() {
  QFile file(AutorunEntryPath());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One row of the table: an executable path and the Exec value expected for it.
struct ExecCase {
  const char* path;
  const char* exec;  // null: cannot be written
};

class AutorunExecTest : public UiTest, public ::testing::WithParamInterface<ExecCase> {};

// A null exec means AutorunExecValue must return no value at all, not an empty string.
TEST_P(AutorunExecTest, PathIsOneQuotedArgumentEscapedForTheDesktopEntry) {
  const std::optional<QString> exec = AutorunExecValue(QString::fromUtf8(GetParam().path));
  if (GetParam().exec == nullptr) {
    EXPECT_FALSE(exec.has_value());
  } else {
    ASSERT_TRUE(exec.has_value());
    EXPECT_EQ(*exec, QString::fromUtf8(GetParam().exec));
  }
}

// Inside the quotes, a quote, $, ` and backslash each get a backslash, and that backslash is
// doubled again by the entry's string escaping, so a quote becomes \\" and a backslash becomes
// four; % becomes %%, spaces and non-ASCII stay as they are, and relative, empty or newline paths
// give no value.
INSTANTIATE_TEST_SUITE_P(
    Paths, AutorunExecTest,
    ::testing::Values(ExecCase{"/usr/bin/quenlow", R"("/usr/bin/quenlow")"},
                      ExecCase{"/opt/My Apps/quenlow", R"("/opt/My Apps/quenlow")"},
                      ExecCase{"/opt/a\"b", R"("/opt/a\\"b")"},
                      ExecCase{"/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`")"},
                      ExecCase{"/opt/back\\slash", R"("/opt/back\\\\slash")"},
                      ExecCase{"/opt/100%/q", R"("/opt/100%%/q")"},
                      ExecCase{"/opt/ünïcødé/q", R"("/opt/ünïcødé/q")"},
                      ExecCase{"relative/quenlow", nullptr}, ExecCase{"", nullptr},
                      ExecCase{"/opt/new\nline", nullptr}));

// Walks one entry through its whole life: absent, written, matched, removed, removed again.
TEST_F(AutorunTest, EntryIsWrittenComparedAndRemoved) {
  const QString exe = QStringLiteral("/opt/quenlow/bin/quenlow");
  EXPECT_FALSE(IsAutorunRegistered(exe));

  ASSERT_TRUE(SetAutorun(true, exe));
  // The entry lies in the autostart folder under the user's writable config location.
  EXPECT_TRUE(AutorunEntryPath().startsWith(
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/"));
  const QString entry = ReadEntryFile();
  EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/quenlow/bin/quenlow\"\n")));
  EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
  EXPECT_TRUE(IsAutorunRegistered(exe));
  // Matching compares the whole path, so a longer path that begins with the same text is not
  // registered.
  EXPECT_FALSE(IsAutorunRegistered(QStringLiteral("/opt/quenlow/bin/quenlow-old")));

  ASSERT_TRUE(SetAutorun(false, exe));
  EXPECT_FALSE(QFile::exists(AutorunEntryPath()));
  EXPECT_FALSE(IsAutorunRegistered(exe));
  // Removing an entry that is already gone still reports success.
  EXPECT_TRUE(SetAutorun(false, exe));  // removing twice is fine
}

// Builds a path of over 200 characters holding a quote, $, a backslash and %; chopped(1) drops the
// last letter, and that shorter path must not match.
TEST_F(AutorunTest, LongAndAwkwardPathsAreStoredInFullAndRecognised) {
  const QString exe = QStringLiteral("/home/user/") + QString(180, u'x') +
                      QStringLiteral("/my \"quoted\" $dir\\100%/quenlow");
  ASSERT_TRUE(SetAutorun(true, exe));
  EXPECT_TRUE(IsAutorunRegistered(exe));
  EXPECT_FALSE(IsAutorunRegistered(exe.chopped(1)));
}

// Without a path argument, both calls use QCoreApplication::applicationFilePath.
TEST_F(AutorunTest, RunningExecutableIsTheDefault) {
  ASSERT_TRUE(SetAutorun(true));
  EXPECT_TRUE(IsAutorunRegistered());
  EXPECT_TRUE(IsAutorunRegistered(QCoreApplication::applicationFilePath()));
}

// An entry marked Hidden=true, or one whose Exec sits in a group other than [Desktop Entry], must
// not count as registered.
TEST_F(AutorunTest, HiddenOrForeignEntriesDoNotCount) {
  const QString exe = QStringLiteral("/usr/bin/quenlow");
  ASSERT_TRUE(SetAutorun(true, exe));
  {
    QFile file(AutorunEntryPath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
  }
  EXPECT_FALSE(IsAutorunRegistered(exe));
  {
    QFile file(AutorunEntryPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Other Group]\nExec=\"/usr/bin/quenlow\"\n");
  }
  EXPECT_FALSE(IsAutorunRegistered(exe));
}

// The [Desktop Entry] keys of a desktop entry's text.
QMap<QString, QString> EntryKeys(const QString& text) {
  // A line starting with [ opens a group, and only the exact header [Desktop Entry] turns
  // collection on; a later duplicate key replaces the earlier one.
  QMap<QString, QString> keys;
  bool in_main_group = false;
  for (const QString& line : text.split(u'\n')) {
    if (line.startsWith(u'[')) {
      in_main_group = line == u"[Desktop Entry]";
    } else if (in_main_group && line.contains(u'=')) {
      // Splits at the first =, so "Exec=a=b" gives key Exec and value "a=b".
      keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
  }
  return keys;
}

// The autostart entry must share its file name and its Type, Name, Comment, Icon and Terminal
// values with the installed menu entry.
TEST_F(AutorunTest, EntryNamesTheProgramAsTheInstalledMenuEntryDoes) {
  QFile installed(QString::fromUtf8(QUENLOW_SOURCE_DIR "/data/quenlow.desktop"));
  ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
  const QMap<QString, QString> menu = EntryKeys(QString::fromUtf8(installed.readAll()));
  ASSERT_TRUE(SetAutorun(true, QStringLiteral("/usr/bin/quenlow")));
  const QMap<QString, QString> autorun = EntryKeys(ReadEntryFile());
  EXPECT_EQ(QFileInfo(AutorunEntryPath()).fileName(), QFileInfo(installed).fileName());
  for (const char* key : {"Type", "Name", "Comment", "Icon", "Terminal"}) {
    EXPECT_EQ(autorun.value(QString::fromLatin1(key)), menu.value(QString::fromLatin1(key)))
        << key;
  }
}

TEST_F(AutorunTest, UnwritablePathIsRefused) {
  // A bare name is not an absolute path, so nothing is written.
  EXPECT_FALSE(SetAutorun(true, QStringLiteral("quenlow")));
  EXPECT_FALSE(QFile::exists(AutorunEntryPath()));
}

using BrowserTest = UiTest;

// The query and fragment must reach the handler unchanged, and nothing else may be opened.
TEST_F(BrowserTest, WebAddressGoesToTheUrlHandlerAsIs) {
  const QString address = QStringLiteral("https://quenlow.example/faq?lang=de&page=2#top");
  EXPECT_TRUE(OpenInBrowser(address));
  ASSERT_EQ(UrlRecorder::Instance().opened.size(), 1);
  EXPECT_EQ(UrlRecorder::Instance().opened[0], address);
}

TEST_F(BrowserTest, OwnPagesOpenAsTheirResolvedFileWithTheirFragment) {
  // help_folder is the page's address with its last segment cut off.
  const QString page = UrlRecorder::OwnPage("help/index.html");
  const QString help_folder = page.left(page.lastIndexOf(u'/'));
  EXPECT_TRUE(OpenInBrowser(page));
  EXPECT_TRUE(OpenInBrowser(page + QStringLiteral("#faq")));
  // The . and .. segments are resolved, so the handler gets the plain scenes.html address.
  EXPECT_TRUE(OpenInBrowser(help_folder + QStringLiteral("/../help/./scenes.html")));
  EXPECT_EQ(UrlRecorder::Instance().opened,
            (QStringList{page, page + QStringLiteral("#faq"),
                         help_folder + QStringLiteral("/scenes.html")}));
}

TEST_F(BrowserTest, FilesOutsideThePlayersPagesAreRefused) {
  const QString page = UrlRecorder::OwnPage("help/index.html");
  const QString help_folder = page.left(page.lastIndexOf(u'/'));
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  const QString outside_page = elsewhere.path() + QStringLiteral("/index.html");
  QFile(outside_page).open(QIODevice::WriteOnly);
  // A link inside the folder that leads out of it counts as where it leads.
  const QString link = help_folder.mid(7) + QStringLiteral("/link-out-%1.html")
                                                 .arg(QCoreApplication::applicationPid());
  ASSERT_TRUE(QFile::link(outside_page, link));
  for (const QString& address : {
           help_folder + QStringLiteral("/style.css"),             // not a page
           help_folder + QStringLiteral("/no-such-page.html"),     // not there
           help_folder + QStringLiteral("/../../../../../../etc/passwd"),
           page + QStringLiteral("?x=1"),                          // a query
           QUrl::fromLocalFile(outside_page).toString(),           // outside the folder
           QUrl::fromLocalFile(link).toString(),                   // leads outside
           QStringLiteral("file://otherhost") + page.mid(7),      // another host
           QStringLiteral("help/index.html"),                      // relative
       }) {
    // Each address is refused for the reason noted beside it, and none reaches the handler.
    EXPECT_FALSE(OpenInBrowser(address)) << address.toStdString();
  }
  // Removed by hand, since the link lives inside the help folder and not in a temporary one.
  QFile::remove(link);
  EXPECT_TRUE(UrlRecorder::Instance().opened.isEmpty());
}

// Other schemes, a missing or spaced host, shell text and plain paths are all refused before the
// handler is called.
TEST_F(BrowserTest, AnythingButAWebAddressIsRefused) {
  for (const char* address :
       {"file:///etc/passwd", "javascript:alert(1)", "https://", "ftp://quenlow.example/", "",
        "\"https://a.example\" && rm -rf ~", "/usr/bin/xterm", "https://a b.example/"}) {
    EXPECT_FALSE(OpenInBrowser(QString::fromUtf8(address))) << address;
  }
  EXPECT_TRUE(UrlRecorder::Instance().opened.isEmpty());
}

}  // namespace
}  // namespace ui::test
