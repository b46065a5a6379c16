// The player end to end: the real executable on a private Xvfb with a throw-away home.
// Every test starts its own X server and kills what it started, also on failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "golden.h"
#include "x_session.h"

namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr int kWidth = 320, kHeight = 240;
// Software OpenGL on a busy machine: starting the player and its first frames may take a
// few seconds; nothing below waits this long when things work.
constexpr auto kStartTimeout = 20s;

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ok()) << "Xvfb did not start";
    // Settings of a user who has seen the dialog already, so it does not cover the frame.
    home_.WriteSettings("[General]\nShow%20dialog=0\n");
  }

  std::unique_ptr<xtest::Child> Start(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv = {QUENLOW_PLAYER_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<xtest::Child>(argv, home_.Environment(),
                                          home_.root() / ("player-" + std::to_string(runs_++)));
  }

  // Runs a request (--suspend, ...) to the end and returns its exit status.
  int Request(const std::string& option) {
    xtest::Child child({QUENLOW_PLAYER_PATH, option}, home_.Environment(),
                       home_.root() / ("request-" + std::to_string(runs_++)));
    return child.WaitForExit(10s).value_or(-1);
  }

  // Runs the player with `arguments` to the end; its exit status and standard error.
  std::pair<int, std::string> RunToTheEnd(const std::vector<std::string>& arguments) {
    auto child = Start(arguments);
    const int status = child->WaitForExit(kStartTimeout).value_or(-1);
    return {status, child->StandardError()};
  }

  std::vector<xtest::WindowInfo> Windows() const {
    return xtest::TopLevelWindows(xvfb_.connection(), xvfb_.root());
  }

  // The player's desktop windows (mapped or not).
  std::vector<xtest::WindowInfo> DesktopWindows() const {
    std::vector<xtest::WindowInfo> found;
    for (const auto& window : Windows()) {
      const auto types = xtest::AtomNames(xvfb_.connection(), window.id, "_NET_WM_WINDOW_TYPE");
      if (window.title == "Quenlow" &&
          std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_DESKTOP") != types.end()) {
        found.push_back(window);
      }
    }
    return found;
  }

  std::optional<xtest::WindowInfo> ViewableDesktop() const {
    for (const auto& window : DesktopWindows())
      if (window.viewable)
        return window;
    return std::nullopt;
  }

  std::optional<xtest::WindowInfo> ViewableWindowTitled(const std::string& title) const {
    for (const auto& window : Windows())
      if (window.viewable && window.title == title)
        return window;
    return std::nullopt;
  }

  // The share of the window's sampled pixels that are not black.
  double LitShare(xcb_window_t window) const {
    size_t total = 0;
    const size_t lit = xtest::CountLitPixels(xvfb_.connection(), window, 8, &total);
    return total == 0 ? 0.0 : static_cast<double>(lit) / static_cast<double>(total);
  }

  std::string Tool(const std::string& command) const {
    return xtest::RunTool("DISPLAY=" + xvfb_.display() + " " + command + " 2>&1");
  }

  static std::string Hex(xcb_window_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
  }

  xtest::Xvfb xvfb_{kWidth, kHeight};
  xtest::PlayerHome home_{xvfb_.display()};
  int runs_ = 0;
};

