/*
 * Implements the X test helpers declared in x_session.h. Child forks and execs a program with a
 * merged environment and its output in files, and terminates and reaps it when destroyed. TempDir
 * makes a mkdtemp directory and removes it. Xvfb starts a server as a Child in a TempDir for logs,
 * learns its display number through -displayfd and connects to it. PlayerHome lays out a
 * throw-away home and the environment pointing at it. The free functions are blocking xcb queries:
 * each sends a request, waits for the reply and frees it through Reply. The pixel helpers read a
 * window's whole image on each call.
 */
#include "x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace xtest {
namespace {

// xcb hands out replies allocated with malloc, which must be released with free. Reply does that
// on scope exit, and a failed request leaves it empty.
struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// With only_if_exists set to 0 the atom is created when missing; the result is 0 only when no
// reply comes.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr));
  return reply ? reply->atom : 0;
}

// The name in the reply is not NUL-terminated, so its length is taken from the reply; a failed
// lookup gives an empty string.
std::string AtomName(xcb_connection_t* connection, xcb_atom_t atom) {
  const Reply<xcb_get_atom_name_reply_t> reply(
      xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
  if (!reply)
    return {};
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
}

// Reads at most 256 32-bit units, or 1024 bytes, of the title. A window without the property
// answers with format 0, which the check turns into an empty string.
std::string Title(xcb_connection_t* connection, xcb_window_t window) {
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, window, Atom(connection, "_NET_WM_NAME"),
                       Atom(connection, "UTF8_STRING"), 0, 256),
      nullptr));
  if (!reply || reply->format != 8)
    return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream writes and closes at the end of the statement; a file that cannot be
  // opened is skipped silently.
  std::ofstream(path, std::ios::binary) << text;
}

// A file that is missing or unreadable gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The condition is checked before the deadline, so it runs at least once even with a zero timeout.
// A 100 ms timeout gives about six checks, 20 ms apart.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (condition())
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(20ms);
  }
}

// --- Child ---

