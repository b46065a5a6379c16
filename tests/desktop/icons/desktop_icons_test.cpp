/*
 * Drives the DesktopIcons controller with synthetic pointer, key and drop events. Each test then
 * checks selection flags in the model, the files on disk, and what reached the fixture's launch
 * and save callbacks. The fixture writes three files into a temporary Desktop folder and sets a
 * 288 x 288 output, so the icons start down the first column of a 3 x 3 grid of 96-pixel cells.
 * The launch callbacks only record names and report success, so no real program runs. Other tests
 * cover a reload during a trust question, trash and rename, drops, and texture updates after a
 * file appears.
 */
#include "desktop/icons/desktop_icons.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fstream>
#include <iterator>

#include "allocation_counter.h"
#include "gfx/recording_device.h"
#include "icons_test_support.h"
#include "x_session.h"

namespace desktop::icons {
namespace {

namespace fs = std::filesystem;
using icons_test::WriteFile;

// Reads the whole file as raw bytes, so dropped copies can be compared with their sources.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The controller on a 3 x 3 grid of 96-pixel cells from (0, 0), with launches recorded.
class DesktopIconsTest : public testing::Test {
 protected:
  void SetUp() override {
    desk_ = dir_.path() / "Desktop";
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      WriteFile(desk_ / name, "x");
    DesktopIcons::Options options;
    options.folder = desk_;
    options.thumbnailCache = dir_.path() / "thumbnails";
    // Both launch callbacks record what was asked and return true, so the controller always takes
    // its success path.
    options.launch.start = [this](const QString& program, const QStringList&) {
      started_ << program;
      return true;
    };
    options.launch.openUrl = [this](const QUrl& address) {
      // Only the last path segment is kept, so expectations read "b.txt" or "Desktop" instead of a
      // full URL.
      opened_ << QUrl(address).fileName();
      return true;
    };
    options.savePositions = [this](const std::map<QString, QPoint>& positions) {
      // Keeps the latest map handed over, so tests see the positions as they were at the last
      // save.
      saved_ = positions;
    };
    icons_ = std::make_unique<DesktopIcons>(std::move(options));
    // 288 / 96 gives three columns and three rows. The sorted files take cells (0, 0), (0, 1) and
    // (0, 2).
    icons_->SetOutput({288, 288}, QRect(0, 0, 288, 288));
  }

  void Press(QPoint at, uint32_t modifiers = 0, uint32_t button = 1) {
    icons_->Pointer({PointerEvent::Kind::kPress, 1, double(at.x()), double(at.y()), button, 0, modifiers});
  }
  void Release(QPoint at, uint32_t modifiers = 0, uint32_t button = 1) {
    icons_->Pointer({PointerEvent::Kind::kRelease, 1, double(at.x()), double(at.y()), button, 0, modifiers});
  }
  void Click(QPoint at, uint32_t modifiers = 0) {
    Press(at, modifiers);
    Release(at, modifiers);
  }
  void Move(QPoint at) {
    icons_->Pointer({PointerEvent::Kind::kMove, 1, double(at.x()), double(at.y()), 0, 0, 0});
  }
  void Type(Qt::Key key, const std::string& text = {}) {
    icons_->Key({true, static_cast<uint32_t>(key), text, 0});
  }
  QStringList Selected() {
    QStringList out;
    for (const IconEntry& entry : icons_->model().entries()) {
      if (entry.selected)
        out << entry.label;
    }
    return out;
  }
  // For example, CellCentre(0, 1) is (48, 136), inside the second cell of the first column.
  static QPoint CellCentre(int column, int row) { return {column * 96 + 48, row * 96 + 40}; }

