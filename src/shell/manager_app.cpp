#include "shell/manager_app.h"

#include <QApplication>
#include <QFile>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/embedded_resources.h"
#include "app/render_loop.h"
#include "app/wallpaper_player.h"
#include "audio/device.h"
#include "base/format_error.h"
#include "base/log.h"
#include "desktop/icons/desktop_icons.h"
#include "document/resource_library.h"
#include "scene_source.h"
#include "shell/screen_plan.h"
#include "shell/source_watcher.h"
#include "effects/sound/wav_sound.h"
#include "gfx/gl_device.h"
#include "ui/settings.h"
#include "ui/tray_menu.h"
#include "ui/ui_strings.h"

namespace {

void ReportFailure(const char* reason) {
  std::fprintf(stderr, "quenlow: %s\n", reason);
}

std::filesystem::path FilePath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString FilePath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// Seconds on a clock that runs on while the player clock is paused.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// True when the platform shows windows to a person (not Qt's offscreen or minimal one).
bool PlatformHasDisplay() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

}  // namespace

void ReportStartError(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  if (qApp == nullptr || !PlatformHasDisplay())
    return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Quenlow"), QString::fromUtf8(message),
                  QMessageBox::Ok);
  box.exec();
}

ManagerApp::ManagerApp(ShellOptions options) : options_(std::move(options)) {
  frameTimer_.setSingleShot(true);
  frameTimer_.setTimerType(Qt::PreciseTimer);
  connect(&frameTimer_, &QTimer::timeout, this, &ManagerApp::OnFrameTimer);
}

ManagerApp::~ManagerApp() {
  TearDown();
}

bool ManagerApp::Start() {
  try {
    if (StartSequence())
      return true;
    TearDown();
    return false;
  } catch (const tools::SourceError& error) {
    TearDown();
    ReportStartError(error.what());  // names the source's file, line and field
  } catch (const FormatError& error) {
    LogLine(error.what());
    TearDown();
    ReportStartError(FormatError::kUserMessage);
  } catch (const std::exception& error) {
    TearDown();
    ReportStartError((std::string("The player could not start: ") + error.what()).c_str());
  } catch (...) {
    TearDown();
    ReportStartError("The player could not start: an unknown error occurred.");
  }
  return false;
}

bool ManagerApp::StartSequence() {
  if (!ui::LoadSettings()) {
    ReportFailure("the settings store cannot be read");
    return false;
  }
  InitSoundOutput();  // without an audio device the player runs silently
  if (!CreateBackendAndDevice())
    return false;
  // The desktop draws its icons over the show; a preview window does not.
  player_ = std::make_unique<WallpaperPlayer>(!options_.ordinaryWindow);
  player_->InitRenderHost(device_.get(), audio::OutputDevice());
  player_->SetShowIcons(desktopIconsVisible_);
  player_->SetShowDamage(options_.showDamage);
  player_->SetDamageBounding(!options_.fullFrames);
  loop_ = std::make_unique<RenderLoop>(*device_, *player_, clock_);
  loop_->SetPresent([this] { PresentScreens(); });

  InstallEmbeddedLibraries();
  StartDocument();
  SetPicturePosition(ui::GetPicPos());
  SetIconSmoothing(ui::GetIconSmoothing());
  ApplyVolume(ui::GetSoundVolume(), ui::GetMute());
  pauseWhenCovered_ = ui::GetPauseWhenCovered();
  halveOnBattery_ = ui::GetHalveOnBattery();
  SetHalveOnBattery(halveOnBattery_);
  WatchSleep();
  if (options_.stats) {
    statsWall_ = WallSeconds();
    statsCpu_ = ProcessCpuSeconds();
    connect(&statsTimer_, &QTimer::timeout, this, &ManagerApp::PrintStats);
    statsTimer_.start(1000);
  }
  musicTimer_.setInterval(250);
  connect(&musicTimer_, &QTimer::timeout, this, [this] {
    if (player_ && player_->soundtrack())
      player_->soundtrack()->PollEvents();
  });

  backend_->Show();
  ReportOtherDesktop();
  CreateDesktopIcons();

  QApplication::setQuitOnLastWindowClosed(false);  // hiding the dialog must not end the player
  ui_ = std::make_unique<ui::ManagerUi>(*this);
  ui_->CreateSettingsDialog(false);
  ui_->AddTrayIcon();  // false without a system tray; the player runs on
  if (!fellBackFrom_.isEmpty())
    ui_->Notify(ui::UiText(ui::kStrWallpaperFellBack).arg(fellBackFrom_));
  TellAboutOtherDesktop();
  pacer_.Restart(clock_.Seconds(), 0);
  ArmFrameTimer();
  ApplyPause();
  return true;
}

