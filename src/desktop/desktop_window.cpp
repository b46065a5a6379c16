/*
 * Implements the player's Qt window, both as the X11 desktop and as the preview window. The
 * constructor sets the OpenGL format. For the desktop kind, it also keeps the geometry fitted to
 * the screens through screen signals. CreateNative must run before the context is made, and
 * ShowInPlace maps and restacks the window. Qt input, drag-and-drop and expose events become the
 * backend's event structs in device pixels and leave as signals. The exposure state is cached, so
 * exposureChanged fires only on a change.
 */
#include "desktop/desktop_window.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include "desktop/x11/x11_desktop.h"

namespace desktop {
namespace {

// Initial logical size of the preview window; the user may resize it afterwards.
constexpr QSize kOrdinaryWindowSize(960, 540);

// Null when Qt is not on its xcb platform; every X11 step below checks this.
xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

QSurfaceFormat RenderSurfaceFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(0);
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setSwapInterval(1);
  return format;
}

DesktopWindow::DesktopWindow(WindowKind kind) : kind_(kind) {
  setSurfaceType(QSurface::OpenGLSurface);
  setFormat(RenderSurfaceFormat());
  setTitle(QStringLiteral("Quenlow"));
  if (kind_ == WindowKind::kDesktop) {
    setFlags(Qt::Window | Qt::WindowStaysOnBottomHint);
    FitVirtualScreen();
    // FollowScreen connects the screen's virtualGeometryChanged; UniqueConnection keeps a repeated
    // screen from being connected twice.
    FollowScreen(QGuiApplication::primaryScreen());
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
      FollowScreen(screen);
      FitVirtualScreen();
    });
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &DesktopWindow::FitVirtualScreen);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &DesktopWindow::FitVirtualScreen);
  } else {
    resize(kOrdinaryWindowSize);
  }
}

DesktopWindow::~DesktopWindow() = default;

bool DesktopWindow::CreateNative() {
  xcb_connection_t* connection = X11Connection();
  // Returning before create() leaves the desktop kind uncreated when no X connection exists to
  // mark its window type.
  if (kind_ == WindowKind::kDesktop && connection == nullptr)
    return false;
  create();
  if (kind_ == WindowKind::kDesktop)
    MarkAsDesktopWindow(connection, static_cast<xcb_window_t>(winId()));
  return true;
}

void DesktopWindow::ShowInPlace() {
  show();
  if (kind_ != WindowKind::kDesktop)
    return;
  // Lowering follows show(), since mapping can change the stacking. An above-the-other-desktop
  // request recorded while hidden is applied here.
  if (xcb_connection_t* connection = X11Connection())
    LowerWindow(connection, static_cast<xcb_window_t>(winId()));
  if (aboveOtherDesktop_)
    SetAboveOtherDesktop(true);
}

QRect DesktopWindow::WorkArea() const {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || kind_ != WindowKind::kDesktop)
    return {};
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  // Qualified to call the X11 helper, not this member.
  const auto area = screen ? desktop::WorkArea(connection, screen->root) : std::nullopt;
  if (!area)
    return {};
  // The area arrives as x, y, width and height in root coordinates. It is moved into window
  // coordinates, scaled and clipped. For example, (0,30,1920,1050) with the window at the origin
  // and ratio 2 becomes (0,60,3840,2100) within 3840x2160.
  const QRect logical = QRect((*area)[0], (*area)[1], (*area)[2], (*area)[3]).translated(-position());
  const qreal scale = devicePixelRatio();
  return QRect(logical.topLeft() * scale, logical.size() * scale) &
         QRect(QPoint(0, 0), PixelSize());
}

void DesktopWindow::SetAboveOtherDesktop(bool above) {
  // Stored before the checks, so ShowInPlace can apply it even when the window is hidden now.
  aboveOtherDesktop_ = above;
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || kind_ != WindowKind::kDesktop || !isVisible())
    return;
  const auto own = static_cast<xcb_window_t>(winId());
  if (!above) {
    LowerWindow(connection, own);
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (screen == nullptr)
    return;
  // Without another desktop window, the stacking is left as it is.
  if (const auto other = FindOtherDesktopWindow(connection, screen->root, own))
    RestackAbove(connection, screen->root, own, *other);
}

QSize DesktopWindow::PixelSize() const {
  // Scaling rounds each side; 1366x768 at ratio 1.25 gives 1708x960.
  return size() * devicePixelRatio();
}

std::optional<DesktopWindow::OtherDesktop> DesktopWindow::FindOtherDesktop() const {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr)
    return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (screen == nullptr)
    return std::nullopt;
  // winId() would create the native window. Checking handle() first lets the lookup run before
  // CreateNative without creating it, passing 0 as its own id.
  const auto own = static_cast<xcb_window_t>(handle() ? winId() : 0);
  const auto other = FindOtherDesktopWindow(connection, screen->root, own);
  if (!other)
    return std::nullopt;
  return OtherDesktop{*other, QString::fromStdString(WindowTitle(connection, *other))};
}