Child::Child(const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& environment,
             const std::filesystem::path& outputPrefix)
    : outputPrefix_(outputPrefix) {
  const std::string out = outputPrefix.string() + ".out";
  const std::string err = outputPrefix.string() + ".err";
  // Everything the child needs is built before fork: a test process may have threads,
  // and after fork only async-signal-safe calls are allowed until exec.
  std::map<std::string, std::string> merged;
  // The current environment goes into a map first, so a variable given in `environment` replaces
  // one of the same name rather than being added twice; entries without '=' are dropped.
  for (char** each = environ; *each != nullptr; ++each) {
    const std::string entry = *each;
    const size_t equals = entry.find('=');
    if (equals != std::string::npos)
      merged[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  for (const auto& [name, value] : environment)
    merged[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : merged)
    entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers point into the strings of `entries`, which must neither grow nor go away before
  // execve; they live in this constructor's frame, which the child keeps until exec.
  for (std::string& entry : entries)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = argv;
  std::vector<char*> args;
  for (std::string& arg : arguments)
    args.push_back(arg.data());
  args.push_back(nullptr);

  // The parent returns here with the child's pid, or with -1 when fork failed, which later makes
  // Running false and the destructor do nothing.
  pid_ = ::fork();
  if (pid_ != 0)
    return;
  // The files are opened in the child, mode 0600, and truncated; if one cannot be opened, dup2
  // fails and the child keeps the inherited stream.
  const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(outFd, 1);
  ::dup2(errFd, 2);
  ::execve(args[0], args.data(), envp.data());
  ::_exit(127);
}

Child::~Child() {
  // Nothing to stop when fork failed or the exit status has already been collected.
  if (pid_ <= 0 || status_)
    return;
  ::kill(pid_, SIGTERM);
  // SIGTERM gets one second; a child still running then gets SIGKILL and up to five more seconds,
  // during which Running reaps it.
  if (!WaitForExit(1000ms)) {
    ::kill(pid_, SIGKILL);
    WaitForExit(5000ms);
  }
}

// Returns nullopt while the child is still running at the timeout; reaping happens inside Running.
std::optional<int> Child::WaitForExit(std::chrono::milliseconds timeout) {
  WaitUntil([this] { return !Running(); }, timeout);
  return status_;
}

// Once reaped, the status is kept and waitpid is not called again, since the pid may belong to
// another process by then. waitpid returns 0 while the child runs, and any other value than the
// pid counts as running.
bool Child::Running() {
  if (status_ || pid_ <= 0)
    return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_)
    return true;
  // A child killed by SIGTERM, signal 15, reports 143; a normal exit reports its own code.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

std::string Child::StandardError() const {
  return ReadFile(outputPrefix_.string() + ".err");
}

// --- TempDir ---

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in place. On failure path_ stays empty, which makes the destructor
  // remove nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "quenlow-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr)
    path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps remove_all from throwing in a destructor.
  std::error_code ignored;
  if (!path_.empty())
    std::filesystem::remove_all(path_, ignored);
}

// --- Xvfb ---

Xvfb::Xvfb(int width, int height)
    : Xvfb({"/usr/bin/Xvfb", "-screen", "0",
            std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
            "-noreset"},
           {}) {}

// On any failure the object is left without a connection, and ok() reports false.
Xvfb::Xvfb(std::vector<std::string> server, const std::map<std::string, std::string>& environment) {
  // The server picks a free display number itself and writes it to this pipe.
  int fds[2];
  if (::pipe(fds) != 0)
    return;
  // The option goes right after the program path. The child inherits the write end through fork
  // and exec and writes the display number to that descriptor number.
  server.insert(server.begin() + 1, {"-displayfd", std::to_string(fds[1])});
  server_ = std::make_unique<Child>(server, environment, logs_.path() / "xserver");
  ::close(fds[1]);
  std::string number;
  char c = 0;
  // Bounded: Xvfb writes the number at once or dies, which closes the pipe.
  while (::read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  ::close(fds[0]);
  if (number.empty())
    return;
  // A server that writes "5" followed by a newline gives the display ":5".
  display_ = ":" + number;
  xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
  // xcb_connect returns a connection in an error state rather than null, and that still has to be
  // freed with xcb_disconnect.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
  // The root of the first screen, the only one the default arguments create.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

Xvfb::~Xvfb() {
  if (connection_)
    xcb_disconnect(connection_);
  // Members are destroyed in reverse order, so logs_ would go before server_. Resetting here stops
  // the server while its log folder still exists.
  server_.reset();
}

// --- PlayerHome ---

PlayerHome::PlayerHome(const std::string& display) {
  const std::filesystem::path root = dir_.path();
  for (const char* sub : {"home", "config", "data", "cache", "runtime"})
    std::filesystem::create_directories(root / sub);
  // The runtime folder is made owner-only (0700), which the XDG base directory rules require of
  // XDG_RUNTIME_DIR.
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  // These entries are merged over the test's own environment by Child, so each of them replaces
  // the inherited value of the same name.
  environment_ = {
      {"DISPLAY", display},
      {"HOME", (root / "home").string()},
      {"XDG_CONFIG_HOME", (root / "config").string()},
      {"XDG_DATA_HOME", (root / "data").string()},
      {"XDG_CACHE_HOME", (root / "cache").string()},
      {"XDG_RUNTIME_DIR", (root / "runtime").string()},
      {"QT_QPA_PLATFORM", "xcb"},
      {"WAYLAND_DISPLAY", ""},  // the X11 desktop, even when the tests run in a Wayland session
      {"SDL_AUDIODRIVER", "dummy"},
      // No session bus: nothing may be started on one (or autolaunched) by a test.
      {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
      {"DBUS_SYSTEM_BUS_ADDRESS", "disabled:"},
      {"LC_ALL", "C"},
  };
  // A sanitizer build's player reads the same options (suppressions) as the tests.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(name))
      environment_[name] = value;
}

// The settings path lies under the config folder that XDG_CONFIG_HOME points at.
std::filesystem::path PlayerHome::SettingsFile() const {
  return dir_.path() / "config" / "Tessivo" / "Lorimbe.conf";
}

void PlayerHome::WriteSettings(const std::string& text) const {
  // A fresh home has only the top-level config folder, so the file's parent folders are created
  // first.
  std::filesystem::create_directories(SettingsFile().parent_path());
  WriteFile(SettingsFile(), text);
}

std::string PlayerHome::ReadSettings() const {
  return ReadFile(SettingsFile());
}

// --- xcb look-ups ---

std::vector<WindowInfo> TopLevelWindows(xcb_connection_t* connection, xcb_window_t root) {
  // A failed tree query gives an empty list. A child whose attributes or geometry cannot be read
  // keeps the defaults: not viewable, at 0, 0 with size 0.
  std::vector<WindowInfo> windows;
  const Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!tree)
    return windows;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    WindowInfo info;
    info.id = children[i];
    info.title = Title(connection, children[i]);
    const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, children[i]), nullptr));
    // Viewable means the window and all its ancestors are mapped, not merely that map was
    // requested.
    info.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr));
    if (geometry) {
      // Geometry is relative to the parent, which is the root for these windows.
      info.x = geometry->x;
      info.y = geometry->y;
      info.width = geometry->width;
      info.height = geometry->height;
    }
    windows.push_back(info);
  }
  return windows;
}

// Reads at most 64 atoms and only a property of format 32; anything else gives an empty list.
std::vector<std::string> AtomNames(xcb_connection_t* connection, xcb_window_t window,
                                   const char* property) {
  std::vector<std::string> names;
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, window, Atom(connection, property), XCB_ATOM_ATOM, 0, 64),
      nullptr));
  if (!reply || reply->format != 32)
    return names;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes here, so dividing by 4 gives the number of 32-bit atoms.
  for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
    names.push_back(AtomName(connection, atoms[i]));
  return names;
}