bool ManagerApp::CreateBackendAndDevice() {
  backend_ =
      desktop::ChooseBackend({options_.ordinaryWindow, options_.backend, options_.nullOutputs});
  if (!backend_) {
    ReportFailure(options_.backend.empty()
                      ? "the desktop window needs an X11 display (--window plays in a window)"
                      : ("the " + options_.backend + " backend cannot run here").c_str());
    return false;
  }
  std::string failure;
  if (!backend_->Start(*this, &failure) || backend_->Outputs().empty()) {
    ReportFailure(failure.empty() ? "the desktop backend has no output" : failure.c_str());
    return false;
  }
  output_ = backend_->Outputs().front();
  const desktop::OutputGeometry size = output_->Geometry();
  device_ = gfx::GlDevice::Create(backend_->Context(), std::max(size.pixelWidth, 1u),
                                  std::max(size.pixelHeight, 1u));
  if (!device_) {
    ReportFailure("cannot create the graphics device (--verbose says why)");
    return false;
  }
  return true;
}

void ManagerApp::StartDocument() {
  if (options_.document) {
    // A file named on the command line must open, or the start fails.
    const QString path = FilePath(std::filesystem::absolute(*options_.document));
    try {
      PlayFile(path);
    } catch (const tools::SourceError& error) {
      if (!options_.watch)
        throw;
      // A source being written: nothing plays until it packs; the title says why.
      WatchSource(path, {});
      return;
    }
    if (!options_.ordinaryWindow) {  // a preview in a window is not the desktop's choice
      ui::SetWallpaper(path);
      ui::AddRecentWallpaper(path);
    }
    return;
  }
  const QString remembered = ui::GetWallpaper();
  if (!remembered.isEmpty()) {
    try {
      PlayFile(remembered);
      return;
    } catch (const std::exception& error) {
      // Kept in the settings: the file may come back (a removable disk, a network folder).
      LogLine("wallpaper: " + remembered.toStdString() + " does not open (" + error.what() +
              "); the built-in scene plays");
      fellBackFrom_ = remembered;
    }
  }
  PlayFile(QString());
}

void ManagerApp::PlayFile(const QString& path) {
  std::vector<uint8_t> bytes;
  std::vector<std::filesystem::path> sourceInputs;
  if (path.isEmpty()) {
    const std::span<const uint8_t> embedded = EmbeddedDefaultDocument();
    bytes.assign(embedded.begin(), embedded.end());
  } else {
    bytes = options_.readDocument(FilePath(path));
    if (LooksLikeSceneSource(bytes)) {
      const std::string text(bytes.begin(), bytes.end());
      bytes = PackSource(FilePath(path), text, &sourceInputs);
    }
  }
  PlayBytes(std::move(bytes), path, false);
  StopWatching();  // what played before is no longer on screen
  if (options_.watch && !sourceInputs.empty())
    WatchSource(path, std::move(sourceInputs));
}

std::vector<uint8_t> ManagerApp::PackSource(const std::filesystem::path& source,
                                            std::string_view text,
                                            std::vector<std::filesystem::path>* inputs) {
  if (!sourceNames_) {
    sourceNames_ =
        std::make_unique<ResourceLibrary>(ResourceLibrary::Parse(EmbeddedEffectLibraryBytes()));
  }
  tools::SourceOptions options;
  options.builtIn = sourceNames_.get();
  tools::PackedSource packed = tools::PackSourceText(text, source, options);
  *inputs = std::move(packed.inputs);
  return std::move(packed.document);
}

