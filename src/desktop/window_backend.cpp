#include "desktop/window_backend.h"

#include <QGuiApplication>
#include <QScreen>

#include "gfx/gl_device.h"

namespace desktop {

class WindowBackend::WindowOutput final : public Output {
 public:
  WindowOutput(DesktopWindow& window, const char* name) : window_(window), name_(name) {}

  uint64_t Id() const override { return 1; }
  std::string Name() const override { return name_; }
  OutputGeometry Geometry() const override {
    OutputGeometry geometry;
    const QRect rect = window_.geometry();
    geometry.x = rect.x();
    geometry.y = rect.y();
    geometry.width = static_cast<uint32_t>(std::max(rect.width(), 0));
    geometry.height = static_cast<uint32_t>(std::max(rect.height(), 0));
    geometry.scale = window_.devicePixelRatio();
    const QSize pixels = window_.PixelSize();
    geometry.pixelWidth = static_cast<uint32_t>(std::max(pixels.width(), 0));
    geometry.pixelHeight = static_cast<uint32_t>(std::max(pixels.height(), 0));
    return geometry;
  }
  bool Exposed() const override { return window_.isExposed(); }
  // The whole frame is copied and swapped: X11 without a compositor protocol for damage
  // gains nothing from a partial copy here.
  void Present(gfx::GlDevice& device, std::span<const PixelRect> /*damage*/) override {
    device.Present();
  }
  // The window is the one output: a view is always the whole of it.
  void PresentView(gfx::GlDevice& device, const gfx::Surface& view,
                   const PixelRect& /*part*/) override {
    device.Present(view);
  }

 private:
  DesktopWindow& window_;
  std::string name_;
};

WindowBackend::WindowBackend(WindowKind kind) : kind_(kind) {}

WindowBackend::~WindowBackend() {
  session_.reset();
  cover_.reset();
  output_.reset();
  context_.reset();
  if (window_)
    window_->destroy();
  window_.reset();
}

const char* WindowBackend::Name() const {
  return kind_ == WindowKind::kDesktop ? "x11" : "window";
}

bool WindowBackend::Start(BackendEvents& events, std::string* failure) {
  events_ = &events;
  window_ = std::make_unique<DesktopWindow>(kind_);
  if (!window_->CreateNative()) {
    *failure = "the desktop window needs an X11 display (--window plays in a window)";
    return false;
  }
  context_ = WindowContext::Create(*window_);
  if (!context_) {
    *failure = "no OpenGL 3.3 core context for the window (--verbose says why)";
    return false;
  }
  output_ = std::make_unique<WindowOutput>(*window_, Name());
  Connect();
  if (kind_ == WindowKind::kDesktop)
    WatchCover();
  return true;
}

void WindowBackend::WatchCover() {
  cover_ = std::make_unique<X11CoverWatcher>(static_cast<xcb_window_t>(window_->winId()));
  const auto monitors = [this] {
    std::vector<MonitorRect> rects;
    for (const QScreen* screen : QGuiApplication::screens()) {
      const QRect logical = screen->geometry();
      const double scale = screen->devicePixelRatio();
      rects.push_back({static_cast<int32_t>(logical.x() * scale),
                       static_cast<int32_t>(logical.y() * scale),
                       static_cast<int32_t>(logical.width() * scale),
                       static_cast<int32_t>(logical.height() * scale)});
    }
    cover_->SetMonitors(std::move(rects));
  };
  monitors();
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, cover_.get(), monitors);
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, cover_.get(), monitors);
  QObject::connect(cover_.get(), &X11CoverWatcher::hiddenChanged, cover_.get(),
                   [this] { ReportVisibility(); });
  session_ = std::make_unique<SessionWatcher>(SessionWatcher::Watch::kLock);
  QObject::connect(session_.get(), &SessionWatcher::changed, session_.get(),
                   [this] { ReportVisibility(); });
}

void WindowBackend::ReportVisibility() {
  const bool visible = DesktopVisible();
  if (visible == reportedVisible_)
    return;
  reportedVisible_ = visible;
  events_->DesktopVisibilityChanged(visible);
}

void WindowBackend::Connect() {
  DesktopWindow* window = window_.get();
  QObject::connect(window, &DesktopWindow::frameWanted, window,
                   [this] { events_->FrameWanted(*output_); });
  QObject::connect(window, &DesktopWindow::exposureChanged, window,
                   [this](bool /*exposed*/) { ReportVisibility(); });
  const auto changed = [this] { events_->OutputChanged(*output_); };
  QObject::connect(window, &QWindow::widthChanged, window, changed);
  QObject::connect(window, &QWindow::heightChanged, window, changed);
  QObject::connect(window, &DesktopWindow::pointer, window, [this](PointerEvent event) {
    event.output = output_->Id();
    events_->Pointer(event);
  });
  QObject::connect(window, &DesktopWindow::key, window,
                   [this](const KeyEvent& event) { events_->Key(event); });
  QObject::connect(window, &DesktopWindow::dropped, window, [this](DropEvent event) {
    event.output = output_->Id();
    events_->Drop(event);
  });
}

std::vector<Output*> WindowBackend::Outputs() {
  if (!output_)
    return {};
  return {output_.get()};
}

void WindowBackend::Show() {
  if (window_)
    window_->ShowInPlace();
}

void WindowBackend::Hide() {
  if (window_)
    window_->hide();
}

void WindowBackend::SetTitle(const std::string& title) {
  if (window_)
    window_->setTitle(QString::fromStdString(title));
}

bool WindowBackend::DesktopVisible() const {
  return window_ && window_->isExposed() && !(cover_ && cover_->Hidden()) &&
         !(session_ && session_->Locked());
}

std::optional<OtherDesktop> WindowBackend::FindOtherDesktop() const {
  if (!window_ || kind_ != WindowKind::kDesktop)
    return std::nullopt;
  const auto other = window_->FindOtherDesktop();
  if (!other)
    return std::nullopt;
  return OtherDesktop{other->id, other->title.toStdString()};
}

PixelRect WindowBackend::WorkArea(const Output& /*output*/) const {
  if (!window_)
    return {};
  const QRect area = window_->WorkArea();
  return PixelRect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

void WindowBackend::SetAboveOtherDesktop(bool above) {
  if (window_)
    window_->SetAboveOtherDesktop(above);
}

}  // namespace desktop