void DesktopWindow::exposeEvent(QExposeEvent* event) {
  QWindow::exposeEvent(event);
  // exposureChanged fires only when the state flips, but every expose while exposed asks for a
  // frame.
  if (isExposed() != exposed_) {
    exposed_ = isExposed();
    emit exposureChanged(exposed_);
  }
  if (isExposed())
    emit frameWanted();
}

namespace {

// Numbers follow PointerEvent::button; any other button maps to 0.
uint32_t ButtonNumber(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 1;
    case Qt::MiddleButton:
      return 2;
    case Qt::RightButton:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

void DesktopWindow::EmitPointer(PointerEvent::Kind kind, const QPointF& position, uint32_t button,
                                int32_t wheel, uint32_t modifiers) {
  // Qt positions are logical, so (100,50) at ratio 1.5 becomes (150,75).
  const qreal ratio = devicePixelRatio();
  PointerEvent out;
  out.kind = kind;
  out.x = position.x() * ratio;
  out.y = position.y() * ratio;
  out.button = button;
  out.wheel = wheel;
  out.modifiers = modifiers;
  emit pointer(out);
}

void DesktopWindow::mouseMoveEvent(QMouseEvent* event) {
  EmitPointer(PointerEvent::Kind::kMove, event->position(), 0, 0,
              static_cast<uint32_t>(event->modifiers().toInt()));
}

void DesktopWindow::mousePressEvent(QMouseEvent* event) {
  EmitPointer(PointerEvent::Kind::kPress, event->position(), ButtonNumber(event->button()), 0,
              static_cast<uint32_t>(event->modifiers().toInt()));
}

void DesktopWindow::mouseReleaseEvent(QMouseEvent* event) {
  EmitPointer(PointerEvent::Kind::kRelease, event->position(), ButtonNumber(event->button()), 0,
              static_cast<uint32_t>(event->modifiers().toInt()));
}

void DesktopWindow::wheelEvent(QWheelEvent* event) {
  // Only the vertical angle delta is passed, in eighths of a degree; horizontal scrolling is
  // dropped.
  EmitPointer(PointerEvent::Kind::kWheel, event->position(), 0, event->angleDelta().y(),
              static_cast<uint32_t>(event->modifiers().toInt()));
}

void DesktopWindow::EmitKey(QKeyEvent* event, bool pressed) {
  KeyEvent out;
  out.pressed = pressed;
  out.key = static_cast<uint32_t>(event->key());
  out.text = event->text().toStdString();
  out.modifiers = static_cast<uint32_t>(event->modifiers().toInt());
  emit key(out);
}

void DesktopWindow::keyPressEvent(QKeyEvent* event) {
  EmitKey(event, true);
}

void DesktopWindow::keyReleaseEvent(QKeyEvent* event) {
  EmitKey(event, false);
}

namespace {

// The local files of a drag; empty when it carries none.
std::vector<std::string> DroppedPaths(const QMimeData* data) {
  // Non-local URLs are skipped. Local paths are re-encoded with QFile::encodeName into the file
  // system's byte spelling.
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls())
    return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile())
      paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

}  // namespace

bool DesktopWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Leave:
      // A leave has no position, so x, y and modifiers stay zero.
      EmitPointer(PointerEvent::Kind::kLeave, {}, 0, 0, 0);
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Only the desktop takes files. The offered types decide: fetching the data from
      // the other program at every move would wait for it.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const QMimeData* data = drag->mimeData();
      if (kind_ == WindowKind::kDesktop && data != nullptr &&
          data->hasFormat(QStringLiteral("text/uri-list")))
        drag->acceptProposedAction();
      else
        drag->ignore();
      // Handled here; QWindow::event never sees drag enter or move.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      DropEvent out;
      out.paths = DroppedPaths(drop->mimeData());
      // Drops on the preview window, or drops without local files, are refused and emit nothing.
      if (kind_ != WindowKind::kDesktop || out.paths.empty()) {
        drop->ignore();
        return true;
      }
      const QPointF position = drop->position() * devicePixelRatio();
      out.x = position.x();
      out.y = position.y();
      // Only the proposed action is recorded; the files themselves are not touched here.
      out.move = drop->dropAction() == Qt::MoveAction;
      drop->acceptProposedAction();
      emit dropped(out);
      return true;
    }
    default:
      break;
  }
  return QWindow::event(event);
}

void DesktopWindow::resizeEvent(QResizeEvent* event) {
  QWindow::resizeEvent(event);
  if (isExposed())
    emit frameWanted();
}

void DesktopWindow::FitVirtualScreen() {
  // After CoverArea, the stored area wins over Qt's virtual geometry. Without it or a primary
  // screen, the geometry stays unchanged.
  if (area_)
    setGeometry(*area_);
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    setGeometry(screen->virtualGeometry());
}

void DesktopWindow::CoverArea(const QRect& logical) {
  area_ = logical;
  FitVirtualScreen();
}

void DesktopWindow::FollowScreen(QScreen* screen) {
  // A null screen from primaryScreenChanged is ignored, so no signal is connected.
  if (screen == nullptr)
    return;
  connect(screen, &QScreen::virtualGeometryChanged, this, &DesktopWindow::FitVirtualScreen,
          Qt::UniqueConnection);
}

}  // namespace desktop
