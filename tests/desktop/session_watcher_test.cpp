// The session watcher against a private bus standing in for the system bus: a login
// manager whose session locks and unlocks and whose machine sleeps and wakes, and a power
// service that goes on battery. The bus runs for the whole process; each test's services
// live on a thread of their own, since the watcher's calls block.
#include "desktop/session_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace desktop {
namespace {

constexpr char kSessionPath[] = "/org/freedesktop/login1/session/_31";
constexpr char kUPowerPath[] = "/org/freedesktop/UPower";

// The login manager's two objects the watcher asks. An inhibitor lock is the write end of
// a pipe: the read end, kept here, hangs up once every holder has let the lock go.
class FakeLoginManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public:
  struct Lock {
    std::string what, mode;
    int readEnd = -1;
  };
  ~FakeLoginManager() override {
    for (const Lock& lock : locks_)
      ::close(lock.readEnd);
  }
  std::vector<Lock> locks() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return locks_;
  }

 public slots:
  QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& /*who*/,
                                  const QString& /*why*/, const QString& mode) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      return {};
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      locks_.push_back({what.toStdString(), mode.toStdString(), ends[0]});
    }
    QDBusUnixFileDescriptor lock;
    lock.giveFileDescriptor(ends[1]);
    return lock;
  }

 private:
  mutable std::mutex mutex_;  // Inhibit runs on the services' thread
  std::vector<Lock> locks_;
};

// Every holder of the lock whose pipe this is has let it go.
bool Released(const FakeLoginManager::Lock& lock) {
  pollfd end{lock.readEnd, POLLIN, 0};
  return ::poll(&end, 1, 0) == 1 && (end.revents & POLLHUP) != 0;
}

class FakeSession : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
  Q_PROPERTY(bool LockedHint READ lockedHint)
 public:
  bool lockedHint() const { return locked; }
  bool locked = false;
};

class FakeUPower : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
  Q_PROPERTY(bool OnBattery READ onBattery)
 public:
  bool onBattery() const { return battery; }
  bool battery = false;
};

