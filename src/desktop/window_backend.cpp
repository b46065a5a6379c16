/*
 * Presents frames through one Qt window with an OpenGL context, as one or more outputs. The
 * preview window is a single output. The X11 desktop window is stretched over the bounding box of
 * all monitors and, once there are two or more monitors, split into one output per monitor. Start
 * creates the window and its context, builds the outputs, wires the window's signals and, for the
 * desktop, watches monitors, cover and screen lock. Monitor changes go through FollowMonitors,
 * which rebuilds the output list and reports the differences to BackendEvents. Present draws every
 * frame in its output's rectangle of window pixels in one present, and pointer and drop
 * coordinates are made relative to the output under them.
 */
#include "desktop/window_backend.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "desktop/swap_chains.h"

namespace desktop {

// One monitor's rectangle of the window (the desktop on several monitors), or the whole
// window (the preview window, or a desktop on one monitor, as it always was).
class WindowBackend::WindowOutput final : public Output {
 public:
  WindowOutput(WindowBackend& backend, uint64_t id, std::optional<X11Monitor> monitor)
      : backend_(backend), id_(id), monitor_(std::move(monitor)) {}

  uint64_t Id() const override { return id_; }
  std::string Name() const override {
    return monitor_ ? monitor_->name : std::string(backend_.Name());
  }
  // Logical geometry divides device pixels by the window's ratio. For example, at scale 2 a
  // monitor at 3840,0 sized 2560x1440 becomes 1920,0 sized 1280x720. Its origin comes from the
  // monitor's virtual-screen position, not from its place in the window. Negative sizes clamp to
  // 0.
  OutputGeometry Geometry() const override {
    OutputGeometry geometry;
    const double scale = backend_.window_->devicePixelRatio();
    const QRect pixels = backend_.PixelsOf(*this);
    const QRect logical = monitor_ ? QRect(QPoint(monitor_->rect.x, monitor_->rect.y) / scale,
                                           pixels.size() / scale)
                                   : backend_.window_->geometry();
    geometry.x = logical.x();
    geometry.y = logical.y();
    geometry.width = static_cast<uint32_t>(std::max(logical.width(), 0));
    geometry.height = static_cast<uint32_t>(std::max(logical.height(), 0));
    geometry.scale = scale;
    geometry.pixelWidth = static_cast<uint32_t>(std::max(pixels.width(), 0));
    geometry.pixelHeight = static_cast<uint32_t>(std::max(pixels.height(), 0));
    return geometry;
  }
  bool Exposed() const override { return backend_.window_->isExposed(); }

  // Empty: the whole window.
  const std::optional<X11Monitor>& monitor() const { return monitor_; }
  void Move(const X11Monitor& monitor) { monitor_ = monitor; }

 private:
  WindowBackend& backend_;
  const uint64_t id_;
  std::optional<X11Monitor> monitor_;
};

WindowBackend::WindowBackend(WindowKind kind) : kind_(kind) {}

// Watchers go first, so none of their connected lambdas, which use this backend, can run during
// teardown. The swap chain is released before the context whose surface it was made on.
WindowBackend::~WindowBackend() {
  session_.reset();
  cover_.reset();
  monitors_.reset();
  outputs_.clear();
  chain_.Reset();
  context_.reset();
  if (window_)
    window_->destroy();
  window_.reset();
}

const char* WindowBackend::Name() const {
  return kind_ == WindowKind::kDesktop ? "x11" : "window";
}

// `failure` is written only on the two failing paths. Monitors are watched and the window fitted
// before OutputsNow, so the first output list already has one output per monitor. WatchCover reads
// monitors_, which exists only for the desktop kind.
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
  if (kind_ == WindowKind::kDesktop) {
    WatchMonitors();
    FitMonitors();
  }
  outputs_ = OutputsNow();
  Connect();
  if (kind_ == WindowKind::kDesktop)
    WatchCover();
  return true;
}

// Reused outputs are moved out of outputs_, leaving null slots, so the caller's swap leaves only
// the outputs not taken, which are the removed ones. For example, with outputs id1 "DP-1" and id2
// "HDMI-1" and monitors now "DP-1" and "DP-2", id1 is reused, "DP-2" gets id3, and id2 stays
// behind. The result is never empty.
std::vector<std::unique_ptr<WindowBackend::WindowOutput>> WindowBackend::OutputsNow() {
  std::vector<std::unique_ptr<WindowOutput>> outputs;
  const std::vector<X11Monitor> monitors =
      monitors_ ? monitors_->Monitors() : std::vector<X11Monitor>{};
  const auto reuse = [this](const auto& matches) -> std::unique_ptr<WindowOutput> {
    const auto same = std::find_if(outputs_.begin(), outputs_.end(),
                                   [&matches](const auto& output) { return output && matches(*output); });
    return same != outputs_.end() ? std::move(*same) : nullptr;
  };
  // One monitor, or the preview window: the whole window is the one output.
  if (monitors.size() < 2) {
    // Going from several monitors to one takes no per-monitor output: a new whole-window output
    // with a fresh id is made unless one already exists.
    auto output = reuse([](const WindowOutput& each) { return !each.monitor(); });
    outputs.push_back(output ? std::move(output)
                             : std::make_unique<WindowOutput>(*this, nextId_++, std::nullopt));
    return outputs;
  }
  // A monitor keeps its output (and id) while its name stays.
  for (const X11Monitor& monitor : monitors) {
    auto output = reuse([&monitor](const WindowOutput& each) {
      return each.monitor() && each.monitor()->name == monitor.name;
    });
    // The name matched, but the rectangle may differ; FollowMonitors compares the old and new
    // monitor values to report a change.
    if (output)
      output->Move(monitor);
    else
      output = std::make_unique<WindowOutput>(*this, nextId_++, monitor);
    outputs.push_back(std::move(output));
  }
  return outputs;
}

