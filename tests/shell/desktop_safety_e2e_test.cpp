// The desktop is left as it was found: the real player on a private Xvfb, with and without
// a window manager (openbox), beside a file manager's desktop window and a wallpaper
// setter's root properties made by the test. Killed with SIGKILL or asked to quit, it
// leaves no window behind, no root property changed and the other desktop window where it
// was; the start after a kill meets the dead player's socket file and plays all the same.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "x_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 240;
constexpr auto kStartTimeout = 20s;

struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Freed = std::unique_ptr<T, FreeDeleter>;
// An xcb reply (null on failure), freed when it goes.
template <typename T>
Freed<T> Take(T* reply) {
  return Freed<T>(reply);
}

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
  const auto reply = Take(xcb_intern_atom_reply(
      x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : 0;
}

std::string AtomName(xcb_connection_t* x, xcb_atom_t atom) {
  const auto reply = Take(xcb_get_atom_name_reply(x, xcb_get_atom_name(x, atom), nullptr));
  if (!reply)
    return "atom " + std::to_string(atom);
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// Every property of a window, by name, as "TYPE/format: value": 32-bit items as numbers,
// text as it is. Two readings compare equal when nothing was changed.
std::map<std::string, std::string> Properties(xcb_connection_t* x, xcb_window_t window) {
  std::map<std::string, std::string> properties;
  const auto list = Take(xcb_list_properties_reply(x, xcb_list_properties(x, window), nullptr));
  if (!list)
    return properties;
  const xcb_atom_t* atoms = xcb_list_properties_atoms(list.get());
  for (int i = 0; i < xcb_list_properties_atoms_length(list.get()); ++i) {
    const auto value = Take(xcb_get_property_reply(
        x, xcb_get_property(x, 0, window, atoms[i], XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
        nullptr));
    if (!value)
      continue;
    std::string text = AtomName(x, value->type) + "/" + std::to_string(value->format) + ":";
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(value.get()));
    const int length = xcb_get_property_value_length(value.get());
    if (value->format == 32) {
      for (int item = 0; item < length / 4; ++item) {
        uint32_t word = 0;
        std::memcpy(&word, bytes + item * 4, 4);
        text += " " + Hex(word);
      }
    } else {
      text += " \"" + std::string(bytes, static_cast<size_t>(length)) + "\"";
    }
    properties[AtomName(x, atoms[i])] = text;
  }
  return properties;
}

// Every window below `window`, depth first in stacking order (bottom first), one line each:
// id, parent, map state and geometry.
void AppendTree(xcb_connection_t* x, xcb_window_t window, std::vector<std::string>& lines) {
  const auto tree = Take(xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr));
  if (!tree)
    return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const auto attributes = Take(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr));
    const auto geometry =
        Take(xcb_get_geometry_reply(x, xcb_get_geometry(x, children[i]), nullptr));
    if (!attributes || !geometry)
      continue;  // destroyed in between: the next reading tells
    static constexpr const char* kMapStates[] = {"unmapped", "unviewable", "viewable"};
    lines.push_back(Hex(children[i]) + " in " + Hex(window) + " " +
                    kMapStates[std::min<int>(attributes->map_state, 2)] + " " +
                    std::to_string(geometry->x) + "," + std::to_string(geometry->y) + " " +
                    std::to_string(geometry->width) + "x" + std::to_string(geometry->height));
    AppendTree(x, children[i], lines);
  }
}

// What another program sees of the desktop: the root's properties, those of the file
// manager's desktop window, and the whole window tree with its stacking order.
struct DesktopState {
  std::map<std::string, std::string> root;
  std::map<std::string, std::string> otherDesktop;
  std::vector<std::string> tree;
  bool operator==(const DesktopState&) const = default;
};

// A property's value as a message shows it: long ones (icons) cut short.
std::string Shown(const std::string& value) {
  constexpr size_t kLongest = 160;
  return value.size() <= kLongest ? value : value.substr(0, kLongest) + "...";
}

