/*
 * Paints the icon model into an image the size of the output and keeps, per entry key, a record of
 * what was last drawn, so that only changed cells are painted again. Update builds a Drawn record
 * for each entry (cell rectangle, label or marked edit text, icon cache key, selection), compares
 * it with the previous map, adds the old and new rubber band, then clips and deduplicates the
 * rectangles and hands them to Paint. Paint clears each rectangle to transparent and redraws every
 * entry whose cell meets it, then the band. UploadRects then copies those rectangles into the
 * texture.
 */
#include "desktop/icons/icon_view.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cstring>

#include "gfx/resources.h"

namespace desktop::icons {

namespace {

constexpr int kIconTop = 6;       // from the cell's top, pixels
constexpr int kLabelGap = 4;      // between icon and label
constexpr int kLabelMargin = 4;   // left and right of the label inside the cell
constexpr int kLabelPixelSize = 12;
constexpr size_t kMostRectsPerUpdate = 32;  // more become their bounding rectangle

QFont LabelFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(kLabelPixelSize);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// The label fills the cell below the icon. For a 96-pixel cell with top 0: top = 0 + 6 + 48 + 4 =
// 58, width = 96 - 8 = 88, height = bottom 95 - 58 = 37, room for two lines at 12 pixels.
QRect LabelRect(const QRect& cell) {
  const int top = cell.top() + kIconTop + IconModel::kIconSize + kLabelGap;
  return QRect(cell.left() + kLabelMargin, top, cell.width() - 2 * kLabelMargin,
               cell.bottom() - top);
}

// White text with a dark outline: legible on any picture.
void DrawOutlinedText(QPainter& painter, const QRect& line, const QString& text) {
  painter.setPen(QColor(0, 0, 0, 200));
  // Four neighbours plus a (1,1) shadow are drawn first in dark, so the white pass on top leaves
  // only a dark rim around each glyph.
  for (const QPoint offset : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1),
                              QPoint(1, 1)})
    painter.drawText(line.translated(offset), Qt::AlignHCenter | Qt::AlignTop, text);
  painter.setPen(Qt::white);
  painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, text);
}

void DrawEntry(QPainter& painter, const IconEntry& entry, const QRect& cell, bool editing,
               const QString& editText) {
  const QRect label = LabelRect(cell);
  if (entry.selected) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 120, 220, 130));
    painter.drawRoundedRect(cell.adjusted(2, 2, -2, -2), 4, 4);
  }
  // Centred by the icon's own width, so an icon narrower than kIconSize still sits in the middle
  // of the cell.
  painter.drawImage(cell.left() + (cell.width() - entry.icon.width()) / 2, cell.top() + kIconTop,
                    entry.icon);
  const QFontMetrics metrics(painter.font());
  // The text being edited is shown in a white box one line high, elided from the left so its end
  // stays visible, followed by a '|' caret; the return skips the outlined label.
  if (editing) {
    const QString shown = metrics.elidedText(editText, Qt::ElideLeft, label.width() - 4);
    const QRect box(label.left(), label.top(), label.width(), metrics.height() + 2);
    painter.setPen(QColor(40, 40, 40));
    painter.setBrush(Qt::white);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box.adjusted(2, 1, -2, 0), Qt::AlignLeft | Qt::AlignTop, shown + u'|');
    return;
  }
  // LabelLines measures with LabelFont, the same font Paint sets on the painter, so wrapping and
  // drawing agree.
  const QStringList lines = IconView::LabelLines(entry.label, label.width());
  for (int i = 0; i < lines.size(); ++i) {
    const QRect line(label.left(), label.top() + i * metrics.height(), label.width(),
                     metrics.height());
    DrawOutlinedText(painter, line, lines[i]);
  }
}

}  // namespace

