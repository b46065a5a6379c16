#include "ui/browser.h"

#include <QDesktopServices>
#include <QUrl>

#include "base/log.h"

namespace ui {

bool IsWebAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool OpenInBrowser(const QString& address) {
  if (!IsWebAddress(address)) {
    LogLine("browser: not a web address: " + address.toStdString());
    return false;
  }
  const bool opened = QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
  if (!opened) {
    LogLine("browser: no handler opened " + address.toStdString());
  }
  return opened;
}

}  // namespace ui
