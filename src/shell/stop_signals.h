#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C, a service manager) into a
// Qt signal on the GUI thread, so that the player ends the way the Exit command ends it.
// The handlers only write the signal's number into a pipe; a socket notifier reads it
// in the event loop. One watcher at a time; the previous handlers come back when it goes.
class StopSignalWatcher : public QObject {
  Q_OBJECT

 public:
  explicit StopSignalWatcher(QObject* parent = nullptr);
  ~StopSignalWatcher() override;
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

  // False when the pipe or a handler could not be set up (reason in the verbose log);
  // the signals then keep their previous handling.
  bool ok() const { return notifier_ != nullptr; }

 signals:
  // Emitted once per signal received, with its number.
  void stopRequested(int signalNumber);

 private:
  void ReadPipe();

  int readEnd_ = -1;
  int writeEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};
