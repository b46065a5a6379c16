#include "shell/manager_app.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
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
#include "authoring/scene_source.h"
#include "base/format_error.h"
#include "base/log.h"
#include "desktop/icons/desktop_icons.h"
#include "effects/sound/wav_sound.h"
#include "gfx/gl_device.h"
#include "shell/document_session.h"
#include "shell/screens.h"
#include "ui/settings.h"
#include "ui/tray_menu.h"
#include "ui/ui_strings.h"

namespace {

void ReportFailure(const char* reason) {
  std::fprintf(stderr, "quenlow: %s\n", reason);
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
  screens_ = std::make_unique<Screens>(*backend_, *device_, *player_);
  loop_ = std::make_unique<RenderLoop>(*device_, *player_, clock_);
  loop_->SetPresent([this] { screens_->Present(); });

  InstallEmbeddedLibraries();
  DocumentSession::Options session;
  session.readDocument = options_.readDocument;
  session.watch = options_.watch;
  session.reloaded = [this] { ApplyVolume(ui::GetSoundVolume(), ui::GetMute()); };
  session_ = std::make_unique<DocumentSession>(std::move(session), *player_, *backend_);
  // A preview in a window is not the desktop's choice.
  session_->Start(options_.document, !options_.ordinaryWindow);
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
  if (!session_->fellBackFrom().isEmpty())
    ui_->Notify(ui::UiText(ui::kStrWallpaperFellBack).arg(session_->fellBackFrom()));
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
  const desktop::OutputGeometry size = backend_->Outputs().front()->Geometry();
  device_ = gfx::GlDevice::Create(backend_->Context(), std::max(size.pixelWidth, 1u),
                                  std::max(size.pixelHeight, 1u));
  if (!device_) {
    ReportFailure("cannot create the graphics device (--verbose says why)");
    return false;
  }
  return true;
}

bool ManagerApp::PlayDocument(const QString& path) {
  // A file dialog's loop may still deliver a choice after Close.
  if (!player_ || suspended_ || closed_) {
    LogLine("wallpaper: no switch while the player is suspended or closing");
    return false;
  }
  backend_->Context().MakeCurrent();  // the old show's GL objects go, the new show's are made
  try {
    session_->PlayFile(path);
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

QString ManagerApp::PlayingDocument() const {
  return session_ ? session_->playing() : QString();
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
  Screens::IconHooks hooks;
  hooks.askTrust = [this](const QString& label) { return AskToTrustLauncher(label); };
  hooks.menuWanted = [this](uint64_t output, bool onIcon) { ShowDesktopMenu(output, onIcon); };
  hooks.changed = [this] { QueueRender(); };
  backend_->Context().MakeCurrent();  // the views for the layers are planned now
  screens_->ShowIcons(std::move(hooks));
  backend_->SetAboveOtherDesktop(desktopIconsVisible_);
}

void ManagerApp::QueueRender() {
  if (renderQueued_)
    return;
  renderQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    renderQueued_ = false;
    RenderNow();
  });
}

// The desktop's context menu at the pointer: for the selected icons, or for the desktop.
void ManagerApp::ShowDesktopMenu(uint64_t output, bool onIcon) {
  if (!PlatformHasDisplay())
    return;
  auto* menu = new QMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The icon layer may be gone by the time an item is chosen (the output or the player).
  using Icons = desktop::icons::DesktopIcons;
  auto add = [this, menu, output](int text, std::function<void(Icons&)> action) {
    QObject::connect(menu->addAction(ui::UiText(text)), &QAction::triggered, menu,
                     [this, action, output] {
                       if (Icons* icons = screens_ ? screens_->IconsOn(output) : nullptr)
                         action(*icons);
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
  if (toldAboutOtherDesktop_ || !screens_ || !screens_->hasIcons() || !desktopIconsVisible_ ||
      !ui_)
    return;
  if (const auto other = backend_->FindOtherDesktop()) {
    toldAboutOtherDesktop_ = true;
    ui_->Notify(ui::UiText(ui::kStrOtherDesktopRunning).arg(QString::fromStdString(other->title)));
  }
}

void ManagerApp::TearDown() {
  sleep_.reset();
  if (session_)
    session_->StopWatching();
  frameTimer_.stop();
  ui_.reset();
  if (backend_ && !backend_->Outputs().empty())
    backend_->Context().MakeCurrent();  // GL objects are deleted with the context current
  loop_.reset();
  screens_.reset();
  player_.reset();
  session_.reset();  // the show referred to its document until the player went
  device_.reset();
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
  session_->StopWatching();  // the show is not loaded again on resume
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
  if (session_)
    session_->StopWatching();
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
  if (screens_->hasIcons()) {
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
  if (screens_)
    screens_->Replan();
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
  if (!screens_->PrepareFrame())
    return;
  if (loop_->renderingPaused())
    return;
  const auto start = std::chrono::steady_clock::now();
  if (desktopIconsVisible_)
    screens_->SyncIcons();
  // The first view's size is the back buffer's: a new size is a fresh layout of it.
  loop_->Render3DEnvironment(screens_->firstViewWidth(), screens_->firstViewHeight());
  stats_.FrameDelivered(
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

// The backend's events: any change of the outputs plans the views afresh at the next frame.
void ManagerApp::OutputAdded(desktop::Output& /*output*/) {
  if (screens_)
    screens_->Replan();
}

void ManagerApp::OutputRemoved(desktop::Output& output) {
  if (screens_)
    screens_->OutputRemoved(output);
}

void ManagerApp::OutputChanged(desktop::Output& output) {
  if (screens_)
    screens_->OutputChanged(output);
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
  if (screens_ && desktopIconsVisible_)
    screens_->Pointer(event);
}

void ManagerApp::Key(const desktop::KeyEvent& event) {
  if (screens_ && desktopIconsVisible_)
    screens_->Key(event);
}

void ManagerApp::Drop(const desktop::DropEvent& event) {
  if (screens_)
    screens_->Drop(event);
}

void ManagerApp::ClearBackBuffer() {
  screens_->ForgetLastFrames();  // the clear is not among what the player redrew
  if (!backend_->Context().MakeCurrent() || !device_->BeginScene())
    return;
  device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_->EndScene();
}