// Each connection uses the watcher as its context, so it ends when the watcher is destroyed.
void WindowBackend::WatchMonitors() {
  monitors_ = std::make_unique<X11MonitorWatcher>();
  QObject::connect(monitors_.get(), &X11MonitorWatcher::changed, monitors_.get(),
                   [this] { FollowMonitors(); });
  // The toolkit may hear of a change first; the watcher then reads the list again.
  const auto reread = [this] { monitors_->Reread(); };
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, monitors_.get(), reread);
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, monitors_.get(), reread);
}

// Monitor rectangles are in device pixels and are divided by the window's ratio for CoverArea. For
// example, two 1920x1080 monitors side by side at scale 1 give 0,0 sized 3840x1080. An empty list
// leaves the window where it is.
void WindowBackend::FitMonitors() {
  if (!monitors_ || monitors_->Monitors().empty())
    return;
  // The window covers every monitor, also where the toolkit knows fewer of them (Xinerama).
  const double scale = window_->devicePixelRatio();
  QRect all;
  for (const X11Monitor& monitor : monitors_->Monitors())
    all |= QRect(monitor.rect.x, monitor.rect.y, monitor.rect.width, monitor.rect.height);
  window_->CoverArea(QRect(all.topLeft() / scale, all.size() / scale));
}

// The ids and monitors are copied first because OutputsNow moves the outputs themselves away.
void WindowBackend::FollowMonitors() {
  struct Before {
    uint64_t id;
    std::optional<X11Monitor> monitor;
  };
  std::vector<Before> before;
  for (const auto& output : outputs_)
    before.push_back({output->Id(), output->monitor()});
  FitMonitors();
  std::vector<std::unique_ptr<WindowOutput>> now = OutputsNow();
  std::swap(outputs_, now);  // `now` holds the outputs whose monitors are gone
  for (const auto& removed : now) {
    if (removed)
      events_->OutputRemoved(*removed);
  }
  // Removed outputs are destroyed only after every OutputRemoved call, so each handler still sees
  // a live output.
  now.clear();
  for (const auto& output : outputs_) {
    const auto old = std::find_if(before.begin(), before.end(),
                                  [&output](const Before& entry) { return entry.id == output->Id(); });
    if (old == before.end())
      events_->OutputAdded(*output);
    else if (old->monitor != output->monitor())
      events_->OutputChanged(*output);
  }
  if (window_->isExposed())
    events_->FrameWanted(*outputs_.front());
}

// The monitor's virtual-screen pixels are made window-relative by subtracting the window's origin
// in device pixels. For example, a window at logical -960,0 with scale 2 has origin -1920,0, so a
// monitor at 0,0 starts at window x 1920.
QRect WindowBackend::PixelsOf(const WindowOutput& output) const {
  const qreal scale = window_->devicePixelRatio();
  if (!output.monitor())
    return QRect(QPoint(0, 0), window_->PixelSize());
  const MonitorRect& rect = output.monitor()->rect;
  const QPoint origin = window_->position() * scale;
  return QRect(rect.x - origin.x(), rect.y - origin.y(), rect.width, rect.height);
}

// Several monitors share the one window: each shows its frame in its rectangle, in one
// present and one swap (black where no monitor is).
void WindowBackend::Present(gfx::Device& device, std::span<const OutputFrame> frames) {
  // Frames whose output is not one of this backend's are skipped.
  if (!context_ || !window_->isExposed())
    return;
  regions_.clear();
  damage_.resize(frames.size());  // before any region points into it
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto own = std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& output) {
      return output.get() == frames[i].output;
    });
    if (own == outputs_.end())
      continue;
    // For the whole-window output, dest stays default-constructed. For a monitor, right and bottom
    // are left plus width and top plus height, one past the last column and row.
    PixelRect dest;
    if ((*own)->monitor()) {
      const QRect pixels = PixelsOf(**own);
      dest = {pixels.left(), pixels.top(), pixels.left() + pixels.width(),
              pixels.top() + pixels.height()};
    }
    // damage_ is indexed by frame, not by region, so a skipped frame leaves its slot unused.
    regions_.push_back(RegionOf(frames[i], dest, false, &damage_[i]));
  }
  if (regions_.empty())
    return;
  // When no swap chain can be had for the device and surface, the frame is dropped.
  if (gfx::SwapChain* chain = chain_.On(device, context_->Surface()))
    device.Present(*chain, regions_);
  regions_.clear();  // the views are not kept past the frame
}

