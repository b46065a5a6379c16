/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that each write the signal's number as one byte
 * into a non-blocking pipe. A socket notifier reads that pipe on the event loop and emits
 * stopRequested once per byte. The constructor creates the pipe and publishes its write end in
 * g_writeEnd before installing any handler, then starts the notifier. The destructor restores the
 * saved handlers before clearing g_writeEnd and closing both ends. A second watcher created while
 * one exists logs the fact and stays inert.
 */
#include "shell/stop_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "base/log.h"

namespace {

constexpr std::array<int, 3> kStopSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end for the handler; -1 while no watcher exists.
volatile sig_atomic_t g_writeEnd = -1;
// Handlers that were in place before the constructor ran, indexed like kStopSignals; the
// destructor puts them back.
std::array<struct sigaction, kStopSignals.size()> g_previous{};

extern "C" void OnStopSignal(int number) {
  // write may change errno, and the interrupted code must see its own value again, so the handler
  // saves it and restores it.
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(number);
  // Non-blocking: should the pipe ever be full, enough stop requests are waiting already.
  [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
  errno = savedErrno;
}

}  // namespace

StopSignalWatcher::StopSignalWatcher(QObject* parent) : QObject(parent) {
  // g_writeEnd is process-wide, so a second watcher would redirect the handlers; this one stays
  // inert instead, ok() is false, and its destructor does nothing.
  if (g_writeEnd != -1) {
    LogLine("signals: a stop signal watcher exists already");
    return;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    LogLine(std::string("signals: no pipe: ") + std::strerror(errno));
    return;
  }
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  // Published before sigaction so that a signal arriving just after a handler is installed already
  // has a pipe to write to.
  g_writeEnd = writeEnd_;

  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes slow system calls interrupted by a stop signal resume instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    if (::sigaction(kStopSignals[i], &action, &g_previous[i]) != 0)
      LogLine("signals: cannot handle signal " + std::to_string(kStopSignals[i]));
  }
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &StopSignalWatcher::ReadPipe);
}

StopSignalWatcher::~StopSignalWatcher() {
  if (readEnd_ == -1)
    return;
  // The old handlers come back first, then g_writeEnd is cleared, and only then are the ends
  // closed.
  for (size_t i = 0; i < kStopSignals.size(); ++i)
    ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
  g_writeEnd = -1;
  notifier_.reset();
  ::close(readEnd_);
  ::close(writeEnd_);
}

void StopSignalWatcher::ReadPipe() {
  unsigned char numbers[16];
  ssize_t count = 0;
  // The read end is non-blocking, so this drains every waiting byte, 16 at a time, and stops at -1
  // once the pipe is empty instead of blocking the event loop.
  while ((count = ::read(readEnd_, numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      LogLine("signals: stopping on signal " + std::to_string(numbers[i]));
      emit stopRequested(numbers[i]);
    }
  }
}
