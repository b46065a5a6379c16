/*
 * Writes, removes and checks the XDG autostart entry that starts the running executable at login.
 * AutorunExecValue quotes the executable path into an Exec value. SetAutorun writes a fixed
 * desktop entry holding that value through QSaveFile. IsAutorunRegistered reads the entry back
 * with a small line parser and compares its Exec value with the one that would be written, so an
 * entry for a different path reads as unregistered. The overloads without a path use
 * QCoreApplication::applicationFilePath.
 */
#include "ui/autorun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/log.h"

namespace ui {

namespace {

QString RunningExecutable() {
  return QCoreApplication::applicationFilePath();
}

// The raw Exec value of the [Desktop Entry] group, and whether the group says Hidden.
struct EntryFields {
  std::optional<QString> exec;
  bool hidden = false;
};

// Reads only keys of the [Desktop Entry] group and skips blank lines, # lines and lines without
// '='; a later duplicate key overwrites an earlier one. A missing or unreadable file gives no Exec
// and not hidden, which counts as not registered. Values are kept as written, escapes included.
EntryFields ReadEntry(const QString& path) {
  EntryFields fields;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return fields;
  }
  const QString text = QString::fromUtf8(file.readAll());
  bool in_main_group = false;
  for (const QString& raw_line : text.split(u'\n')) {
    const QString line = raw_line.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) {
      continue;
    }
    if (line.startsWith(u'[')) {
      // Any other group header turns reading off until a [Desktop Entry] header comes again.
      in_main_group = line == u"[Desktop Entry]";
      continue;
    }
    if (!in_main_group) {
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) {
      continue;
    }
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    if (key == u"Exec") {
      fields.exec = value;
    } else if (key == u"Hidden") {
      // Only the exact text true hides the entry.
      fields.hidden = value == u"true";
    }
  }
  return fields;
}

}  // namespace

QString AutorunEntryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/quenlow.desktop");
}

std::optional<QString> AutorunExecValue(const QString& executable) {
  if (executable.isEmpty() || !QFileInfo(executable).isAbsolute()) {
    return std::nullopt;
  }
  QString quoted = QStringLiteral("\"");
  for (const QChar c : executable) {
    // Control characters cannot be carried by an Exec line, so such a path gives no value rather
    // than a broken one.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
      return std::nullopt;
    }
    // Example: /opt/a$b%c becomes "/opt/a\$b%%c" here, and "/opt/a\\$b%%c" after the string-value
    // pass below.
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
      quoted += u'\\';
    } else if (c == u'%') {
      quoted += u'%';
    }
    quoted += c;
  }
  quoted += u'"';
  // The string-value escape comes on top of the argument quoting.
  quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  return quoted;
}

bool IsAutorunRegistered() {
  return IsAutorunRegistered(RunningExecutable());
}

bool IsAutorunRegistered(const QString& executable) {
  const std::optional<QString> expected = AutorunExecValue(executable);
  if (!expected) {
    return false;
  }
  const EntryFields fields = ReadEntry(AutorunEntryPath());
  // The whole Exec value is compared, so an entry for another path, or one with arguments added,
  // counts as not registered.
  return !fields.hidden && fields.exec == expected;
}

bool SetAutorun(bool enabled) {
  return SetAutorun(enabled, RunningExecutable());
}

bool SetAutorun(bool enabled, const QString& executable) {
  const QString path = AutorunEntryPath();
  if (!enabled) {
    // A file that is already missing is the requested state, so removal reports success.
    if (QFile::exists(path) && !QFile::remove(path)) {
      LogLine("autorun: cannot remove " + path.toStdString());
      return false;
    }
    return true;
  }
  const std::optional<QString> exec = AutorunExecValue(executable);
  if (!exec) {
    LogLine("autorun: the executable path cannot go into an Exec line: " +
            executable.toStdString());
    return false;
  }
  // mkpath also succeeds when the folder exists already.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    LogLine("autorun: cannot create the folder of " + path.toStdString());
    return false;
  }
  const QString entry = QStringLiteral(
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Quenlow\n"
                            "Comment=Animated desktop wallpaper\n"
                            "Icon=quenlow\n"
                            "Exec=%1\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n")
                            .arg(*exec);
  // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves any
  // earlier entry as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
    LogLine("autorun: cannot write " + path.toStdString());
    return false;
  }
  return true;
}

}  // namespace ui
