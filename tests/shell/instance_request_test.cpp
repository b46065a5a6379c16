#include "app/instance_request.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "x_session.h"

namespace {

struct ParseCase {
  const char* message;
  std::optional<InstanceRequest> expected;
};

class ParseRequestTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseRequestTest, OnlyExactWordsAreRequests) {
  EXPECT_EQ(ParseRequestMessage(GetParam().message), GetParam().expected)
      << "message: \"" << GetParam().message << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ParseRequestTest,
    ::testing::Values(ParseCase{"close\n", InstanceRequest::kClose},
                      ParseCase{"suspend\n", InstanceRequest::kSuspend},
                      ParseCase{"resume", InstanceRequest::kResume},
                      ParseCase{"settings\n", InstanceRequest::kSettings},
                      ParseCase{"", std::nullopt}, ParseCase{"\n", std::nullopt},
                      ParseCase{"CLOSE\n", std::nullopt}, ParseCase{"close\n\n", std::nullopt},
                      ParseCase{"close now\n", std::nullopt}, ParseCase{"closeclose", std::nullopt},
                      ParseCase{" close", std::nullopt}));

TEST(RequestMessageTest, EveryRequestRoundTripsWithinTheReadLimit) {
  for (InstanceRequest request : {InstanceRequest::kClose, InstanceRequest::kSuspend,
                                  InstanceRequest::kResume, InstanceRequest::kSettings}) {
    const std::string message = RequestMessage(request);
    EXPECT_EQ(message.back(), '\n');
    EXPECT_LE(message.size(), kMaxRequestMessage);
    EXPECT_EQ(ParseRequestMessage(message), request);
  }
}

TEST(InstanceSocketPathTest, IsPerUserInTheRuntimeDirectoryElseTheTemporaryOne) {
  EXPECT_EQ(InstanceSocketPath(kManagerSocketName, 1000, std::string("/run/user/1000"), "/tmp"),
            "/run/user/1000/ZelManager-1000");
  EXPECT_EQ(InstanceSocketPath(kPrivateSocketName, 1000, std::nullopt, "/tmp/"),
            "/tmp/ZelManager_prv-1000");
  EXPECT_NE(InstanceSocketPath(kManagerSocketName, 1000, std::nullopt, "/tmp"),
            InstanceSocketPath(kManagerSocketName, 1001, std::nullopt, "/tmp"));
}

TEST(IsPrivateDirectoryTest, AcceptsOnlyAnOwnDirectoryClosedToOthers) {
  xtest::TempDir dir;
  const auto path = dir.path() / "runtime";
  std::filesystem::create_directory(path);
  ::chmod(path.c_str(), 0700);
  EXPECT_TRUE(IsPrivateDirectory(path.string(), ::getuid()));
  EXPECT_FALSE(IsPrivateDirectory(path.string(), ::getuid() + 1));
  ::chmod(path.c_str(), 0755);
  EXPECT_FALSE(IsPrivateDirectory(path.string(), ::getuid()));
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(IsPrivateDirectory((dir.path() / "file").string(), ::getuid()));
  EXPECT_FALSE(IsPrivateDirectory("relative/dir", ::getuid()));
  EXPECT_FALSE(IsPrivateDirectory("", ::getuid()));
}

}  // namespace
