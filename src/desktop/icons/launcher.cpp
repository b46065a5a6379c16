/*
 * Opens desktop entries: launchers pass a trust check and, if untrusted, a question to the user,
 * then either hand their Link address to the URL handler or have their Exec line split and started
 * without a shell; every other file goes to the URL handler as a local-file address. Hooks replace
 * starting, URL opening and asking; the constructor fills in defaults for the first two and leaves
 * asking empty. Results separate started, opened, refused and failed, and each refusal or failure
 * is logged.
 */
#include "desktop/icons/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <system_error>

#include "base/log.h"

namespace desktop::icons {

namespace fs = std::filesystem;

namespace {

// The path's bytes are decoded by Qt's file-name rules into a QString.
QString FromPath(const fs::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Detached, with the home folder as working directory.
bool StartDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments, QDir::homePath());
}

// Stores the user's yes: the launcher becomes executable by its owner.
bool MarkTrusted(const fs::path& file) {
  std::error_code error;
  // Only the owner's execute bit is added, the other bits kept; nofollow acts on a symbolic link
  // itself rather than its target.
  fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add | fs::perm_options::nofollow,
                  error);
  return !error;
}

}  // namespace

bool IsTrustedLauncher(const fs::path& file) {
  // lstat judges a symbolic link as the link, so it fails S_ISREG; a missing file fails the lstat
  // and is untrusted.
  struct stat info {};
  if (lstat(file.c_str(), &info) != 0)
    return false;
  return S_ISREG(info.st_mode) && info.st_uid == getuid() && (info.st_mode & S_IXUSR) != 0;
}

Launcher::Launcher() : Launcher(Hooks{}) {}

Launcher::Launcher(Hooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.start)
    hooks_.start = StartDetached;
  if (!hooks_.openUrl)
    hooks_.openUrl = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
}

Launcher::Result Launcher::Open(const IconEntry& entry) {
  // A launcher-kind entry whose Desktop Entry is missing goes to the handler like any file.
  if (entry.kind == EntryKind::kLauncher && entry.launcher)
    return RunLauncher(entry);
  return OpenWithHandler(entry.path);
}

Launcher::Result Launcher::OpenWithHandler(const fs::path& file) {
  const QUrl address = QUrl::fromLocalFile(FromPath(file));
  if (hooks_.openUrl(address))
    return Result::kOpened;
  LogLine("icons: no handler opened " + address.toString().toStdString());
  return Result::kFailed;
}

Launcher::Result Launcher::RunLauncher(const IconEntry& entry) {
  const DesktopEntry& launcher = *entry.launcher;
  // Without an askTrust hook the launcher is refused. A failure to store the yes is only logged
  // and the launch goes ahead.
  if (!IsTrustedLauncher(entry.path)) {
    if (!hooks_.askTrust || !hooks_.askTrust(entry.label, entry.path)) {
      LogLine("icons: the untrusted launcher " + entry.path.string() + " was not run");
      return Result::kRefused;
    }
    if (!MarkTrusted(entry.path))
      LogLine("icons: cannot mark " + entry.path.string() + " as trusted");
  }
  if (launcher.type == u"Link") {
    // Parsed strictly and a scheme is required, so a bare path with no scheme is refused.
    const QUrl address(launcher.url, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty()) {
      LogLine("icons: " + entry.path.string() + " links to no valid address");
      return Result::kFailed;
    }
    return hooks_.openUrl(address) ? Result::kOpened : Result::kFailed;
  }
  if (launcher.type != u"Application") {
    LogLine("icons: " + entry.path.string() + " is no application launcher");
    return Result::kFailed;
  }
  // The launcher's icon, name and own file are given to SplitExec alongside the Exec line.
  ExecContext context;
  context.icon = launcher.icon;
  context.name = launcher.name;
  context.desktopFile = FromPath(entry.path);
  std::optional<ExecCommand> command = SplitExec(launcher.exec, context);
  if (!command) {
    LogLine("icons: the Exec line of " + entry.path.string() + " does not parse");
    return Result::kFailed;
  }
  // Example: Exec "htop -d 5" with Terminal set starts x-terminal-emulator with arguments -e htop
  // -d 5.
  if (launcher.terminal) {  // Debian's terminal alternative runs the command as given
    command->arguments.prepend(command->program);
    command->arguments.prepend(QStringLiteral("-e"));
    command->program = QStringLiteral("x-terminal-emulator");
  }
  if (!hooks_.start(command->program, command->arguments)) {
    LogLine("icons: cannot start " + command->program.toStdString());
    return Result::kFailed;
  }
  return Result::kStarted;
}

}  // namespace desktop::icons
