// The desktop icon layer end to end: the real player on a private Xvfb with a real window
// manager (openbox) and a throw-away home whose desktop folder holds a launcher, pictures,
// a folder and text files; input comes from xdotool as a person's would.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "x_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kWidth = 480, kHeight = 360;  // five columns, three rows of 96-pixel cells
// Bounds each wait for the player's window and its first painted icons, which includes the
// player's whole start-up.
constexpr auto kStartTimeout = 20s;

// Creates missing parent folders first, so files can go into config and data trees the home lacks;
// the temporary stream closes at the end of the statement, so the file is complete on return.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file in binary; a missing file gives an empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A picture in one colour, as an uncompressed 24-bit BMP (no image library needed here).
void WriteBmp(const fs::path& path, int width, int height, uint32_t rgb) {
  // Each pixel row is padded to a multiple of four bytes: width 64 gives 192 bytes unchanged,
  // while width 5 would give 15, rounded up to 16.
  const int rowBytes = (width * 3 + 3) & ~3;
  const uint32_t dataBytes = static_cast<uint32_t>(rowBytes * height);
  // 54 bytes of headers (14 for the file, 40 for the info block), zero-filled so every field not
  // set below stays 0.
  std::string file(54 + dataBytes, '\0');
  // Stores a 32-bit value little-endian, lowest byte first.
  auto put32 = [&file](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
      file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, 54 + dataBytes);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  put32(34, dataBytes);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t at = 54 + static_cast<size_t>(y * rowBytes + x * 3);
      // Pixels are stored blue, green, red: 0xFF00FF gives the bytes FF, 00, FF.
      file[at] = static_cast<char>(rgb & 0xFF);
      file[at + 1] = static_cast<char>((rgb >> 8) & 0xFF);
      file[at + 2] = static_cast<char>((rgb >> 16) & 0xFF);
    }
  }
  WriteText(path, file);
}

// Allows 40 per 8-bit channel so blended or scaled pictures still match: 0xF000F0 is near 0xFF00FF
// (15 off in each), 0x800080 is not; the top byte is never compared.
bool Near(uint32_t colour, uint32_t wanted) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((colour >> shift) & 0xFF), b = static_cast<int>((wanted >> shift) & 0xFF);
    if (std::abs(a - b) > 40)
      return false;
  }
  return true;
}

class DesktopIconsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ok()) << "Xvfb did not start";
    home_.WriteSettings("[General]\nShow%20dialog=0\n");
    desk_ = home_.root() / "home" / "Desktop";
    fs::create_directories(desk_);
    // The desktop's handler for text: a recorder registered through mimeapps.list.
    const fs::path recorder = home_.root() / "recorder.sh";
    // The recorder writes each argument on its own line into "opened", so a single line there
    // shows the path arrived as one argument.
    WriteText(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                            (home_.root() / "opened").string() + "\"\n");
    // Owner read, write and execute, so the handler can be run.
    fs::permissions(recorder, fs::perms::owner_all);
    // Maps text/plain to recorder.desktop, whose %f hands the file's path to the script.
    WriteText(home_.root() / "config" / "mimeapps.list",
              "[Default Applications]\ntext/plain=recorder.desktop\n");
    WriteText(home_.root() / "data" / "applications" / "recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                  " %f\nMimeType=text/plain;\n");
  }

  void StartWindowManager() {
    // Kept in the fixture so openbox runs for the whole test.
    windowManager_ = std::make_unique<xtest::Child>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}, home_.Environment(),
        home_.root() / "openbox");
    // Waits until the root names a window manager's check window, so openbox manages windows
    // before the player maps its own.
    ASSERT_TRUE(xtest::WaitUntil(
        [&] { return Tool("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; },
        10s))
        << "openbox did not start";
  }

  std::unique_ptr<xtest::Child> StartPlayer() {
    auto player = std::make_unique<xtest::Child>(
        std::vector<std::string>{QUENLOW_PLAYER_PATH, "--verbose"}, home_.Environment(),
        home_.root() / ("player-" + std::to_string(runs_++)));
    return player;
  }

  std::optional<xtest::WindowInfo> PlayerWindow() const {
    // A window manager puts the client inside its frame, so each frame and its direct children are
    // searched; the frame must be viewable and the client titled Quenlow with the desktop window
    // type.
    for (const auto& frame : xtest::TopLevelWindows(xvfb_.connection(), xvfb_.root())) {
      for (const xcb_window_t window : WithChildren(frame.id)) {
        const auto types = xtest::AtomNames(xvfb_.connection(), window, "_NET_WM_WINDOW_TYPE");
        if (Title(window) == "Quenlow" && frame.viewable &&
            std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_DESKTOP") != types.end()) {
          // Keeps the frame's details but points id at the client, so pixel reads go to the
          // player's own window.
          xtest::WindowInfo info = frame;
          info.id = window;
          return info;
        }
      }
    }
    return std::nullopt;
  }

  // The top-level window (a window manager's frame, or the window itself) holding `window`:
  // its index in the stacking order, bottom first; -1 when not found.
  int StackingIndex(xcb_window_t window) const {
    const auto frames = xtest::TopLevelWindows(xvfb_.connection(), xvfb_.root());
    for (size_t i = 0; i < frames.size(); ++i) {
      const auto inside = WithChildren(frames[i].id);
      if (std::find(inside.begin(), inside.end(), window) != inside.end())
        return static_cast<int>(i);
    }
    return -1;
  }

  std::vector<xcb_window_t> WithChildren(xcb_window_t window) const {
    std::vector<xcb_window_t> all{window};
    // The reply is allocated by xcb and freed here; when the query fails, only the window itself
    // is returned.
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(xvfb_.connection(), xcb_query_tree(xvfb_.connection(), window), nullptr);
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        all.push_back(children[i]);
      free(tree);
    }
    return all;
  }

  std::string Title(xcb_window_t window) const {
    // xprop prints the name between double quotes; the text between the first and last quote is
    // taken, and empty is returned when there is no quote.
    const std::string text = Tool("xprop -id " + std::to_string(window) + " WM_NAME");
    const size_t quote = text.find('"');
    return quote == std::string::npos ? std::string() : text.substr(quote + 1, text.rfind('"') - quote - 1);
  }

  bool ShowsColourAt(xcb_window_t window, int x, int y, uint32_t rgb) const {
    return Near(xtest::PixelAt(xvfb_.connection(), window, x, y), rgb);
  }

  std::string Tool(const std::string& command) const {
    // DISPLAY points at the private server, and error output is merged so failures show in the
    // returned text.
    return xtest::RunTool("DISPLAY=" + xvfb_.display() + " " + command + " 2>&1");
  }
  void Xdotool(const std::string& arguments) const { Tool("xdotool " + arguments); }

  // The centre of a cell's icon, in screen pixels.
  static std::string IconAt(int column, int row) {
    // IconAt(1, 0) gives "144 30": 48 is the column's centre, and 30 points at the picture above
    // the label.
    return std::to_string(column * 96 + 48) + " " + std::to_string(row * 96 + 30);
  }

  xtest::Xvfb xvfb_{kWidth, kHeight};
  // Built from xvfb_'s display, so xvfb_ must stay declared first to be constructed first.
  xtest::PlayerHome home_{xvfb_.display()};
  fs::path desk_;
  std::unique_ptr<xtest::Child> windowManager_;
  int runs_ = 0;
};

