/*
 * Tests the pure helpers behind the instance protocol. Parsing accepts only the four exact request
 * words. An absolute document path becomes one "open" line of printable ASCII with percent escapes
 * and decodes back unchanged, while malformed or oversized lines are refused. The socket path is
 * chosen per user, and a runtime directory counts as private only when owned by that user and
 * closed to others.
 */
#include "shell/instance_request.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "x_session.h"

namespace {

// A message and the request it must parse to, or nullopt when it must be refused.
struct ParseCase {
  const char* message;
  std::optional<InstanceRequest> expected;
};

class ParseRequestTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseRequestTest, OnlyExactWordsAreRequests) {
  EXPECT_EQ(ParseRequestMessage(GetParam().message), GetParam().expected)
      << "message: \"" << GetParam().message << "\"";
}

// The trailing newline is optional ("resume" parses), but capitals, a second newline, an argument,
// repetition or a leading space are all refused.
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
    // Each message ends in a newline and fits the server's read limit, so it is read whole.
    EXPECT_EQ(message.back(), '\n');
    EXPECT_LE(message.size(), kMaxRequestMessage);
    EXPECT_EQ(ParseRequestMessage(message), request);
  }
}

TEST(OpenDocumentMessageTest, AnyAbsolutePathGoesAsOneLineOfPlainAsciiAndComesBack) {
  // Covers spaces, percent signs, control characters, UTF-8, invalid UTF-8, and the longest
  // allowed path.
  const std::string paths[] = {
      "/home/ana/Wallpapers/lake.scene",
      "/home/ana/My Wallpapers/100% lake, night.exe",
      std::string("/tmp/new\nline\r\t.scene"),
      "/home/ana/Hintergr\xC3\xBC"
      "nde/s\xC3\xA9"
      "ance.scene",  // UTF-8
      "/home/ana/\xFF\xFE not UTF-8",
      "/" + std::string(kMaxDocumentPathBytes - 1, '\x80'),  // longest, all escaped
  };
  for (const std::string& path : paths) {
    const std::string message = OpenDocumentMessage(path);
    ASSERT_FALSE(message.empty()) << path;
    EXPECT_TRUE(message.starts_with("open "));
    // Exactly one newline, and it is the last character.
    EXPECT_EQ(message.find('\n'), message.size() - 1);
    // After the five characters of "open ", every character lies strictly between space and DEL,
    // so no raw space or control byte is sent.
    EXPECT_TRUE(std::all_of(message.begin() + 5, message.end() - 1,
                            [](char c) { return c > ' ' && c < 127; }));
    EXPECT_LE(message.size(), kMaxOpenDocumentMessage);
    EXPECT_EQ(ParseOpenDocumentMessage(message), path);
  }
}

TEST(OpenDocumentMessageTest, OnlyAbsolutePathsWithinTheLimitAreSent) {
  EXPECT_EQ(OpenDocumentMessage("relative.scene"), "");
  EXPECT_EQ(OpenDocumentMessage(""), "");
  // Built with an explicit length so the embedded NUL is kept; a path with a NUL is not sent.
  EXPECT_EQ(OpenDocumentMessage(std::string("/a\0b", 4)), "");
  // One slash plus kMaxDocumentPathBytes bytes is one byte over the limit.
  EXPECT_EQ(OpenDocumentMessage("/" + std::string(kMaxDocumentPathBytes, 'a')), "");
}

TEST(OpenDocumentMessageTest, TheReceiverRefusesWhatTheSenderNeverSends) {
  // Each line breaks one rule the sender always keeps.
  const std::string refused[] = {
      "open /a.scene",                                            // no newline
      "open /a.scene\n\n",                                        // a second line
      "open a.scene\n",                                           // relative
      "open \n",                                                  // empty
      "open /a b.scene\n",                                        // a raw space
      "open /a%G1.scene\n",                                       // not hex
      "open /a%4\n",                                              // cut escape
      "open /a%\n",                                               //
      "open /a%00b\n",                                            // NUL
      "open %2E/a\n",                                             // decodes to a relative path
      "OPEN /a.scene\n",                                          // not the word
      "open  /a.scene\n",                                         //
      "close\n",                                                  //
      "open /" + std::string(kMaxDocumentPathBytes, 'a') + "\n",  // too long
      "open /" + std::string(3 * kMaxDocumentPathBytes, 'a') + "\n",
  };
  for (const std::string& message : refused) {
    EXPECT_EQ(ParseOpenDocumentMessage(message), std::nullopt) << message.substr(0, 40);
  }
  // Lowercase hex escapes decode too, including an escaped slash and an escaped space.
  EXPECT_EQ(ParseOpenDocumentMessage("open /a%2fb%20c\n"), "/a/b c");
}

TEST(InstanceSocketPathTest, IsPerUserInTheRuntimeDirectoryElseTheTemporaryOne) {
  // With a runtime directory the socket goes there, named by the socket name and the user id.
  EXPECT_EQ(InstanceSocketPath(kManagerSocketName, 1000, std::string("/run/user/1000"), "/tmp"),
            "/run/user/1000/ZelManager-1000");
  // Without one the temporary directory is used, and its trailing slash is not doubled.
  EXPECT_EQ(InstanceSocketPath(kPrivateSocketName, 1000, std::nullopt, "/tmp/"),
            "/tmp/ZelManager_prv-1000");
  // Different user ids give different paths in a shared temporary directory.
  EXPECT_NE(InstanceSocketPath(kManagerSocketName, 1000, std::nullopt, "/tmp"),
            InstanceSocketPath(kManagerSocketName, 1001, std::nullopt, "/tmp"));
}

TEST(IsPrivateDirectoryTest, AcceptsOnlyAnOwnDirectoryClosedToOthers) {
  xtest::TempDir dir;
  const auto path = dir.path() / "runtime";
  std::filesystem::create_directory(path);
  ::chmod(path.c_str(), 0700);
  EXPECT_TRUE(IsPrivateDirectory(path.string(), ::getuid()));
  // The right mode but the wrong owner is refused.
  EXPECT_FALSE(IsPrivateDirectory(path.string(), ::getuid() + 1));
  ::chmod(path.c_str(), 0755);
  // Read and search bits for group and others are enough to refuse.
  EXPECT_FALSE(IsPrivateDirectory(path.string(), ::getuid()));
  std::ofstream(dir.path() / "file") << "x";
  // A regular file, a relative path and an empty path are all refused.
  EXPECT_FALSE(IsPrivateDirectory((dir.path() / "file").string(), ::getuid()));
  EXPECT_FALSE(IsPrivateDirectory("relative/dir", ::getuid()));
  EXPECT_FALSE(IsPrivateDirectory("", ::getuid()));
}

}  // namespace