TEST_F(PlayerTest, PlaysOnADesktopWindowBelowEveryOtherWindow) {
  xcb_connection_t* x = xvfb_.connection();
  const xcb_window_t other = xtest::CreatePlainWindow(x, xvfb_.root(), 0, 0, 40, 40, "other");
  xcb_map_window(x, other);
  xcb_flush(x);

  auto player = Start();
  ASSERT_TRUE(xtest::WaitUntil([&] { return ViewableDesktop().has_value(); }, kStartTimeout))
      << player->StandardError();
  const xtest::WindowInfo desktop = *ViewableDesktop();
  EXPECT_EQ(desktop.x, 0);
  EXPECT_EQ(desktop.y, 0);
  EXPECT_EQ(desktop.width, kWidth);
  EXPECT_EQ(desktop.height, kHeight);

  const std::string properties = Tool("xprop -id " + Hex(desktop.id));
  EXPECT_THAT(properties, HasSubstr("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DESKTOP"));
  EXPECT_THAT(properties, HasSubstr("_NET_WM_STATE_BELOW"));
  EXPECT_THAT(properties, HasSubstr("_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_THAT(properties, HasSubstr("_NET_WM_STATE_SKIP_PAGER"));

  // xwininfo lists the root's children from the top of the stack down: ours comes last
  // among the viewable ones, after the window that was there before it.
  const std::string tree = Tool("xwininfo -root -children");
  const size_t ours = tree.find(Hex(desktop.id) + " \"Quenlow\"");
  const size_t theirs = tree.find(Hex(other) + " \"other\"");
  ASSERT_NE(ours, std::string::npos) << tree;
  ASSERT_NE(theirs, std::string::npos) << tree;
  EXPECT_LT(theirs, ours) << tree;

  // A frame of the built-in scene is on screen.
  EXPECT_TRUE(xtest::WaitUntil([&] { return LitShare(desktop.id) > 0.5; }, kStartTimeout))
      << "lit share " << LitShare(desktop.id);
  EXPECT_TRUE(player->Running());
}

TEST_F(PlayerTest, SecondStartClosesTheFirstAndTakesItsPlace) {
  auto first = Start();
  ASSERT_TRUE(xtest::WaitUntil([&] { return ViewableDesktop().has_value(); }, kStartTimeout))
      << first->StandardError();
  const xcb_window_t firstWindow = ViewableDesktop()->id;

  // Unloaded, the first is gone about 0.4 s after the second starts; the bound here
  // only allows for a machine busy with other tests.
  auto second = Start();
  ASSERT_EQ(first->WaitForExit(15s), 0) << first->StandardError();

  ASSERT_TRUE(xtest::WaitUntil(
      [&] {
        const auto desktop = ViewableDesktop();
        return desktop && desktop->id != firstWindow;
      },
      kStartTimeout))
      << second->StandardError();
  EXPECT_EQ(DesktopWindows().size(), 1u);
  EXPECT_TRUE(second->Running());
  EXPECT_EQ(Request("--quit"), 0);
  EXPECT_EQ(second->WaitForExit(10s), 0);
}

TEST_F(PlayerTest, SuspendHidesTheWindowAndResumeBringsItBackWithoutAShow) {
  auto player = Start();
  ASSERT_TRUE(xtest::WaitUntil([&] { return ViewableDesktop().has_value(); }, kStartTimeout))
      << player->StandardError();
  const xcb_window_t window = ViewableDesktop()->id;
  ASSERT_TRUE(xtest::WaitUntil([&] { return LitShare(window) > 0.5; }, kStartTimeout));

  EXPECT_EQ(Request("--suspend"), 0);
  EXPECT_TRUE(xtest::WaitUntil([&] { return !ViewableDesktop().has_value(); }, 5s));

  EXPECT_EQ(Request("--resume"), 0);
  ASSERT_TRUE(xtest::WaitUntil([&] { return ViewableDesktop().has_value(); }, 5s));
  EXPECT_EQ(ViewableDesktop()->id, window);
  // The show was destroyed by the suspension and is not loaded again: the window is black.
  EXPECT_TRUE(xtest::WaitUntil([&] { return LitShare(window) == 0.0; }, 5s))
      << "lit share " << LitShare(window);
  EXPECT_TRUE(player->Running());
}

TEST_F(PlayerTest, SettingsAreWrittenAndReadBack) {
  // First run, no settings: the language comes from the locale and is written.
  home_.WriteSettings("");
  home_.environment()["LC_ALL"] = "de_DE.UTF-8";
  {
    auto player = Start();
    // "Show dialog" is absent, so the Settings dialog appears, in German.
    EXPECT_TRUE(xtest::WaitUntil([&] { return ViewableWindowTitled("Einstellungen").has_value(); },
                                 kStartTimeout))
        << player->StandardError();
    EXPECT_THAT(home_.ReadSettings(), HasSubstr("%22Language%22=1"));
    EXPECT_EQ(Request("--quit"), 0);
    EXPECT_EQ(player->WaitForExit(10s), 0);
  }

  // The stored choice wins over the locale; a hidden dialog comes up on request.
  home_.WriteSettings("[General]\n%22Language%22=3\nShow%20dialog=0\n");
  auto player = Start();
  ASSERT_TRUE(xtest::WaitUntil([&] { return ViewableDesktop().has_value(); }, kStartTimeout))
      << player->StandardError();
  EXPECT_FALSE(ViewableWindowTitled("Ajustes").has_value());
  EXPECT_EQ(Request("--settings"), 0);
  EXPECT_TRUE(xtest::WaitUntil([&] { return ViewableWindowTitled("Ajustes").has_value(); }, 5s));
  EXPECT_THAT(home_.ReadSettings(), HasSubstr("%22Language%22=3"));
}

TEST_F(PlayerTest, BadDocumentShowsTheErrorAndExitsWithOneLeavingNoWindow) {
  const auto document = home_.root() / "bad.scene";
  std::ofstream(document, std::ios::binary) << "not a scene document at all";
  auto player = Start({"--document", document.string()});

  std::optional<xtest::WindowInfo> box;
  ASSERT_TRUE(xtest::WaitUntil(
      [&] {
        box = ViewableWindowTitled("Quenlow");
        return box.has_value();
      },
      kStartTimeout))
      << player->StandardError();
  // The box is the only trace: no desktop window exists, mapped or not.
  EXPECT_TRUE(DesktopWindows().empty());
  EXPECT_THAT(player->StandardError(), HasSubstr("Cannot open file: Wrong file format."));

  xtest::RequestClose(xvfb_.connection(), box->id);
  EXPECT_EQ(player->WaitForExit(10s), 1);
  EXPECT_FALSE(ViewableWindowTitled("Quenlow").has_value());
}

TEST_F(PlayerTest, ADocumentGoesToTheRunningPlayerInsteadOfReplacingIt) {
  const std::string good =
      std::string(QUENLOW_TEST_DATA_DIR) + "/documents/render_two_slides.scene";  // pictures
  const auto bad = home_.root() / "bad.scene";
  std::ofstream(bad, std::ios::binary) << "not a scene document at all";

  auto player = Start({"--verbose"});
  ASSERT_TRUE(xtest::WaitUntil([&] { return ViewableDesktop().has_value(); }, kStartTimeout))
      << player->StandardError();
  const xcb_window_t window = ViewableDesktop()->id;

  // `quenlow FILE`, as a file manager starts it: the running player switches to FILE.
  const auto [opened, openedError] = RunToTheEnd({good});
  EXPECT_EQ(opened, 0) << openedError;
  EXPECT_TRUE(player->Running());
  EXPECT_EQ(ViewableDesktop()->id, window);
  EXPECT_THAT(home_.ReadSettings(), HasSubstr("%22Wallpaper%22=" + good));
  EXPECT_THAT(player->StandardError(), HasSubstr("wallpaper: playing " + good));
  EXPECT_TRUE(xtest::WaitUntil([&] { return LitShare(window) > 0.5; }, kStartTimeout))
      << "lit share " << LitShare(window);

  // A file that does not open: said on both sides, and the show plays on.
  const auto [refused, refusedError] = RunToTheEnd({"--document", bad.string()});
  EXPECT_EQ(refused, 1);
  EXPECT_THAT(refusedError, HasSubstr("the running player cannot open " + bad.string()));
  EXPECT_TRUE(player->Running());
  EXPECT_THAT(player->StandardError(), HasSubstr("Cannot open “" + bad.string() +
                                                 "”. The current wallpaper keeps playing."));
  EXPECT_THAT(home_.ReadSettings(), HasSubstr("%22Wallpaper%22=" + good));
  EXPECT_EQ(DesktopWindows().size(), 1u);

  EXPECT_EQ(Request("--quit"), 0);
  EXPECT_EQ(player->WaitForExit(10s), 0);
}

// Without an audio device the player runs silently, and says why only when asked to.
TEST_F(PlayerTest, AMissingAudioDeviceIsQuietUnlessVerbose) {
  // ALSA with a configuration that has no device, on any machine.
  const auto alsaConfig = home_.root() / "asound.conf";
  std::ofstream(alsaConfig) << "# no devices\n";
  home_.environment()["SDL_AUDIODRIVER"] = "alsa";
  home_.environment()["ALSA_CONFIG_PATH"] = alsaConfig.string();
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "--verbose" : "quiet");
    auto player =
        Start(verbose ? std::vector<std::string>{"--verbose"} : std::vector<std::string>{});
    ASSERT_TRUE(xtest::WaitUntil([&] { return ViewableDesktop().has_value(); }, kStartTimeout))
        << player->StandardError();
    EXPECT_EQ(Request("--quit"), 0);
    EXPECT_EQ(player->WaitForExit(10s), 0);
    const std::string errors = player->StandardError();
    if (verbose) {
      EXPECT_THAT(errors, HasSubstr("quenlow: audio: no audio"));
    } else {
      EXPECT_EQ(errors, "");
    }
  }
}

