#include "fileops/uNonFSFolderList.h"
#include "fileops/uNonFSScreen.h"
#include "panels/uFileOpInterfaces.h"
#include "shell/MainWindowFixture.h"

#include <QProcess>

namespace {

// F3 and the preview get an archived file through a copy extracted from
// the archive, never through the path the entry has inside it: with the
// current folder holding a file of the same name, that file is not the one
// handed over.
TEST_F(MainWindowTest, AnArchivedFileIsViewedThroughAnExtractedCopy)
{
    fileops::RegisterNonFSScreen();
    panels::RegisterNonFSFolderListClass([] { return std::make_unique<fileops::TNonFSArcFolderList>(); });
    writeFile("src/same.txt", "inside the archive\n");
    QProcess zip;
    zip.setWorkingDirectory(pathOf("src"));
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), pathOf("a.zip"), QStringLiteral("same.txt")});
    ASSERT_TRUE(zip.waitForFinished(30000) && zip.exitCode() == 0);
    const QString outside = writeFile("cwd/same.txt", "in the current folder\n");
    const QString currentBefore = QDir::currentPath();
    const auto restore = qScopeGuard([&] { QDir::setCurrent(currentBefore); });
    ASSERT_TRUE(QDir::setCurrent(pathOf("cwd")));

    shell::TfrmMainGui &gui = open();
    gui.Frame21->ChangePath(pathOf("a.zip"));
    ASSERT_TRUE(WaitUntil([&] { return itemNames(gui.Frame21) == QStringList{QStringLiteral("same.txt")}; }));
    panels::TFrmLVControler *controler = qobject_cast<shell::TFrame2Slot *>(gui.Frame21)->Frame()->Controler();
    for (int i = 0; i < controler->Count(); ++i)
        if (!controler->ItemIsUpDirDotDot(i))
            controler->SetFocusedItem(i);

    for (const bool focusedOnly : {true, false}) {
        SCOPED_TRACE(focusedOnly ? "the preview" : "F3");
        bool temporary = false;
        const QStringList files = gui.Frame21->FilesToView(focusedOnly, temporary);
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(temporary);
        EXPECT_NE(QFileInfo(files.first()).absoluteFilePath(), outside);
        QFile copy(files.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray("inside the archive\n"));
    }
}

} // namespace
