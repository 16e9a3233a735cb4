#include "viewer/frmViewer.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/uSettings.h"
#include "platform/FileNameCodec.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "viewer/QMNyViewer.h"
#include "viewer/NyViewerDetect.h"
#include "viewer/frmDSci.h"
#include "viewer/frmPdfHost.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace viewer;

namespace {

class ViewerFrameTest : public TempDirTest {
protected:
    void TearDown() override { foundation::ForcedViewModes.reset(); }

    QString Pdf(const QString &Name)
    {
        const QString file = pathOf(Name);
        QPdfWriter writer(file);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("page"));
        return file;
    }

    static foundation::TTaskDialogAnswer Answer(int Result)
    {
        foundation::TTaskDialogAnswer answer;
        answer.Answer = Result;
        return answer;
    }
};

TEST_F(ViewerFrameTest, ModeChoice)
{
    foundation::ForcedViewModes = QStringList{QStringLiteral("*.log|2")};
    const QByteArray binary("MZ\x90\0\3\0\0\0\4\0\0\0\xFF\xFF\0\0", 16);
    const struct {
        QString File;
        TQMViewerMode Mode;
    } cases[] = {
        {writeFile(QStringLiteral("e.txt")), vQMmodeText},
        {writeFile(QStringLiteral("notes.txt"), "plain words\nsecond line\n"), vQMmodeText},
        {writeFile(QStringLiteral("a.GIF"), "GIF89a\1\0\1\0"), vQMmodeWeb},
        {writeFile(QStringLiteral("p.png"), "\x89PNG\r\n\x1a\n"), vQMmodeImage},
        {writeFile(QStringLiteral("caf") + platform::FileNameToText("\xe9") + QStringLiteral(".wav"), binary),
         vQMmodeVideo},
        {writeFile(QStringLiteral("v.mkv"), binary), vQMmodeVideo},
        {Pdf(QStringLiteral("d.pdf")), vQMmodeSumatra},
        {writeFile(QStringLiteral("x.exe"), binary), vQMmodeBinary},
        {writeFile(QStringLiteral("a.log"), "a log line\n"), vQMmodeHex},
    };
    const TFrmViewerIni settings;
    for (const auto &item : cases)
        EXPECT_EQ(ChooseViewerMode(item.File, settings), item.Mode) << qPrintable(item.File);

    TFrmViewerIni fixed;
    fixed.ViDetectMode = false;
    fixed.ViModeToUse = vQMmodeHex;
    for (const auto &item : cases) {
        if (!item.File.endsWith(QLatin1String(".log"))) {
            EXPECT_EQ(ChooseViewerMode(item.File, fixed), vQMmodeHex) << qPrintable(item.File);
        }
    }
}

