// The start lock that keeps two starting players from both taking the desktop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "shell/instance_control.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

class StartLockTest : public ::testing::Test {
 protected:
  QString Path() const { return QString::fromStdString(path_.string()); }

  xtest::TempDir dir_;
  fs::path path_ = dir_.path() / "ZelManager-test.lock";
};

TEST_F(StartLockTest, ASecondStartWaitsUntilTheFirstReleases) {
  auto first = std::make_optional<StartLock>(Path(), 0);
  ASSERT_TRUE(first->held());
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(StartLock(Path(), 0).held());
  EXPECT_FALSE(StartLock(Path(), 200).held());  // waited, then went on without it

  first.reset();
  EXPECT_TRUE(StartLock(Path(), 0).held());
}

// A start killed while it holds the lock: the system frees it with the process.
TEST_F(StartLockTest, TheLockOfAKilledStartIsFreeAtOnce) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int descriptor = ::open(path_.c_str(), O_RDWR | O_CREAT, 0600);
    if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0)
      ::_exit(1);
    [[maybe_unused]] const ssize_t written = ::write(ready[1], "x", 1);
    for (;;)
      ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_FALSE(StartLock(Path(), 0).held());

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(StartLock(Path(), 0).held());
}

// Something else at the lock's name (in a shared temporary folder anyone could put it
// there) is neither followed nor locked.
TEST_F(StartLockTest, ALinkOrAFolderAtItsNameIsNotUsed) {
  const fs::path target = dir_.path() / "elsewhere";
  std::ofstream(target) << "someone's file";
  fs::create_symlink(target, path_);
  EXPECT_FALSE(StartLock(Path(), 5000).held());
  EXPECT_EQ(fs::file_size(target), std::string("someone's file").size());

  fs::remove(path_);
  fs::create_directory(path_);
  EXPECT_FALSE(StartLock(Path(), 5000).held());
}

TEST_F(StartLockTest, AnotherUsersFileIsNotUsed) {
  if (::getuid() != 0)
    GTEST_SKIP() << "only root can give a file to another user";
  std::ofstream(path_) << "";
  ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(StartLock(Path(), 5000).held());
}

// The player's own start: the lock is taken before it closes the running instance and
// freed once it listens.
TEST(StartTest, HoldsTheStartLockFromClosingTheRunningInstanceUntilListening) {
  xtest::TempDir runtime;
  fs::permissions(runtime.path(), fs::perms::owner_all, fs::perm_options::replace);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> before =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  const QString socket = InstanceSocketPath(kManagerSocketName);
  ASSERT_TRUE(socket.startsWith(QString::fromStdString(runtime.path().string())));

  CloseRunningInstance();
  EXPECT_FALSE(StartLock(StartLockPath(socket), 0).held());
  InstanceServer server;
  EXPECT_TRUE(server.Listen(socket));
  EXPECT_TRUE(StartLock(StartLockPath(socket), 0).held());

  if (before)
    ::setenv("XDG_RUNTIME_DIR", before->c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