TEST_F(DesktopIconsE2eTest, TheIconsShowOverTheAnimationAndWorkLikeADesktop) {
  // Cells in order: the folder, then by name: launcher, notes, photo.
  fs::create_directories(desk_ / "Folder");
  // The launcher's picture is kept outside the desktop folder so it does not get an icon of its
  // own.
  WriteBmp(home_.root() / "launcher-icon.bmp", 48, 48, 0xFF00FF);
  WriteText(desk_ / "launcher.desktop",
            "[Desktop Entry]\nType=Application\nName=Launcher\nIcon=" +
                (home_.root() / "launcher-icon.bmp").string() + "\nExec=/usr/bin/touch " +
                (home_.root() / "launched").string() + "\n");
  // No execute bit; the later step expects the player to ask before running such a launcher.
  fs::permissions(desk_ / "launcher.desktop", fs::perms::owner_read | fs::perms::owner_write);
  WriteText(desk_ / "notes.txt", "hello");
  WriteBmp(desk_ / "photo.bmp", 64, 64, 0x00FF00);
  StartWindowManager();
  auto player = StartPlayer();
  std::optional<xtest::WindowInfo> window;
  // Assigning inside the lambda keeps the window that was found.
  ASSERT_TRUE(xtest::WaitUntil([&] { return (window = PlayerWindow()).has_value(); }, kStartTimeout))
      << player->StandardError();
  const xcb_window_t id = window->id;
  // The launcher's own picture and the photo's thumbnail, over the animation.
  ASSERT_TRUE(xtest::WaitUntil([&] { return ShowsColourAt(id, 48, 96 + 30, 0xFF00FF); }, kStartTimeout))
      << player->StandardError();
  EXPECT_TRUE(ShowsColourAt(id, 144, 30, 0x00FF00));  // photo.bmp in cell (1, 0)
  EXPECT_TRUE(fs::exists(home_.root() / "cache" / "thumbnails" / "normal"));

  // Double click opens a file with the desktop's handler, its path one argument.
  Xdotool("mousemove " + IconAt(0, 2) + " click --repeat 2 --delay 60 1");
  EXPECT_TRUE(xtest::WaitUntil([&] { return fs::exists(home_.root() / "opened"); }, 10s));
  EXPECT_EQ(ReadText(home_.root() / "opened"), (desk_ / "notes.txt").string() + "\n");

  // An untrusted launcher asks first; declined, it does not run.
  Xdotool("mousemove " + IconAt(0, 1) + " click --repeat 2 --delay 60 1");
  // Empty output means no window with that title exists.
  auto question = [&] { return Tool("xdotool search --name 'Untrusted launcher'"); };
  ASSERT_TRUE(xtest::WaitUntil([&] { return !question().empty(); }, 10s));
  // The first line of xdotool's answer is the first matching window's id.
  const std::string box = question().substr(0, question().find('\n'));
  // Escape declines the question.
  Xdotool("windowactivate --sync " + box + " key Escape");
  EXPECT_TRUE(xtest::WaitUntil([&] { return question().empty(); }, 10s));
  // Gives a launch that might still follow the answer time to create its file before its absence
  // is checked.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(home_.root() / "launched"));

  // A drag moves the photo; its place is stored.
  Xdotool("mousemove " + IconAt(1, 0) + " mousedown 1 mousemove 250 120 mousemove " +
          IconAt(3, 1) + " mouseup 1");
  // The photo now shows in cell (3, 1), at 336 across and 126 down; the pointer reached it through
  // 250, 120, so the drag moves in steps.
  EXPECT_TRUE(xtest::WaitUntil([&] { return ShowsColourAt(id, 3 * 96 + 48, 96 + 30, 0x00FF00); }, 10s));
  // Positions are stored as column,row,name.
  EXPECT_NE(home_.ReadSettings().find("3,1,photo.bmp"), std::string::npos) << home_.ReadSettings();

  // F2 renames in place.
  Xdotool("mousemove " + IconAt(0, 2) + " click 1");
  // Nine BackSpaces clear "notes.txt", nine characters long, before the new name is typed; cell
  // (0, 2) still holds the notes, since only the photo moved.
  Xdotool("key F2 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
          "BackSpace type memo.txt");
  Xdotool("key Return");
  EXPECT_TRUE(xtest::WaitUntil([&] { return fs::exists(desk_ / "memo.txt"); }, 10s));

  // Delete moves the selection to the Trash.
  Xdotool("mousemove " + IconAt(3, 1) + " click 1 key Delete");
  EXPECT_TRUE(xtest::WaitUntil([&] { return !fs::exists(desk_ / "photo.bmp"); }, 10s));
  EXPECT_TRUE(fs::exists(home_.root() / "data" / "Trash" / "files" / "photo.bmp"));

  // A file made in the folder appears.
  WriteBmp(desk_ / "zebra.bmp", 32, 32, 0x0000FF);
  // With the photo gone and the notes now memo.txt, zebra.bmp is fourth in order and takes cell
  // (1, 0), drawn blue at 144 across, 30 down.
  EXPECT_TRUE(xtest::WaitUntil([&] { return ShowsColourAt(id, 48 + 96, 30, 0x0000FF); }, 10s))
      << player->StandardError();
}

