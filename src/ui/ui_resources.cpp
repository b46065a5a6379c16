#include "ui/ui_resources.h"

#include <QtGlobal>

// The resources live in a static library: nothing references their registration
// object, so the linker would drop it unless it is initialised by name.
static void InitUiResourcesOnce() {
  static const bool done = [] {
    Q_INIT_RESOURCE(ui);
    return true;
  }();
  static_cast<void>(done);
}

namespace ui {

QIcon AppIcon() {
  InitUiResourcesOnce();
  QIcon icon;
  for (const int size : {16, 22, 32, 48, 64, 128}) {
    icon.addFile(QStringLiteral(":/quenlow/ui/quenlow-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

QPixmap BannerPixmap() {
  InitUiResourcesOnce();
  return QPixmap(QStringLiteral(":/quenlow/ui/banner.png"));
}

}  // namespace ui