namespace {

// The window's pixels as 0xRRGGBB words (24-bit TrueColor, 32 bits a pixel); empty when
// the window cannot be read.
std::vector<uint32_t> ReadPixels(xcb_connection_t* connection, xcb_window_t window, int* width,
                                 int* height) {
  const Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  if (!geometry)
    return {};
  *width = geometry->width;
  *height = geometry->height;
  // Asks for the whole window in ZPixmap format with all planes (~0u). The server refuses an
  // unmapped window or one reaching off the screen, which gives an empty result.
  const Reply<xcb_get_image_reply_t> image(
      xcb_get_image_reply(connection,
                          xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                        geometry->width, geometry->height, ~0u),
                          nullptr));
  if (!image)
    return {};
  const size_t count = static_cast<size_t>(*width) * static_cast<size_t>(*height);
  // Each pixel is taken as four bytes with no row padding; a shorter reply is rejected rather than
  // read past its end.
  if (static_cast<size_t>(xcb_get_image_data_length(image.get())) < count * 4)
    return {};
  std::vector<uint32_t> pixels(count);
  std::memcpy(pixels.data(), xcb_get_image_data(image.get()), count * 4);
  for (uint32_t& pixel : pixels)
    pixel &= 0xFFFFFF;
  return pixels;
}

}  // namespace

// Samples every step-th column of every step-th row. With step 4, a 640 x 480 window gives 160 x
// 120 = 19200 samples. An unreadable window gives 0 lit and 0 sampled.
size_t CountLitPixels(xcb_connection_t* connection, xcb_window_t window, int step, size_t* total) {
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = ReadPixels(connection, window, &width, &height);
  size_t lit = 0, sampled = 0;
  for (int y = 0; !pixels.empty() && y < height; y += step) {
    for (int x = 0; x < width; x += step) {
      const uint32_t pixel =
          pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      ++sampled;
      // A pixel is lit when any channel exceeds 24: 0x181818 is not lit, but 0x190000 is.
      if (((pixel >> 16) & 0xFF) > 24 || ((pixel >> 8) & 0xFF) > 24 || (pixel & 0xFF) > 24)
        ++lit;
    }
  }
  // `total` may be null when only the lit count is wanted.
  if (total)
    *total = sampled;
  return lit;
}

std::vector<uint32_t> WindowPixels(xcb_connection_t* connection, xcb_window_t window, int* width,
                                   int* height) {
  return ReadPixels(connection, window, width, height);
}

// The window is configured directly on the test's connection; with no window manager running, the
// server applies the size at once.
void ResizeWindow(xcb_connection_t* connection, xcb_window_t window, int width, int height) {
  const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  xcb_flush(connection);
}

// Reads the whole window for one pixel. Outside the window, or when it cannot be read, the result
// is 0, the same as a black pixel.
uint32_t PixelAt(xcb_connection_t* connection, xcb_window_t window, int x, int y) {
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = ReadPixels(connection, window, &width, &height);
  if (pixels.empty() || x < 0 || y < 0 || x >= width || y >= height)
    return 0;
  return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

xcb_window_t CreatePlainWindow(xcb_connection_t* connection, xcb_window_t root, int x, int y,
                               int width, int height, const std::string& title) {
  // A white background makes a freshly mapped window lit for CountLitPixels. It has no border and
  // takes the root's depth and visual.
  const xcb_window_t window = xcb_generate_id(connection);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const uint32_t values[] = {screen->white_pixel};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, static_cast<int16_t>(x),
                    static_cast<int16_t>(y), static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL, values);
  // The title is written as _NET_WM_NAME in UTF-8, the property that TopLevelWindows reads back.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom(connection, "_NET_WM_NAME"),
                      Atom(connection, "UTF8_STRING"), 8, static_cast<uint32_t>(title.size()),
                      title.data());
  // The window is created but not mapped; callers map it when they need it.
  xcb_flush(connection);
  return window;
}

void RequestClose(xcb_connection_t* connection, xcb_window_t window) {
  // Builds a WM_PROTOCOLS client message naming WM_DELETE_WINDOW, the form the ICCCM gives for
  // asking a client to close a window.
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom(connection, "WM_PROTOCOLS");
  event.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // An empty event mask sends the event to the client that created the window.
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

std::string RunTool(const std::string& command) {
  std::string output;
  // The command goes through the shell. Only standard output is captured, and the exit status is
  // discarded.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return output;
  std::array<char, 4096> buffer{};
  size_t count = 0;
  // Reads in 4096-byte blocks until end of file; a popen failure gives an empty string.
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), count);
  ::pclose(pipe);
  return output;
}

}  // namespace xtest
