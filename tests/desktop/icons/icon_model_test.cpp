/*
 * Tests IconModel and its free helpers against a real temporary folder. They cover how entries are
 * listed, labelled and iconed, grid placement and stored positions, and thumbnails in the shared
 * thumbnail cache layout. They also cover icon loading from odd paths, position keys, and finding
 * the desktop folder through user-dirs.dirs. Each test sets the grid, and any stored positions,
 * before calling Reload.
 */
#include "desktop/icons/icon_model.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QImageReader>
#include <QUrl>

#include <sys/stat.h>

#include "icons_test_support.h"
#include "x_session.h"

namespace desktop::icons {
namespace {

namespace fs = std::filesystem;
using icons_test::WriteFile;
using icons_test::WritePicture;

class IconModelTest : public testing::Test {
 protected:
  void SetUp() override {
    desk_ = dir_.path() / "Desktop";
    cache_ = dir_.path() / "thumbnails";
    fs::create_directories(desk_);
  }
  // Returns a pointer into the model's entry list, or nullptr when no label matches. The pointer
  // is only good while the model's entries are unchanged.
  const IconEntry* Find(const IconModel& model, const QString& label) {
    for (const IconEntry& entry : model.entries()) {
      if (entry.label == label)
        return &entry;
    }
    return nullptr;
  }

  xtest::TempDir dir_;
  fs::path desk_, cache_;
};

TEST_F(IconModelTest, ShowsEveryKindOfFileWithTheNameAndIconAFileManagerWould) {
  WriteFile(desk_ / "editor.desktop",
            "[Desktop Entry]\nType=Application\nName=Text Editor\nIcon=quenlow-launcher\nExec=true\n");
  // The NoDisplay launcher and the dot file are expected to be missing from the listing.
  WriteFile(desk_ / "hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hid\nNoDisplay=true\nExec=true\n");
  WriteFile(desk_ / "broken.desktop", "no group here");
  WriteFile(desk_ / "notes.txt", "hello");
  WriteFile(desk_ / ".dotfile", "x");
  WriteFile(desk_ / "Grüße.txt", "x");
  // A name that is not valid UTF-8 is expected to show one replacement character for each bad
  // byte.
  WriteFile(desk_ / std::string("bad\xff\xfename.txt"), "x");
  WriteFile(desk_ / "line\nbreak.txt", "x");
  fs::create_directory(desk_ / "Projects");
  WritePicture(desk_ / "photo.png", 300, 200, qRgb(250, 0, 0));

  IconModel model(desk_, cache_);
  model.SetGrid(Grid{QRect(0, 0, 960, 540)});
  model.Reload();

  QStringList labels;
  for (const IconEntry& entry : model.entries())
    labels << entry.label;
  // Expected order: the folder first, then the rest by label without regard to case. The launcher
  // is sorted under its Name, and broken.desktop keeps its file name because it has no entry
  // group.
  EXPECT_EQ(labels, (QStringList{"Projects", QString::fromUtf8("bad\uFFFD\uFFFDname.txt"),
                                 "broken.desktop", QString::fromUtf8("Grüße.txt"),
                                 "line break.txt", "notes.txt", "photo.png", "Text Editor"}));
  const IconEntry* launcher = Find(model, "Text Editor");
  ASSERT_TRUE(launcher);
  EXPECT_EQ(launcher->kind, EntryKind::kLauncher);
  EXPECT_EQ(launcher->icon.pixelColor(24, 24), QColor(200, 60, 160));
  EXPECT_EQ(Find(model, "Projects")->kind, EntryKind::kFolder);
  EXPECT_EQ(Find(model, "Projects")->icon.pixelColor(24, 24), QColor(70, 110, 220));
  EXPECT_EQ(Find(model, "notes.txt")->icon.pixelColor(24, 24), QColor(200, 200, 200));
  EXPECT_EQ(Find(model, "broken.desktop")->kind, EntryKind::kFile);
  // The picture shows itself (its thumbnail), not the picture type's icon.
  EXPECT_EQ(Find(model, "photo.png")->icon.pixelColor(24, 24), QColor(250, 0, 0));
  // Each entry has a cell of its own, down the first column first.
  EXPECT_EQ(model.entries()[0].cell, QPoint(0, 0));
  EXPECT_EQ(model.entries()[1].cell, QPoint(0, 1));
  EXPECT_EQ(model.entries()[5].cell, QPoint(1, 0));  // 540 / 96: five rows
  EXPECT_EQ(model.entries()[5].label, u"notes.txt");
}

TEST_F(IconModelTest, PicturesGetStandardThumbnailsThatAreMadeOnceAndRemadeWhenTheFileChanges) {
  const fs::path photo = desk_ / "photo.png";
  WritePicture(photo, 400, 100, qRgb(0, 0, 250));
  // A 400 x 100 picture scaled to fit 128 keeps its shape and becomes 128 x 32.
  const QImage first = PictureThumbnail(photo, cache_);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.size(), QSize(128, 32));