void ManagerApp::WatchSource(const QString& source, std::vector<std::filesystem::path> inputs) {
  auto pack = [this](const std::filesystem::path& file) {
    tools::PackedSource packed;
    std::vector<uint8_t> bytes;
    try {
      bytes = options_.readDocument(file);
    } catch (const std::exception& error) {
      LogLine("watch: " + file.string() + ": " + error.what());
      throw tools::SourceError(file.string() + ": cannot read the source");
    }
    const std::string text(bytes.begin(), bytes.end());
    packed.document = PackSource(file, text, &packed.inputs);
    return packed;
  };
  auto play = [this, source](std::vector<uint8_t> document) {
    backend_->Context().MakeCurrent();
    PlayBytes(std::move(document), source, true);
    ApplyVolume(ui::GetSoundVolume(), ui::GetMute());  // a new soundtrack starts silent
  };
  watcher_ = std::make_unique<SourceWatcher>(FilePath(source), std::move(inputs), pack, play);
  connect(watcher_.get(), &SourceWatcher::errorChanged, this, &ManagerApp::ShowSourceError);
  watcher_->Start();
  LogLine("watch: " + source.toStdString() + " plays again when it changes");
}

void ManagerApp::StopWatching() {
  if (!watcher_)
    return;
  const bool errorShown = !watcher_->error().empty();
  watcher_.reset();
  if (errorShown)
    ShowSourceError(QString());
}

void ManagerApp::ShowSourceError(const QString& message) {
  // The preview window's title carries the message; standard error has it for the desktop.
  if (!message.isEmpty())
    std::fprintf(stderr, "quenlow: %s\n", message.toLocal8Bit().constData());
  else if (watcher_)
    std::fprintf(stderr, "quenlow: the source plays again\n");
  if (backend_) {
    backend_->SetTitle(message.isEmpty() ? std::string("Quenlow")
                                         : "Quenlow: " + message.toStdString());
  }
}

void ManagerApp::PlayBytes(std::vector<uint8_t> bytes, const QString& path, bool continueShow) {
  const DS_SlideShow_Light* before = player_->show();
  try {
    player_->StartPlayer(bytes, continueShow);
  } catch (...) {
    // Failing after the old show was let go, the new one must not outlive its bytes.
    if (player_->show() != before)
      player_->StopPlayer();
    throw;
  }
  document_ = std::move(bytes);  // the buffer moves along: the show's references stay valid
  playing_ = path;
  LogLine("wallpaper: playing " +
          (path.isEmpty() ? std::string("the built-in scene") : path.toStdString()));
}

bool ManagerApp::PlayDocument(const QString& path) {
  // A file dialog's loop may still deliver a choice after Close.
  if (!player_ || suspended_ || closed_) {
    LogLine("wallpaper: no switch while the player is suspended or closing");
    return false;
  }
  backend_->Context().MakeCurrent();  // the old show's GL objects go, the new show's are made
  try {
    PlayFile(path);
  } catch (const std::exception& error) {
    LogLine("wallpaper: " + path.toStdString() + " does not open: " + error.what());
    return false;
  }
  ApplyVolume(ui::GetSoundVolume(), ui::GetMute());  // a new soundtrack starts silent
  return true;
}

bool ManagerApp::HandleOpenRequest(const std::filesystem::path& document) {
  if (!ui_ || suspended_) {
    LogLine("instance: " + document.string() + " not opened: the player is suspended");
    return false;
  }
  return ui_->OpenWallpaper(FilePath(document));
}

void ManagerApp::ReportOtherDesktop() const {
  if (const auto other = backend_->FindOtherDesktop()) {
    std::fprintf(stderr,
                 "quenlow: another program's desktop window is present (0x%llx \"%s\"); it or its "
                 "icons may cover the animation\n",
                 static_cast<unsigned long long>(other->id), other->title.c_str());
  }
}

