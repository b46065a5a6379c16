#include "desktop/session_watcher.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include "base/log.h"

namespace desktop {
namespace {

constexpr char kLogin[] = "org.freedesktop.login1";
constexpr char kSession[] = "org.freedesktop.login1.Session";
constexpr char kUPower[] = "org.freedesktop.UPower";
constexpr char kUPowerPath[] = "/org/freedesktop/UPower";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

// A property read over the system bus, or an invalid variant.
QVariant ReadProperty(const QString& service, const QString& path, const QString& interface,
                      const QString& name) {
  QDBusInterface properties(service, path, kProperties, QDBusConnection::systemBus());
  if (!properties.isValid())
    return {};
  const QDBusReply<QDBusVariant> reply = properties.call("Get", interface, name);
  return reply.isValid() ? reply.value().variant() : QVariant();
}

}  // namespace

SessionWatcher::SessionWatcher(Watch what) {
  if (!QDBusConnection::systemBus().isConnected()) {
    LogLine("desktop: no system bus: session lock and battery are not watched");
    return;
  }
  what == Watch::kLock ? WatchLock() : WatchBattery();
}

void SessionWatcher::WatchLock() {
  QDBusInterface manager(kLogin, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         QDBusConnection::systemBus());
  if (!manager.isValid())
    return;
  const QDBusReply<QDBusObjectPath> session =
      manager.call("GetSessionByPID", static_cast<uint>(getpid()));
  if (!session.isValid()) {
    LogLine("desktop: the player runs in no login session: its lock is not watched");
    return;
  }
  sessionPath_ = session.value().path();
  QDBusConnection::systemBus().connect(kLogin, sessionPath_, kProperties, "PropertiesChanged", this,
                                       SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
  ReadLock();
}

void SessionWatcher::WatchBattery() {
  QDBusConnection::systemBus().connect(kUPower, kUPowerPath, kProperties, "PropertiesChanged",
                                       this,
                                       SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
  ReadBattery();
}

void SessionWatcher::ReadLock() {
  locked_ = ReadProperty(kLogin, sessionPath_, kSession, "LockedHint").toBool();
}

void SessionWatcher::ReadBattery() {
  onBattery_ = ReadProperty(kUPower, kUPowerPath, kUPower, "OnBattery").toBool();
}

void SessionWatcher::PropertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated) {
  if (interface == QLatin1String(kSession)) {
    if (changed.contains("LockedHint"))
      locked_ = changed.value("LockedHint").toBool();
    else if (invalidated.contains("LockedHint"))
      ReadLock();
  } else if (interface == QLatin1String(kUPower)) {
    if (changed.contains("OnBattery"))
      onBattery_ = changed.value("OnBattery").toBool();
    else if (invalidated.contains("OnBattery"))
      ReadBattery();
  } else {
    return;
  }
  emit this->changed();
}

}  // namespace desktop