std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  std::string text;
  for (const auto& [name, value] : before) {
    const auto found = after.find(name);
    if (found == after.end())
      text += "  removed " + name + " = " + Shown(value) + "\n";
    else if (found->second != value)
      text += "  changed " + name + " = " + Shown(value) + "  ->  " + Shown(found->second) + "\n";
  }
  for (const auto& [name, value] : after) {
    if (!before.contains(name))
      text += "  added " + name + " = " + Shown(value) + "\n";
  }
  return text;
}

std::string Differences(const DesktopState& before, const DesktopState& after) {
  std::string text;
  if (const std::string root = Differences(before.root, after.root); !root.empty())
    text += "root window:\n" + root;
  if (const std::string other = Differences(before.otherDesktop, after.otherDesktop);
      !other.empty())
    text += "file manager's desktop window:\n" + other;
  if (before.tree != after.tree) {
    text += "window tree before:\n";
    for (const std::string& line : before.tree)
      text += "  " + line + "\n";
    text += "window tree after:\n";
    for (const std::string& line : after.tree)
      text += "  " + line + "\n";
  }
  return text;
}

class DesktopSafetyTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ok()) << "Xvfb did not start";
    home_.WriteSettings("[General]\nShow%20dialog=0\n");
    fs::create_directories(home_.root() / "home" / "Desktop");
    if (WithWindowManager()) {
      windowManager_ = std::make_unique<xtest::Child>(
          std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}, home_.Environment(),
          home_.root() / "openbox");
      ASSERT_TRUE(xtest::WaitUntil(
          [&] { return Properties(x(), root()).contains("_NET_SUPPORTED"); }, kStartTimeout))
          << "openbox did not start";
    }
    SetWallpaperProperties();
    // A file manager's desktop window and one ordinary window, as a session has them.
    otherDesktop_ =
        xtest::CreatePlainWindow(x(), root(), 0, 0, kWidth, kHeight, "file manager desktop");
    const xcb_atom_t desktopType = Atom(x(), "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(x(), XCB_PROP_MODE_REPLACE, otherDesktop_, Atom(x(), "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &desktopType);
    xcb_map_window(x(), otherDesktop_);
    const xcb_window_t ordinary = xtest::CreatePlainWindow(x(), root(), 10, 10, 60, 60, "ordinary");
    xcb_map_window(x(), ordinary);
    xcb_flush(x());
    // The window manager takes the windows on (openbox drops map requests that come
    // while it is still starting up: ask again until it has them); then the desktop
    // holds still.
    if (WithWindowManager()) {
      ASSERT_TRUE(xtest::WaitUntil(
          [&] {
            const std::string clients = Properties(x(), root())["_NET_CLIENT_LIST"];
            if (clients.find(Hex(otherDesktop_)) != std::string::npos &&
                clients.find(Hex(ordinary)) != std::string::npos)
              return true;
            xcb_map_window(x(), otherDesktop_);
            xcb_map_window(x(), ordinary);
            xcb_flush(x());
            std::this_thread::sleep_for(100ms);
            return false;
          },
          kStartTimeout))
          << "openbox does not manage the windows";
    }
    std::optional<DesktopState> previous;
    ASSERT_TRUE(xtest::WaitUntil(
        [&] {
          std::this_thread::sleep_for(200ms);
          const DesktopState now = State();
          const bool settled = previous == now;
          previous = now;
          return settled;
        },
        kStartTimeout));
    before_ = State();
  }

  bool WithWindowManager() const { return GetParam(); }
  xcb_connection_t* x() const { return xvfb_.connection(); }
  xcb_window_t root() const { return xvfb_.root(); }

  // What a wallpaper setter (feh, nitrogen) leaves: the root's pixmap in both properties.
  void SetWallpaperProperties() {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x())).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(x());
    xcb_create_pixmap(x(), screen->root_depth, pixmap, root(), 8, 8);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
      xcb_change_property(x(), XCB_PROP_MODE_REPLACE, root(), Atom(x(), name), XCB_ATOM_PIXMAP, 32,
                          1, &pixmap);
    }
    xcb_flush(x());
  }

  DesktopState State() const {
    DesktopState state;
    state.root = Properties(x(), root());
    state.otherDesktop = Properties(x(), otherDesktop_);
    AppendTree(x(), root(), state.tree);
    return state;
  }

  // Waits until the desktop is as it was before the player (a window manager needs a
  // moment to let go of a window whose client is gone).
  void ExpectDesktopAsBefore() {
    DesktopState after;
    xtest::WaitUntil(
        [&] {
          after = State();
          return after == before_;
        },
        5s);
    EXPECT_TRUE(after == before_) << Differences(before_, after);
  }

  std::unique_ptr<xtest::Child> StartPlayer() {
    return std::make_unique<xtest::Child>(
        std::vector<std::string>{QUENLOW_PLAYER_PATH, "--verbose"}, home_.Environment(),
        home_.root() / ("player-" + std::to_string(runs_++)));
  }

  int Request(const std::string& option) {
    xtest::Child child({QUENLOW_PLAYER_PATH, option}, home_.Environment(),
                       home_.root() / ("request-" + std::to_string(runs_++)));
    return child.WaitForExit(10s).value_or(-1);
  }

  // Every window, at any depth, that names `pid` as its owner (_NET_WM_PID).
  std::vector<xcb_window_t> WindowsOf(pid_t pid) const {
    std::vector<xcb_window_t> found;
    std::vector<xcb_window_t> pending{root()};
    const xcb_atom_t pidAtom = Atom(x(), "_NET_WM_PID");
    while (!pending.empty()) {
      const xcb_window_t window = pending.back();
      pending.pop_back();
      const auto owner = Take(xcb_get_property_reply(
          x(), xcb_get_property(x(), 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
      if (owner && owner->format == 32 && xcb_get_property_value_length(owner.get()) == 4 &&
          *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) ==
              static_cast<uint32_t>(pid)) {
        found.push_back(window);
      }
      const auto tree = Take(xcb_query_tree_reply(x(), xcb_query_tree(x(), window), nullptr));
      if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        pending.insert(pending.end(), children,
                       children + xcb_query_tree_children_length(tree.get()));
      }
    }
    return found;
  }

  // The player's desktop window once it is viewable.
  std::optional<xcb_window_t> ViewableDesktopOf(pid_t pid) const {
    for (const xcb_window_t window : WindowsOf(pid)) {
      const auto types = xtest::AtomNames(x(), window, "_NET_WM_WINDOW_TYPE");
      const auto attributes = Take(
          xcb_get_window_attributes_reply(x(), xcb_get_window_attributes(x(), window), nullptr));
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
          std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_DESKTOP") != types.end())
        return window;
    }
    return std::nullopt;
  }

  // The top-level window (a window manager's frame, or the window itself) holding
  // `window`: its place in the stacking order, bottom first; -1 when there is none.
  int StackingIndex(xcb_window_t window) const {
    const auto topLevels = xtest::TopLevelWindows(x(), root());
    for (size_t i = 0; i < topLevels.size(); ++i) {
      for (xcb_window_t inside = window; inside != XCB_WINDOW_NONE && inside != root();) {
        if (inside == topLevels[i].id)
          return static_cast<int>(i);
        const auto tree = Take(xcb_query_tree_reply(x(), xcb_query_tree(x(), inside), nullptr));
        inside = tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
      }
    }
    return -1;
  }

  double LitShare(xcb_window_t window) const {
    size_t total = 0;
    const size_t lit = xtest::CountLitPixels(x(), window, 8, &total);
    return total == 0 ? 0.0 : static_cast<double>(lit) / static_cast<double>(total);
  }

  // Waits until `player` shows the animation on its desktop window, stacked just above
  // the file manager's (its icons are shown); returns that window.
  xcb_window_t ExpectPlaying(const xtest::Child& player) {
    std::optional<xcb_window_t> window;
    EXPECT_TRUE(xtest::WaitUntil(
        [&] {
          window = ViewableDesktopOf(player.pid());
          return window && LitShare(*window) > 0.5;
        },
        kStartTimeout))
        << player.StandardError();
    if (!window)
      return XCB_WINDOW_NONE;
    EXPECT_TRUE(xtest::WaitUntil(
        [&] { return StackingIndex(*window) == StackingIndex(otherDesktop_) + 1; }, 10s))
        << "ours " << StackingIndex(*window) << ", the file manager's "
        << StackingIndex(otherDesktop_);
    return *window;
  }

  fs::path SocketFile() const {
    return home_.root() / "runtime" / ("ZelManager-" + std::to_string(::getuid()));
  }

  xtest::Xvfb xvfb_{kWidth, kHeight};
  xtest::PlayerHome home_{xvfb_.display()};
  std::unique_ptr<xtest::Child> windowManager_;
  xcb_window_t otherDesktop_ = XCB_WINDOW_NONE;
  DesktopState before_;
  int runs_ = 0;
};

