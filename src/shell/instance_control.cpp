#include "shell/instance_control.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/log.h"

namespace {

// How long a closing instance gets to leave the desktop before the new one appears.
constexpr unsigned long kCloseWaitMs = 400;
// A peer that connects but sends nothing is dropped after this long.
constexpr int kReadTimeoutMs = 2000;
// How long a new instance waits at most for the old one to give up its socket.
constexpr qint64 kReleaseWaitMs = 10000;
constexpr unsigned long kReleasePollMs = 50;
constexpr int kProbeTimeoutMs = 200;
// Longer than a start holds the start lock: the close wait, the requests' own timeouts and
// the release wait.
constexpr int kStartLockWaitMs = 15000;
constexpr unsigned long kStartLockPollMs = 50;

// The user on the other end of a connected local socket; -1 when it cannot be told.
long long PeerUid(const QLocalSocket& socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                   &credentials, &length) != 0) {
    return -1;
  }
  return credentials.uid;
}

bool IsSameUser(const QLocalSocket& socket) {
  return PeerUid(socket) == static_cast<long long>(::getuid());
}

// The start lock of this process while it starts: from CloseRunningInstance until it
// listens.
std::unique_ptr<StartLock>& PendingStart() {
  static std::unique_ptr<StartLock> lock;
  return lock;
}

}  // namespace

QString InstanceSocketPath(std::string_view name) {
  std::optional<std::string> runtimeDir;
  if (const char* value = std::getenv("XDG_RUNTIME_DIR");
      value != nullptr && IsPrivateDirectory(value, ::getuid())) {
    runtimeDir = value;
  }
  return QString::fromStdString(
      InstanceSocketPath(name, ::getuid(), runtimeDir, QDir::tempPath().toStdString()));
}

bool SendInstanceRequest(const QString& path, InstanceRequest request, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(timeoutMs))
    return false;
  if (!IsSameUser(socket)) {
    LogLine("instance: " + path.toStdString() + " is served by another user; not sent");
    return false;
  }
  const std::string message = RequestMessage(request);
  socket.write(message.data(), static_cast<qint64>(message.size()));
  if (!socket.waitForBytesWritten(timeoutMs))
    return false;
  // The listener hangs up once it has acted; an instance asked to close has then freed
  // its socket's name, so a new listener cannot lose its own to the old one's cleanup.
  socket.waitForDisconnected(timeoutMs);
  return true;
}

HandOver SendOpenDocumentRequest(const QString& path, const std::string& absolutePath,
                                 int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kProbeTimeoutMs * 5))
    return HandOver::kNoPlayer;
  if (!IsSameUser(socket)) {
    LogLine("instance: " + path.toStdString() + " is served by another user; not sent");
    return HandOver::kNoPlayer;
  }
  const std::string message = OpenDocumentMessage(absolutePath);
  if (message.empty()) {
    LogLine("instance: " + absolutePath + " cannot be handed over (not absolute, or too long)");
    return HandOver::kNotOpened;
  }
  socket.write(message.data(), static_cast<qint64>(message.size()));
  if (!socket.waitForBytesWritten(kProbeTimeoutMs * 5))
    return HandOver::kNotOpened;
  // The answer comes once the document plays or has failed; then the player hangs up.
  QByteArray reply;
  QElapsedTimer waited;
  waited.start();
  while (!reply.contains('\n') && reply.size() <= qsizetype{kMaxRequestMessage} &&
         waited.elapsed() < timeoutMs) {
    if (!socket.waitForReadyRead(static_cast<int>(timeoutMs - waited.elapsed())))
      break;
    reply += socket.readAll();
  }
  reply += socket.readAll();
  return reply.toStdString() == kOpenedReply ? HandOver::kOpened : HandOver::kNotOpened;
}

bool IsServed(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(path);
  const bool served = socket.waitForConnected(kProbeTimeoutMs);
  socket.abort();
  return served;
}

StartLock::StartLock(const QString& path, int timeoutMs) {
  const QByteArray name = QFile::encodeName(path);
  const int descriptor =
      ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (descriptor < 0) {
    LogLine("instance: no start lock at " + path.toStdString() + ": " + std::strerror(errno));
    return;
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    LogLine("instance: " + path.toStdString() + " is not this user's start lock; not used");
    ::close(descriptor);
    return;
  }
  QElapsedTimer waited;
  waited.start();
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      LogLine("instance: cannot lock " + path.toStdString() + ": " + std::strerror(error));
      ::close(descriptor);
      return;
    }
    if (waited.elapsed() >= timeoutMs) {
      LogLine("instance: another start keeps " + path.toStdString() + " locked; going on");
      ::close(descriptor);
      return;
    }
    QThread::msleep(kStartLockPollMs);
  }
  descriptor_ = descriptor;
}