void ManagerApp::CreateDesktopIcons() {
  if (options_.ordinaryWindow)
    return;
  desktop::icons::DesktopIcons::Options options;
  options.launch.askTrust = [this](const QString& label, const std::filesystem::path&) {
    return AskToTrustLauncher(label);
  };
  options.savePositions = [](const std::map<QString, QPoint>& positions) {
    ui::SetDesktopIconPositions(positions);
  };
  icons_ = std::make_unique<desktop::icons::DesktopIcons>(std::move(options));
  icons_->SetPositions(ui::GetDesktopIconPositions());
  PlaceDesktopIcons();
  connect(icons_.get(), &desktop::icons::DesktopIcons::changed, this, [this] {
    if (renderQueued_)
      return;
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      renderQueued_ = false;
      RenderNow();
    });
  });
  connect(icons_.get(), &desktop::icons::DesktopIcons::contextMenuWanted, this,
          &ManagerApp::ShowDesktopMenu);
  backend_->SetAboveOtherDesktop(desktopIconsVisible_);
  LogLine("icons: showing " + icons_->model().folder().string());
}

// The icon grid follows the output's size and the work area the panels leave free.
void ManagerApp::PlaceDesktopIcons() {
  if (!icons_ || !output_)
    return;
  const desktop::OutputGeometry size = output_->Geometry();
  const PixelRect area = backend_->WorkArea(*output_);
  const QRect workArea = area.Empty() ? QRect()
                                      : QRect(area.left, area.top, area.right - area.left,
                                              area.bottom - area.top);
  icons_->SetOutput(QSize(static_cast<int>(size.pixelWidth), static_cast<int>(size.pixelHeight)),
                    workArea);
}

// The desktop's context menu at the pointer: for the selected icons, or for the desktop.
void ManagerApp::ShowDesktopMenu(bool onIcon) {
  if (!icons_ || !PlatformHasDisplay())
    return;
  auto* menu = new QMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The icon layer may be gone by the time an item is chosen (the player closing).
  using Icons = desktop::icons::DesktopIcons;
  auto add = [this, menu](int text, std::function<void(Icons&)> action) {
    QObject::connect(menu->addAction(ui::UiText(text)), &QAction::triggered, menu,
                     [this, action] {
                       if (icons_)
                         action(*icons_);
                     });
  };
  if (onIcon) {
    add(ui::kStrIconOpen, [](Icons& icons) { icons.OpenSelection(); });
    add(ui::kStrIconRename, [](Icons& icons) { icons.StartRename(); });
    add(ui::kStrIconMoveToTrash, [](Icons& icons) { icons.TrashSelection(); });
    menu->addSeparator();
    add(ui::kStrIconShowInFileManager, [](Icons& icons) { icons.ShowInFileManager(); });
  } else {
    add(ui::kStrDesktopNewFolder,
        [](Icons& icons) { icons.NewFolder(ui::UiText(ui::kStrNewFolderName)); });
    add(ui::kStrDesktopArrangeIcons, [](Icons& icons) { icons.ArrangeIcons(); });
    add(ui::kStrDesktopOpenFolder, [](Icons& icons) { icons.OpenDesktopFolder(); });
    menu->addSeparator();
    add(ui::kStrDesktopSettings, [this](Icons&) {
      if (ui_)
        ui_->ShowSettingsDialog();
    });
  }
  menu->popup(QCursor::pos());
}