  const QByteArray uri = QUrl::fromLocalFile(QString::fromStdString(photo.string())).toEncoded();
  // The cache path is the MD5 of the file URI, in hex, as a PNG file in the "normal" folder.
  const fs::path stored = cache_ / "normal" /
      (QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex().toStdString() + ".png");
  ASSERT_TRUE(fs::exists(stored));
  struct stat info {};
  ASSERT_EQ(stat(stored.c_str(), &info), 0);
  // The thumbnail must be readable only by its owner (0600), and the normal folder only enterable
  // by its owner (0700).
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((cache_ / "normal").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  QImageReader reader(QString::fromStdString(stored.string()));
  const QImage read = reader.read();
  // The stored PNG carries the source URI and modification time as text keys.
  EXPECT_EQ(read.text("Thumb::URI"), QString::fromLatin1(uri));
  EXPECT_FALSE(read.text("Thumb::MTime").isEmpty());

  // A stored thumbnail is used as it is while the file keeps its time.
  QImage marked = read;
  marked.setPixel(0, 0, qRgb(1, 2, 3));
  ASSERT_TRUE(marked.save(QString::fromStdString(stored.string()), "PNG"));
  // The marked pixel coming back shows the stored file was reused, not remade.
  EXPECT_EQ(PictureThumbnail(photo, cache_).pixel(0, 0), qRgb(1, 2, 3));
  // A changed file gets a new one.
  WritePicture(photo, 50, 50, qRgb(0, 250, 0));
  // The time is pushed 5 seconds ahead so it differs from the stored MTime even if both writes
  // fall in the same second.
  fs::last_write_time(photo, fs::last_write_time(photo) + std::chrono::seconds(5));
  const QImage remade = PictureThumbnail(photo, cache_);
  // A 50 x 50 picture is already under 128 and is kept at its own size, not enlarged.
  EXPECT_EQ(remade.size(), QSize(50, 50));
  EXPECT_EQ(remade.pixel(0, 0), qRgb(0, 250, 0));
}

TEST_F(IconModelTest, NoThumbnailForFilesThatAreNotPictures) {
  WriteFile(desk_ / "fake.png", "not a picture at all");
  EXPECT_TRUE(PictureThumbnail(desk_ / "fake.png", cache_).isNull());
  EXPECT_TRUE(PictureThumbnail(desk_ / "missing.png", cache_).isNull());
  // A well-formed header (its checksum included) claiming a huge picture is refused
  // before decoding it.
  const char header[] =
      "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x7f\xff\0\0\x7f\xff\x08\x06\0\0\0\x49\xf2\x06\x3d";
  // Subtracting 1 drops the literal's closing null byte. The explicit length keeps the zero bytes
  // inside the header.
  const QByteArray huge(header, sizeof header - 1);
  WriteFile(desk_ / "huge.png", huge.toStdString());
  EXPECT_TRUE(PictureThumbnail(desk_ / "huge.png", cache_).isNull());
}

TEST_F(IconModelTest, ALauncherIconNamingAPipeOrAMissingFileGetsTheDefaultIcon) {
  // Opening a FIFO for reading can block until a writer appears. LoadIcon is expected to return a
  // null image for it without reading.
  ASSERT_EQ(mkfifo((dir_.path() / "pipe").c_str(), 0600), 0);
  EXPECT_TRUE(LoadIcon(QString::fromStdString((dir_.path() / "pipe").string()), 48).isNull());
  EXPECT_TRUE(LoadIcon(QStringLiteral("/no/such/icon.png"), 48).isNull());
  WriteFile(desk_ / "tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nIcon=" +
                                        (dir_.path() / "pipe").string() + "\nExec=true\n");
  IconModel model(desk_, cache_);
  model.SetGrid(Grid{QRect(0, 0, 300, 300)});
  model.Reload();
  ASSERT_EQ(model.entries().size(), 1u);
  EXPECT_EQ(model.entries()[0].icon.pixelColor(24, 24), QColor(60, 180, 90));  // application-x-executable
}

TEST_F(IconModelTest, StoredPositionsAreKeptAndTheRestFillFreeCells) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    WriteFile(desk_ / name, "x");
  IconModel model(desk_, cache_);
  // The grid starts at (10, 20), and 300 / 96 gives three cells each way.
  model.SetGrid(Grid{QRect(10, 20, 300, 300)});  // 3 x 3 cells
  // b.txt keeps its stored cell (0, 0). c.txt's cell (7, 7) lies outside the grid and is ignored.
  model.SetPositions({{PositionKey("b.txt"), QPoint(0, 0)},
                      {PositionKey("c.txt"), QPoint(7, 7)}});  // off the grid: placed anew
  model.Reload();
  EXPECT_EQ(model.entries()[1].cell, QPoint(0, 0));
  // a.txt, first in order, takes the first free cell (0, 1), and c.txt the next one, (0, 2).
  EXPECT_EQ(model.entries()[0].cell, QPoint(0, 1));
  EXPECT_EQ(model.entries()[2].cell, QPoint(0, 2));
  // Worked: x = 10 + 1 * 96 = 106 and y = 20 + 2 * 96 = 212.
  EXPECT_EQ(model.grid().CellRect({1, 2}), QRect(106, 212, 96, 96));
  // (15, 25) lies in cell (0, 0), held by b.txt at index 1. (250, 25) lies in the empty cell (2,
  // 0).
  EXPECT_EQ(model.EntryAt({15, 25}), 1);
  EXPECT_EQ(model.EntryAt({250, 25}), -1);

