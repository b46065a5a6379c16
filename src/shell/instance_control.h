#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/instance_request.h"

class QLocalServer;
class QLocalSocket;

// One player per user: a running instance listens on a per-user local socket; a new
// start asks it to close, and `quenlow --suspend` and friends send it their request.
// Only peers of the same user are heard. GUI thread only.

// The socket path for `name` (kManagerSocketName, kPrivateSocketName) of the calling user.
QString InstanceSocketPath(std::string_view name);

// Sends `request` to the instance listening on `path` and waits until it has been acted
// on (the listener hangs up). True once the request is written to a listener that runs
// as the same user; false when nobody listens there (or someone else's process does).
// Each step waits at most `timeoutMs` milliseconds.
bool SendInstanceRequest(const QString& path, InstanceRequest request, int timeoutMs = 1000);

// What became of a document handed to a running player.
enum class HandOver {
  kNoPlayer,   // nobody of this user listens: start a player instead
  kOpened,     // the running player plays it now
  kNotOpened,  // the running player could not open it and plays on as it was
};

// Hands the document at `absolutePath` to the player listening on `path` and waits (at
// most `timeoutMs` milliseconds, loading may take a while) until it says whether the
// document plays.
HandOver SendOpenDocumentRequest(const QString& path, const std::string& absolutePath,
                                 int timeoutMs = 60000);

// One start at a time takes the desktop over: an advisory lock (flock) on a file of its
// own, held from before a start asks the running instance to close until the start
// listens on the socket. Without it two players started together both find no instance,
// both listen, and one of them is left playing where no request reaches it. The system
// frees the lock when its holder ends, however it ends, so a killed start never blocks
// the next one; the empty file stays.
class StartLock {
 public:
  // Waits at most `timeoutMs` milliseconds for the lock on `path` (made 0600 when
  // missing). Not held when the wait ran out, or when `path` is not a regular file of the
  // calling user (a link, another user's file in a shared temporary folder): the start
  // then goes on without it, as it would with nobody else starting.
  StartLock(const QString& path, int timeoutMs);
  ~StartLock();  // releases the lock
  StartLock(const StartLock&) = delete;
  StartLock& operator=(const StartLock&) = delete;

  bool held() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

// The start lock's file for the instance socket at `socketPath`: beside it.
QString StartLockPath(const QString& socketPath);

// Takes the start lock (waiting at most 15 s for a start under way) and keeps it until
// this process listens (InstanceServer::Listen) or ends. Then asks a running instance
// (both of its sockets) to close, and waits 400 ms whether or not one answered, so that
// it has left the desktop before this one takes its place. When one answered, also waits
// (at most 10 s) until it has given up its socket.
void CloseRunningInstance();

// True when an instance accepts connections on `path` now.
bool IsServed(const QString& path);

// The listening side. Each connection may carry one request message; it is read up to
// kMaxRequestMessage bytes (kMaxOpenDocumentMessage for an open message), parsed, and
// emitted as `requested` (an open message goes to the document handler, whose answer is
// sent back), and the connection is closed after the handlers have run. Connections from
// other users, overlong or unknown messages are dropped without effect.
class InstanceServer : public QObject {
  Q_OBJECT

 public:
  explicit InstanceServer(QObject* parent = nullptr);
  ~InstanceServer() override;

  // Listens on `path`, replacing a socket file that no one serves any more. The socket
  // is accessible to its user only. False (logged in verbose mode) when that fails.
  // Listens once; later calls report whether it still does. Either way this process's
  // start is over: the start lock that CloseRunningInstance took is released.
  bool Listen(const QString& path);
  // Stops listening and removes the socket file, at once, so that a newer instance can
  // take the name; safe inside the handler of `requested`.
  void Close();

  // Who plays a handed-over document (an absolute path of at most kMaxDocumentPathBytes,
  // without NUL; whether it names a document is the handler's to check): true when it
  // plays. Without a handler every document is refused.
  void SetDocumentHandler(std::function<bool(const std::filesystem::path&)> handler) {
    documentHandler_ = std::move(handler);
  }

 signals:
  void requested(InstanceRequest request);

 private:
  void Accept();
  void Read(QLocalSocket* socket);
  void OpenDocument(QLocalSocket* socket, const QByteArray& message);

  std::unique_ptr<QLocalServer> server_;
  std::function<bool(const std::filesystem::path&)> documentHandler_;
};
