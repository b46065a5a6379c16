#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The login session and the power supply as the system bus tells them: whether the
// session is locked (the login manager's LockedHint), whether the machine runs on
// battery (UPower's OnBattery), and whether it is about to sleep (the login manager's
// PrepareForSleep). Without a system bus, or without either service, the answers stay
// false and nothing else happens. GUI thread.
namespace desktop {

class SessionWatcher : public QObject {
  Q_OBJECT
 public:
  // kSleep holds a delay lock on sleep while the machine is awake, so that the login
  // manager waits for `changed` to be handled before it suspends; the lock is let go
  // right after, and taken again on waking.
  enum class Watch { kLock, kBattery, kSleep };
  explicit SessionWatcher(Watch what);

  bool Locked() const { return locked_; }
  bool OnBattery() const { return onBattery_; }
  bool Sleeping() const { return sleeping_; }

 signals:
  void changed();
  // The machine woke from sleep (sent before the `changed` that says so).
  void woke();

 private slots:
  void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);
  void PrepareForSleep(bool start);

 private:
  void WatchLock();
  void WatchBattery();
  void WatchSleep();
  void ReadLock();
  void ReadBattery();
  void TakeSleepDelay();

  QString sessionPath_;
  bool locked_ = false;
  bool onBattery_ = false;
  bool sleeping_ = false;
  QDBusUnixFileDescriptor sleepDelay_;  // the login manager's delay lock while valid
};

}  // namespace desktop
