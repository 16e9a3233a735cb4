// qm-test-label: xvfb
#include "shell/MainWindowFixture.h"

#include <QTest>

using namespace shell;

// The main window on a real X server with its two panels on fixture
// folders, saved as "screenshots/MainWindow.png" in the build folder for a
// person to look at.
TEST_F(MainWindowTest, ScreenshotOfTwoPanels)
{
    for (const char *file : {"Documents/report.txt", "Documents/notes.md", "Documents/Photos/a.png"})
        writeFile(file, "x");
    for (const char *file : {"Music/track01.ogg", "Music/track02.ogg", "Music/Albums/readme"})
        writeFile(file, "x");
    writeSettings("[General]\nWinLeft=0\nWinTop=0\nWinWidth=1000\nWinHeight=600\nWinMaximized=0\n");
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("Documents"), pathOf("Music")});
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
    EXPECT_EQ(itemNames(gui.Frame21), QStringList({"Photos", "notes.md", "report.txt"}));
    EXPECT_EQ(itemNames(gui.Frame22), QStringList({"Albums", "track01.ogg", "track02.ogg"}));

    const QImage shot = gui.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), gui.size() * gui.devicePixelRatio());
    const QString folder = QFileInfo(QuillenmarkExecutable()).absoluteDir().absoluteFilePath("../screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/MainWindow.png"));
}
