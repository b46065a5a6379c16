#include "desktop/icons/icon_view.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "golden.h"
#include "gfx/recording_device.h"
#include "icons_test_support.h"
#include "x_session.h"

namespace desktop::icons {
namespace {

namespace fs = std::filesystem;
using icons_test::WriteFile;
using icons_test::WritePicture;

// The desktop of the layout golden: a launcher, a picture, a folder, a text file, a name
// with non-ASCII letters, a 200-character name, one entry selected.
class IconViewTest : public testing::Test {
 protected:
  void SetUp() override {
    desk_ = dir_.path() / "Desktop";
    WriteFile(desk_ / "editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Text Editor\nIcon=quenlow-launcher\nExec=true\n");
    WritePicture(desk_ / "photo.png", 64, 48, qRgb(30, 160, 230));
    fs::create_directories(desk_ / "Projects");
    WriteFile(desk_ / "notes.txt", "hello");
    WriteFile(desk_ / "Ärger über Öl.txt", "x");
    WriteFile(desk_ / (std::string(196, 'n') + ".txt"), "x");
  }

  static gfx::Image ToImage(const QImage& argb) {
    gfx::Image image;
    image.width = static_cast<uint32_t>(argb.width());
    image.height = static_cast<uint32_t>(argb.height());
    const QImage rgba = argb.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.height(); ++y) {
      const uint8_t* row = rgba.constScanLine(y);
      image.rgba.insert(image.rgba.end(), row, row + rgba.width() * 4);
    }
    return image;
  }

  xtest::TempDir dir_;
  fs::path desk_;
};

TEST_F(IconViewTest, TheIconLayerAloneMatchesItsReference) {
  IconModel model(desk_, dir_.path() / "thumbnails");
  model.SetGrid(Grid{QRect(4, 4, 300, 200)});
  model.Reload();
  ASSERT_EQ(model.entries().size(), 6u);
  model.entries()[1].selected = true;
  IconView view;
  view.Resize({320, 220});
  EXPECT_EQ(view.Update(model), std::vector<QRect>{QRect(0, 0, 320, 220)});
  // Transparent between icons, so the animation shows through.
  EXPECT_EQ(qAlpha(view.image().pixel(319, 219)), 0);
  // Placed on a dark background so a person can read the reference.
  QImage shown(view.size(), QImage::Format_ARGB32);
  shown.fill(qRgb(40, 70, 60));
  QPainter(&shown).drawImage(0, 0, view.image());
  // Font rendering may differ by a few pixels' antialiasing between machines.
  const std::string failure = golden::CompareWithReference(
      "desktop/icon_layer", ToImage(shown), golden::Tolerance{24, 0.01});
  EXPECT_TRUE(failure.empty()) << failure;
}

TEST_F(IconViewTest, LongNamesAreElidedOnTheSecondLine) {
  const QString name = QString(196, u'n') + QStringLiteral(".txt");
  const QStringList lines = IconView::LabelLines(name, 88);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(name.startsWith(lines[0]));
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
  EXPECT_EQ(IconView::LabelLines(QStringLiteral("notes.txt"), 88), QStringList{"notes.txt"});
  EXPECT_EQ(IconView::LabelLines(QStringLiteral("<b>bold</b>"), 200), QStringList{"<b>bold</b>"});
}

TEST_F(IconViewTest, OnlyWhatChangedIsPaintedAgainAndUploaded) {
  IconModel model(desk_, dir_.path() / "thumbnails");
  model.SetGrid(Grid{QRect(4, 4, 300, 200)});
  model.Reload();
  IconView view;
  view.Resize({320, 220});
  view.Update(model);
  EXPECT_TRUE(view.Update(model).empty());

  model.entries()[2].selected = true;
  const QRect cell = model.grid().CellRect(model.entries()[2].cell);
  EXPECT_EQ(view.Update(model), std::vector<QRect>{cell});
  EXPECT_TRUE(view.Update(model).empty());

  // A move repaints where it was and where it is.
  const QRect from = model.grid().CellRect(model.entries()[0].cell);
  model.MoveEntry(0, {2, 1});
  const std::vector<QRect> moved = view.Update(model);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(std::count(moved.begin(), moved.end(), from), 1);
  EXPECT_EQ(std::count(moved.begin(), moved.end(), model.grid().CellRect({2, 1})), 1);

  // Reading the folder again keeps unchanged entries' pictures: nothing to repaint.
  model.Reload();
  EXPECT_TRUE(view.Update(model).empty());

  // The texture takes exactly those texels.
  gfx::RecordingDevice device(320, 220);
  auto texture = device.CreateTexture(320, 220, 1, gfx::USAGE_DYNAMIC, gfx::FMT_A8R8G8B8,
                                      gfx::POOL_DEFAULT);
  ASSERT_TRUE(texture);
  texture->TakeDirtyRect(0);
  ASSERT_TRUE(UploadRects(view.image(), *texture, {cell}));
  const gfx::Rect dirty = texture->TakeDirtyRect(0);
  EXPECT_EQ(dirty, (gfx::Rect{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1}));
  gfx::LockedRect locked;
  ASSERT_TRUE(texture->LockRect(0, &locked));
  const auto* texel = static_cast<const uint8_t*>(locked.bits) + cell.top() * locked.pitch +
                      cell.left() * 4;
  const QRgb expected = view.image().pixel(cell.topLeft());
  EXPECT_EQ(texel[0], qBlue(expected));
  EXPECT_EQ(texel[3], qAlpha(expected));
  texture->UnlockRect(0);
}

// A view spanning outputs holds each output's icons in its own part of the icon texture:
// the image lands at the output's origin, and what falls outside the texture is left out.
TEST_F(IconViewTest, UploadsLandAtTheOutputsOriginInTheTexture) {
  QImage image(100, 80, QImage::Format_ARGB32);
  image.fill(qRgba(10, 20, 30, 255));
  gfx::RecordingDevice device(300, 120);
  auto texture = device.CreateTexture(300, 120, 1, gfx::USAGE_DYNAMIC, gfx::FMT_A8R8G8B8,
                                      gfx::POOL_DEFAULT);
  ASSERT_TRUE(texture);
  texture->TakeDirtyRect(0);
  ASSERT_TRUE(UploadRects(image, *texture, {QRect(10, 20, 30, 40)}, QPoint(200, 0)));
  EXPECT_EQ(texture->TakeDirtyRect(0), (gfx::Rect{210, 20, 240, 60}));

  // Past the texture's right and bottom edges: only the part on it.
  ASSERT_TRUE(UploadRects(image, *texture, {image.rect()}, QPoint(250, 60)));
  EXPECT_EQ(texture->TakeDirtyRect(0), (gfx::Rect{250, 60, 300, 120}));
  gfx::LockedRect locked;
  ASSERT_TRUE(texture->LockRect(0, &locked));
  const auto* texel = static_cast<const uint8_t*>(locked.bits) + 60 * locked.pitch + 250 * 4;
  EXPECT_EQ(texel[0], 30);  // blue first
  EXPECT_EQ(texel[3], 255);
  texture->UnlockRect(0);
}

}  // namespace
}  // namespace desktop::icons
