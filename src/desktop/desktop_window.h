#pragma once

#include <QSize>
#include <QSurfaceFormat>
#include <QWindow>

#include <optional>

#include "desktop/backend.h"

// The window the player renders into. As the desktop it is a desktop-type X11 window
// covering the virtual screen (every monitor), below every other window, left out of
// taskbars and pagers, and fitted again whenever the screens change. As an ordinary
// window (`--window`) it is a resizable top-level window for previewing. Either way it
// is an OpenGL surface whose context comes from WindowContext. GUI thread only.
namespace desktop {

enum class WindowKind { kDesktop, kOrdinary };

class DesktopWindow : public QWindow {
  Q_OBJECT

 public:
  explicit DesktopWindow(WindowKind kind);
  ~DesktopWindow() override;

  WindowKind kind() const { return kind_; }

  // Creates the native window (hidden) with its OpenGL format and, for the desktop, its
  // window type and states. The context can be made once this returned true; false when
  // the platform is not X11 and the desktop kind was asked for (the window stays
  // uncreated).
  bool CreateNative();
  // Maps the window; the desktop is also put at the bottom of the stacking order.
  void ShowInPlace();

  // The desktop covers `logical` (the monitors' bounding box) instead of the toolkit's
  // virtual screen, which misses monitors it does not know (Xinerama heads).
  void CoverArea(const QRect& logical);

  // The size the back buffer must have, in device pixels.
  QSize PixelSize() const;

  // Another program's desktop window, when one exists: its X window id and title.
  struct OtherDesktop {
    unsigned long id = 0;
    QString title;
  };
  std::optional<OtherDesktop> FindOtherDesktop() const;
  // The window manager's work area, in device pixels of this window; empty without one.
  QRect WorkArea() const;
  // True: just above another program's desktop window (the icons drawn here must not be
  // covered), now and whenever the window is shown; false: at the bottom as usual.
  void SetAboveOtherDesktop(bool above);

 signals:
  // The window became visible or changed size: a frame is wanted at once.
  void frameWanted();
  // It became exposed (can be seen) or stopped being so.
  void exposureChanged(bool exposed);
  // Pointer and keyboard input on the window, positions in device pixels.
  void pointer(const desktop::PointerEvent& event);
  void key(const desktop::KeyEvent& event);
  // Local files dropped on the window (output 0; the backend fills in its own).
  void dropped(const desktop::DropEvent& event);

 protected:
  void exposeEvent(QExposeEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void FitVirtualScreen();
  void FollowScreen(QScreen* screen);
  void EmitPointer(PointerEvent::Kind kind, const QPointF& position, uint32_t button, int32_t wheel,
                   uint32_t modifiers);
  void EmitKey(QKeyEvent* event, bool pressed);

  WindowKind kind_;
  bool exposed_ = false;
  bool aboveOtherDesktop_ = false;
  std::optional<QRect> area_;
};

// The surface format the window and its context share: OpenGL 3.3 core, no alpha
// channel (a compositor must not see through the picture), no depth buffer (the device
// has its own), swaps synchronised with the display.
QSurfaceFormat RenderSurfaceFormat();

}  // namespace desktop
