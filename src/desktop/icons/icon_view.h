#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <map>
#include <vector>

#include "desktop/icons/icon_model.h"

namespace gfx {
class Texture;
}  // namespace gfx

// The picture of the desktop icons: the model painted with QPainter into an image the
// size of the output (transparent where there is no icon), repainted only where
// something changed. The player's icon texture takes the changed rectangles. GUI thread.
namespace desktop::icons {

class IconView {
 public:
  // A new size paints everything again at the next Update.
  void Resize(QSize pixels);
  QSize size() const { return image_.size(); }

  // Repaints what differs from the last Update (entries added, removed, moved, renamed,
  // selected, or the label being edited) and returns the rectangles that changed, in
  // image pixels; empty when nothing did. `editing`: the entry whose label is being
  // edited, with `editText`, or -1. `band`: the rubber band, drawn over the icons.
  std::vector<QRect> Update(const IconModel& model, int editing = -1,
                            const QString& editText = {}, QRect band = {});
  // Marks everything for the next Update (a new texture must be filled whole).
  void Invalidate() { invalidated_ = true; }

  // ARGB32, not premultiplied: bytes B, G, R, A in memory, as the icon texture holds them.
  const QImage& image() const { return image_; }

  // The label's two lines as drawn: the name wrapped at the cell's width, the rest elided.
  static QStringList LabelLines(const QString& label, int width);

 private:
  // What was drawn for one entry; a difference means its cell is painted again.
  struct Drawn {
    QRect rect;
    QString label;
    qint64 iconKey = 0;
    bool selected = false;
    bool operator==(const Drawn&) const = default;
  };
  void Paint(const IconModel& model, const std::vector<QRect>& rects,
             const std::map<QString, Drawn>& drawn, QRect band);

  QImage image_;
  std::map<QString, Drawn> drawn_;
  QRect band_;
  bool invalidated_ = true;
};

// Copies `rects` of `image` into the texture with the image's top-left corner at `origin`
// of level 0 (a view spanning several outputs holds each output's icons in its own part),
// through partial locks: only those texels are uploaded; what falls outside the texture is
// left out. False when a lock fails.
bool UploadRects(const QImage& image, gfx::Texture& texture, const std::vector<QRect>& rects,
                 QPoint origin = {});

}  // namespace desktop::icons
