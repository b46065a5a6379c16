// quenlow: the wallpaper player.

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/command_line.h"
#include "desktop/backend.h"
#include "shell/instance_control.h"
#include "shell/manager_app.h"
#include "app/offscreen_render.h"
#include "shell/stop_signals.h"
#include "base/log.h"
#include "ui/settings.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Sends a request to the running player; no display is needed for that.
int SendToRunningPlayer(InstanceRequest request, int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (SendInstanceRequest(InstanceSocketPath(kManagerSocketName), request))
    return 0;
  std::fputs("quenlow: no player is running\n", stderr);
  return 1;
}

// With a player running, `quenlow FILE` hands FILE to it instead of replacing it.
// Returns the exit status when a player took the request; nullopt when none runs.
std::optional<int> HandOverDocument(const std::filesystem::path& document, int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(document, error);
  if (error)
    return std::nullopt;  // the start says what is wrong with it
  switch (SendOpenDocumentRequest(InstanceSocketPath(kManagerSocketName), absolute.string())) {
    case HandOver::kNoPlayer:
      return std::nullopt;
    case HandOver::kOpened:
      return 0;
    case HandOver::kNotOpened:
      break;
  }
  std::fprintf(stderr, "quenlow: the running player cannot open %s\n", absolute.c_str());
  return 1;
}

desktop::BackendOptions BackendOptionsOf(const CommandLine& line) {
  desktop::BackendOptions options{line.window, line.backend, {}};
  for (const auto& [width, height] : line.nullOutputs)
    options.nullOutputs.push_back({width, height});
  return options;
}

int RunPlayer(const CommandLine& line, int argc, char** argv) {
  // The desktop needs a platform Qt can share with it: X11, or a Wayland compositor with
  // layer-shell. An ordinary window may use any platform Qt knows; the null backend needs
  // none (Qt's offscreen one).
  const desktop::BackendOptions backend = BackendOptionsOf(line);
  if (!IsSet("QT_QPA_PLATFORM")) {
    const desktop::SessionPlatform platform = desktop::ChooseSessionPlatform(backend);
    if (!platform.message.empty())
      std::fprintf(stderr, "quenlow: %s\n", platform.message.c_str());
    if (platform.qtPlatform.empty())
      return 1;
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform.qtPlatform));
  }
  QApplication app(argc, argv);
  // From here on a stop signal waits in the watcher until the event loop runs, and then
  // ends the player as the Exit command does.
  StopSignalWatcher stopSignals;
  CloseRunningInstance();

  // Listening before the start, so that a request sent as soon as the window shows is
  // not lost; it is handled once the event loop runs.
  ShellOptions options{line.document, line.window};
  options.backend = line.backend;
  options.nullOutputs = backend.nullOutputs;
  options.showDamage = line.showDamage;
  options.fullFrames = line.fullFrames;
  options.stats = line.stats;
  options.watch = line.watch;
  ManagerApp manager(std::move(options));
  InstanceServer server;
  server.Listen(InstanceSocketPath(kManagerSocketName));
  QObject::connect(&server, &InstanceServer::requested, &manager, &ManagerApp::HandleRequest);
  server.SetDocumentHandler([&manager](const std::filesystem::path& document) {
    return manager.HandleOpenRequest(document);
  });
  QObject::connect(&manager, &ManagerApp::closing, &server, &InstanceServer::Close);
  QObject::connect(&stopSignals, &StopSignalWatcher::stopRequested, &manager, [&manager] {
    // The start's error box is the one modal window; it ends with the player.
    if (QWidget* modal = QApplication::activeModalWidget())
      modal->close();
    manager.Close();
  });
  if (!manager.Start())
    return 1;
  return QApplication::exec();
}

// A preview shows what the desktop shows: the user's picture position, unless the command
// line chose one. Reading the setting needs no display.
OffscreenOptions WithPlayerPicturePosition(OffscreenOptions options) {
  if (!options.picturePosition)
    options.picturePosition = ui::GetPicPos();
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (!line.error.empty()) {
    std::fprintf(stderr, "quenlow: %s\n%s", line.error.c_str(), kUsage);
    return 2;
  }
  SetVerbose(line.verbose);
  if (!line.backend.empty() && desktop::FindBackend(line.backend) == nullptr) {
    std::string names;
    for (const desktop::BackendEntry& entry : desktop::Backends())
      names += std::string(names.empty() ? "" : ", ") + entry.name;
    std::fprintf(stderr, "quenlow: no backend %s (%s)\n", line.backend.c_str(), names.c_str());
    return 2;
  }
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case CommandLine::Action::kRender:
      return RenderOffscreen(WithPlayerPicturePosition(line.render));
    case CommandLine::Action::kSuspend:
      return SendToRunningPlayer(InstanceRequest::kSuspend, argc, argv);
    case CommandLine::Action::kResume:
      return SendToRunningPlayer(InstanceRequest::kResume, argc, argv);
    case CommandLine::Action::kQuit:
      return SendToRunningPlayer(InstanceRequest::kClose, argc, argv);
    case CommandLine::Action::kSettings:
      return SendToRunningPlayer(InstanceRequest::kSettings, argc, argv);
    case CommandLine::Action::kPlay:
      break;
  }
  // --window asks for a player of its own (a preview), and a running player would not
  // watch a source: nothing is handed over.
  if (line.document && !line.window && !line.watch) {
    if (const std::optional<int> status = HandOverDocument(*line.document, argc, argv))
      return *status;
  }
  return RunPlayer(line, argc, argv);
}
