/*
 * Tests the local-socket instance server end to end within one process. The fixture gives each
 * test a socket path in its own temporary directory, records every request the server emits, and
 * pumps the Qt event loop until enough have arrived. Tests send well-formed requests through
 * SendInstanceRequest, arbitrary bytes through SendRaw, and document hand-overs through
 * SendOpenDocumentRequest. Hand-overs run on a second thread because the sender blocks for the
 * answer. Together they cover ordering, dropping of bad input, socket permissions, taking over a
 * stale file, and freeing the name on Close.
 */
#include "shell/instance_control.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "x_session.h"

namespace {

using namespace std::chrono_literals;

class InstanceServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh name inside its own temporary directory.
    path_ = QString::fromStdString((dir_.path() / "ZelManager-test").string());
    // Connected before any test calls Listen, so every request the server emits lands in received_
    // in arrival order.
    QObject::connect(&server_, &InstanceServer::requested,
                     [this](InstanceRequest request) { received_.push_back(request); });
  }

  bool WaitForRequests(size_t count) {
    return xtest::WaitUntil(
        [&] {
          // The server delivers on this thread's event loop, so nothing arrives unless events are
          // processed here.
          QCoreApplication::processEvents();
          return received_.size() >= count;
        },
        2s);
  }

  // Sends raw bytes as a foreign client would.
  void SendRaw(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(path_);
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(bytes);
    ASSERT_TRUE(socket.waitForBytesWritten(1000));
    // Hanging up after the write lets the server see the end of the peer's bytes.
    socket.disconnectFromServer();
  }

  xtest::TempDir dir_;
  QString path_;
  InstanceServer server_;
  std::vector<InstanceRequest> received_;
};

TEST_F(InstanceServerTest, DeliversRequestsFromTheSameUser) {
  ASSERT_TRUE(server_.Listen(path_));
  EXPECT_TRUE(SendInstanceRequest(path_, InstanceRequest::kSuspend));
  EXPECT_TRUE(SendInstanceRequest(path_, InstanceRequest::kResume));
  ASSERT_TRUE(WaitForRequests(2));
  // Two sends, two requests, in the order they were sent.
  EXPECT_EQ(received_, (std::vector{InstanceRequest::kSuspend, InstanceRequest::kResume}));
}

TEST_F(InstanceServerTest, DropsUnknownAndOverlongMessages) {
  ASSERT_TRUE(server_.Listen(path_));
  // An unknown word, 4096 bytes with no newline, and a word cut off by the hang-up; none may
  // become a request.
  SendRaw("format-disk\n");
  SendRaw(QByteArray(4096, 'c'));
  SendRaw("close");  // no newline before the peer hangs up: not a complete request
  // A valid request after the bad ones shows the server still serves.
  EXPECT_TRUE(SendInstanceRequest(path_, InstanceRequest::kSettings));
  ASSERT_TRUE(WaitForRequests(1));
  // Extra passes give any late delivery of the dropped messages a chance to show up before the
  // check.
  for (int i = 0; i < 10; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(received_, (std::vector{InstanceRequest::kSettings}));
}

TEST_F(InstanceServerTest, SocketIsForItsUserOnlyAndTakesOverAStaleFile) {
  // A regular file left at the socket's path, which Listen must replace.
  std::ofstream(path_.toStdString()) << "left behind";
  ASSERT_TRUE(server_.Listen(path_));
  struct stat info {};
  ASSERT_EQ(::stat(path_.toStdString().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // No group or other permission bits on the socket.
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(InstanceServerTest, CloseFreesTheNameAtOnce) {
  ASSERT_TRUE(server_.Listen(path_));
  server_.Close();
  // A 200 ms timeout keeps the expected failure quick.
  EXPECT_FALSE(SendInstanceRequest(path_, InstanceRequest::kClose, 200));
  InstanceServer newer;
  EXPECT_TRUE(newer.Listen(path_));
}

// The sender blocks until the answer comes, so it runs beside the event loop that serves.
HandOver HandOverWhileServing(const QString& path, const std::string& document) {
  // Capturing by reference is sound because get() is called before the function returns.
  auto sent =
      std::async(std::launch::async, [&] { return SendOpenDocumentRequest(path, document, 5000); });
  // Pumps events every 10 ms so the server on this thread can read the request and answer.
  while (sent.wait_for(10ms) != std::future_status::ready)
    QCoreApplication::processEvents();
  return sent.get();
}

TEST_F(InstanceServerTest, AHandedOverDocumentIsAnsweredWithWhetherItPlays) {
  ASSERT_TRUE(server_.Listen(path_));
  std::vector<std::filesystem::path> handed;
  server_.SetDocumentHandler([&handed](const std::filesystem::path& document) {
    handed.push_back(document);
    // The handler's result becomes the answer: true gives kOpened, false gives kNotOpened.
    return document.filename() == "lake.scene";
  });
  EXPECT_EQ(HandOverWhileServing(path_, "/w/lake.scene"), HandOver::kOpened);
  // A space and a percent sign in the path travel escaped and reach the handler decoded.
  EXPECT_EQ(HandOverWhileServing(path_, "/w/my broken%.scene"), HandOver::kNotOpened);
  EXPECT_EQ(handed, (std::vector<std::filesystem::path>{"/w/lake.scene", "/w/my broken%.scene"}));
  // Never sent: a relative path, one longer than a path can be.
  EXPECT_EQ(HandOverWhileServing(path_, "lake.scene"), HandOver::kNotOpened);
  EXPECT_EQ(HandOverWhileServing(path_, "/" + std::string(kMaxDocumentPathBytes, 'a')),
            HandOver::kNotOpened);
  // The last two were refused by the sender itself, so the handler still saw only two.
  EXPECT_EQ(handed.size(), 2u);
  // Hand-overs never come through the requested signal.
  EXPECT_TRUE(received_.empty());
}

TEST_F(InstanceServerTest, MalformedOrOverlongOpenMessagesReachNoHandler) {
  ASSERT_TRUE(server_.Listen(path_));
  int calls = 0;
  // Counts every call; any call at all fails the test.
  server_.SetDocumentHandler([&calls](const std::filesystem::path&) { return ++calls > 0; });
  SendRaw("open relative.scene\n");
  SendRaw("open /a b.scene\n");
  SendRaw("open /" + QByteArray(kMaxOpenDocumentMessage, 'a') + "\n");
  EXPECT_TRUE(SendInstanceRequest(path_, InstanceRequest::kSettings));
  ASSERT_TRUE(WaitForRequests(1));
  for (int i = 0; i < 10; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST_F(InstanceServerTest, WithoutAHandlerEveryDocumentIsRefused) {
  ASSERT_TRUE(server_.Listen(path_));
  // With no handler set, the server answers kNotOpened.
  EXPECT_EQ(HandOverWhileServing(path_, "/w/lake.scene"), HandOver::kNotOpened);
}

TEST(SendInstanceRequestTest, FailsWhenNobodyListens) {
  xtest::TempDir dir;
  EXPECT_FALSE(SendInstanceRequest(QString::fromStdString((dir.path() / "nobody").string()),
                                   InstanceRequest::kClose, 200));
  // kNoPlayer tells the caller nobody listened, unlike kNotOpened, which means a server refused.
  EXPECT_EQ(SendOpenDocumentRequest(QString::fromStdString((dir.path() / "nobody").string()),
                                    "/w/lake.scene", 200),
            HandOver::kNoPlayer);
}

}  // namespace
