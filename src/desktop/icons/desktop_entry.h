#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Reading `.desktop` files (freedesktop Desktop Entry rules) and turning a launcher's Exec
// line into a program and its arguments. Everything here is pure: no files are opened and
// nothing is started.
namespace desktop::icons {

// The keys of a file's "[Desktop Entry]" group that the desktop uses.
struct DesktopEntry {
  QString type;  // "Application", "Link", "Directory"
  QString name;  // localised
  QString icon;  // a theme icon name or an absolute path; empty when unset
  QString exec;  // unescaped, still with its quoting and field codes
  QString url;   // for "Link"
  bool hidden = false;     // Hidden=true or NoDisplay=true: not shown on the desktop
  bool terminal = false;
};

// Reads `text`, the contents of a `.desktop` file. `locale` is the LC_MESSAGES form
// (lang_COUNTRY@MODIFIER, encoding ignored) that chooses among localised keys. Empty when
// the file has no "[Desktop Entry]" group or no Name. Lines that do not parse are ignored,
// as a file manager would.
std::optional<DesktopEntry> ParseDesktopEntry(const QByteArray& text, const QString& locale);

// What a launch starts: the program and its arguments, no shell involved.
struct ExecCommand {
  QString program;
  QStringList arguments;
};

// What the field codes of an Exec line expand to.
struct ExecContext {
  QStringList files;       // local paths, for %f / %F
  QStringList urls;        // for %u / %U
  QString icon;            // the entry's Icon; %i becomes "--icon" and it
  QString name;            // the localised Name, for %c
  QString desktopFile;     // the entry's own path, for %k
};

// Splits an Exec value into arguments by the Desktop Entry quoting rules and expands the
// field codes. Empty (nothing may run) for an empty line, an unterminated quote, a
// field code inside quotes other than %%, or an unknown field code. Characters that the
// rules reserve for quoting outside quotes are taken literally: nothing reaches a shell.
std::optional<ExecCommand> SplitExec(const QString& exec, const ExecContext& context);

}  // namespace desktop::icons