  model.MoveEntry(0, {2, 0});
  EXPECT_EQ(model.entries()[0].cell, QPoint(2, 0));
  // MoveEntry also records the new cell under the entry's position key.
  EXPECT_EQ(model.positions().at(PositionKey("a.txt")), QPoint(2, 0));
  model.MoveEntry(2, {2, 0});  // onto a taken cell: the two swap
  EXPECT_EQ(model.entries()[2].cell, QPoint(2, 0));
  EXPECT_EQ(model.entries()[0].cell, QPoint(0, 2));
}

TEST_F(IconModelTest, PositionKeysTellAnyTwoNamesApart) {
  EXPECT_EQ(PositionKey("plain.txt"), u"plain.txt");
  // A space and a literal percent sign must give different keys. Without that, both names would
  // share one stored position.
  EXPECT_NE(PositionKey("a b"), PositionKey("a%20b"));
  EXPECT_NE(PositionKey("bad\xff"), PositionKey("bad\xfe"));
  EXPECT_FALSE(PositionKey("x/y=z").contains(u'/'));
}

TEST_F(IconModelTest, TheDesktopFolderComesFromUserDirs) {
  const fs::path config = fs::path(getenv("XDG_CONFIG_HOME"));
  // $HOME in the value is expected to be replaced from the environment.
  WriteFile(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  EXPECT_EQ(DesktopFolder(), fs::path(getenv("HOME")) / "Schreibtisch");
  fs::remove(config / "user-dirs.dirs");
  // Without the file, the folder falls back to Desktop under HOME.
  EXPECT_EQ(DesktopFolder(), fs::path(getenv("HOME")) / "Desktop");
}

}  // namespace
}  // namespace desktop::icons