class PlayerStopSignalTest : public PlayerTest, public ::testing::WithParamInterface<int> {};

// A logout, `kill` or a service manager: the player ends as Exit ends it, with sound on
// (the dummy driver) so that the sound library is up when the signal comes.
TEST_P(PlayerStopSignalTest, EndsThePlayerCleanly) {
  home_.WriteSettings("[General]\nShow%20dialog=0\n%22Mute%22=0\n%22Sound%20Volume%22=35\n");
  auto player = Start();
  ASSERT_TRUE(xtest::WaitUntil([&] { return ViewableDesktop().has_value(); }, kStartTimeout))
      << player->StandardError();
  const auto socket = home_.root() / "runtime" / ("ZelManager-" + std::to_string(::getuid()));
  ASSERT_TRUE(std::filesystem::exists(socket));

  ASSERT_EQ(::kill(player->pid(), GetParam()), 0);
  EXPECT_EQ(player->WaitForExit(10s), 0) << player->StandardError();
  EXPECT_TRUE(DesktopWindows().empty());
  EXPECT_FALSE(std::filesystem::exists(socket));  // released for the next start
  EXPECT_EQ(Request("--quit"), 1);
  const std::string settings = home_.ReadSettings();
  EXPECT_THAT(settings, HasSubstr("%22Sound%20Volume%22=35"));
  EXPECT_THAT(settings, HasSubstr("%22Mute%22=0"));
}

