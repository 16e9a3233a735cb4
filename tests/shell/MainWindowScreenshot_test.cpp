// qm-test-label: xvfb
#include "shell/MainWindowFixture.h"

#include "foundation/clsQMImageList.h"
#include "support/EventWait.h"

#include <QIcon>
#include <QImage>
#include <QTest>

using namespace shell;

namespace {

// Panel must be a TFrame2Slot, as the result of the cast is used without a check.
panels::TFrmLVControler *ControlerOf(TPanelSlot *Panel)
{
    return qobject_cast<TFrame2Slot *>(Panel)->Frame()->Controler();
}

// The first item shown under that name, or null when the panel has none; callers assert on it
// before reading the item.
panels::PFSItem ItemNamed(TPanelSlot *Panel, const QString &DisplayName)
{
    panels::TFrmLVControler *controler = ControlerOf(Panel);
    for (int i = 0; i < controler->Count(); ++i)
        if (controler->ItemDisplayName(i) == DisplayName)
            return controler->GetItemFSItem(i);
    return nullptr;
}

// An empty list counts as settled, so this does not tell whether a folder has been read.
bool IconsSettled(TPanelSlot *Panel)
{
    panels::TFrmLVControler *controler = ControlerOf(Panel);
    for (int i = 0; i < controler->Count(); ++i) {
        const panels::PFSItem item = controler->GetItemFSItem(i);
        if (item->ImageIndex < 0 || item->IconIsExtracting)
            return false;
    }
    return true;
}

// The ratio of 1.0 keeps the picture at Size pixels on a scaled screen. The fixed format matters
// because QImage finds pictures of different formats unequal.
QImage ThemePicture(const QString &IconName, int Size)
{
    return QIcon::fromTheme(IconName).pixmap(QSize(Size, Size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

QString ScreenshotFolder()
{
    // An executable in "build/bin" gives "build/bin/../screenshots", a sibling of its own folder.
    const QString folder = QFileInfo(QuillenmarkExecutable()).absoluteDir().absoluteFilePath("../screenshots");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// The main window on a real X server with both panels on a folder of the
// usual kinds of files, saved as "screenshots/MainWindow.png" in the build
// folder for a person to look at. Each kind shows the icon theme's picture
// of its type, a link carries the link emblem, and the desktop's computer
// and trash show the theme's computer and trash.
TEST_F(MainWindowTest, ScreenshotOfTwoPanelsWithTheThemesIcons)
{
    makeDir("Fixture/docs");
    writeFile("Fixture/notes.txt", "some text\n");
    QImage photo(32, 24, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(pathOf("Fixture/photo.png")));
    // An empty zip archive: its end record alone.
    writeFile("Fixture/bundle.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    const QString script = writeFile("Fixture/run.sh", "#!/bin/sh\necho hello\n");
    // setPermissions replaces the whole set, so the present permissions are joined in to keep the
    // file readable.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(pathOf("Fixture/notes.txt"), pathOf("Fixture/notes-link")));
    // Written before open() builds the window. At 1200 by 600 it fits the fixture's 1600 by 1000
    // screen.
    writeSettings("[General]\nWinLeft=0\nWinTop=0\nWinWidth=1200\nWinHeight=600\nWinMaximized=0\n"
                  "[LeftPane]\nThumbFlowLV1Visible=0\n");

    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("Fixture"), pathOf("Fixture")});
    gui.Frame22->SetViewMode(vmIcon);
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
    // open() waited only for the start folders; OpenPanelPaths has the panels read anew, so the
    // lists need a second wait.
    ASSERT_TRUE(listed());
    EXPECT_EQ(itemNames(gui.Frame21),
              QStringList({"docs", "bundle.zip", "notes-link", "notes.txt", "photo.png", "run.sh"}));
    // An image index can still be negative after the names are listed, so the pictures are
    // compared only once both panels have settled.
    ASSERT_TRUE(WaitUntil([&] { return IconsSettled(gui.Frame21) && IconsSettled(gui.Frame22); }));

    const struct {
        const char *name;
        const char *icon;
    } kinds[] = {
        {"docs", "folder"},        {"bundle.zip", "package-x-generic"}, {"notes.txt", "text-x-generic"},
        {"photo.png", "image-x-generic"}, {"run.sh", "text-x-script"}, {"notes-link", "text-x-generic"},
    };
    // The link expects the picture of its target's type, text-x-generic; the emblem is not part of
    // that picture but a separate overlay index, -1 for the other items.
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const panels::PFSItem item = ItemNamed(gui.Frame21, kind.name);
        ASSERT_NE(item, nullptr);
        // Without the theme ThemePicture would give a null image, and two null images compare
        // equal.
        ASSERT_FALSE(QIcon::fromTheme(kind.icon).isNull()) << "the icon theme is installed";
        for (int size : {16, 48})
            EXPECT_EQ(foundation::SystemImageOfIndex(item->ImageIndex, size), ThemePicture(kind.icon, size));
        const bool link = QByteArray(kind.name) == "notes-link";
        EXPECT_EQ(item->OverlayIndex, link ? foundation::SystemOverlayOfIconName("emblem-symbolic-link") : -1);
    }
    EXPECT_FALSE(QIcon::fromTheme("emblem-symbolic-link").isNull());

    QImage shot = gui.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The grab is in device pixels: a 1200 by 600 window at a ratio of 2 gives 2400 by 1200.
    EXPECT_EQ(shot.size(), gui.size() * gui.devicePixelRatio());
    EXPECT_TRUE(shot.save(ScreenshotFolder() + "/MainWindow.png"));

    gui.Frame22->ChangePathToSpecialFolder(sfDesktop);
    ASSERT_TRUE(WaitUntil([&] { return IconsSettled(gui.Frame22); }));
    for (const char *name : {"Computer", "Trash"}) {
        SCOPED_TRACE(name);
        const panels::PFSItem item = ItemNamed(gui.Frame22, name);
        ASSERT_NE(item, nullptr);
        // Themes name a full trash differently from an empty one, hence the prefix. The name found
        // is then used to fetch the expected picture, so the comparison holds in either state.
        const QString icon = foundation::SystemImageIconName(item->ImageIndex);
        EXPECT_TRUE(icon == "computer" || icon.startsWith("user-trash")) << icon.toStdString();
        EXPECT_EQ(foundation::SystemImageOfIndex(item->ImageIndex, 48), ThemePicture(icon, 48));
    }
    shot = gui.grab().toImage();
    EXPECT_TRUE(shot.save(ScreenshotFolder() + "/MainWindowDesktop.png"));
}
