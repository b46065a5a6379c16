// Draws the interface's images: the player icon at several sizes and the Settings
// dialog's 324 × 80 banner. Output goes to the folder given as the only argument
// (src/ui/resources); the result is committed, so this runs only when the art changes.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

// A band of water: a sine wave across `width` at height `y`, filled down to `bottom`.
QPainterPath WaveBand(double width, double y, double amplitude, double wavelength, double phase,
                      double bottom) {
  QPainterPath path;
  path.moveTo(0, bottom);
  for (double x = 0; x <= width; x += width / 96.0) {
    path.lineTo(x, y + amplitude * std::sin((x / wavelength + phase) * 2.0 * M_PI));
  }
  path.lineTo(width, bottom);
  path.closeSubpath();
  return path;
}

void DrawScene(QPainter& p, double w, double h) {
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0.0, QColor(18, 30, 74));
  sky.setColorAt(0.55, QColor(46, 92, 156));
  sky.setColorAt(1.0, QColor(236, 150, 92));
  p.fillRect(QRectF(0, 0, w, h), sky);

  QRadialGradient glow(QPointF(w * 0.72, h * 0.42), h * 0.30);
  glow.setColorAt(0.0, QColor(255, 236, 180));
  glow.setColorAt(0.55, QColor(255, 214, 140, 200));
  glow.setColorAt(1.0, QColor(255, 200, 120, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(QPointF(w * 0.72, h * 0.42), h * 0.30, h * 0.30);

  const QColor waters[] = {QColor(40, 88, 150, 220), QColor(28, 66, 124, 235),
                           QColor(16, 44, 96, 255)};
  for (int i = 0; i < 3; ++i) {
    p.setBrush(waters[i]);
    p.drawPath(WaveBand(w, h * (0.62 + 0.12 * i), h * 0.035, w / (1.6 + i), 0.2 * i, h));
  }
}

QImage Icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double radius = size * 0.2;
  QPainterPath frame;
  frame.addRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), radius, radius);
  p.setClipPath(frame);
  DrawScene(p, size, size);
  p.setClipping(false);
  p.setPen(QPen(QColor(255, 255, 255, 90), std::max(1.0, size / 32.0)));
  p.setBrush(Qt::NoBrush);
  p.drawPath(frame);
  return image;
}

QImage Banner() {
  const int w = 324;
  const int h = 80;
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  DrawScene(p, w, h);

  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(30);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(0, 0, 0, 90));
  p.drawText(QPointF(17, 43), QStringLiteral("Quenlow"));
  p.setPen(QColor(255, 255, 255));
  p.drawText(QPointF(16, 42), QStringLiteral("Quenlow"));

  QFont subtitle(QStringLiteral("DejaVu Sans"));
  subtitle.setPixelSize(12);
  p.setFont(subtitle);
  p.setPen(QColor(230, 238, 255));
  p.drawText(QPointF(18, 60), QStringLiteral("animated desktop wallpaper"));
  return image;
}

bool Save(const QImage& image, const QString& path) {
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_ui_assets OUTPUT_DIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  bool ok = Save(Banner(), out + QStringLiteral("/banner.png"));
  for (const int size : {16, 22, 32, 48, 64, 128}) {
    ok = Save(Icon(size), out + QStringLiteral("/quenlow-%1.png").arg(size)) && ok;
  }
  return ok ? 0 : 1;
}