INSTANTIATE_TEST_SUITE_P(Signals, PlayerStopSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(signal.param == SIGTERM  ? "Term"
                                              : signal.param == SIGINT ? "Int"
                                                                       : "Hup");
                         });

TEST_F(PlayerTest, RequestsWithoutARunningPlayerFail) {
  EXPECT_EQ(Request("--quit"), 1);
  EXPECT_EQ(Request("--suspend"), 1);
}

// The frame of a window's pixels, for comparison with a reference.
gfx::Image ImageOf(const std::vector<uint32_t>& pixels, int width, int height) {
  gfx::Image image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.rgba.reserve(pixels.size() * 4);
  for (uint32_t pixel : pixels) {
    image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(pixel >> 16),
                                         static_cast<uint8_t>(pixel >> 8),
                                         static_cast<uint8_t>(pixel), 255});
  }
  return image;
}

TEST_F(PlayerTest, AResizedWindowShowsWhatAStartAtItsSizeShows) {
  // A still picture (no fade, no camera, no objects) in fit: bars above and below.
  home_.WriteSettings("[General]\nShow%20dialog=0\n%22PicPos%22=1\n");
  auto player = Start(
      {"--window", "--document", std::string(QUENLOW_TEST_DATA_DIR) + "/documents/still.scene"});
  std::optional<xtest::WindowInfo> window;
  ASSERT_TRUE(xtest::WaitUntil(
      [&] {
        window = ViewableWindowTitled("Quenlow");
        return window.has_value();
      },
      kStartTimeout))
      << player->StandardError();
  // A first size inside the screen (the window opens larger than Xvfb's), wider than the
  // picture, and a frame at it; then the size under test, narrower than the picture.
  xtest::ResizeWindow(xvfb_.connection(), window->id, 200, 80);
  ASSERT_TRUE(xtest::WaitUntil([&] { return LitShare(window->id) > 0.3; }, kStartTimeout))
      << "no frame at the first size";
  xtest::ResizeWindow(xvfb_.connection(), window->id, 120, 90);
  // The same reference as the offscreen render of this document at 120 x 90 (app tests).
  const char* const kReference = "app/still_120x90";
  const auto frame = [&] {
    int width = 0, height = 0;
    const auto pixels = xtest::WindowPixels(xvfb_.connection(), window->id, &width, &height);
    return ImageOf(pixels, width, height);
  };
  if (std::getenv("QUENLOW_UPDATE_GOLDEN") == nullptr) {
    xtest::WaitUntil(
        [&] {
          const gfx::Image image = frame();
          return image.width == 120 && image.height == 90 &&
                 golden::CompareWithReference(kReference, image).empty();
        },
        kStartTimeout);
  }
  const gfx::Image image = frame();
  ASSERT_EQ(image.width, 120u);
  ASSERT_EQ(image.height, 90u);
  const std::string message = golden::CompareWithReference(kReference, image);
  EXPECT_TRUE(message.empty()) << message;
  EXPECT_TRUE(player->Running());
}

