// The Wayland desktop is left as it was found: the real player on a headless sway, killed
// with SIGKILL or asked to quit, leaves the output showing the compositor's own
// background again, and the start after a kill meets the dead player's socket file and
// plays all the same.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "wayland_session.h"
#include "x_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kStartTimeout = 30s;
constexpr const char* kOutput = "HEADLESS-1";

class WaylandSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sway_ = std::make_unique<wltest::Sway>("output HEADLESS-1 mode 320x240 pos 0 0\n");
    ASSERT_TRUE(sway_->ok()) << sway_->failure();
    home_.WriteSettings("[General]\nShow%20dialog=0\n");
    bare_ = sway_->Screenshot(kOutput);
    ASSERT_GT(bare_.width, 0) << sway_->CompositorLog();
  }

  std::map<std::string, std::string> Environment() const {
    std::map<std::string, std::string> environment = home_.Environment();
    environment.erase("DISPLAY");
    environment.erase("QT_QPA_PLATFORM");  // the player chooses
    environment.erase("WAYLAND_DISPLAY");  // the compositor's
    return environment;
  }

  std::unique_ptr<xtest::Child> StartPlayer() {
    return sway_->Start({QUENLOW_PLAYER_PATH, "--verbose"}, Environment(),
                        "player-" + std::to_string(runs_++));
  }

  int Request(const std::string& option) {
    auto child = sway_->Start({QUENLOW_PLAYER_PATH, option}, Environment(),
                              "request-" + std::to_string(runs_++));
    return child->WaitForExit(10s).value_or(-1);
  }

  void ExpectPlaying(const xtest::Child& player) {
    EXPECT_TRUE(xtest::WaitUntil(
        [&] {
          const wltest::Shot shot = sway_->Screenshot(kOutput);
          return shot.width == bare_.width && wltest::LitShare(shot, bare_.At(0, 0)) > 0.95;
        },
        kStartTimeout))
        << player.StandardError();
  }

  // Nothing of ours is left on the output: it shows exactly what it showed before.
  void ExpectBareOutput() {
    EXPECT_TRUE(
        xtest::WaitUntil([&] { return sway_->Screenshot(kOutput).pixels == bare_.pixels; }, 5s));
  }

  fs::path SocketFile() const {
    return home_.root() / "runtime" / ("ZelManager-" + std::to_string(::getuid()));
  }

  xtest::PlayerHome home_{""};
  std::unique_ptr<wltest::Sway> sway_;
  wltest::Shot bare_;
  int runs_ = 0;
};

TEST_F(WaylandSafetyTest, AKilledPlayerLeavesTheOutputBareAndTheNextStartPlays) {
  auto first = StartPlayer();
  ExpectPlaying(*first);
  ASSERT_TRUE(fs::exists(SocketFile()));

  ASSERT_EQ(::kill(first->pid(), SIGKILL), 0);
  ASSERT_EQ(first->WaitForExit(10s), 128 + SIGKILL);
  ExpectBareOutput();
  ASSERT_TRUE(fs::exists(SocketFile()));  // the dead player's, met by the next start

  auto second = StartPlayer();
  ExpectPlaying(*second);
  EXPECT_EQ(Request("--quit"), 0);
  EXPECT_EQ(second->WaitForExit(10s), 0) << second->StandardError();
  ExpectBareOutput();
  EXPECT_FALSE(fs::exists(SocketFile()));
}

}  // namespace
