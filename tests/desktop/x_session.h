#pragma once

// Test support for everything that needs an X server: a private Xvfb per test, child
// processes that are always reaped, a throw-away home, and a few xcb look-ups. Children
// are killed when their owner goes, so a failing test leaves nothing running.

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xtest {

using namespace std::chrono_literals;

// Polls `condition` every 20 ms until it holds or `timeout` passes; returns the last result.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// A child process with its own environment and its output in files.
class Child {
 public:
  // Starts `argv` (argv[0] a path) with the current environment plus `environment`.
  // Standard output and error go to `outputPrefix` + ".out" / ".err".
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
        const std::filesystem::path& outputPrefix);
  ~Child();  // SIGTERM, then SIGKILL after a second; always reaped
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status (or 128 + signal) once the child has ended within `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  bool Running();
  std::string StandardError() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path outputPrefix_;
};

// A directory that is removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A private X server (Xvfb, 24-bit) on a display number it picks itself.
class Xvfb {
 public:
  Xvfb(int width, int height);
  // Another X server started the same way: `server` is its path and arguments (without
  // -displayfd), `environment` added to ours (Xephyr's DISPLAY, the server hosting it).
  Xvfb(std::vector<std::string> server, const std::map<std::string, std::string>& environment);
  ~Xvfb();
  bool ok() const { return connection_ != nullptr; }
  const std::string& display() const { return display_; }  // ":N"
  xcb_connection_t* connection() const { return connection_; }
  xcb_window_t root() const { return root_; }

 private:
  std::unique_ptr<Child> server_;
  TempDir logs_;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

// A home for the player under test: HOME, the XDG folders and a private runtime folder,
// plus the variables that keep it off real devices and buses.
class PlayerHome {
 public:
  explicit PlayerHome(const std::string& display);
  std::map<std::string, std::string> Environment() const { return environment_; }
  std::map<std::string, std::string>& environment() { return environment_; }
  std::filesystem::path root() const { return dir_.path(); }
  std::filesystem::path SettingsFile() const;
  // Writes the settings file (QSettings' INI text) before the player starts.
  void WriteSettings(const std::string& text) const;
  std::string ReadSettings() const;

 private:
  TempDir dir_;
  std::map<std::string, std::string> environment_;
};

// --- xcb look-ups on the test's own connection ---

struct WindowInfo {
  xcb_window_t id = 0;
  std::string title;
  bool viewable = false;
  int x = 0, y = 0, width = 0, height = 0;
};
// The root's children, bottom of the stacking order first.
std::vector<WindowInfo> TopLevelWindows(xcb_connection_t* connection, xcb_window_t root);
std::vector<std::string> AtomNames(xcb_connection_t* connection, xcb_window_t window,
                                   const char* property);
// Counts pixels of a window's area brighter than black (any channel above 24), sampling
// every `step`-th pixel in both directions; `total` receives the number sampled.
size_t CountLitPixels(xcb_connection_t* connection, xcb_window_t window, int step, size_t* total);
// The colour (0xRRGGBB) of one pixel of a window.
uint32_t PixelAt(xcb_connection_t* connection, xcb_window_t window, int x, int y);
// Every pixel of a window (0xRRGGBB, rows top first) and its size; empty when it cannot
// be read (unmapped, or reaching outside the screen).
std::vector<uint32_t> WindowPixels(xcb_connection_t* connection, xcb_window_t window, int* width,
                                   int* height);
// Resizes a top-level window as a window manager would on a user's drag.
void ResizeWindow(xcb_connection_t* connection, xcb_window_t window, int width, int height);
// A plain top-level window made by the test, as another program would; mapped when asked.
xcb_window_t CreatePlainWindow(xcb_connection_t* connection, xcb_window_t root, int x, int y,
                               int width, int height, const std::string& title);
// Asks a window to close the way a window manager does (WM_DELETE_WINDOW).
void RequestClose(xcb_connection_t* connection, xcb_window_t window);

// Runs a shell command (xprop, xwininfo) and returns its standard output.
std::string RunTool(const std::string& command);

}  // namespace xtest