// A picture of one colour, written as a PNG by replacing the file, as image editors do.
void WriteSolidPicture(const std::filesystem::path& file, uint32_t rgb) {
  gfx::Image image;
  image.width = 64;
  image.height = 48;
  for (uint32_t i = 0; i < image.width * image.height; ++i) {
    image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(rgb >> 16),
                                         static_cast<uint8_t>(rgb >> 8),
                                         static_cast<uint8_t>(rgb), 255});
  }
  const std::filesystem::path written = file.string() + ".new";
  ASSERT_TRUE(gfx::WritePng(written.string(), image));
  std::filesystem::rename(written, file);
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

bool Near(uint32_t pixel, uint32_t rgb) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 8)
      return false;
  }
  return true;
}

TEST_F(PlayerTest, AWatchedSourcePlaysItsEditsAndShowsItsErrors) {
  // The watcher looks four times a second and a still picture packs at once; the rest is
  // room for a busy machine.
  constexpr auto kReloadTimeout = 3s;
  constexpr uint32_t kRed = 0xC02010, kBlue = 0x1040C0;
  const std::filesystem::path dir = home_.root() / "wallpaper";
  std::filesystem::create_directories(dir);
  WriteSolidPicture(dir / "picture.png", kRed);
  const std::string good =
      "// a still picture\n{\"slides\": [{\"name\": \"Still\", \"display\": 600,"
      " \"picture\": \"picture.png\"}]}\n";
  WriteText(dir / "scene.json", good);

  auto player = Start({"--window", "--document", (dir / "scene.json").string(), "--watch"});
  std::optional<xtest::WindowInfo> window;
  ASSERT_TRUE(xtest::WaitUntil(
      [&] {
        window = ViewableWindowTitled("Quenlow");
        return window.has_value();
      },
      kStartTimeout))
      << player->StandardError();
  xtest::ResizeWindow(xvfb_.connection(), window->id, 160, 120);
  const auto centre = [&] {
    int width = 0, height = 0;
    const auto pixels = xtest::WindowPixels(xvfb_.connection(), window->id, &width, &height);
    return pixels.empty() ? 0u : pixels[static_cast<size_t>(height / 2) * width + width / 2];
  };
  ASSERT_TRUE(xtest::WaitUntil([&] { return Near(centre(), kRed); }, kStartTimeout))
      << std::hex << centre();

  // A new picture: the frame changes.
  WriteSolidPicture(dir / "picture.png", kBlue);
  EXPECT_TRUE(xtest::WaitUntil([&] { return Near(centre(), kBlue); }, kReloadTimeout))
      << std::hex << centre();

  // A syntax error: the scene stays, the title says where.
  WriteText(dir / "scene.json", "{\"slides\": [\n  {\"name\": \"Still\",,}\n]}\n");
  const std::string prefix = "Quenlow: " + (dir / "scene.json").string() + ":2: ";
  EXPECT_TRUE(xtest::WaitUntil(
      [&] {
        for (const auto& other : Windows())
          if (other.id == window->id)
            return other.title.rfind(prefix, 0) == 0;
        return false;
      },
      kReloadTimeout))
      << player->StandardError();
  EXPECT_THAT(player->StandardError(), HasSubstr((dir / "scene.json").string() + ":2: "));
  EXPECT_TRUE(Near(centre(), kBlue)) << std::hex << centre();

  // Mended: the message goes and the source plays again.
  WriteText(dir / "scene.json", good);
  WriteSolidPicture(dir / "picture.png", kRed);
  EXPECT_TRUE(xtest::WaitUntil(
      [&] { return ViewableWindowTitled("Quenlow").has_value() && Near(centre(), kRed); },
      kReloadTimeout))
      << std::hex << centre();
  EXPECT_TRUE(player->Running());
}

}  // namespace