// The frame puts each file into the host of its mode: source code into the
// code view (unless it is too large for it), a PDF into the PDF view, the
// rest into the viewer control.
TEST_F(ViewerFrameTest, FilesGoToTheirHosts)
{
    TFrmViewer frame;
    ASSERT_TRUE(frame.OpenFile(writeFile(QStringLiteral("main.cpp"), "int main() { return 0; }\n")));
    EXPECT_EQ(frame.CurrentHost(), frame.CodeView());
    EXPECT_EQ(frame.CurrentMode(), vQMmodeText);

    QFile large(pathOf(QStringLiteral("large.cpp")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(TfrmScintilla::DefaultMaxFileSize + 1));
    large.close();
    ASSERT_TRUE(frame.OpenFile(large.fileName()));
    EXPECT_EQ(frame.CurrentHost(), frame.Engine());

    ASSERT_TRUE(frame.OpenFile(Pdf(QStringLiteral("d.pdf"))));
    EXPECT_EQ(frame.CurrentHost(), frame.PdfHost());
    EXPECT_EQ(frame.CurrentMode(), vQMmodeSumatra);

    frame.ShowInMode(vQMmodeHex);
    EXPECT_EQ(frame.CurrentHost(), frame.Engine());
    EXPECT_EQ(frame.Engine()->Mode(), vmodeHex);

    ASSERT_TRUE(frame.OpenFile(path()));
    EXPECT_EQ(frame.CurrentHost(), nullptr);
    // Reading a pipe would wait for a writer forever.
    const QByteArray fifo = QFile::encodeName(pathOf(QStringLiteral("pipe.txt")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(frame.OpenFile(QFile::decodeName(fifo)));
    EXPECT_EQ(frame.CurrentHost(), nullptr);
    frame.Clear();
    EXPECT_EQ(frame.FilePlaying(), QString());
    EXPECT_EQ(frame.CurrentHost(), nullptr);
}

// A PDF the PDF view cannot read is shown as binary data.
TEST_F(ViewerFrameTest, UnreadablePdfFallsBackToBinary)
{
    TFrmViewer frame;
    ASSERT_TRUE(frame.OpenFile(writeFile(QStringLiteral("broken.pdf"), "not a pdf at all")));
    EXPECT_EQ(frame.CurrentMode(), vQMmodeBinary);
    EXPECT_EQ(frame.CurrentHost(), frame.Engine());
}

TEST_F(ViewerFrameTest, MissingFileIsReportedAndTheViewKeepsItsFile)
{
    foundation::TScriptedTaskDialogAnswers answers;
    TFrmViewer frame;
    const QString shown = writeFile(QStringLiteral("a.txt"), "text\n");
    ASSERT_TRUE(frame.OpenFile(shown));
    EXPECT_FALSE(frame.OpenFile(pathOf(QStringLiteral("gone.txt"))));
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(answers.Questions().first().Dialog.Content.contains(QStringLiteral("gone.txt")));
    EXPECT_EQ(frame.FilePlaying(), shown);
}

TEST_F(ViewerFrameTest, PlaylistNavigation)
{
    const QStringList files = {writeFile(QStringLiteral("1.txt"), "1"), writeFile(QStringLiteral("2.txt"), "2"),
                               writeFile(QStringLiteral("3.txt"), "3")};
    TFrmViewer frame;
    frame.Settings().ViMMRepeat = false;
    ASSERT_TRUE(frame.OpenFileList(files, false));
    EXPECT_EQ(frame.FilePlaying(), files.at(0));
    EXPECT_TRUE(frame.NextAction()->isEnabled());
    frame.Prev();
    EXPECT_EQ(frame.CurrentIndex(), 0);
    frame.Next();
    frame.Next();
    frame.Next();
    EXPECT_EQ(frame.CurrentIndex(), 2);
    EXPECT_EQ(frame.FilePlaying(), files.at(2));

    frame.Settings().ViMMRepeat = true;
    frame.Next();
    EXPECT_EQ(frame.CurrentIndex(), 0);
    frame.Prev();
    EXPECT_EQ(frame.CurrentIndex(), 2);
    EXPECT_EQ(frame.FilePlaying(), files.at(2));

    ASSERT_TRUE(frame.OpenFileList({files.at(1)}, false));
    EXPECT_FALSE(frame.NextAction()->isEnabled());
}

// Only the handed-over files that lie inside the private temporary folder
// are deleted, when the list is replaced; a link there to a file elsewhere,
// a path that climbs out of the folder, and files outside stay.
TEST_F(ViewerFrameTest, OnlyHandedOverTemporaryFilesAreDeleted)
{
    const QString temp = foundation::CreateUniqueTempFolder();
    ASSERT_NE(QDir(temp), QDir(foundation::GetAppTempFolder()));
    const QString copy = temp + QStringLiteral("/copy.txt");
    QFile(copy).open(QIODevice::WriteOnly);
    const QString outside = writeFile(QStringLiteral("outside.txt"), "mine");
    const QString link = temp + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(outside, link));
    const QString climbing = temp + QStringLiteral("/../../..") + outside;
    const QString kept = writeFile(QStringLiteral("kept.txt"), "kept");

    {
        TFrmViewer frame;
        ASSERT_TRUE(frame.OpenFileList({kept}, false));
        ASSERT_TRUE(frame.OpenFileList({copy, outside, link, climbing}, true));
        EXPECT_TRUE(QFile::exists(copy));
        ASSERT_TRUE(frame.OpenFileList({kept}, true));
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_TRUE(QFile::exists(outside));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    EXPECT_TRUE(QFile::exists(kept));
    QDir(temp).removeRecursively();

    // Without the flag, nothing is deleted, not even in the folder.
    const QString again = foundation::CreateUniqueTempFolder() + QStringLiteral("/again.txt");
    QFile(again).open(QIODevice::WriteOnly);
    {
        TFrmViewer frame;
        frame.OpenFileList({again}, false);
    }
    EXPECT_TRUE(QFile::exists(again));
    QFile::remove(again);
    QDir().rmdir(QFileInfo(again).path());
}

TEST_F(ViewerFrameTest, ChangedFileIsReloadedOnRequest)
{
    const QString file = writeFile(QStringLiteral("grow.dat"), "one\n");
    TFrmViewer frame;
    ASSERT_TRUE(frame.OpenFile(file));
    ASSERT_EQ(frame.CurrentHost(), frame.Engine());
    QFile changed(file);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("two\nthree\n");
    changed.close();
    ASSERT_TRUE(WaitUntil([&] { return frame.FileHasChanged(); }));

    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(Answer(foundation::mrYes));
    frame.ReloadIfNeeded();
    EXPECT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(frame.Engine()->FileSize(), 14);
}

TEST_F(ViewerFrameTest, DeletedFileIsKeptOrEmptied)
{
    for (const int answer : {foundation::mrYes, foundation::mrNo}) {
        const QString file = writeFile(QStringLiteral("gone.dat"), "data\n");
        TFrmViewer frame;
        ASSERT_TRUE(frame.OpenFile(file));
        QFile::remove(file);
        foundation::TScriptedTaskDialogAnswers answers;
        answers.Push(Answer(answer));
        frame.ReloadIfNeeded();
        ASSERT_EQ(answers.Questions().size(), 1);
        if (answer == foundation::mrYes) {
            EXPECT_TRUE(frame.KeepingDeletedFile());
            EXPECT_EQ(frame.FilePlaying(), file);
            EXPECT_FALSE(frame.SaveAsAction()->isEnabled());
            frame.ReloadIfNeeded();
            EXPECT_EQ(answers.Questions().size(), 1) << "asked once only";
        } else {
            EXPECT_EQ(frame.FilePlaying(), QString());
            EXPECT_EQ(frame.CurrentHost(), nullptr);
        }
    }
}

TEST_F(ViewerFrameTest, EmptyExtensionSettingKeepsTheEngineDefault)
{
    TFrmViewer frame;
    frame.Settings().ViNyViewerOptionsExtRTF.clear();
    frame.Settings().ViNyViewerOptionsExtText = QStringLiteral("abc");
    frame.UpdateViewerSettings();
    EXPECT_EQ(NyViewerOptions().ExtRTF, DefaultNyViewerOptions().ExtRTF);
    EXPECT_EQ(NyViewerOptions().ExtText, QByteArray("abc"));
    frame.Settings().ViNyViewerOptionsExtText.clear();
    frame.UpdateViewerSettings();
}

} // namespace
