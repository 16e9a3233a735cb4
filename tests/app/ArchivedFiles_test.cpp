#include "fileops/uNonFSFolderList.h"
#include "fileops/uNonFSScreen.h"
#include "panels/uFileOpInterfaces.h"
#include "foundation/uSettings.h"
#include "shell/MainWindowFixture.h"
#include "shell/uToolLaunchers.h"
#include "support/ArgumentRecorder.h"

#include <QProcess>

#include <optional>

namespace {

// A window whose left panel is inside a.zip, which holds same.txt, focused.
class ArchivedFileTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        fileops::RegisterNonFSScreen();
        panels::RegisterNonFSFolderListClass([] { return std::make_unique<fileops::TNonFSArcFolderList>(); });
        writeFile("src/same.txt", "inside the archive\n");
        QProcess zip;
        zip.setWorkingDirectory(pathOf("src"));
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), pathOf("a.zip"), QStringLiteral("same.txt")});
        ASSERT_TRUE(zip.waitForFinished(30000) && zip.exitCode() == 0);
    }

    shell::TfrmMainGui &OpenInArchive()
    {
        shell::TfrmMainGui &gui = open();
        gui.Frame21->ChangePath(pathOf("a.zip"));
        EXPECT_TRUE(WaitUntil([&] { return itemNames(gui.Frame21) == QStringList{QStringLiteral("same.txt")}; }));
        panels::TFrmLVControler *controler = qobject_cast<shell::TFrame2Slot *>(gui.Frame21)->Frame()->Controler();
        for (int i = 0; i < controler->Count(); ++i)
            if (!controler->ItemIsUpDirDotDot(i))
                controler->SetFocusedItem(i);
        return gui;
    }

    static QByteArray ContentOf(const QString &Path)
    {
        QFile file(Path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// F3 and the preview get an archived file through a copy extracted from
// the archive, never through the path the entry has inside it: with the
// current folder holding a file of the same name, that file is not the one
// handed over.
TEST_F(ArchivedFileTest, IsViewedThroughAnExtractedCopy)
{
    const QString outside = writeFile("cwd/same.txt", "in the current folder\n");
    const QString currentBefore = QDir::currentPath();
    const auto restore = qScopeGuard([&] { QDir::setCurrent(currentBefore); });
    ASSERT_TRUE(QDir::setCurrent(pathOf("cwd")));

    shell::TfrmMainGui &gui = OpenInArchive();

    for (const bool focusedOnly : {true, false}) {
        SCOPED_TRACE(focusedOnly ? "the preview" : "F3");
        bool temporary = false;
        std::optional<QStringList> answer;
        gui.Frame21->FilesToView(focusedOnly, [&](const QStringList &Files, bool Temporary) {
            answer = Files;
            temporary = Temporary;
        });
        ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
        const QStringList files = *answer;
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(temporary);
        EXPECT_NE(QFileInfo(files.first()).absoluteFilePath(), outside);
        EXPECT_EQ(ContentOf(files.first()), QByteArray("inside the archive\n"));
    }
}

// Compare items gets the archived file through a copy as well, even when a
// file on disk bears the name the entry has inside the archive.
TEST_F(ArchivedFileTest, IsComparedThroughAnExtractedCopy)
{
    writeFile("a.zip\\same.txt", "a file beside the archive\n");
    const QString other = writeFile("other/same.txt", "in the other panel\n");
    const QString record = pathOf("record");
    const QString recorder = WriteArgumentRecorder(pathOf("recorder.sh"), record);
    const QString savedLauncher = shell::LauncherExecutable;
    const bool savedInternal = foundation::UseInternalDiffTool;
    const auto restore = qScopeGuard([&] {
        shell::LauncherExecutable = savedLauncher;
        foundation::UseInternalDiffTool = savedInternal;
    });
    shell::LauncherExecutable = recorder;
    foundation::UseInternalDiffTool = true;

    shell::TfrmMainGui &gui = OpenInArchive();
    gui.Frame22->ChangePath(pathOf("other"));
    ASSERT_TRUE(WaitUntil([&] { return itemNames(gui.Frame22) == QStringList{QStringLiteral("same.txt")}; }));
    shell::CompareItems(&gui, gui.Frame21, gui.Frame22, false);

    const QStringList arguments = RecordedArguments(record);
    ASSERT_GE(arguments.size(), 3);
    EXPECT_EQ(arguments.at(0), "-QMDiff");
    EXPECT_EQ(ContentOf(arguments.at(1)), QByteArray("inside the archive\n"));
    EXPECT_EQ(arguments.at(2), other);
}

} // namespace
