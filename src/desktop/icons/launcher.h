#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <functional>

#include "desktop/icons/icon_model.h"

// Every start from the desktop goes through here. A desktop is a launcher of files other
// programs put there, so its files are outside input:
// - a `.desktop` launcher runs only when trusted (a regular file owned by the user with
//   its executable bit set); otherwise the user is asked once, and a yes is stored by
//   setting the bit. Its Exec line is split by the Desktop Entry rules and the program is
//   started directly, without a shell;
// - anything else is handed to the desktop's handler with the file's address as one
//   argument.
// GUI thread.
namespace desktop::icons {

// Trusted: a regular file (not a link to one), owned by the user, executable by them.
bool IsTrustedLauncher(const std::filesystem::path& file);

class Launcher {
 public:
  struct Hooks {
    // Starts a program without a shell; true when it started. Default: a detached process.
    std::function<bool(const QString& program, const QStringList& arguments)> start;
    // Hands an address to the desktop's handler. Default: QDesktopServices::openUrl.
    std::function<bool(const QUrl& address)> openUrl;
    // Asks whether an untrusted launcher may run (its label, its file). Default: none,
    // which refuses.
    std::function<bool(const QString& label, const std::filesystem::path& file)> askTrust;
  };

  enum class Result { kStarted, kOpened, kRefused, kFailed };

  Launcher();
  explicit Launcher(Hooks hooks);

  // Opens a desktop entry as a double click does. Every refusal and failure is logged.
  Result Open(const IconEntry& entry);
  // Hands a file or folder to the desktop's handler.
  Result OpenWithHandler(const std::filesystem::path& file);

 private:
  Result RunLauncher(const IconEntry& entry);

  Hooks hooks_;
};

}  // namespace desktop::icons
