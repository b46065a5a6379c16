/*
 * Decides whether an address may be handed to QDesktopServices, and hands it on. Web addresses
 * pass through IsWebAddress. File addresses pass only through OwnPagePath, which resolves the file
 * to its canonical path and requires an existing .html file below the canonical data folder from
 * FindDataDir. OpenInBrowser opens the resolved path, not the text it was given, and carries over
 * only the fragment.
 */
#include "ui/browser.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <optional>

#include "base/data_dir.h"
#include "base/log.h"

namespace ui {

namespace {

QString FromPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// The canonical path of the own page `address` names; empty when it is not one.
QString OwnPagePath(const QString& address) {
  // StrictMode makes a malformed address invalid rather than silently repaired.
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty() || url.hasQuery()) {
    return {};
  }
  const QFileInfo page(url.toLocalFile());
  const std::optional<std::filesystem::path> data_dir = FindDataDir();
  if (!page.isAbsolute() || !page.isFile() || !data_dir) {
    return {};
  }
  // canonicalFilePath resolves symbolic links, "." and "..", and gives empty for a missing file.
  // The '/' appended to the root keeps a sibling folder such as <data>-old from counting as
  // inside.
  const QString path = page.canonicalFilePath();
  const QString root = QFileInfo(FromPath(*data_dir)).canonicalFilePath();
  if (path.isEmpty() || root.isEmpty() || !path.startsWith(root + u'/') ||
      !path.endsWith(u".html")) {
    return {};
  }
  return path;
}

}  // namespace

bool IsWebAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString OwnPageAddress(std::string_view relative) {
  const std::optional<std::filesystem::path> page = FindDataFile(relative);
  return page ? QUrl::fromLocalFile(FromPath(*page)).toString() : QString();
}

bool IsOwnPage(const QString& address) {
  return !OwnPagePath(address).isEmpty();
}

bool OpenInBrowser(const QString& address) {
  QUrl url;
  if (IsWebAddress(address)) {
    url = QUrl(address, QUrl::StrictMode);
  } else if (const QString page = OwnPagePath(address); !page.isEmpty()) {
    // The resolved page, so that what is opened is what was checked.
    url = QUrl::fromLocalFile(page);
    // Only the fragment, such as #faq, comes from the given text; everything else comes from the
    // checked path.
    if (const QUrl given(address, QUrl::StrictMode); given.hasFragment()) {
      url.setFragment(given.fragment());
    }
  } else {
    LogLine("browser: neither a web address nor a page of the player's: " + address.toStdString());
    return false;
  }
  const bool opened = QDesktopServices::openUrl(url);
  if (!opened) {
    LogLine("browser: no handler opened " + url.toString().toStdString());
  }
  return opened;
}

}  // namespace ui
