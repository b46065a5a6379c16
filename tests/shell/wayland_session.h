#pragma once

// A headless sway for the Wayland tests: no GPU (pixman renderer), no input devices, no
// XWayland, run as an unprivileged user because sway refuses root. Under root the user
// is made when missing; otherwise the test's own user runs it. Its clients (the player,
// swaymsg, grim) run as the test's own user and reach it by absolute socket paths, so
// the player under test needs no access for the unprivileged user. Everything it starts
// is killed and reaped when it goes, also on failure.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "x_session.h"

namespace wltest {

// A screenshot (grim's PPM), pixels 0xRRGGBB with rows top first.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The share of pixels brighter than black (a channel above 24) and other than
// `background` (the compositor's own) in a rectangle of it.
double LitShare(const Shot& shot, uint32_t background, int left, int top, int right, int bottom);
double LitShare(const Shot& shot, uint32_t background);
// The mean difference per channel (0..255) between two rectangles of the same size.
double MeanDifference(const Shot& a, int aLeft, const Shot& b, int bLeft, int width, int height);

class Sway {
 public:
  // `config`: lines of sway's configuration (outputs); the rest is set here.
  explicit Sway(const std::string& config);
  ~Sway();
  bool ok() const { return ok_; }
  const std::string& failure() const { return failure_; }

  // Runs `argv` (argv[0] a path) in the compositor's session and waits for it; returns
  // its exit status.
  int Run(const std::vector<std::string>& argv);
  // Starts `argv` with the session's variables and `extra`, nothing else.
  std::unique_ptr<xtest::Child> Start(const std::vector<std::string>& argv,
                                      const std::map<std::string, std::string>& extra,
                                      const std::string& name);
  // swaymsg with `command`; true on success.
  bool Command(const std::string& command);
  // A screenshot of one output (empty name: the whole layout); empty on failure.
  Shot Screenshot(const std::string& output = "");
  // Makes `path` and everything below it the compositor user's (under root).
  void GiveToUser(const std::filesystem::path& path) const;
  const std::filesystem::path& runtime() const { return runtime_; }
  const std::filesystem::path& logs() const { return dir_.path(); }
  std::string CompositorLog() const;

 private:
  // `argv` with exactly `environment`, as the compositor's user when `switchUser`.
  std::vector<std::string> AsUser(const std::map<std::string, std::string>& environment,
                                  const std::vector<std::string>& argv, bool switchUser) const;
  std::map<std::string, std::string> SessionEnvironment() const;

  bool ok_ = false;
  std::string failure_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool switchUser_ = false;
  xtest::TempDir dir_;
  std::filesystem::path runtime_;
  std::string waylandDisplay_;
  std::string swaySocket_;
  std::unique_ptr<xtest::Child> sway_;
  int shots_ = 0;
};

}  // namespace wltest
