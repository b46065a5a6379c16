/*
 * Runs the desktop player under Qt. Start builds the settings, sound, window, GL context, device,
 * player and render loop in a fixed order, then loads the document and makes the UI last. Any
 * failed step tears everything down. Frames come from a single-shot precise timer that is re-armed
 * from the pacer after each firing, and also from the window's frameWanted signal. A non-null ui_
 * marks a finished start; TearDown releases members in reverse with the GL context current.
 */
#include "app/manager_app.h"

#include <QApplication>
#include <QMessageBox>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/embedded_resources.h"
#include "app/render_loop.h"
#include "app/wallpaper_player.h"
#include "audio/device.h"
#include "base/format_error.h"
#include "base/log.h"
#include "desktop/desktop_window.h"
#include "desktop/window_context.h"
#include "effects/sound/wav_sound.h"
#include "gfx/gl_device.h"
#include "ui/settings.h"
#include "ui/tray_menu.h"

namespace {

void ReportFailure(const char* reason) {
  std::fprintf(stderr, "quenlow: %s\n", reason);
}

// True when the platform shows windows to a person (not Qt's offscreen or minimal one).
bool PlatformHasDisplay() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

}  // namespace

void ReportStartError(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  // Without an application or with a platform such as offscreen, the message is only printed,
  // since no one could dismiss the box.
  if (qApp == nullptr || !PlatformHasDisplay())
    return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Quenlow"), QString::fromUtf8(message),
                  QMessageBox::Ok);
  box.exec();
}

ManagerApp::ManagerApp(ShellOptions options) : options_(std::move(options)) {
  // Single-shot, because each firing re-arms it with whatever wait the pacer gives next.
  frameTimer_.setSingleShot(true);
  frameTimer_.setTimerType(Qt::PreciseTimer);
  connect(&frameTimer_, &QTimer::timeout, this, &ManagerApp::OnFrameTimer);
}

ManagerApp::~ManagerApp() {
  TearDown();
}

// A FormatError is logged in detail and shown to the person as a generic message. Other failures
// were reported by their step. Both paths tear down the half-built members; any other exception
// type propagates.
bool ManagerApp::Start() {
  try {
    if (StartSequence())
      return true;
  } catch (const FormatError& error) {
    LogLine(error.what());
    TearDown();
    ReportStartError(FormatError::kUserMessage);
    return false;
  }
  TearDown();
  return false;
}

bool ManagerApp::StartSequence() {
  if (!ui::LoadSettings()) {
    ReportFailure("the settings store cannot be read");
    return false;
  }
  InitSoundOutput();  // without an audio device the player runs silently
  if (!CreateWindowAndDevice())
    return false;
  player_ = std::make_unique<WallpaperPlayer>(false);  // no desktop icon layer yet
  player_->InitRenderHost(device_.get(), audio::OutputDevice());
  loop_ = std::make_unique<RenderLoop>(*device_, *player_, clock_);
  loop_->SetPresent([this] { device_->Present(); });

  // Installed before the document starts, because the document's links resolve against these
  // libraries.
  InstallEmbeddedLibraries();
  document_ = LoadDocumentBytes();
  player_->StartPlayer(document_);
  SetPicturePosition(ui::GetPicPos());
  SetIconSmoothing(ui::GetIconSmoothing());
  ApplyVolume(ui::GetSoundVolume(), ui::GetMute());

  connect(window_.get(), &desktop::DesktopWindow::frameWanted, this, &ManagerApp::RenderNow);
  window_->ShowInPlace();
  ReportOtherDesktop();

  QApplication::setQuitOnLastWindowClosed(false);  // hiding the dialog must not end the player
  ui_ = std::make_unique<ui::ManagerUi>(*this);
  ui_->CreateSettingsDialog(false);
  ui_->AddTrayIcon();  // false without a system tray; the player runs on
  // The pacer starts from the current clock time before the first timer is armed.
  pacer_.Restart(clock_.Seconds(), 0);
  ArmFrameTimer();
  return true;
}

bool ManagerApp::CreateWindowAndDevice() {
  window_ = std::make_unique<desktop::DesktopWindow>(
      options_.ordinaryWindow ? desktop::WindowKind::kOrdinary : desktop::WindowKind::kDesktop);
  if (!window_->CreateNative()) {
    ReportFailure("the desktop window needs an X11 display (--window plays in a window)");
    return false;
  }
  context_ = desktop::WindowContext::Create(*window_);
  if (!context_) {
    ReportFailure("no OpenGL 3.3 core context for the window (--verbose says why)");
    return false;
  }
  const QSize size = window_->PixelSize();
  // Clamped to 1 so a window that reports zero size still gets a 1x1 device.
  device_ = gfx::GlDevice::Create(*context_, static_cast<uint32_t>(std::max(size.width(), 1)),
                                  static_cast<uint32_t>(std::max(size.height(), 1)));
  if (!device_) {
    ReportFailure("cannot create the graphics device (--verbose says why)");
    return false;
  }
  return true;
}

