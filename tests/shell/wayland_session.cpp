/*
 * Drives a headless sway for end-to-end tests: it runs as a test user under root, and as the
 * test's own user otherwise. The constructor prepares a private runtime folder and config, starts
 * sway through AsUser, and waits until its Wayland and IPC sockets appear. From then on
 * SessionEnvironment points clients at those sockets by absolute path. Run, Start, Command and
 * Screenshot all launch clients as the test's own user with exactly that environment. Screenshots
 * come back as PPM files, which are read into Shot and then compared with LitShare and
 * MeanDifference.
 */
#include "wayland_session.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace wltest {
namespace {

using namespace std::chrono_literals;

// The user the compositor runs as when the tests run as root.
constexpr const char* kUser = "quenlow-test";

// Makes the test user if it is missing and returns its ids. It returns false only when the user
// cannot be found afterwards.
bool EnsureUser(uid_t* uid, gid_t* gid) {
  if (::getpwnam(kUser) == nullptr) {
    const std::string command = std::string("useradd --system --no-create-home --shell "
                                            "/usr/sbin/nologin ") +
                                kUser + " >/dev/null 2>&1";
    // A failed useradd is tolerated if the user exists anyway, e.g. when it was made meanwhile.
    if (std::system(command.c_str()) != 0 && ::getpwnam(kUser) == nullptr)
      return false;
  }
  // Looked up again because the first lookup may have run before useradd.
  const passwd* entry = ::getpwnam(kUser);
  if (entry == nullptr)
    return false;
  *uid = entry->pw_uid;
  *gid = entry->pw_gid;
  return true;
}

// Returns the whole file as bytes, and an empty string if it cannot be read.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// grim's binary PPM (P6, maximum 255).
Shot ReadPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  // Skips the single whitespace byte that separates the header from the binary pixels.
  in.get();
  Shot shot;
  // Any other header gives a Shot of width 0, which callers treat as a failed screenshot.
  if (magic != "P6" || width <= 0 || height <= 0 || maximum != 255)
    return shot;
  // The byte count is computed in size_t so a large width times height does not overflow int.
  std::vector<unsigned char> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the header promises also yields an empty Shot.
  if (!in)
    return shot;
  shot.width = width;
  shot.height = height;
  shot.pixels.resize(bytes.size() / 3);
  for (size_t i = 0; i < shot.pixels.size(); ++i)
    shot.pixels[i] = (uint32_t{bytes[i * 3]} << 16) | (uint32_t{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
  return shot;
}

}  // namespace

// The rectangle's right and bottom are exclusive. A pixel counts as lit if it differs from
// `background` and any channel exceeds 24. So 0x181818 is not lit, and 0x191010 is lit because
// 0x19 is 25.
double LitShare(const Shot& shot, uint32_t background, int left, int top, int right, int bottom) {
  size_t lit = 0, total = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const uint32_t pixel = shot.At(x, y);
      ++total;
      if (pixel != background &&
          (((pixel >> 16) & 0xFF) > 24 || ((pixel >> 8) & 0xFF) > 24 || (pixel & 0xFF) > 24))
        ++lit;
    }
  }
  // An empty rectangle gives 0, not a division by zero.
  return total == 0 ? 0.0 : static_cast<double>(lit) / static_cast<double>(total);
}

double LitShare(const Shot& shot, uint32_t background) {
  return LitShare(shot, background, 0, 0, shot.width, shot.height);
}

// Both rectangles start at row 0 and differ only in their left edge. For example, one pixel
// 0x000000 against 0x0A0000 gives 10 / 3, about 3.33.
double MeanDifference(const Shot& a, int aLeft, const Shot& b, int bLeft, int width, int height) {
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = a.At(aLeft + x, y), q = b.At(bLeft + x, y);
      for (int shift : {0, 8, 16})
        sum += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
    }
  }
  return width * height == 0 ? 0.0 : sum / (3.0 * width * height);
}