// Pausing while nobody sees the desktop, under a real window manager: a window that
// another program makes fullscreen, or maximises, over the only screen stops the frames
// (time and rendering pause); taking it away brings them back. --stats tells.
class CoveredDesktopTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    if (HasFatalFailure())
      return;
    windowManager_ = std::make_unique<xtest::Child>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}, home_.Environment(),
        home_.root() / "openbox");
    // Openbox is ready once it names itself on the root window.
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
          return !xtest::AtomNames(xvfb_.connection(), xvfb_.root(), "_NET_SUPPORTED").empty();
        },
        kStartTimeout))
        << "openbox did not start";
  }

  // The stats lines printed so far.
  static std::vector<std::string> StatsLines(const xtest::Child& player) {
    std::vector<std::string> lines;
    std::istringstream text(player.StandardError());
    for (std::string line; std::getline(text, line);) {
      if (line.rfind("quenlow stats: ", 0) == 0)
        lines.push_back(line);
    }
    return lines;
  }
  static int Frames(const std::string& line) {
    return std::atoi(line.c_str() + std::string("quenlow stats: ").size());
  }
  // Waits for `count` more stats lines than `seen` and returns the newest.
  static std::string NextStats(const xtest::Child& player, size_t seen, size_t count = 1) {
    std::string last;
    xtest::WaitUntil(
        [&] {
          const auto lines = StatsLines(player);
          if (lines.size() < seen + count)
            return false;
          last = lines.back();
          return true;
        },
        kStartTimeout);
    return last;
  }

  // A window of another program over the whole screen, in the states given, mapped.
  xcb_window_t Cover(const std::vector<std::string>& states) {
    xcb_connection_t* x = xvfb_.connection();
    const xcb_window_t window =
        xtest::CreatePlainWindow(x, xvfb_.root(), 10, 10, 100, 80, "cover");
    std::vector<xcb_atom_t> atoms;
    for (const std::string& state : states) {
      const xcb_intern_atom_cookie_t cookie =
          xcb_intern_atom(x, 0, static_cast<uint16_t>(state.size()), state.c_str());
      xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(x, cookie, nullptr);
      atoms.push_back(reply ? reply->atom : 0);
      std::free(reply);
    }
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(x, 0, 13, "_NET_WM_STATE");
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(x, cookie, nullptr);
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, reply ? reply->atom : 0, XCB_ATOM_ATOM,
                        32, static_cast<uint32_t>(atoms.size()), atoms.data());
    std::free(reply);
    xcb_map_window(x, window);
    xcb_flush(x);
    return window;
  }

  std::unique_ptr<xtest::Child> windowManager_;
};

TEST_F(CoveredDesktopTest, ACoveredDesktopRendersNoFramesUntilItShowsAgain) {
  const std::vector<std::vector<std::string>> covers = {
      {"_NET_WM_STATE_FULLSCREEN"},
      {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
  };
  // (Under a window manager the desktop window is not a child of the root, where
  // ViewableDesktop looks: the stats tell that it plays.)
  auto player = Start({"--stats"});
  for (const auto& states : covers) {
    SCOPED_TRACE(states.front());
    // Rendering while the desktop shows.
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
          const auto lines = StatsLines(*player);
          return !lines.empty() && Frames(lines.back()) > 0 &&
                 lines.back().find("rendering") != std::string::npos;
        },
        kStartTimeout))
        << player->StandardError();

    const xcb_window_t cover = Cover(states);
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
          const auto lines = StatsLines(*player);
          return !lines.empty() && lines.back().find("paused") != std::string::npos;
        },
        kStartTimeout))
        << player->StandardError();
    // A whole second covered: not one frame.
    const std::string covered = NextStats(*player, StatsLines(*player).size(), 2);
    EXPECT_EQ(Frames(covered), 0) << covered;
    EXPECT_THAT(covered, HasSubstr("paused"));

    xcb_destroy_window(xvfb_.connection(), cover);
    xcb_flush(xvfb_.connection());
    EXPECT_TRUE(xtest::WaitUntil(
        [&] {
          const auto lines = StatsLines(*player);
          return !lines.empty() && Frames(lines.back()) > 0 &&
                 lines.back().find("rendering") != std::string::npos;
        },
        kStartTimeout))
        << player->StandardError();
  }
}

TEST_F(CoveredDesktopTest, WithTheSettingOffACoveredDesktopKeepsRendering) {
  home_.WriteSettings("[General]\nShow%20dialog=0\n%22Pause%20when%20covered%22=0\n");
  auto player = Start({"--stats"});
  ASSERT_TRUE(xtest::WaitUntil(
      [&] {
        const auto lines = StatsLines(*player);
        return !lines.empty() && Frames(lines.back()) > 0;
      },
      kStartTimeout))
      << player->StandardError();
  Cover({"_NET_WM_STATE_FULLSCREEN"});
  const std::string line = NextStats(*player, StatsLines(*player).size(), 3);
  EXPECT_GT(Frames(line), 0) << line;
  EXPECT_THAT(line, HasSubstr("rendering"));
}