// Hits are half-open: for monitors at window pixels 0 to 1919 and from 1920, the point 2000,50
// falls on the second and becomes 80,50. On a miss, x and y are left unchanged.
WindowBackend::WindowOutput* WindowBackend::OutputAt(double& x, double& y) const {
  for (const auto& output : outputs_) {
    const QRect rect = PixelsOf(*output);
    if (x >= rect.left() && x < rect.left() + rect.width() && y >= rect.top() &&
        y < rect.top() + rect.height()) {
      x -= rect.left();
      y -= rect.top();
      return output.get();
    }
  }
  return nullptr;  // between monitors of different sizes: on no output
}

// The cover watcher gets monitor rectangles in device pixels. When the X11 list is empty, it falls
// back to Qt's screens, each with its logical geometry times its own ratio; for example, 1280x720
// at ratio 2 gives 2560x1440. The list is resent on every screen or monitor change.
void WindowBackend::WatchCover() {
  cover_ = std::make_unique<X11CoverWatcher>(static_cast<xcb_window_t>(window_->winId()));
  const auto monitors = [this] {
    std::vector<MonitorRect> rects;
    for (const X11Monitor& monitor : monitors_->Monitors())
      rects.push_back(monitor.rect);
    // The screen list is walked only when the X11 list gave nothing.
    for (const QScreen* screen : rects.empty() ? QGuiApplication::screens() : QList<QScreen*>{}) {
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
  QObject::connect(monitors_.get(), &X11MonitorWatcher::changed, cover_.get(), monitors);
  QObject::connect(cover_.get(), &X11CoverWatcher::hiddenChanged, cover_.get(),
                   [this] { ReportVisibility(); });
  session_ = std::make_unique<SessionWatcher>(SessionWatcher::Watch::kLock);
  QObject::connect(session_.get(), &SessionWatcher::changed, session_.get(),
                   [this] { ReportVisibility(); });
}

// Only transitions are reported. reportedVisible_ starts false, so nothing is sent until the
// desktop first becomes visible.
void WindowBackend::ReportVisibility() {
  const bool visible = DesktopVisible();
  if (visible == reportedVisible_)
    return;
  reportedVisible_ = visible;
  events_->DesktopVisibilityChanged(visible);
}

// outputs_.front() is safe here because OutputsNow never returns an empty list.
void WindowBackend::Connect() {
  DesktopWindow* window = window_.get();
  QObject::connect(window, &DesktopWindow::frameWanted, window,
                   [this] { events_->FrameWanted(*outputs_.front()); });
  QObject::connect(window, &DesktopWindow::exposureChanged, window,
                   [this](bool /*exposed*/) { ReportVisibility(); });
  // The window follows the virtual screen; its monitors' outputs are told of by
  // FollowMonitors.
  const auto changed = [this] {
    if (!outputs_.front()->monitor())
      events_->OutputChanged(*outputs_.front());
  };
  QObject::connect(window, &QWindow::widthChanged, window, changed);
  QObject::connect(window, &QWindow::heightChanged, window, changed);
  // In a gap between monitors, event.output is left as the window delivered it.
  QObject::connect(window, &DesktopWindow::pointer, window, [this](PointerEvent event) {
    if (const WindowOutput* output = OutputAt(event.x, event.y))
      event.output = output->Id();
    events_->Pointer(event);
  });
  QObject::connect(window, &DesktopWindow::key, window,
                   [this](const KeyEvent& event) { events_->Key(event); });
  QObject::connect(window, &DesktopWindow::dropped, window, [this](DropEvent event) {
    if (const WindowOutput* output = OutputAt(event.x, event.y))
      event.output = output->Id();
    events_->Drop(event);
  });
}

std::vector<Output*> WindowBackend::Outputs() {
  std::vector<Output*> outputs;
  for (const auto& output : outputs_)
    outputs.push_back(output.get());
  return outputs;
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

// The desktop counts as visible only while the window is exposed, not covered by other windows or
// power state, and the session is not locked.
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

// The window's work area is clipped to the monitor's rectangle and moved to its origin. For
// example, for a monitor at 1920,0 sized 1920x1080 and an area of 0,32 sized 3840x1048, the result
// is 0,32 sized 1920x1048. Outputs without a monitor, or of another backend, get the whole area.
PixelRect WindowBackend::WorkArea(const Output& output) const {
  if (!window_)
    return {};
  QRect area = window_->WorkArea();
  const auto* own = dynamic_cast<const WindowOutput*>(&output);
  if (own != nullptr && own->monitor()) {
    const QRect pixels = PixelsOf(*own);
    area = (area & pixels).translated(-pixels.topLeft());
  }
  if (area.isEmpty())
    return {};
  return PixelRect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

void WindowBackend::SetAboveOtherDesktop(bool above) {
  if (window_)
    window_->SetAboveOtherDesktop(above);
}

}  // namespace desktop