// The steps run in order: choose the user, make the runtime folder owner-only, write the config,
// hand the folder to the user, start sway, then wait for its sockets. Each early return leaves ok_
// false with failure_ set.
Sway::Sway(const std::string& config) {
  if (dir_.path().empty()) {
    failure_ = "no temporary folder";
    return;
  }
  if (::geteuid() == 0) {
    switchUser_ = true;
    if (!EnsureUser(&uid_, &gid_)) {
      failure_ = std::string("cannot make the user ") + kUser;
      return;
    }
  } else {
    uid_ = ::geteuid();
    gid_ = ::getegid();
  }
  runtime_ = dir_.path() / "runtime";
  std::filesystem::create_directories(runtime_);
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const std::filesystem::path configFile = dir_.path() / "sway.conf";
  // XWayland is always disabled ahead of the caller's lines.
  std::ofstream(configFile) << "xwayland disable\n" << config;
  // Done after the config is written, so the compositor's user owns it and the runtime folder.
  GiveToUser(dir_.path());

  // At this point both socket fields are empty, so sway gets neither WAYLAND_DISPLAY nor SWAYSOCK.
  std::map<std::string, std::string> environment = SessionEnvironment();
  environment["WLR_BACKENDS"] = "headless";
  environment["WLR_RENDERER"] = "pixman";
  environment["WLR_LIBINPUT_NO_DEVICES"] = "1";
  sway_ = std::make_unique<xtest::Child>(
      AsUser(environment, {"/usr/bin/sway", "-c", configFile.string()}, switchUser_),
      std::map<std::string, std::string>{}, dir_.path() / "sway");
  // The Wayland socket and sway's IPC socket appear in the runtime folder.
  ok_ = xtest::WaitUntil(
      [this] {
        // The folder is rescanned on every try until both sockets are seen or 15 seconds pass.
        for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
          const std::string name = entry.path().filename().string();
          // The display's companion ".lock" file shares the "wayland-" prefix and is skipped.
          if (name.rfind("wayland-", 0) == 0 && entry.path().extension() != ".lock")
            waylandDisplay_ = name;
          if (name.rfind("sway-ipc.", 0) == 0)
            swaySocket_ = entry.path().string();
        }
        return !waylandDisplay_.empty() && !swaySocket_.empty();
      },
      15s);
  if (!ok_)
    failure_ = "sway did not start: " + CompositorLog();
}

// The compositor child goes first, before the temporary folder holding its sockets and logs.
Sway::~Sway() {
  sway_.reset();
}

// HOME and XDG_RUNTIME_DIR both point at the private runtime folder, and PATH is fixed.
std::map<std::string, std::string> Sway::SessionEnvironment() const {
  std::map<std::string, std::string> environment = {
      {"PATH", "/usr/bin:/bin"},
      {"HOME", runtime_.string()},
      {"XDG_RUNTIME_DIR", runtime_.string()},
      {"LC_ALL", "C"},
  };
  // An absolute path: clients of another user (root) find the socket without sharing the
  // runtime folder's name.
  if (!waylandDisplay_.empty())
    environment["WAYLAND_DISPLAY"] = (runtime_ / waylandDisplay_).string();
  if (!swaySocket_.empty())
    environment["SWAYSOCK"] = swaySocket_;
  return environment;
}

// The result is [setpriv prefix] /usr/bin/env -i NAME=VALUE… argv, with the variables in the map's
// name order.
std::vector<std::string> Sway::AsUser(const std::map<std::string, std::string>& environment,
                                      const std::vector<std::string>& argv, bool switchUser) const {
  std::vector<std::string> result;
  if (switchUser) {
    result = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
              "--regid=" + std::to_string(gid_), "--clear-groups"};
  }
  // Nothing of the test's own environment (root's runtime folder, display) leaks in.
  result.insert(result.end(), {"/usr/bin/env", "-i"});
  for (const auto& [name, value] : environment)
    result.push_back(name + "=" + value);
  result.insert(result.end(), argv.begin(), argv.end());
  return result;
}

// shots_ is shared with Screenshot, so every log folder and picture name is unique.
int Sway::Run(const std::vector<std::string>& argv) {
  xtest::Child child(AsUser(SessionEnvironment(), argv, false), {},
                     dir_.path() / ("run-" + std::to_string(++shots_)));
  // A client still running after 20 seconds reports -1.
  return child.WaitForExit(20s).value_or(-1);
}

// `extra` overrides session variables of the same name. The child is returned running, without
// waiting.
std::unique_ptr<xtest::Child> Sway::Start(const std::vector<std::string>& argv,
                                          const std::map<std::string, std::string>& extra,
                                          const std::string& name) {
  std::map<std::string, std::string> environment = SessionEnvironment();
  for (const auto& [key, value] : extra)
    environment[key] = value;
  return std::make_unique<xtest::Child>(AsUser(environment, argv, false),
                                        std::map<std::string, std::string>{}, dir_.path() / name);
}

bool Sway::Command(const std::string& command) {
  return Run({"/usr/bin/swaymsg", command}) == 0;
}

Shot Sway::Screenshot(const std::string& output) {
  // Each screenshot gets a fresh file in the runtime folder, which is removed once read.
  const std::filesystem::path file = runtime_ / ("shot-" + std::to_string(++shots_) + ".ppm");
  std::vector<std::string> argv = {"/usr/bin/grim", "-t", "ppm"};
  if (!output.empty())
    argv.insert(argv.end(), {"-o", output});
  argv.push_back(file.string());
  // A failing grim gives an empty Shot, just like an unreadable file.
  if (Run(argv) != 0)
    return {};
  Shot shot = ReadPpm(file);
  std::filesystem::remove(file);
  return shot;
}

// Does nothing unless running as root. chown failures are ignored.
void Sway::GiveToUser(const std::filesystem::path& path) const {
  if (!switchUser_)
    return;
  [[maybe_unused]] int ignored = ::chown(path.c_str(), uid_, gid_);
  if (!std::filesystem::is_directory(path))
    return;
  // Every entry below a folder is handed over too.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    ignored = ::chown(entry.path().c_str(), uid_, gid_);
}

std::string Sway::CompositorLog() const {
  return ReadText(dir_.path() / "sway.err");
}

}  // namespace wltest