// Wraps at word boundaries, or anywhere when a word is too long. The first line is kept trimmed;
// once a second line is created, the whole rest of the label from its start is elided to the width
// and the layout stops, so at most two lines come back.
QStringList IconView::LabelLines(const QString& label, int width) {
  const QFont font = LabelFont();
  const QFontMetrics metrics(font);
  QTextLayout layout(label, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (lines.size() == 1) {  // the second line takes the rest, elided
      lines << metrics.elidedText(label.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    lines << label.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

// The same size keeps the image and what is painted on it; a new size drops the content and forces
// a full repaint.
void IconView::Resize(QSize pixels) {
  if (pixels == image_.size())
    return;
  image_ = QImage(pixels, QImage::Format_ARGB32);
  image_.fill(Qt::transparent);
  invalidated_ = true;
}

std::vector<QRect> IconView::Update(const IconModel& model, int editing, const QString& editText,
                                    QRect band) {
  std::map<QString, Drawn> drawn;
  const auto& entries = model.entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const IconEntry& entry = entries[i];
    // An edited label is marked with a leading line break, which no label has.
    const bool edited = static_cast<int>(i) == editing;
    drawn[entry.key] = Drawn{model.grid().CellRect(entry.cell),
                             edited ? QStringLiteral("\n") + editText : entry.label,
                             entry.icon.cacheKey(), entry.selected};
  }
  std::vector<QRect> rects;
  // A resized or invalidated image is repainted whole, with no comparison.
  if (invalidated_) {
    rects.push_back(image_.rect());
  } else {
    // Old rectangles of removed or changed entries: this clears where an entry was, for example
    // before a move.
    for (const auto& [key, was] : drawn_) {
      const auto now = drawn.find(key);
      if (now == drawn.end() || !(now->second == was))
        rects.push_back(was.rect);
    }
    // New rectangles of added or changed entries.
    for (const auto& [key, now] : drawn) {
      const auto was = drawn_.find(key);
      if (was == drawn_.end() || !(was->second == now))
        rects.push_back(now.rect);
    }
  }
  if (band != band_) {
    // Both the old and new band are widened by a pixel so the outline, which can reach past the
    // rectangle, is cleared and redrawn too.
    if (!band_.isEmpty())
      rects.push_back(band_.adjusted(-1, -1, 1, 1));
    if (!band.isEmpty())
      rects.push_back(band.adjusted(-1, -1, 1, 1));
    band_ = band;
  }
  // A cell that changed in place was listed from both sides.
  std::vector<QRect> unique;
  for (const QRect& rect : rects) {
    // Rectangles off the image drop out here; with a null image every rectangle is empty and
    // nothing is painted.
    const QRect clipped = rect & image_.rect();
    if (!clipped.isEmpty() && std::find(unique.begin(), unique.end(), clipped) == unique.end())
      unique.push_back(clipped);
  }
  rects = std::move(unique);
  if (rects.size() > kMostRectsPerUpdate) {
    QRect bounds;
    for (const QRect& rect : rects)
      bounds |= rect;
    rects = {bounds};
  }
  // The new record is stored before painting, so the next Update compares against this state even
  // when Paint draws nothing.
  drawn_ = std::move(drawn);
  invalidated_ = false;
  if (!rects.empty())
    Paint(model, rects, drawn_, band_);
  return rects;
}

void IconView::Paint(const IconModel& model, const std::vector<QRect>& rects,
                     const std::map<QString, Drawn>& drawn, QRect band) {
  if (image_.isNull())
    return;
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(LabelFont());
  for (const QRect& rect : rects) {
    painter.setClipping(false);
    // Source mode writes transparent pixels outright; in SourceOver a transparent fill would leave
    // the old picture. Clipping is off so the previous rectangle's clip cannot mask this fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Entries overlapping the rectangle are drawn only inside it; the rest of their cells are left
    // as they were.
    painter.setClipRect(rect);
    for (const IconEntry& entry : model.entries()) {
      // at() requires a record for every entry key, as the map Update built from this same model
      // holds.
      const Drawn& state = drawn.at(entry.key);
      if (!state.rect.intersects(rect))
        continue;
      const bool editing = state.label.startsWith(u'\n');
      DrawEntry(painter, entry, state.rect, editing, editing ? state.label.mid(1) : QString());
    }
    if (!band.isEmpty() && band.adjusted(-1, -1, 1, 1).intersects(rect)) {
      painter.setPen(QColor(120, 170, 255, 230));
      painter.setBrush(QColor(60, 120, 220, 70));
      painter.drawRect(band);
    }
  }
}

bool UploadRects(const QImage& image, gfx::Texture& texture, const std::vector<QRect>& rects,
                 QPoint origin) {
  const gfx::SurfaceDesc level = texture.GetLevelDesc(0);
  // In image pixels: the part of the image that lands on the texture.
  const QRect bounds = image.rect() & QRect(-origin, QSize(static_cast<int>(level.width),
                                                          static_cast<int>(level.height)));
  bool ok = true;
  for (const QRect& wanted : rects) {
    const QRect rect = wanted & bounds;
    if (rect.isEmpty())
      continue;
    const QRect placed = rect.translated(origin);
    // The area's right and bottom edges lie one past the last texel, hence the +1.
    const gfx::Rect area{placed.left(), placed.top(), placed.right() + 1, placed.bottom() + 1};
    gfx::LockedRect locked;
    // A failed lock skips only this rectangle; the rest are still uploaded and false is returned.
    if (!texture.LockRect(0, &locked, &area)) {
      ok = false;
      continue;
    }
    // Four bytes per pixel; texture rows advance by the lock's pitch, which may exceed the row's
    // bytes.
    const size_t rowBytes = static_cast<size_t>(rect.width()) * 4;
    auto* out = static_cast<uint8_t*>(locked.bits);
    for (int y = rect.top(); y <= rect.bottom(); ++y, out += locked.pitch)
      std::memcpy(out, image.constScanLine(y) + static_cast<ptrdiff_t>(rect.left()) * 4, rowBytes);
    texture.UnlockRect(0);
  }
  return ok;
}

}  // namespace desktop::icons
