#pragma once

#include <QIcon>
#include <QPixmap>

// The interface's own images, compiled into the library.
namespace ui {

// The player's icon (tray and window icon), several sizes.
QIcon AppIcon();

// The Settings dialog's banner, 324 × 80 pixels; null when it cannot be loaded.
QPixmap BannerPixmap();

}  // namespace ui