bool ManagerApp::AskToTrustLauncher(const QString& label) const {
  if (!PlatformHasDisplay())
    return false;
  const QMessageBox::StandardButton answer = QMessageBox::question(
      nullptr, ui::UiText(ui::kStrUntrustedLauncherTitle),
      ui::UiText(ui::kStrUntrustedLauncherQuestion).arg(label),
      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  return answer == QMessageBox::Yes;
}

// Once per run, while the icons are shown: another desktop program would draw a second
// set of icons, or cover ours when the window manager stacks it above.
void ManagerApp::TellAboutOtherDesktop() {
  if (toldAboutOtherDesktop_ || !icons_ || !desktopIconsVisible_ || !ui_)
    return;
  if (const auto other = backend_->FindOtherDesktop()) {
    toldAboutOtherDesktop_ = true;
    ui_->Notify(ui::UiText(ui::kStrOtherDesktopRunning).arg(QString::fromStdString(other->title)));
  }
}

void ManagerApp::TearDown() {
  sleep_.reset();
  icons_.reset();
  watcher_.reset();
  frameTimer_.stop();
  ui_.reset();
  if (backend_ && !backend_->Outputs().empty())
    backend_->Context().MakeCurrent();  // GL objects are deleted with the context current
  loop_.reset();
  player_.reset();
  device_.reset();
  output_ = nullptr;
  screens_.clear();
  backend_.reset();
  audio::InstallOutputDevice(nullptr);
}

void ManagerApp::HandleRequest(InstanceRequest request) {
  switch (request) {
    case InstanceRequest::kClose:
      Close();
      break;
    case InstanceRequest::kSuspend:
      SuspendPlayer();
      break;
    case InstanceRequest::kResume:
      ResumePlayer();
      break;
    case InstanceRequest::kSettings:
      if (ui_)
        ui_->ShowSettingsDialog();
      break;
  }
}

void ManagerApp::SuspendPlayer() {
  if (suspended_ || !ui_)  // ui_ is the last thing the start makes
    return;
  suspended_ = true;
  paused_ = false;  // the suspend pauses everything itself
  musicTimer_.stop();
  StopWatching();  // the show is not loaded again on resume
  player_->StopPlayer();
  ClearBackBuffer();
  loop_->Pause(true, true);
  ui_->RemoveTrayIcon();
  backend_->Hide();
  frameTimer_.stop();
}

void ManagerApp::ResumePlayer() {
  if (!suspended_)
    return;
  suspended_ = false;
  loop_->Pause(false, false);
  ui_->AddTrayIcon();
  backend_->Show();
  pacer_.Restart(clock_.Seconds(), 0);
  ArmFrameTimer();
  ApplyPause();
}

void ManagerApp::PauseForSleep() {
  sleeping_ = true;
  ApplyPause();
}

void ManagerApp::WakeFromSleep() {
  sleeping_ = false;
  if (player_)
    player_->RedrawEverything();
  ApplyPause();
}

void ManagerApp::Close() {
  closed_ = true;
  watcher_.reset();
  frameTimer_.stop();
  musicTimer_.stop();
  statsTimer_.stop();
  if (player_)
    player_->StopPlayer();
  if (ui_)
    ui_->RemoveTrayIcon();
  if (backend_)
    backend_->Hide();
  emit closing();
  QCoreApplication::quit();
}

void ManagerApp::SetPicturePosition(int32_t position) {
  player_->SetPicturePosition(position);
}

void ManagerApp::ApplyVolume(int32_t volume, bool muted) {
  player_->ApplyVolume(static_cast<uint32_t>(std::max(volume, 0)), muted);
}

void ManagerApp::SetIconSmoothing(bool on) {
  player_->SetIconSmoothing(on);
}

void ManagerApp::ShowDesktopIcons(bool show) {
  desktopIconsVisible_ = show;
  if (!player_)
    return;
  player_->SetShowIcons(show);
  if (icons_) {
    backend_->SetAboveOtherDesktop(show);
    TellAboutOtherDesktop();
  }
  RenderNow();  // at once, not at the next frame
}

void ManagerApp::FrameIntervalChanged(uint32_t /*intervalMs*/) {
  if (frameTimer_.isActive())
    ArmFrameTimer();
}

void ManagerApp::ArmFrameTimer() {
  const double wait = pacer_.SecondsUntilDue(clock_.Seconds());
  frameTimer_.start(static_cast<int>(std::ceil(wait * 1000.0)));
}

void ManagerApp::OnFrameTimer() {
  const double now = clock_.Seconds();
  if (pacer_.Due(now)) {
    pacer_.FrameRan(now, FrameIntervalSeconds());
    FrameTick();
  }
  ArmFrameTimer();
}

void ManagerApp::FrameTick() {
  RenderNow();
}

void ManagerApp::ScreensChanged() {
  viewsPlanned_ = false;
  RenderNow();
}

double ManagerApp::FrameIntervalSeconds() const {
  const double interval = ui::FrameIntervalMs() / 1000.0;
  return halveOnBattery_ && onBattery_ ? 2 * interval : interval;
}

void ManagerApp::SetPauseWhenCovered(bool on) {
  pauseWhenCovered_ = on;
  ApplyPause();
}

void ManagerApp::SetHalveOnBattery(bool on) {
  halveOnBattery_ = on;
  // The bus is asked only when the setting wants the answer.
  if (on && !power_) {
    power_ = std::make_unique<desktop::SessionWatcher>(desktop::SessionWatcher::Watch::kBattery);
    connect(power_.get(), &desktop::SessionWatcher::changed, this,
            [this] { onBattery_ = power_->OnBattery(); });
    onBattery_ = power_->OnBattery();
  }
}

// The player clock does not count the time asleep: it is paused before the machine
// sleeps, and its steady source (CLOCK_MONOTONIC) stands still during a suspend anyway,
// should the pause come late.
void ManagerApp::WatchSleep() {
  sleep_ = std::make_unique<desktop::SessionWatcher>(desktop::SessionWatcher::Watch::kSleep);
  connect(sleep_.get(), &desktop::SessionWatcher::changed, this, [this] {
    if (sleep_->Sleeping())
      PauseForSleep();
  });
  connect(sleep_.get(), &desktop::SessionWatcher::woke, this, &ManagerApp::WakeFromSleep);
}

void ManagerApp::ApplyPause() {
  if (!loop_ || !backend_ || suspended_ || closed_)
    return;
  const bool pause = sleeping_ || (pauseWhenCovered_ && !backend_->DesktopVisible());
  if (pause == paused_)
    return;
  paused_ = pause;
  if (pause) {
    loop_->Pause(true, true);
    frameTimer_.stop();
    musicTimer_.start();
    return;
  }
  musicTimer_.stop();
  loop_->Pause(false, false);
  pacer_.Restart(clock_.Seconds(), 0);
  ArmFrameTimer();
}

void ManagerApp::PrintStats() {
  const double wall = WallSeconds(), cpu = ProcessCpuSeconds();
  const bool paused = suspended_ || (loop_ && loop_->renderingPaused());
  const std::string line = stats_.Report(wall - statsWall_, cpu - statsCpu_, paused);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  statsWall_ = wall;
  statsCpu_ = cpu;
}

void ManagerApp::RenderNow() {
  if (!loop_ || !backend_->Context().MakeCurrent())
    return;
  if (!viewsPlanned_)
    PlanViews();
  const bool anyExposed = std::any_of(screens_.begin(), screens_.end(),
                                      [](const ScreenView& screen) { return screen.output->Exposed(); });
  if (!anyExposed)
    return;
  if (loop_->renderingPaused())
    return;
  const auto start = std::chrono::steady_clock::now();
  if (icons_ && desktopIconsVisible_)
    icons_->SyncTexture(player_->iconTexture());
  // The first view's size is the back buffer's: a new size is a fresh layout of it.
  loop_->Render3DEnvironment(firstViewWidth_, firstViewHeight_);
  stats_.FrameDelivered(
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

void ManagerApp::PlanViews() {
  viewsPlanned_ = true;
  screens_.clear();
  while (player_->viewCount() > 1)
    player_->RemoveView(player_->viewCount() - 1);
  const std::vector<desktop::Output*> outputs = backend_->Outputs();
  desktop::Output* const first = outputs.empty() ? nullptr : outputs.front();
  if (first != output_) {
    output_ = first;  // the desktop icons live on the first output
    PlaceDesktopIcons();
  }
  std::vector<desktop::OutputGeometry> geometries;
  for (desktop::Output* output : outputs)
    geometries.push_back(output->Geometry());
  const ScreenPlan plan = PlanScreens(geometries, ui::GetSpanScreens());
  if (plan.views.empty())
    return;
  firstViewWidth_ = plan.views.front().width;
  firstViewHeight_ = plan.views.front().height;
  // Views are added in the plan's order, after the first.
  for (size_t index = 1; index < plan.views.size(); ++index)
    player_->AddView(plan.views[index].width, plan.views[index].height);
  for (size_t index = 0; index < outputs.size(); ++index) {
    const ScreenPlan::Screen& screen = plan.screens[index];
    screens_.push_back({outputs[index], screen.view, screen.part});
  }
  LogLine("screens: " + std::to_string(outputs.size()) + " output(s), " +
          std::to_string(plan.views.size()) + " view(s)" +
          (ui::GetSpanScreens() ? ", one show spanning them" : ""));
}

void ManagerApp::PresentScreens() {
  frames_.clear();
  for (ScreenView& screen : screens_) {
    const bool showedLastFrame = screen.showsLastFrame;
    screen.showsLastFrame = false;
    if (!screen.output->Exposed())
      continue;
    // Asked every frame: a device reset makes the views' targets afresh.
    std::shared_ptr<gfx::Surface> surface = player_->ViewSurface(screen.view);
    if (!surface)
      continue;
    // What the view redrew is what changed since the output's frame, if it showed the last.
    frames_.push_back({screen.output, std::move(surface), screen.part,
                       showedLastFrame ? player_->LastRedrawn(screen.view) : std::nullopt});
    screen.showsLastFrame = true;
  }
  backend_->Present(*device_, frames_);
  frames_.clear();  // the views are not kept past the frame
}

// The backend's events: any change of the outputs plans the views afresh at the next frame.
void ManagerApp::OutputAdded(desktop::Output& /*output*/) {
  viewsPlanned_ = false;
}

void ManagerApp::OutputRemoved(desktop::Output& output) {
  // The output is gone once this returns: nothing may keep it.
  std::erase_if(screens_, [&output](const ScreenView& screen) { return screen.output == &output; });
  if (&output == output_)
    output_ = nullptr;
  viewsPlanned_ = false;
}

void ManagerApp::OutputChanged(desktop::Output& output) {
  viewsPlanned_ = false;
  if (&output == output_)
    PlaceDesktopIcons();
}

void ManagerApp::FrameWanted(desktop::Output& /*output*/) {
  RenderNow();
}

void ManagerApp::DesktopVisibilityChanged(bool visible) {
  // What nobody could see may not have been kept (a display powered down, a compositor
  // that dropped the window's contents): the desktop shows again with a whole frame.
  if (visible && player_)
    player_->RedrawEverything();
  // Frames are skipped while the output is not exposed (RenderNow); with the setting on,
  // time and rendering pause while nobody can see the desktop.
  ApplyPause();
}

void ManagerApp::Pointer(const desktop::PointerEvent& event) {
  if (icons_ && desktopIconsVisible_ && output_ && event.output == output_->Id())
    icons_->Pointer(event);
}

void ManagerApp::Key(const desktop::KeyEvent& event) {
  if (icons_ && desktopIconsVisible_)
    icons_->Key(event);
}

void ManagerApp::Drop(const desktop::DropEvent& event) {
  if (icons_ && output_ && event.output == output_->Id())
    icons_->Drop(event);
}

void ManagerApp::ClearBackBuffer() {
  for (ScreenView& screen : screens_)
    screen.showsLastFrame = false;  // the clear is not among what the player redrew
  if (!backend_->Context().MakeCurrent() || !device_->BeginScene())
    return;
  device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_->EndScene();
}
