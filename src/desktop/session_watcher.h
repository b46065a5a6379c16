#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The login session and the power supply as the system bus tells them: whether the
// session is locked (the login manager's LockedHint) and whether the machine runs on
// battery (UPower's OnBattery). Without a system bus, or without either service, the
// answers stay false and nothing else happens. GUI thread.
namespace desktop {

class SessionWatcher : public QObject {
  Q_OBJECT
 public:
  enum class Watch { kLock, kBattery };
  explicit SessionWatcher(Watch what);

  bool Locked() const { return locked_; }
  bool OnBattery() const { return onBattery_; }

 signals:
  void changed();

 private slots:
  void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);

 private:
  void WatchLock();
  void WatchBattery();
  void ReadLock();
  void ReadBattery();

  QString sessionPath_;
  bool locked_ = false;
  bool onBattery_ = false;
};

}  // namespace desktop