TEST_P(DesktopSafetyTest, AKilledPlayerLeavesTheDesktopAsItWasAndTheNextStartPlays) {
  auto first = StartPlayer();
  ExpectPlaying(*first);
  ASSERT_TRUE(fs::exists(SocketFile()));

  ASSERT_EQ(::kill(first->pid(), SIGKILL), 0);
  ASSERT_EQ(first->WaitForExit(10s), 128 + SIGKILL);
  EXPECT_TRUE(WindowsOf(first->pid()).empty());
  ExpectDesktopAsBefore();
  // No one closed the socket: the next start meets the dead player's file.
  ASSERT_TRUE(fs::exists(SocketFile()));

  auto second = StartPlayer();
  ExpectPlaying(*second);
  // It took the socket over: requests reach it, and quitting leaves the desktop as it was.
  EXPECT_EQ(Request("--quit"), 0);
  EXPECT_EQ(second->WaitForExit(10s), 0) << second->StandardError();
  EXPECT_TRUE(WindowsOf(second->pid()).empty());
  ExpectDesktopAsBefore();
  EXPECT_FALSE(fs::exists(SocketFile()));
}

// Started together (a login's autostart and a click): one player stays, the other gives
// way to it, and quitting leaves the desktop as it was.
TEST_P(DesktopSafetyTest, TwoPlayersStartedTogetherLeaveOneThatQuittingRemoves) {
  auto first = StartPlayer();
  auto second = StartPlayer();
  xtest::Child* staying = nullptr;
  xtest::Child* leaving = nullptr;
  ASSERT_TRUE(xtest::WaitUntil(
      [&] {
        if (!first->Running()) {
          staying = second.get();
          leaving = first.get();
        } else if (!second->Running()) {
          staying = first.get();
          leaving = second.get();
        }
        return staying != nullptr;
      },
      kStartTimeout))
      << "both still run\n"
      << first->StandardError() << "\n"
      << second->StandardError();
  EXPECT_EQ(leaving->WaitForExit(1s), 0) << leaving->StandardError();
  ExpectPlaying(*staying);
  EXPECT_TRUE(WindowsOf(leaving->pid()).empty());

  EXPECT_EQ(Request("--quit"), 0);
  EXPECT_EQ(staying->WaitForExit(10s), 0) << staying->StandardError();
  ExpectDesktopAsBefore();
  EXPECT_FALSE(fs::exists(SocketFile()));
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopSafetyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& withWindowManager) {
                           return std::string(withWindowManager.param ? "Openbox"
                                                                      : "NoWindowManager");
                         });

}  // namespace
