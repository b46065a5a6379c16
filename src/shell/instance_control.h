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

// Asks a running instance (both of its sockets) to close, then waits 400 ms whether or
// not one answered, so that it has left the desktop before this one takes its place.
// When one answered, also waits (at most 10 s) until it has given up its socket.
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
  // Listens once; later calls report whether it still does.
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