StartLock::~StartLock() {
  if (descriptor_ >= 0)
    ::close(descriptor_);  // frees the lock
}

QString StartLockPath(const QString& socketPath) {
  return socketPath + QStringLiteral(".lock");
}

void CloseRunningInstance() {
  const QString managerPath = InstanceSocketPath(kManagerSocketName);
  // Another player starting now waits here until this one listens, and then closes it.
  PendingStart() = std::make_unique<StartLock>(StartLockPath(managerPath), kStartLockWaitMs);
  SendInstanceRequest(InstanceSocketPath(kPrivateSocketName), InstanceRequest::kClose);
  const bool answered = SendInstanceRequest(managerPath, InstanceRequest::kClose);
  QThread::msleep(kCloseWaitMs);
  // An instance busy with a long frame (its first one compiles every program) may not
  // have acted yet; when it does, it removes its socket file, which must not be ours by
  // then. Its server stops listening before it unlinks the file, so wait for both: a new
  // listener made in between would lose its file to the old one's cleanup. Not for ever,
  // though: a hung instance loses its name.
  QElapsedTimer waited;
  waited.start();
  while (answered && waited.elapsed() < kReleaseWaitMs &&
         (IsServed(managerPath) || QFileInfo::exists(managerPath)))
    QThread::msleep(kReleasePollMs);
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listen(const QString& path) {
  // Listening or not, this start is done: the next one may take over from here on.
  const auto startDone = qScopeGuard([] { PendingStart().reset(); });
  if (server_)
    return server_->isListening();
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left by a player that ended without closing it.
  QLocalServer::removeServer(path);
  if (!server_->listen(path)) {
    LogLine("instance: cannot listen on " + path.toStdString() + ": " +
            server_->errorString().toStdString());
    server_.reset();
    return false;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, &InstanceServer::Accept);
  return true;
}

void InstanceServer::Close() {
  // The server object stays: a connection it accepted may be the one asking to close.
  if (server_)
    server_->close();
}

void InstanceServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!IsSameUser(*socket)) {
      LogLine("instance: dropped a connection from another user");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A silent peer must not keep its connection open for ever.
    QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
    if (socket->bytesAvailable() > 0)
      Read(socket);
  }
}

void InstanceServer::Read(QLocalSocket* socket) {
  const bool open = socket->peek(static_cast<qint64>(kOpenDocumentWord.size())) ==
                    QByteArray::fromRawData(kOpenDocumentWord.data(),
                                            static_cast<qsizetype>(kOpenDocumentWord.size()));
  const size_t limit = open ? kMaxOpenDocumentMessage : kMaxRequestMessage;
  if (!socket->canReadLine() && socket->bytesAvailable() <= static_cast<qint64>(limit))
    return;  // wait for the rest of the line
  const QByteArray message = socket->read(static_cast<qint64>(limit + 1));
  if (open) {
    OpenDocument(socket, message);
    return;
  }
  const auto request = ParseRequestMessage(
      std::string_view(message.constData(), static_cast<size_t>(message.size())));
  if (request) {
    emit requested(*request);
  } else {
    LogLine("instance: ignored an unknown request");
  }
  // Hanging up only now tells the sender that the request has been carried out; a close
  // request has by then given up the socket's name.
  socket->abort();
}

void InstanceServer::OpenDocument(QLocalSocket* socket, const QByteArray& message) {
  const auto path = ParseOpenDocumentMessage(
      std::string_view(message.constData(), static_cast<size_t>(message.size())));
  bool opened = false;
  if (!path) {
    LogLine("instance: ignored a malformed open request");
  } else if (documentHandler_) {
    opened = documentHandler_(std::filesystem::path(*path));
  }
  const std::string_view reply = opened ? kOpenedReply : kNotOpenedReply;
  socket->write(reply.data(), static_cast<qint64>(reply.size()));
  socket->flush();
  socket->disconnectFromServer();  // after the answer has gone out
}