// Spins the event loop until `done` or a few seconds have passed.
bool WaitFor(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

QString g_busAddress;  // of the private bus main() starts

class SessionWatcherTest : public ::testing::Test {
 protected:
  SessionWatcherTest() { context_.moveToThread(&services_); }

  void SetUp() override {
    ASSERT_FALSE(g_busAddress.isEmpty()) << "no private bus";
    services_.start();
  }

  void TearDown() override {
    // Names are given back before the next test asks for them.
    RunOnServices([] {
      QDBusConnection bus("services");
      if (!bus.isConnected())
        return;  // no services this test
      bus.unregisterService("org.freedesktop.login1");
      bus.unregisterService("org.freedesktop.UPower");
      QDBusConnection::disconnectFromBus("services");
      QDBusConnection::disconnectFromBus("intruder");
    });
    services_.quit();
    services_.wait();
  }

  // Runs `work` on the services' thread and waits for it.
  void RunOnServices(const std::function<void()>& work) {
    QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
  }

  void ServeLogin() {
    manager_.moveToThread(&services_);
    session_.moveToThread(&services_);
    RunOnServices([this] {
      QDBusConnection bus = QDBusConnection::connectToBus(g_busAddress, "services");
      ASSERT_TRUE(bus.registerService("org.freedesktop.login1"));
      ASSERT_TRUE(bus.registerObject("/org/freedesktop/login1", &manager_,
                                     QDBusConnection::ExportAllSlots));
      ASSERT_TRUE(
          bus.registerObject(kSessionPath, &session_, QDBusConnection::ExportAllProperties));
    });
  }

  void ServeUPower() {
    upower_.moveToThread(&services_);
    RunOnServices([this] {
      QDBusConnection bus = QDBusConnection::connectToBus(g_busAddress, "services");
      ASSERT_TRUE(bus.registerService("org.freedesktop.UPower"));
      ASSERT_TRUE(bus.registerObject(kUPowerPath, &upower_, QDBusConnection::ExportAllProperties));
    });
  }

  // What a service sends when its property changes: the new value, or (`invalidated`)
  // only its name, to be read again.
  void AnnounceChange(const char* path, const char* interface, const char* name, bool value,
                      bool invalidated) {
    RunOnServices([=] {
      QDBusMessage signal =
          QDBusMessage::createSignal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged");
      QVariantMap changed;
      QStringList names;
      if (invalidated)
        names << name;
      else
        changed.insert(name, value);
      signal << QString(interface) << changed << names;
      QDBusConnection("services").send(signal);
    });
  }

  // PrepareForSleep as the login manager sends it, or (`from` "intruder") as a program
  // without its name does. Sent before anything that follows: the bus has it when this
  // returns.
  void AnnounceSleep(bool start, const char* from = "services",
                     const char* path = "/org/freedesktop/login1",
                     const char* interface = "org.freedesktop.login1.Manager") {
    RunOnServices([=] {
      QDBusConnection bus(from);
      if (!bus.isConnected())
        bus = QDBusConnection::connectToBus(g_busAddress, from);
      QDBusMessage signal = QDBusMessage::createSignal(path, interface, "PrepareForSleep");
      signal << start;
      bus.send(signal);
      bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetId"));
    });
  }

  QThread services_;
  QObject context_;  // on the services' thread, to run work there
  FakeLoginManager manager_;
  FakeSession session_;
  FakeUPower upower_;
};

TEST_F(SessionWatcherTest, FollowsTheSessionLock) {
  ServeLogin();
  session_.locked = true;  // locked already when the watcher starts
  SessionWatcher watcher(SessionWatcher::Watch::kLock);
  EXPECT_TRUE(watcher.Locked());
  int changes = 0;
  QObject::connect(&watcher, &SessionWatcher::changed, [&] { ++changes; });

  session_.locked = false;
  AnnounceChange(kSessionPath, "org.freedesktop.login1.Session", "LockedHint", false, false);
  ASSERT_TRUE(WaitFor([&] { return changes == 1; }));
  EXPECT_FALSE(watcher.Locked());

  // Only invalidated: the watcher reads the hint again.
  session_.locked = true;
  AnnounceChange(kSessionPath, "org.freedesktop.login1.Session", "LockedHint", false, true);
  ASSERT_TRUE(WaitFor([&] { return changes == 2; }));
  EXPECT_TRUE(watcher.Locked());

  // Another interface's properties are not the lock.
  AnnounceChange(kSessionPath, "org.freedesktop.login1.User", "LockedHint", false, false);
  session_.locked = false;
  AnnounceChange(kSessionPath, "org.freedesktop.login1.Session", "LockedHint", false, false);
  ASSERT_TRUE(WaitFor([&] { return changes >= 3; }));
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(watcher.Locked());
}

TEST_F(SessionWatcherTest, FollowsThePowerSupply) {
  ServeUPower();
  SessionWatcher watcher(SessionWatcher::Watch::kBattery);
  EXPECT_FALSE(watcher.OnBattery());
  int changes = 0;
  QObject::connect(&watcher, &SessionWatcher::changed, [&] { ++changes; });

  upower_.battery = true;
  AnnounceChange(kUPowerPath, "org.freedesktop.UPower", "OnBattery", true, false);
  ASSERT_TRUE(WaitFor([&] { return changes == 1; }));
  EXPECT_TRUE(watcher.OnBattery());

  upower_.battery = false;
  AnnounceChange(kUPowerPath, "org.freedesktop.UPower", "OnBattery", false, true);
  ASSERT_TRUE(WaitFor([&] { return changes == 2; }));
  EXPECT_FALSE(watcher.OnBattery());
}

TEST_F(SessionWatcherTest, HoldsSleepUntilPausedAndSaysWhenTheMachineWakes) {
  ServeLogin();
  SessionWatcher watcher(SessionWatcher::Watch::kSleep);
  EXPECT_FALSE(watcher.Sleeping());
  ASSERT_EQ(manager_.locks().size(), 1u);
  const FakeLoginManager::Lock first = manager_.locks().front();
  EXPECT_EQ(first.what, "sleep");
  EXPECT_EQ(first.mode, "delay");
  EXPECT_FALSE(Released(first));

  std::vector<bool> sleepingAtChange, releasedAtChange;
  int wakes = 0;
  QObject::connect(&watcher, &SessionWatcher::changed, [&] {
    sleepingAtChange.push_back(watcher.Sleeping());
    releasedAtChange.push_back(Released(first));
  });
  QObject::connect(&watcher, &SessionWatcher::woke, [&] {
    ++wakes;
    EXPECT_FALSE(watcher.Sleeping());
  });

  // The lock holds the machine awake until whoever listens has paused.
  AnnounceSleep(true);
  ASSERT_TRUE(WaitFor([&] { return sleepingAtChange.size() == 1; }));
  EXPECT_TRUE(watcher.Sleeping());
  EXPECT_EQ(releasedAtChange, std::vector<bool>{false});
  EXPECT_TRUE(WaitFor([&] { return Released(first); }));
  EXPECT_EQ(wakes, 0);

  // Awake again: said, and a new lock for the next sleep.
  AnnounceSleep(false);
  ASSERT_TRUE(WaitFor([&] { return wakes == 1 && sleepingAtChange.size() == 2; }));
  EXPECT_FALSE(watcher.Sleeping());
  EXPECT_EQ(sleepingAtChange, (std::vector<bool>{true, false}));
  ASSERT_EQ(manager_.locks().size(), 2u);
  EXPECT_FALSE(Released(manager_.locks().back()));
}

TEST_F(SessionWatcherTest, SleepIsOnlyTheLoginManagersWord) {
  ServeLogin();
  SessionWatcher watcher(SessionWatcher::Watch::kSleep);
  int changes = 0, wakes = 0;
  QObject::connect(&watcher, &SessionWatcher::changed, [&] { ++changes; });
  QObject::connect(&watcher, &SessionWatcher::woke, [&] { ++wakes; });

  struct Case {
    const char* what;
    const char* from;
    const char* path;
    const char* interface;
  };
  const Case cases[] = {
      {"another program", "intruder", "/org/freedesktop/login1", "org.freedesktop.login1.Manager"},
      {"another object", "services", kSessionPath, "org.freedesktop.login1.Manager"},
      {"another interface", "services", "/org/freedesktop/login1",
       "org.freedesktop.login1.Session"},
  };
  for (const Case& c : cases) {
    changes = 0;
    AnnounceSleep(true, c.from, c.path, c.interface);
    // The login manager's own word comes after it: the machine never went to sleep.
    AnnounceSleep(false);
    ASSERT_TRUE(WaitFor([&] { return wakes == &c - cases + 1; })) << c.what;
    EXPECT_EQ(changes, 0) << c.what;
  }
  EXPECT_FALSE(watcher.Sleeping());
  EXPECT_EQ(manager_.locks().size(), 1u);
  EXPECT_FALSE(Released(manager_.locks().front()));
}

TEST_F(SessionWatcherTest, WithoutTheServicesNothingIsLockedOrOnBatteryOrAsleep) {
  // The bus runs, but neither the login manager nor the power service is on it.
  SessionWatcher lock(SessionWatcher::Watch::kLock);
  SessionWatcher power(SessionWatcher::Watch::kBattery);
  SessionWatcher sleep(SessionWatcher::Watch::kSleep);
  EXPECT_FALSE(lock.Locked());
  EXPECT_FALSE(power.OnBattery());
  EXPECT_FALSE(sleep.Sleeping());
}

}  // namespace
}  // namespace desktop

// Starts a private bus and makes it this process's system bus: QtDBus reads the address
// when the system bus is first asked for.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();
  const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
  QTemporaryDir dir;
  QProcess bus;
  if (!daemon.isEmpty() && dir.isValid()) {
    const QString socket = dir.filePath("bus");
    bus.start(daemon, {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket});
    if (bus.waitForStarted() && desktop::WaitFor([&] { return QFile::exists(socket); })) {
      desktop::g_busAddress = "unix:path=" + socket;
      qputenv("DBUS_SYSTEM_BUS_ADDRESS", desktop::g_busAddress.toUtf8());
    }
  }
  const int result = RUN_ALL_TESTS();
  bus.terminate();
  bus.waitForFinished();
  return result;
}

#include "session_watcher_test.moc"