TEST_F(DesktopIconsE2eTest, PositionsSurviveARestart) {
  WriteBmp(desk_ / "photo.bmp", 64, 64, 0x00FF00);
  // A position stored before the start must put the photo in cell (2, 2), at 240 across and 222
  // down.
  home_.WriteSettings("[General]\nShow%20dialog=0\n%22Desktop%20icon%20positions%22=\"2,2,photo.bmp\"\n");
  StartWindowManager();
  auto player = StartPlayer();
  std::optional<xtest::WindowInfo> window;
  ASSERT_TRUE(xtest::WaitUntil([&] { return (window = PlayerWindow()).has_value(); }, kStartTimeout));
  EXPECT_TRUE(xtest::WaitUntil([&] { return ShowsColourAt(window->id, 2 * 96 + 48, 2 * 96 + 30, 0x00FF00); },
                               kStartTimeout))
      << home_.ReadSettings();
}

TEST_F(DesktopIconsE2eTest, OurDesktopStacksAboveAnotherDesktopWindowWhileIconsShow) {
  StartWindowManager();
  xcb_connection_t* x = xvfb_.connection();
  // A screen-sized desktop-type window of another program and a small ordinary window, both mapped
  // before the player starts.
  const xcb_window_t other = xtest::CreatePlainWindow(x, xvfb_.root(), 0, 0, kWidth, kHeight, "file manager desktop");
  // The type is set before mapping, so openbox sees it when it takes the window on.
  Tool("xprop -id " + std::to_string(other) +
       " -f _NET_WM_WINDOW_TYPE 32a -set _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_DESKTOP");
  xcb_map_window(x, other);
  xcb_flush(x);
  const xcb_window_t ordinary = xtest::CreatePlainWindow(x, xvfb_.root(), 10, 10, 60, 60, "ordinary");
  xcb_map_window(x, ordinary);
  xcb_flush(x);

  auto player = StartPlayer();
  std::optional<xtest::WindowInfo> window;
  ASSERT_TRUE(xtest::WaitUntil([&] { return (window = PlayerWindow()).has_value(); }, kStartTimeout));
  // Indices count bottom first, so a higher index is above.
  EXPECT_TRUE(xtest::WaitUntil(
      [&] { return StackingIndex(window->id) > StackingIndex(other); }, 10s))
      << "ours " << StackingIndex(window->id) << ", other " << StackingIndex(other);
  // Ours must stay below ordinary windows.
  EXPECT_LT(StackingIndex(window->id), StackingIndex(ordinary));
  // The player reports the other desktop window on its error output.
  EXPECT_NE(player->StandardError().find("another program's desktop window"), std::string::npos);
}

}  // namespace
