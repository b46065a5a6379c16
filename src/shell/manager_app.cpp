#include "shell/manager_app.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <cmath>
#include <cstdio>
#include <string>

#include "app/embedded_resources.h"
#include "app/render_loop.h"
#include "app/wallpaper_player.h"
#include "audio/device.h"
#include "base/format_error.h"
#include "base/log.h"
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
  player_ = std::make_unique<WallpaperPlayer>(false);  // no desktop icon layer yet
  player_->InitRenderHost(device_.get(), audio::OutputDevice());
  player_->SetShowDamage(options_.showDamage);
  loop_ = std::make_unique<RenderLoop>(*device_, *player_, clock_);
  loop_->SetPresent([this] { output_->Present(*device_, {}); });

  InstallEmbeddedLibraries();
  StartDocument();
  SetPicturePosition(ui::GetPicPos());
  SetIconSmoothing(ui::GetIconSmoothing());
  ApplyVolume(ui::GetSoundVolume(), ui::GetMute());

  backend_->Show();
  ReportOtherDesktop();

  QApplication::setQuitOnLastWindowClosed(false);  // hiding the dialog must not end the player
  ui_ = std::make_unique<ui::ManagerUi>(*this);
  ui_->CreateSettingsDialog(false);
  ui_->AddTrayIcon();  // false without a system tray; the player runs on
  if (!fellBackFrom_.isEmpty())
    ui_->Notify(ui::UiText(ui::kStrWallpaperFellBack).arg(fellBackFrom_));
  pacer_.Restart(clock_.Seconds(), 0);
  ArmFrameTimer();
  return true;
}

bool ManagerApp::CreateBackendAndDevice() {
  backend_ = desktop::ChooseBackend({options_.ordinaryWindow});
  if (!backend_) {
    ReportFailure("the desktop window needs an X11 display (--window plays in a window)");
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
    PlayFile(path);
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
  if (path.isEmpty()) {
    const std::span<const uint8_t> embedded = EmbeddedDefaultDocument();
    bytes.assign(embedded.begin(), embedded.end());
  } else {
    bytes = options_.readDocument(FilePath(path));
  }
  const DS_SlideShow_Light* before = player_->show();
  try {
    player_->StartPlayer(bytes);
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

void ManagerApp::TearDown() {
  frameTimer_.stop();
  ui_.reset();
  if (backend_ && !backend_->Outputs().empty())
    backend_->Context().MakeCurrent();  // GL objects are deleted with the context current
  loop_.reset();
  player_.reset();
  device_.reset();
  output_ = nullptr;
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
}

void ManagerApp::Close() {
  closed_ = true;
  frameTimer_.stop();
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
  // The desktop icon layer does not exist yet: the choice is only remembered.
  desktopIconsVisible_ = show;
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
    pacer_.FrameRan(now, ui::FrameIntervalMs() / 1000.0);
    FrameTick();
  }
  ArmFrameTimer();
}

void ManagerApp::FrameTick() {
  RenderNow();
}

void ManagerApp::RenderNow() {
  if (!loop_ || !output_ || !output_->Exposed() || !backend_->Context().MakeCurrent())
    return;
  // The first view follows its output's size: a new size is a fresh layout of it.
  const desktop::OutputGeometry size = output_->Geometry();
  loop_->Render3DEnvironment(size.pixelWidth, size.pixelHeight);
}

// The backend's events. One output for now: the window backend has exactly one, made at
// the start, and a size change reaches RenderNow through FrameWanted.
void ManagerApp::OutputAdded(desktop::Output& /*output*/) {}

void ManagerApp::OutputRemoved(desktop::Output& output) {
  if (&output == output_)
    output_ = nullptr;
}

void ManagerApp::OutputChanged(desktop::Output& /*output*/) {}

void ManagerApp::FrameWanted(desktop::Output& output) {
  if (&output == output_)
    RenderNow();
}

void ManagerApp::DesktopVisibilityChanged(bool /*visible*/) {
  // Frames are skipped while the output is not exposed (RenderNow); the pacer keeps time.
}

void ManagerApp::Pointer(const desktop::PointerEvent& /*event*/) {
  // The desktop icon layer will take pointer input.
}

void ManagerApp::Key(const desktop::KeyEvent& /*event*/) {}

void ManagerApp::ClearBackBuffer() {
  if (!backend_->Context().MakeCurrent() || !device_->BeginScene())
    return;
  device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_->EndScene();
}