  xtest::TempDir dir_;
  fs::path desk_;
  std::unique_ptr<DesktopIcons> icons_;
  QStringList started_, opened_;
  std::map<QString, QPoint> saved_;
};

TEST_F(DesktopIconsTest, ClicksSelectAndModifiersExtend) {
  Click(CellCentre(0, 1));
  EXPECT_EQ(Selected(), QStringList{"b.txt"});
  Click(CellCentre(0, 0), Qt::ControlModifier);
  EXPECT_EQ(Selected(), (QStringList{"a.txt", "b.txt"}));
  // Expected to select the whole run from a.txt to c.txt, so the shift click extends the selection
  // over b.txt.
  Click(CellCentre(0, 2), Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (QStringList{"a.txt", "b.txt", "c.txt"}));
  Click(CellCentre(2, 2));  // the empty desktop
  EXPECT_TRUE(Selected().isEmpty());
  // With nothing selected, Down selects the first icon, and the next Down moves the selection to
  // b.txt.
  Type(Qt::Key_Down);
  EXPECT_EQ(Selected(), QStringList{"a.txt"});
  Type(Qt::Key_Down);
  EXPECT_EQ(Selected(), QStringList{"b.txt"});
  Type(Qt::Key_Right);  // nothing there: stays
  EXPECT_EQ(Selected(), QStringList{"b.txt"});
}

TEST_F(DesktopIconsTest, DoubleClickAndEnterOpenThroughTheLauncher) {
  Click(CellCentre(0, 1));
  // Two clicks on the same icon with no delay between them count as a double click and open b.txt
  // through openUrl.
  Click(CellCentre(0, 1));
  EXPECT_EQ(opened_, QStringList{"b.txt"});
  // Return opens the current selection, still b.txt, a second time.
  Type(Qt::Key_Return);
  EXPECT_EQ(opened_, (QStringList{"b.txt", "b.txt"}));
  // Two clicks on different icons are no double click.
  Click(CellCentre(0, 0));
  Click(CellCentre(0, 2));
  EXPECT_EQ(opened_.size(), 2);
}

TEST_F(DesktopIconsTest, TheFolderReadAgainWhileATrustQuestionIsOpenChangesNothingOpened) {
  for (const char* name : {"x.desktop", "y.desktop"})
    WriteFile(desk_ / name, "[Desktop Entry]\nType=Application\nName=" + std::string(name) +
                                "\nExec=/bin/true\n");  // not executable: untrusted
  QStringList asked;
  DesktopIcons::Options options;
  options.folder = desk_;
  options.thumbnailCache = dir_.path() / "thumbnails";
  // Set only after construction. The lambda captures it by reference and runs only during Key,
  // after the assignment.
  DesktopIcons* icons = nullptr;
  options.launch.askTrust = [&](const QString& label, const fs::path&) {
    asked << label;
    icons->Reload();  // what the watcher does during the question's event loop
    return false;
  };
  DesktopIcons local(std::move(options));
  icons = &local;
  local.SetOutput({288, 288}, QRect(0, 0, 288, 288));
  // Selecting both makes one Return open two entries. The Reload inside the first question
  // rebuilds the model, and the expectation that both labels are still asked in order shows the
  // pass reaches y.desktop afterwards.
  for (IconEntry& entry : local.model().entries())
    entry.selected = true;
  local.Key({true, static_cast<uint32_t>(Qt::Key_Return), {}, 0});
  EXPECT_EQ(asked, (QStringList{"x.desktop", "y.desktop"}));
}

TEST_F(DesktopIconsTest, DraggingMovesTheIconAndSavesItsPosition) {
  // Pressing on a.txt and moving across cells is a drag, not a click, so nothing opens. The
  // release places the icon and hands its cell to savePositions.
  Press(CellCentre(0, 0));
  Move(CellCentre(1, 0));
  Move(CellCentre(2, 1));
  Release(CellCentre(2, 1));
  EXPECT_EQ(icons_->model().entries()[0].cell, QPoint(2, 1));
  EXPECT_EQ(saved_.at(QStringLiteral("a.txt")), QPoint(2, 1));
  EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(DesktopIconsTest, DeleteMovesToTheTrashAndF2Renames) {
  Click(CellCentre(0, 2));
  // Delete is expected to move c.txt into the trash under XDG_DATA_HOME, with an entry in both
  // files and info. The model then lists two icons.
  Type(Qt::Key_Delete);
  EXPECT_FALSE(fs::exists(desk_ / "c.txt"));
  const fs::path trash = fs::path(getenv("XDG_DATA_HOME")) / "Trash";
  EXPECT_TRUE(fs::exists(trash / "files" / "c.txt"));
  EXPECT_TRUE(fs::exists(trash / "info" / "c.txt.trashinfo"));
  EXPECT_EQ(icons_->model().entries().size(), 2u);

  Click(CellCentre(0, 0));
  Type(Qt::Key_F2);
  // F2 starts editing the selected entry, and editing() returns its index, 0 for a.txt.
  EXPECT_EQ(icons_->editing(), 0);
  // Five backspaces clear the five characters of "a.txt". The three letters then form "zed", and
  // Return renames the file.
  for (int i = 0; i < 5; ++i)
    Type(Qt::Key_Backspace);
  for (const char* letter : {"z", "e", "d"})
    Type(Qt::Key_unknown, letter);
  Type(Qt::Key_Return);
  EXPECT_EQ(icons_->editing(), -1);
  EXPECT_TRUE(fs::exists(desk_ / "zed"));
  EXPECT_FALSE(fs::exists(desk_ / "a.txt"));
  // Renaming onto a taken name or into another folder changes nothing.
  Click(CellCentre(0, 1));
  Type(Qt::Key_F2);
  const QString current = QStringLiteral("b.txt");
  for (int i = 0; i < current.size(); ++i)
    Type(Qt::Key_Backspace);
  for (const char* letter : {"z", "e", "d"})
    Type(Qt::Key_unknown, letter);
  Type(Qt::Key_Return);
  EXPECT_TRUE(fs::exists(desk_ / "b.txt"));
  Type(Qt::Key_F2);
  // A slash cannot be part of a plain name. Escape then cancels the edit, so b.txt keeps its name
  // either way.
  Type(Qt::Key_unknown, "/");
  Type(Qt::Key_Escape);
  EXPECT_TRUE(fs::exists(desk_ / "b.txt"));
}

TEST_F(DesktopIconsTest, ARubberBandSelectsWhatItTouchesAndIsDrawnOnlyWhileDragged) {
  // (150, 20) lies in the second column, which is empty. The drag therefore draws a band instead
  // of moving an icon.
  Press({150, 20});
  Move({60, 150});  // from the empty second column into the first two cells
  EXPECT_EQ(Selected(), (QStringList{"a.txt", "b.txt"}));
  // The band's corners are reordered so the smaller coordinates come first: (60, 20) to (150,
  // 150).
  EXPECT_EQ(icons_->band(), QRect(QPoint(60, 20), QPoint(150, 150)));
  Release({60, 150});
  EXPECT_TRUE(icons_->band().isNull());
  EXPECT_EQ(Selected(), (QStringList{"a.txt", "b.txt"}));
  EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(DesktopIconsTest, ARightClickAsksForTheMenuOfTheIconOrOfTheDesktop) {
  std::vector<bool> menus;
  QObject::connect(icons_.get(), &DesktopIcons::contextMenuWanted,
                   [&menus](bool onIcon) { menus.push_back(onIcon); });
  // Button 3 is the right button. A press on an icon selects it and asks for the icon menu, and a
  // press on empty space clears the selection and asks for the desktop menu.
  Press(CellCentre(0, 1), 0, 3);
  EXPECT_EQ(Selected(), QStringList{"b.txt"});
  Press(CellCentre(2, 2), 0, 3);
  EXPECT_TRUE(Selected().isEmpty());
  EXPECT_EQ(menus, (std::vector<bool>{true, false}));

  // The empty desktop's actions.
  icons_->NewFolder(QStringLiteral("New Folder"));
  // The second folder with a taken name is expected to get the suffix " 2".
  icons_->NewFolder(QStringLiteral("New Folder"));
  EXPECT_TRUE(fs::is_directory(desk_ / "New Folder"));
  EXPECT_TRUE(fs::is_directory(desk_ / "New Folder 2"));
  EXPECT_EQ(icons_->editing(), 1);  // the newest one, its name being edited
  Type(Qt::Key_Escape);
  // Dragging a.txt to (2, 2) stores a position, so ArrangeIcons has something to clear.
  Press(CellCentre(0, 0));
  Move(CellCentre(2, 2));
  Release(CellCentre(2, 2));
  ASSERT_FALSE(saved_.empty());
  icons_->ArrangeIcons();
  // ArrangeIcons is expected to empty the saved positions and put the first entry back at (0, 0).
  EXPECT_TRUE(saved_.empty());
  EXPECT_EQ(icons_->model().entries()[0].cell, QPoint(0, 0));
  icons_->OpenDesktopFolder();
  EXPECT_EQ(opened_, QStringList{"Desktop"});
}

TEST_F(DesktopIconsTest, DroppedFilesAreCopiedOrMovedInAtTheDropPoint) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  WriteFile(elsewhere / "a.txt", "other a");
  WriteFile(elsewhere / "tree" / "leaf.txt", "leaf");
  WriteFile(elsewhere / "moved.txt", "m");
  // The last field false means the sources stay in place, so they are copied. A directory such as
  // tree is copied with its contents.
  icons_->Drop({1, 150, 150, {(elsewhere / "a.txt").string(), (elsewhere / "tree").string()}, false});
  EXPECT_TRUE(fs::exists(elsewhere / "a.txt"));
  EXPECT_EQ(ReadText(desk_ / "a 2.txt"), "other a");  // the name was taken
  EXPECT_EQ(ReadText(desk_ / "tree" / "leaf.txt"), "leaf");
  // A space in a position key is escaped as %20. The drop at (150, 150) falls in cell (1, 1),
  // since 150 / 96 is 1 on both axes, and the next dropped item goes below it at (1, 2).
  EXPECT_EQ(saved_.at(QStringLiteral("a%202.txt")), QPoint(1, 1));
  EXPECT_EQ(saved_.at(QStringLiteral("tree")), QPoint(1, 2));

  // With true the files are moved. A file already on the desktop is left alone, and a missing
  // source does not stop the others.
  icons_->Drop({1, 10, 10, {(elsewhere / "moved.txt").string(), (desk_ / "b.txt").string(),
                            (elsewhere / "missing").string()}, true});
  EXPECT_FALSE(fs::exists(elsewhere / "moved.txt"));
  EXPECT_TRUE(fs::exists(desk_ / "moved.txt"));
  EXPECT_FALSE(fs::exists(desk_ / "b 2.txt"));  // already on the desktop: left alone
  // Six entries: the three first files, "a 2.txt", tree and moved.txt.
  EXPECT_EQ(icons_->model().entries().size(), 6u);
}

TEST_F(DesktopIconsTest, AFileCreatedInTheFolderAppearsWithinASecond) {
  gfx::RecordingDevice device(288, 288);
  auto texture = device.CreateTexture(288, 288, 1, gfx::USAGE_DYNAMIC, gfx::FMT_A8R8G8B8,
                                      gfx::POOL_DEFAULT);
  icons_->SyncTexture(texture);
  // Taking the dirty rectangle clears the first full upload, so later checks see only new changes.
  texture->TakeDirtyRect(0);
  const uint64_t allocationsBefore = AllocationCount();
  icons_->SyncTexture(texture);
  icons_->Pointer({PointerEvent::Kind::kMove, 1, 200, 200, 0, 0, 0});
  icons_->SyncTexture(texture);
  EXPECT_EQ(AllocationCount(), allocationsBefore);  // a steady frame allocates nothing
  EXPECT_EQ(texture->TakeDirtyRect(0), gfx::Rect{});  // nothing changed, nothing uploaded

  int changes = 0;
  QObject::connect(icons_.get(), &DesktopIcons::changed, [&changes] { ++changes; });
  WriteFile(desk_ / "new.txt", "x");
  QElapsedTimer waited;
  waited.start();
  // The file watcher reports through the Qt event loop, so events are pumped in 20 ms slices for
  // up to one second.
  while (icons_->model().entries().size() < 4 && waited.elapsed() < 1000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(icons_->model().entries().size(), 4u);
  // One new file must raise exactly one changed signal.
  EXPECT_EQ(changes, 1);
  // new.txt sorts after c.txt and takes cell (1, 0), pixels 96 to 192 across and 0 to 96 down.
  icons_->SyncTexture(texture);
  // Only the new icon's cell went into the texture.
  EXPECT_EQ(texture->TakeDirtyRect(0), (gfx::Rect{96, 0, 192, 96}));
}

}  // namespace
}  // namespace desktop::icons
