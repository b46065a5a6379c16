/*
 * Watches one of three system-bus facts, chosen at construction: the login session's lock,
 * UPower's battery flag, or the login manager's sleep announcements. Each Watch step subscribes to
 * its D-Bus signal before it reads the current value, so a change that lands between the two still
 * arrives. PropertiesChanged and PrepareForSleep update the cached booleans and emit changed. For
 * sleep, a delay-lock descriptor is held while the machine is awake. It is dropped right after
 * changed is emitted on the way down, and taken again on waking.
 */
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
constexpr char kLoginPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";
constexpr char kSession[] = "org.freedesktop.login1.Session";
constexpr char kUPower[] = "org.freedesktop.UPower";
constexpr char kUPowerPath[] = "/org/freedesktop/UPower";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

// A property read over the system bus, or an invalid variant.
QVariant ReadProperty(const QString& service, const QString& path, const QString& interface,
                      const QString& name) {
  // A fresh proxy on the standard Properties interface for each read. When the service or object
  // is absent, the caller gets an invalid variant, whose toBool is false.
  QDBusInterface properties(service, path, kProperties, QDBusConnection::systemBus());
  if (!properties.isValid())
    return {};
  // Get wraps the value in a D-Bus variant, which is unwrapped here. An error reply gives an
  // invalid QVariant instead.
  const QDBusReply<QDBusVariant> reply = properties.call("Get", interface, name);
  return reply.isValid() ? reply.value().variant() : QVariant();
}

}  // namespace

SessionWatcher::SessionWatcher(Watch what) {
  // With no system bus nothing is subscribed, and every getter keeps its false default.
  if (!QDBusConnection::systemBus().isConnected()) {
    LogLine("desktop: no system bus: session lock, battery and sleep are not watched");
    return;
  }
  // One watcher watches one thing; watching two needs two watchers.
  switch (what) {
    case Watch::kLock:
      WatchLock();
      break;
    case Watch::kBattery:
      WatchBattery();
      break;
    case Watch::kSleep:
      WatchSleep();
      break;
  }
}

void SessionWatcher::WatchLock() {
  QDBusInterface manager(kLogin, kLoginPath, kManager, QDBusConnection::systemBus());
  if (!manager.isValid())
    return;
  // The login manager maps this process id to its session's object path. A process outside every
  // session gets an error reply.
  const QDBusReply<QDBusObjectPath> session =
      manager.call("GetSessionByPID", static_cast<uint>(getpid()));
  if (!session.isValid()) {
    LogLine("desktop: the player runs in no login session: its lock is not watched");
    return;
  }
  // Kept so that ReadLock can read the property again when a signal only invalidates it.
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

// Named by its well-known name, the login manager is the only sender listened to: the bus
// and QtDBus pass on only the signals of that name's owner.
void SessionWatcher::WatchSleep() {
  // PrepareForSleep(true) comes before a suspend and PrepareForSleep(false) after the resume.
  QDBusConnection::systemBus().connect(kLogin, kLoginPath, kManager, "PrepareForSleep", this,
                                       SLOT(PrepareForSleep(bool)));
  // Taken once here; after that only a wake takes it again, and only when none is held.
  TakeSleepDelay();
}

void SessionWatcher::TakeSleepDelay() {
  QDBusInterface manager(kLogin, kLoginPath, kManager, QDBusConnection::systemBus());
  if (!manager.isValid())
    return;
  // A delay-mode inhibitor: the login manager holds off a suspend until the returned descriptor is
  // closed.
  const QDBusReply<QDBusUnixFileDescriptor> lock = manager.call(
      "Inhibit", QStringLiteral("sleep"), QStringLiteral("Quenlow"),
      QStringLiteral("Pausing the wallpaper"), QStringLiteral("delay"));
  if (lock.isValid()) {
    sleepDelay_ = lock.value();
  } else {
    LogLine("desktop: no delay lock on sleep (" + lock.error().message().toStdString() +
            "): the wallpaper may pause only after waking");
  }
}

void SessionWatcher::PrepareForSleep(bool start) {
  if (start) {
    // A repeated announcement is ignored, so changed fires once per sleep.
    if (sleeping_)
      return;
    sleeping_ = true;
    // Emitted synchronously, so directly connected slots run before the next line lets go of the
    // delay lock.
    emit changed();
    sleepDelay_ = QDBusUnixFileDescriptor();  // paused: the machine may go to sleep
    return;
  }
  // Said after every wake, also one whose going to sleep was missed.
  const bool wasSleeping = sleeping_;
  sleeping_ = false;
  // The lock was dropped on the way down, or never taken; it is taken again for the next sleep.
  if (!sleepDelay_.isValid())
    TakeSleepDelay();
  // woke always comes first. changed follows only when the going to sleep was seen, so a wake
  // whose announcement was missed sends only woke.
  emit woke();
  if (wasSleeping)
    emit changed();
}

void SessionWatcher::ReadLock() {
  // With no session path or no service, the invalid variant reads as false.
  locked_ = ReadProperty(kLogin, sessionPath_, kSession, "LockedHint").toBool();
}

void SessionWatcher::ReadBattery() {
  onBattery_ = ReadProperty(kUPower, kUPowerPath, kUPower, "OnBattery").toBool();
}

void SessionWatcher::PropertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated) {
  // A new value carried in the signal is used directly. An invalidated one, which is sent without
  // its value, is read back over the bus.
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
    // Other interfaces on the same object emit nothing.
    return;
  }
  // this-> picks the signal, which the parameter named changed hides. It is emitted even when the
  // watched property was neither changed nor invalidated.
  emit this->changed();
}

}  // namespace desktop