std::vector<uint8_t> ManagerApp::LoadDocumentBytes() const {
  if (!options_.document) {
    const std::span<const uint8_t> embedded = EmbeddedDefaultDocument();
    return std::vector<uint8_t>(embedded.begin(), embedded.end());
  }
  std::ifstream in(*options_.document, std::ios::binary);
  // A missing or unreadable file throws MissingDocument, which Start turns into the user message.
  if (!in) {
    LogLine("cannot read " + options_.document->string());
    throw FormatError::MissingDocument();
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ManagerApp::ReportOtherDesktop() const {
  if (window_->kind() != desktop::WindowKind::kDesktop)
    return;
  if (const auto other = window_->FindOtherDesktop()) {
    std::fprintf(stderr,
                 "quenlow: another program's desktop window is present (0x%lx \"%s\"); it or its "
                 "icons may cover the animation\n",
                 other->id, other->title.toUtf8().constData());
  }
}

// Can run more than once, after a failed start and again from the destructor, because every step
// checks for or tolerates a null member. The device is released before its context, and the window
// last.
void ManagerApp::TearDown() {
  frameTimer_.stop();
  ui_.reset();
  if (context_)
    context_->MakeCurrent();  // GL objects are deleted with the context current
  loop_.reset();
  player_.reset();
  device_.reset();
  context_.reset();
  if (window_)
    window_->destroy();
  window_.reset();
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
  // Cleared before the window hides, so the last frame is not shown again on resume.
  ClearBackBuffer();
  loop_->Pause(true, true);
  ui_->RemoveTrayIcon();
  window_->hide();
  frameTimer_.stop();
}

void ManagerApp::ResumePlayer() {
  if (!suspended_)
    return;
  suspended_ = false;
  // The player stopped by SuspendPlayer is not restarted here; only the loop, tray icon, window
  // and timer come back.
  loop_->Pause(false, false);
  ui_->AddTrayIcon();
  window_->ShowInPlace();
  pacer_.Restart(clock_.Seconds(), 0);
  ArmFrameTimer();
}

void ManagerApp::Close() {
  frameTimer_.stop();
  // Each member is checked, since Close may arrive before Start has finished building them.
  if (player_)
    player_->StopPlayer();
  if (ui_)
    ui_->RemoveTrayIcon();
  if (window_)
    window_->hide();
  // closing is emitted before quit is requested, so listeners run while the event loop still
  // exists.
  emit closing();
  QCoreApplication::quit();
}

void ManagerApp::SetPicturePosition(int32_t position) {
  player_->SetPicturePosition(position);
}

void ManagerApp::ApplyVolume(int32_t volume, bool muted) {
  // A negative volume is clamped to 0 before the unsigned cast.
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
  // Only a running timer is re-armed, so a suspended player is not woken by an interval change.
  if (frameTimer_.isActive())
    ArmFrameTimer();
}

void ManagerApp::ArmFrameTimer() {
  const double wait = pacer_.SecondsUntilDue(clock_.Seconds());
  // Rounded up to whole milliseconds so the timer never fires before the frame is due: a wait of
  // 0.0161 s starts a 17 ms timer.
  frameTimer_.start(static_cast<int>(std::ceil(wait * 1000.0)));
}

void ManagerApp::OnFrameTimer() {
  const double now = clock_.Seconds();
  // A firing that arrives early runs no frame, but the timer is re-armed either way. The interval
  // passes in seconds: 16 ms gives 0.016.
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
  // Nothing is drawn before the loop exists, while the window is hidden, or when the context
  // cannot be made current. A null loop_ short-circuits before window_ is used.
  if (!loop_ || !window_->isExposed() || !context_->MakeCurrent())
    return;
  const QSize size = window_->PixelSize();
  loop_->Render3DEnvironment(static_cast<uint32_t>(size.width()),
                             static_cast<uint32_t>(size.height()));
}

void ManagerApp::ClearBackBuffer() {
  if (!context_->MakeCurrent() || !device_->BeginScene())
    return;
  // Cleared to opaque black.
  device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_->EndScene();
}
