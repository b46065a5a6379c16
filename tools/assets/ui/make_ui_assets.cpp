// Draws the interface's images: the player icon as PNG at several sizes and as SVG (the
// PNGs are compiled into the player; all of them go into the icon theme when installed)
// and the Settings dialog's 324 × 80 banner. Output goes to the folder given as the only argument
// (src/ui/resources); the result is committed, so this runs only when the art changes.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The art, described once: a dusk sky, a sun's glow and three bands of water. Positions
// are fractions of the picture's width and height; QPainter and the SVG writer below
// both draw from this description, so the PNG sizes and the scalable icon agree.
struct Stop {
  double at;
  QColor color;
};
const Stop kSky[] = {{0.0, QColor(18, 30, 74)},
                     {0.55, QColor(46, 92, 156)},
                     {1.0, QColor(236, 150, 92)}};
const Stop kGlow[] = {{0.0, QColor(255, 236, 180)},
                      {0.55, QColor(255, 214, 140, 200)},
                      {1.0, QColor(255, 200, 120, 0)}};
constexpr double kGlowX = 0.72;       // of the width
constexpr double kGlowY = 0.42;       // of the height
constexpr double kGlowRadius = 0.30;  // of the height
const QColor kWaters[] = {QColor(40, 88, 150, 220), QColor(28, 66, 124, 235),
                          QColor(16, 44, 96, 255)};
constexpr int kWaveSteps = 96;

// A band of water: a sine wave across `width` at height `y`, filled down to `bottom`.
QPolygonF WaveBand(double width, double y, double amplitude, double wavelength, double phase,
                   double bottom) {
  QPolygonF band;
  band << QPointF(0, bottom);
  for (int i = 0; i <= kWaveSteps; ++i) {
    const double x = width * i / kWaveSteps;
    band << QPointF(x, y + amplitude * std::sin((x / wavelength + phase) * 2.0 * M_PI));
  }
  band << QPointF(width, bottom);
  return band;
}

// Band i (0 the farthest) of a picture of w × h.
QPolygonF Water(int i, double w, double h) {
  return WaveBand(w, h * (0.62 + 0.12 * i), h * 0.035, w / (1.6 + i), 0.2 * i, h);
}

void DrawScene(QPainter& p, double w, double h) {
  QLinearGradient sky(0, 0, 0, h);
  for (const Stop& stop : kSky) {
    sky.setColorAt(stop.at, stop.color);
  }
  p.fillRect(QRectF(0, 0, w, h), sky);

  const QPointF centre(w * kGlowX, h * kGlowY);
  QRadialGradient glow(centre, h * kGlowRadius);
  for (const Stop& stop : kGlow) {
    glow.setColorAt(stop.at, stop.color);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(centre, h * kGlowRadius, h * kGlowRadius);

  for (int i = 0; i < 3; ++i) {
    p.setBrush(kWaters[i]);
    QPainterPath band;
    band.addPolygon(Water(i, w, h));
    band.closeSubpath();
    p.drawPath(band);
  }
}

// The icon's rounded frame and its light outline, for an icon of `size` pixels.
constexpr double kFrameRadius = 0.2;  // of the size
double OutlineWidth(double size) {
  return std::max(1.0, size / 32.0);
}
const QColor kOutline(255, 255, 255, 90);

QImage Icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double radius = size * kFrameRadius;
  QPainterPath frame;
  frame.addRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), radius, radius);
  p.setClipPath(frame);
  DrawScene(p, size, size);
  p.setClipping(false);
  p.setPen(QPen(kOutline, OutlineWidth(size)));
  p.setBrush(Qt::NoBrush);
  p.drawPath(frame);
  return image;
}

QString Number(double value) {
  return QString::number(value, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString SvgStops(const Stop* begin, const Stop* end) {
  QString text;
  for (const Stop* stop = begin; stop != end; ++stop) {
    text += QStringLiteral("      <stop offset=\"%1\" stop-color=\"%2\" stop-opacity=\"%3\"/>\n")
                .arg(Number(stop->at), stop->color.name(QColor::HexRgb),
                     Number(stop->color.alphaF()));
  }
  return text;
}

constexpr int kSvgSize = 128;

// The icon as SVG, drawn at a nominal `size` (the view box); it scales to any size.
QString IconSvg(int size) {
  const double s = size;
  const double radius = s * kFrameRadius;
  QString svg = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                    "viewBox=\"0 0 %1 %1\">\n"
                    "  <defs>\n"
                    "    <linearGradient id=\"sky\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" "
                    "y1=\"0\" x2=\"0\" y2=\"%1\">\n")
                    .arg(size);
  svg += SvgStops(std::begin(kSky), std::end(kSky));
  svg += QStringLiteral(
             "    </linearGradient>\n"
             "    <radialGradient id=\"glow\" gradientUnits=\"userSpaceOnUse\" cx=\"%1\" "
             "cy=\"%2\" r=\"%3\">\n")
             .arg(Number(s * kGlowX), Number(s * kGlowY), Number(s * kGlowRadius));
  svg += SvgStops(std::begin(kGlow), std::end(kGlow));
  svg += QStringLiteral(
             "    </radialGradient>\n"
             "    <clipPath id=\"frame\">\n"
             "      <rect x=\"0.5\" y=\"0.5\" width=\"%1\" height=\"%1\" rx=\"%2\"/>\n"
             "    </clipPath>\n"
             "  </defs>\n"
             "  <g clip-path=\"url(#frame)\">\n"
             "    <rect width=\"%3\" height=\"%3\" fill=\"url(#sky)\"/>\n"
             "    <circle cx=\"%4\" cy=\"%5\" r=\"%6\" fill=\"url(#glow)\"/>\n")
             .arg(Number(s - 1.0), Number(radius), Number(s), Number(s * kGlowX),
                  Number(s * kGlowY), Number(s * kGlowRadius));
  for (int i = 0; i < 3; ++i) {
    QString path;
    for (const QPointF& point : Water(i, s, s)) {
      path += (path.isEmpty() ? QStringLiteral("M") : QStringLiteral(" L")) + Number(point.x()) +
              u' ' + Number(point.y());
    }
    svg += QStringLiteral("    <path fill=\"%1\" fill-opacity=\"%2\" d=\"%3 Z\"/>\n")
               .arg(kWaters[i].name(QColor::HexRgb), Number(kWaters[i].alphaF()), path);
  }
  svg += QStringLiteral(
             "  </g>\n"
             "  <rect x=\"0.5\" y=\"0.5\" width=\"%1\" height=\"%1\" rx=\"%2\" "
             "fill=\"none\" stroke=\"%3\" stroke-opacity=\"%4\" stroke-width=\"%5\"/>\n"
             "</svg>\n")
             .arg(Number(s - 1.0), Number(radius), kOutline.name(QColor::HexRgb),
                  Number(kOutline.alphaF()), Number(OutlineWidth(s)));
  return svg;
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
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    ok = Save(Icon(size), out + QStringLiteral("/quenlow-%1.png").arg(size)) && ok;
  }
  QFile svg(out + QStringLiteral("/quenlow.svg"));
  if (!svg.open(QIODevice::WriteOnly) || svg.write(IconSvg(kSvgSize).toUtf8()) < 0) {
    std::fprintf(stderr, "cannot write quenlow.svg\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
