// The player executable on the null backend: it needs no display, plays on the outputs it
// was given, and answers requests like any other player.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "x_session.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST(NullPlayerTest, PlaysOnOffscreenOutputsWithoutADisplayAndQuitsWhenAsked) {
  xtest::PlayerHome home("");
  home.WriteSettings("[General]\nShow%20dialog=0\n");
  std::map<std::string, std::string> environment = home.Environment();
  environment["QT_QPA_PLATFORM"] = "";  // the player chooses, from its backend
  environment["WAYLAND_DISPLAY"] = "";
  xtest::Child player({QUENLOW_PLAYER_PATH, "--backend", "null", "--null-outputs",
                       "160x120,96x64", "--verbose"},
                      environment, home.root() / "player");
  EXPECT_TRUE(xtest::WaitUntil(
      [&] {
        return player.StandardError().find("screens: 2 output(s), 2 view(s)") !=
               std::string::npos;
      },
      20s))
      << player.StandardError();
  EXPECT_THAT(player.StandardError(), HasSubstr("desktop: null: 2 offscreen output(s): 160x120, 96x64"));

  xtest::Child quit({QUENLOW_PLAYER_PATH, "--quit"}, environment, home.root() / "quit");
  EXPECT_EQ(quit.WaitForExit(10s), 0);
  EXPECT_EQ(player.WaitForExit(10s), 0) << player.StandardError();
}

TEST(NullPlayerTest, AnUnknownBackendIsRefused) {
  xtest::PlayerHome home("");
  xtest::Child player({QUENLOW_PLAYER_PATH, "--backend", "vulkan"}, home.Environment(),
                      home.root() / "player");
  EXPECT_EQ(player.WaitForExit(10s), 2);
  EXPECT_THAT(player.StandardError(), HasSubstr("no backend vulkan (wayland, x11, window, null)"));
}

}  // namespace
