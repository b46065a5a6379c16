#pragma once

#include <QSize>
#include <QSurfaceFormat>
#include <QWindow>

#include <optional>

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

  // The size the back buffer must have, in device pixels.
  QSize PixelSize() const;

  // Another program's desktop window, when one exists: its X window id and title.
  struct OtherDesktop {
    unsigned long id = 0;
    QString title;
  };
  std::optional<OtherDesktop> FindOtherDesktop() const;

 signals:
  // The window became visible or changed size: a frame is wanted at once.
  void frameWanted();

 protected:
  void exposeEvent(QExposeEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitVirtualScreen();
  void FollowScreen(QScreen* screen);

  WindowKind kind_;
};

// The surface format the window and its context share: OpenGL 3.3 core, no alpha
// channel (a compositor must not see through the picture), no depth buffer (the device
// has its own), swaps synchronised with the display.
QSurfaceFormat RenderSurfaceFormat();

}  // namespace desktop
