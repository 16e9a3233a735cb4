/*
 * Drives the viewer frame as a user would: writes small files into a temporary folder, opens them
 * in a TFrmViewer and checks which host shows them, in which mode and with what state. Loading,
 * file watching and fallbacks may finish after the call that started them, so such results are
 * awaited with WaitUntil, which must come before checks that depend on them. Questions to the user
 * are answered by a TScriptedTaskDialogAnswers object, filled before the call that asks. Several
 * tests change state shared by the whole process, such as forced modes, engine options, the link
 * opener, the program folder or the environment, and put it back for the tests that follow.
 */
#include "viewer/frmViewer.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "platform/FileNameCodec.h"
#include "shell/QMOptionsUnit.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "viewer/QMNyViewer.h"
#include "viewer/NyViewerDetect.h"
#include "viewer/frmDSci.h"
#include "support/DocFixtures.h"
#include "viewer/docs/frmDocHost.h"
#include "viewer/NyImageBox.h"
#include "viewer/media/NyMediaPlayer.h"
#include "viewer/NyViewerControls.h"
#include "viewer/NyxLinkOpen.h"
#include "viewer/NyxPanel.h"
#include "viewer/engine/NyxCodepages.h"
#include "viewer/engine/QMNyBinHex.h"
#include "viewer/uViewerCommands.h"
#include "viewer/uViewerOptions.h"
#include "viewer/uViewerStatusBar.h"
#include "viewer/uViewerToolBars.h"
#include "viewer/uViewerInfoPane.h"
#include "viewer/uViewerPlaylistPane.h"
#include "foundation/uIniFiles.h"
#include "viewer/QsciIncludes.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QClipboard>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace viewer;

namespace {

// Gives each test a temporary folder through its base class, and adds a PDF maker and a builder
// for scripted dialog answers.
class ViewerFrameTest : public TempDirTest {
protected:
    // ForcedViewModes is global, and ModeChoice fills it. Without this reset, a later test in the
    // same process that opens a .log file would still get the forced mode instead of the detected
    // one.
    void TearDown() override { foundation::ForcedViewModes.reset(); }

    // Writes a PDF of one page and returns its path. The painter is declared after the writer and
    // so is destroyed before it, which ends the painting while its device still exists; the file
    // is complete once the function has returned.
    QString Pdf(const QString &Name)
    {
        const QString file = pathOf(Name);
        QPdfWriter writer(file);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("page"));
        return file;
    }

    // Sets the pressed button and leaves the other fields of the answer at their defaults. The
    // result is meant for Push, before the code that raises the dialog runs.
    static foundation::TTaskDialogAnswer Answer(int Result)
    {
        foundation::TTaskDialogAnswer answer;
        answer.Answer = Result;
        return answer;
    }
};

// Checks the choice of a mode without any frame, first by detection and then with detection
// switched off. The same files serve both passes, so the second shows that the fixed mode
// outweighs name and content.
TEST_F(ViewerFrameTest, ModeChoice)
{
    // Pairs a file mask with a mode. The a.log case holds plain text and is yet expected as hex,
    // which shows that a forced mode goes before the look at the content.
    foundation::ForcedViewModes = QStringList{QStringLiteral("*.log|2")};
    // The length is given because the data contains zero bytes; built from the literal alone, the
    // array would end at the first of them and hold three bytes instead of 16.
    const QByteArray binary("MZ\x90\0\3\0\0\0\4\0\0\0\xFF\xFF\0\0", 16);
    // The names mix upper and lower case, and one holds a byte that is not UTF-8 on its own. The
    // two .pdb files share an extension and differ in content, so there the content has to decide:
    // the book goes to the document view, the protein data is text.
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
        {writeFile(QStringLiteral("b.EPUB"), "PK"), vQMmodeSumatra},
        {writeFile(QStringLiteral("d.djvu"), "AT&TFORM"), vQMmodeSumatra},
        {writeFile(QStringLiteral("h.chm"), "ITSF"), vQMmodeSumatra},
        {writeFile(QStringLiteral("c.cb7"), "7z"), vQMmodeSumatra},
        {writeFile(QStringLiteral("b.fb2.zip"), "PK"), vQMmodeSumatra},
        {writeFile(QStringLiteral("palm.pdb"), docfixtures::PalmDocBook("words")), vQMmodeSumatra},
        {writeFile(QStringLiteral("protein.pdb"), "HEADER    PROTEIN\nATOM      1  N   MET A   1\n"), vQMmodeText},
        {writeFile(QStringLiteral("x.exe"), binary), vQMmodeBinary},
        {writeFile(QStringLiteral("a.log"), "a log line\n"), vQMmodeHex},
    };
    const TFrmViewerIni settings;
    for (const auto &item : cases)
        EXPECT_EQ(ChooseViewerMode(item.File, settings), item.Mode) << qPrintable(item.File);

    // With detection off, ViModeToUse applies to pictures, sounds and documents alike.
    TFrmViewerIni fixed;
    fixed.ViDetectMode = false;
    fixed.ViModeToUse = vQMmodeHex;
    for (const auto &item : cases) {
        // The .log file is left out because its forced mode is hex already; a pass there could not
        // tell the forced mode from the fixed one.
        if (!item.File.endsWith(QLatin1String(".log"))) {
            EXPECT_EQ(ChooseViewerMode(item.File, fixed), vQMmodeHex) << qPrintable(item.File);
        }
    }
}

// The frame puts each file into the host of its mode: source code into the
// code view (unless it is too large for it), a PDF into the document view,
// the rest into the viewer control.
TEST_F(ViewerFrameTest, FilesGoToTheirHosts)
{
    TFrmViewer frame;
    ASSERT_TRUE(frame.OpenFile(writeFile(QStringLiteral("main.cpp"), "int main() { return 0; }\n")));
    EXPECT_EQ(frame.CurrentHost(), frame.CodeView());
    EXPECT_EQ(frame.CurrentMode(), vQMmodeText);

    QFile large(pathOf(QStringLiteral("large.cpp")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size the code view has to refuse. Resizing sets the
    // length without writing the content, so the test needs no large buffer.
    ASSERT_TRUE(large.resize(CodeViewMaxFileSize + 1));
    large.close();
    ASSERT_TRUE(frame.OpenFile(large.fileName()));
    EXPECT_EQ(frame.CurrentHost(), frame.Engine());

    ASSERT_TRUE(frame.OpenFile(Pdf(QStringLiteral("d.pdf"))));
    EXPECT_EQ(frame.CurrentHost(), frame.DocHost());
    EXPECT_EQ(frame.CurrentMode(), vQMmodeSumatra);

    // Shows the PDF that is already open in another mode, without opening it again; the host
    // changes from the document view to the engine.
    frame.ShowInMode(vQMmodeHex);
    EXPECT_EQ(frame.CurrentHost(), frame.Engine());
    EXPECT_EQ(frame.Engine()->Mode(), vmodeHex);

    // A folder counts as opened, since the call returns true, but no host takes it.
    ASSERT_TRUE(frame.OpenFile(path()));
    EXPECT_EQ(frame.CurrentHost(), nullptr);
    // Reading a pipe would wait for a writer forever.
    const QByteArray fifo = QFile::encodeName(pathOf(QStringLiteral("pipe.txt")));
    // The name is encoded to bytes for the system call and decoded again for the frame, so both
    // mean the same pipe. The call below has to return at once with no host, although nobody
    // writes to the pipe.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(frame.OpenFile(QFile::decodeName(fifo)));
    EXPECT_EQ(frame.CurrentHost(), nullptr);
    // No host was showing before this call, so the emptied file name is what proves that Clear did
    // its work.
    frame.Clear();
    EXPECT_EQ(frame.FilePlaying(), QString());
    EXPECT_EQ(frame.CurrentHost(), nullptr);
}

// A document the document view cannot read is shown as binary data, with
// the reason in the red strip over it.
TEST_F(ViewerFrameTest, UnreadableDocumentsFallBackToBinary)
{
    TFrmViewer frame;
    frame.resize(600, 400);
    for (const QString &name : {QStringLiteral("broken.pdf"), QStringLiteral("broken.epub"),
                               QStringLiteral("broken.djvu"), QStringLiteral("broken.chm")}) {
        const QString file = writeFile(name, "not a document at all");
        ASSERT_TRUE(frame.OpenFile(file));
        // OpenFile has already returned true although the document is broken; the failure is found
        // while loading, and the change to binary may follow later.
        ASSERT_TRUE(WaitUntil([&] { return frame.CurrentMode() == vQMmodeBinary; })) << qPrintable(name);
        EXPECT_EQ(frame.CurrentHost(), frame.Engine());
        // The frame is not shown in this test, so isVisible would be false for everything in it.
        // isVisibleTo asks whether the strip would be seen if the frame were.
        EXPECT_TRUE(frame.Engine()->TextPanelErr()->isVisibleTo(&frame)) << qPrintable(name);
        const QString reason = frame.Engine()->TextPanelErr()->LabCaption();
        EXPECT_TRUE(reason.contains(file) && reason.contains(QLatin1String("damaged"))) << qPrintable(reason);
    }
}

// A document shows in the document view, whose pages turn; a link to the
// web in it goes to the desktop.
TEST_F(ViewerFrameTest, DocumentsShowAndTurnTheirPages)
{
    const QString work = makeDir(QStringLiteral("work"));
    const QString book = pathOf(QStringLiteral("book.epub"));
    ASSERT_TRUE(docfixtures::MakeEpub(work, book,
                                      {QStringLiteral("<p>One <a href=\"https://example.invalid/\">web</a></p>"),
                                       QStringLiteral("<p>Two</p>"), QStringLiteral("<p>Three</p>")}));
    TFrmViewer frame;
    frame.resize(600, 400);
    ASSERT_TRUE(frame.OpenFile(book));
    EXPECT_EQ(frame.CurrentMode(), vQMmodeSumatra);
    EXPECT_EQ(frame.CurrentHost(), frame.DocHost());
    auto *view = qobject_cast<TfrmDocHost *>(frame.DocHost());
    ASSERT_NE(view, nullptr);
    TfrmDocHost &host = *view;
    // The page count and page turning are checked once a page is on screen. The three chapters
    // then make three pages, and one NextPage leads from page 1 to page 2.
    ASSERT_TRUE(WaitUntil([&] { return host.IsPageShown(); }));
    EXPECT_EQ(host.PageCount(), 3);
    EXPECT_TRUE(host.NextPage());
    EXPECT_EQ(host.CurrentPage(), 2);
    EXPECT_TRUE(frame.Commands()->Action(QStringLiteral("TBXItPrint"))->isEnabled());

    // The link opener is one object for the whole process. A recorder takes the place of the
    // desktop here, so the test sees the address and no browser starts.
    QList<QUrl> opened;
    TNyLinkOpener::Instance().SetOpenUrl([&opened](const QUrl &AUrl) {
        opened << AUrl;
        return true;
    });
    Q_EMIT host.OnLinkClicked(QUrl(QStringLiteral("https://example.invalid/")));
    // The recorder holds a reference to the local list and must not outlive it, so it is replaced
    // before the test ends. The replacement opens nothing and reports false.
    TNyLinkOpener::Instance().SetOpenUrl([](const QUrl &) { return false; });
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/"))});

    // The theme's dark flag reaches the document view.
    EXPECT_FALSE(host.DarkPages());
    frame.CommitColorChanges(true);
    EXPECT_TRUE(host.DarkPages());
    frame.CommitColorChanges(false);
    EXPECT_FALSE(host.DarkPages());

    frame.ShowInMode(vQMmodeHex);
    EXPECT_EQ(frame.CurrentHost(), frame.Engine());
    EXPECT_FALSE(host.IsLoaded()) << "the document closes with its mode";
}

// A dark theme set before the document view was made reaches it too.
TEST_F(ViewerFrameTest, ADocumentViewMadeInADarkThemeShowsDarkPages)
{
    const QString work = makeDir(QStringLiteral("work"));
    const QString book = pathOf(QStringLiteral("book.epub"));
    ASSERT_TRUE(docfixtures::MakeEpub(work, book, {QStringLiteral("<p>One</p>")}));
    TFrmViewer frame;
    frame.resize(600, 400);
    frame.CommitColorChanges(true);
    ASSERT_TRUE(frame.OpenFile(book));
    auto *view = qobject_cast<TfrmDocHost *>(frame.DocHost());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->DarkPages());
}

// The toolbars move and hide from their context menu; the layout kept in
// the toolbar settings file comes back in the next frame, the file's other
// sections stay, and a layout that cannot be read leaves them at the top.
TEST_F(ViewerFrameTest, TheToolbarLayoutIsKeptInTheToolbarFile)
{
    // The file starts with a section that does not belong to the layout, so the end of the test
    // can check that saving the layout left it alone.
    const QString layout = writeFile(QStringLiteral("QMToolBars.ini"), "[Toolbars]\nMainToolbarVisible=0\n");
    {
        TFrmViewer frame;
        frame.resize(900, 600);
        frame.show();
        TViewerToolBars *bars = frame.ToolBars();
        QToolBar *commands = frame.Commands()->ToolBar();
        EXPECT_EQ(bars->toolBarArea(frame.ModeToolBar()), Qt::TopToolBarArea);
        EXPECT_EQ(bars->toolBarArea(commands), Qt::TopToolBarArea);
        EXPECT_TRUE(commands->isMovable());
        // createPopupMenu hands a new menu to its caller, so the test has to delete it.
        const std::unique_ptr<QMenu> menu(bars->createPopupMenu());
        ASSERT_NE(menu, nullptr);
        QStringList titles;
        for (const QAction *action : menu->actions())
            titles << action->text();
        EXPECT_EQ(titles, QStringList({QStringLiteral("Modes"), QStringLiteral("Commands")}));
        // Two changes are made before saving, one bar moved and the other hidden, so the next
        // frame has to restore both place and visibility. The first menu entry is Modes, as the
        // titles above have shown.
        bars->addToolBar(Qt::LeftToolBarArea, commands);
        menu->actions().first()->trigger();
        EXPECT_FALSE(frame.ModeToolBar()->isVisibleTo(&frame));
        ASSERT_TRUE(bars->SaveLayout(layout));
    }
    {
        TFrmViewer frame;
        frame.resize(900, 600);
        // The layout is loaded into a new frame before it is shown; the first frame is gone by
        // then, so the values can come from nowhere but the file.
        frame.ToolBars()->LoadLayout(layout);
        frame.show();
        EXPECT_EQ(frame.ToolBars()->toolBarArea(frame.Commands()->ToolBar()), Qt::LeftToolBarArea);
        EXPECT_FALSE(frame.ModeToolBar()->isVisibleTo(&frame));
        EXPECT_TRUE(frame.Commands()->ToolBar()->isVisibleTo(&frame));
    }
    // The default passed here is true, so a false result proves that the MainToolbarVisible=0
    // written at the start is still there.
    EXPECT_FALSE(foundation::TMemIniFile(layout).ReadBool(QStringLiteral("Toolbars"),
                                                          QStringLiteral("MainToolbarVisible"), true));

    // The damaged files replace what the settings writer wrote.
    ASSERT_TRUE(WaitUntil([] { return foundation::PendingSettingsWrites() == 0; }));
    for (const QByteArray &damaged : {QByteArray("[QuickViewToolbars]\nState=AAAA/wAAAAF9\n"),
                                      QByteArray("[QuickViewToolbars]\nState=not a layout\n")}) {
        // The same name gives the same path as layout, so each round overwrites the file that
        // LoadLayout reads next.
        writeFile(QStringLiteral("QMToolBars.ini"), damaged);
        TFrmViewer frame;
        frame.ToolBars()->LoadLayout(layout);
        frame.show();
        EXPECT_EQ(frame.ToolBars()->toolBarArea(frame.Commands()->ToolBar()), Qt::TopToolBarArea) << damaged.data();
        EXPECT_TRUE(frame.ModeToolBar()->isVisibleTo(&frame)) << damaged.data();
    }
}

// A failed open must not disturb what is on show: OpenFile returns false, one dialog names the
// missing file, and the frame still reports the earlier one.
TEST_F(ViewerFrameTest, MissingFileIsReportedAndTheViewKeepsItsFile)
{
    // Dialogs raised while this object lives are collected in Questions(), where the test can
    // count and read them.
    foundation::TScriptedTaskDialogAnswers answers;
    TFrmViewer frame;
    const QString shown = writeFile(QStringLiteral("a.txt"), "text\n");
    ASSERT_TRUE(frame.OpenFile(shown));
    EXPECT_FALSE(frame.OpenFile(pathOf(QStringLiteral("gone.txt"))));
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(answers.Questions().first().Dialog.Content.contains(QStringLiteral("gone.txt")));
    EXPECT_EQ(frame.FilePlaying(), shown);
}

// Walks a list of three files with repeat off and then on. The switch is set outright in both
// halves, so the test does not rest on its default.
TEST_F(ViewerFrameTest, PlaylistNavigation)
{
    const QStringList files = {writeFile(QStringLiteral("1.txt"), "1"), writeFile(QStringLiteral("2.txt"), "2"),
                               writeFile(QStringLiteral("3.txt"), "3")};
    TFrmViewer frame;
    frame.Settings().ViMMRepeat = false;
    ASSERT_TRUE(frame.OpenFileList({files.at(0)}, false));
    EXPECT_FALSE(frame.PlaylistPane()->isVisibleTo(&frame)) << "one file is no list to walk";
    ASSERT_TRUE(frame.OpenFileList(files, false));
    EXPECT_EQ(frame.FilePlaying(), files.at(0));
    EXPECT_TRUE(frame.NextAction()->isEnabled());
    EXPECT_TRUE(frame.PlaylistPane()->isVisibleTo(&frame)) << "several files show their list";
    EXPECT_TRUE(frame.findChild<QAction *>(QStringLiteral("TBXItShowPlaylist"))->isChecked());
    // Without repeat both ends hold. Prev at index 0 stays at 0, and the three Next calls below go
    // 0, 1, 2 and then stay at 2.
    frame.Prev();
    EXPECT_EQ(frame.CurrentIndex(), 0);
    frame.Next();
    frame.Next();
    frame.Next();
    EXPECT_EQ(frame.CurrentIndex(), 2);
    EXPECT_EQ(frame.FilePlaying(), files.at(2));

    frame.Settings().ViMMRepeat = true;
    // With repeat the ends join: Next leads from 2 to 0, and the Prev that follows leads from 0
    // back to 2.
    frame.Next();
    EXPECT_EQ(frame.CurrentIndex(), 0);
    frame.Prev();
    EXPECT_EQ(frame.CurrentIndex(), 2);
    EXPECT_EQ(frame.FilePlaying(), files.at(2));

    // Repeat is still on here, yet Next is disabled: a list of one file has nowhere to go.
    ASSERT_TRUE(frame.OpenFileList({files.at(1)}, false));
    EXPECT_FALSE(frame.NextAction()->isEnabled());
}

// A playlist file opens as the list of its entries, its first entry shown;
// one that names only itself, or nothing, shows as its text, never as a
// dump of its bytes; the mode buttons still show the file itself.
TEST_F(ViewerFrameTest, PlaylistFilesOpenAsTheirEntries)
{
    const QStringList entries = {writeFile(QStringLiteral("a.txt"), "a"), writeFile(QStringLiteral("b.txt"), "b")};
    // The entries are bare names, so they have to be resolved against the folder of the playlist
    // to match the full paths in entries. The .pls file below names its entry by full path
    // instead.
    const QString m3u = writeFile(QStringLiteral("list.m3u"), "#EXTM3U\na.txt\nb.txt\n");
    const QString pls = writeFile(QStringLiteral("list.pls"),
                                  "[playlist]\nFile1=" + entries.at(1).toUtf8() + "\nNumberOfEntries=1\n");
    const QString self = writeFile(QStringLiteral("self.m3u"), "self.m3u\n");
    const QString empty = writeFile(QStringLiteral("empty.m3u"), "#EXTM3U\n");
    // This playlist has the plain extension .xml, so it has to be recognised by what it contains.
    const QString xspf = writeFile(QStringLiteral("list.xml"),
                                   "<?xml version=\"1.0\"?>\n<playlist version=\"1\"><trackList><track><location>a.txt"
                                   "</location></track><track><location>b.txt</location></track></trackList></playlist>");
    // Each row gives the file handed over, the list expected from it, the file then on show and
    // its mode. For self.m3u and empty.m3u the list is the playlist file itself, so the frame does
    // not end up with an empty list.
    const struct {
        QString Playlist;
        QStringList List;
        QString Shown;
        TQMViewerMode Mode;
    } cases[] = {
        {m3u, entries, entries.at(0), vQMmodeText},
        {pls, {entries.at(1)}, entries.at(1), vQMmodeText},
        {self, {self}, self, vQMmodeText},
        {empty, {empty}, empty, vQMmodeText},
        {xspf, entries, entries.at(0), vQMmodeText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Playlist.toStdString());
        TFrmViewer frame;
        foundation::TScriptedTaskDialogAnswers answers;
        ASSERT_TRUE(frame.OpenFileList({c.Playlist}, false));
        // The entries may replace the playlist file after OpenFileList has returned. List and
        // shown file are awaited together, so a state halfway between them does not count.
        ASSERT_TRUE(WaitUntil([&] { return frame.FilePlaying() == c.Shown && frame.Playlist() == c.List; }))
            << frame.FilePlaying().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return frame.CurrentMode() == c.Mode; })) << int(frame.CurrentMode());
        EXPECT_TRUE(answers.Questions().isEmpty());
    }

    // The same playlist is opened twice: first it leads to its first entry, then, with detection
    // off, OpenFile shows the playlist file itself.
    TFrmViewer frame;
    ASSERT_TRUE(frame.OpenFileList({m3u}, false));
    ASSERT_TRUE(WaitUntil([&] { return frame.FilePlaying() == entries.at(0); }));
    frame.Settings().ViDetectMode = false;
    ASSERT_TRUE(frame.OpenFile(m3u));
    EXPECT_EQ(frame.FilePlaying(), m3u) << "without mode detection a playlist is a file";

    // XML and text files that are no lists show as any other such file.
    frame.Settings().ViDetectMode = true;
    // The XML file has no playlist in it. The notes have one line that looks like a media file and
    // one that does not, which is not enough to make a list of them.
    for (const QString &file : {writeFile(QStringLiteral("config.xml"), "<?xml version=\"1.0\"?>\n<config a=\"1\"/>\n"),
                                writeFile(QStringLiteral("notes.txt"), "a.mp3\nto buy: milk\n")}) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(frame.OpenFileList({file}, false));
        EXPECT_EQ(frame.FilePlaying(), file);
        EXPECT_EQ(frame.Playlist(), QStringList{file});
    }
    EXPECT_EQ(frame.CurrentMode(), vQMmodeText) << "the notes show as text";
}

// Only the handed-over files that lie inside the private temporary folder
// are deleted, when the list is replaced; a link there to a file elsewhere,
// a path that climbs out of the folder, and files outside stay.
TEST_F(ViewerFrameTest, OnlyHandedOverTemporaryFilesAreDeleted)
{
    // Each call makes a folder of its own, which the check below tells apart from the program's
    // general temporary folder.
    const QString temp = foundation::CreateUniqueTempFolder();
    ASSERT_NE(QDir(temp), QDir(foundation::GetAppTempFolder()));
    const QString copy = temp + QStringLiteral("/copy.txt");
    // The unnamed QFile is destroyed at the end of the statement, which closes it and leaves an
    // empty file on disk.
    QFile(copy).open(QIODevice::WriteOnly);
    const QString outside = writeFile(QStringLiteral("outside.txt"), "mine");
    const QString link = temp + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(outside, link));
    // This path begins with the temporary folder, so a comparison of beginnings alone would take
    // the outside file for a temporary one. It must be resolved before it is judged.
    const QString climbing = temp + QStringLiteral("/../../..") + outside;
    const QString kept = writeFile(QStringLiteral("kept.txt"), "kept");

    {
        TFrmViewer frame;
        ASSERT_TRUE(frame.OpenFileList({kept}, false));
        // The flag set to true hands the files over for deletion. Nothing goes yet, as the check
        // below shows; the next OpenFileList replaces this list, and then copy.txt is deleted
        // while the other three stay.
        ASSERT_TRUE(frame.OpenFileList({copy, outside, link, climbing}, true));
        EXPECT_TRUE(QFile::exists(copy));
        ASSERT_TRUE(frame.OpenFileList({kept}, true));
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_TRUE(QFile::exists(outside));
        // exists() would follow the link and answer for its target. isSymLink looks at the link
        // itself, which must be there still.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    // kept.txt was handed over with the flag as well and its frame is now gone; it stays because
    // it lies outside the temporary folder.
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
    // rmdir removes empty folders only, so the file has to go first.
    QDir().rmdir(QFileInfo(again).path());
}

// The .dat file opens in the engine rather than the code view, so its size can be read back from
// the engine after the reload.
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
    // The notice of the change arrives through the event loop. ReloadIfNeeded is called after it,
    // so that the question is about a change the frame knows of.
    ASSERT_TRUE(WaitUntil([&] { return frame.FileHasChanged(); }));

    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(Answer(foundation::mrYes));
    frame.ReloadIfNeeded();
    EXPECT_EQ(answers.Questions().size(), 1);
    // The first 4 bytes and the appended 4 and 6 make 14, so the engine has read the whole grown
    // file.
    EXPECT_EQ(frame.Engine()->FileSize(), 14);
}

// Runs both answers to the question about a deleted file, each with a new file and a new frame.
// Yes keeps the content on show and bars Save As; No empties the frame.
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
            // One answer was pushed and it is used up. The second call must find the file marked
            // as kept and ask nothing, so the count stays at 1.
            frame.ReloadIfNeeded();
            EXPECT_EQ(answers.Questions().size(), 1) << "asked once only";
        } else {
            EXPECT_EQ(frame.FilePlaying(), QString());
            EXPECT_EQ(frame.CurrentHost(), nullptr);
        }
    }
}

// An empty text in the settings means the engine's own list, while a text that is not empty
// replaces it; both are checked after one UpdateViewerSettings call.
TEST_F(ViewerFrameTest, EmptyExtensionSettingKeepsTheEngineDefault)
{
    TFrmViewer frame;
    frame.Settings().ViNyViewerOptionsExtRTF.clear();
    frame.Settings().ViNyViewerOptionsExtText = QStringLiteral("abc");
    frame.UpdateViewerSettings();
    EXPECT_EQ(NyViewerOptions().ExtRTF, DefaultNyViewerOptions().ExtRTF);
    EXPECT_EQ(NyViewerOptions().ExtText, QByteArray("abc"));
    // The engine options are shared by the process. Clearing the text and applying the settings
    // again brings the default list back, so that later tests do not find abc in it.
    frame.Settings().ViNyViewerOptionsExtText.clear();
    frame.UpdateViewerSettings();
}

// The [QuickView] settings reach the hosts: read back from the controls.
TEST_F(ViewerFrameTest, SettingsReachTheHosts)
{
    // Changes a wide range of settings and applies them once. The values are picked to be told
    // apart, such as 13 and 11 for the two font sizes, so a setting that reached the wrong
    // property would be noticed.
    TFrmViewer frame;
    TFrmViewerIni &settings = frame.Settings();
    settings.ViANSIFontName = QStringLiteral("DejaVu Sans Mono");
    settings.ViANSIFontSize = 13;
    settings.ViANSIFontBold = false;
    settings.ViANSIFontItalic = true;
    settings.ViOEMFontSize = 11;
    settings.ViTextColorHex = 0x112233;
    settings.ViTextColorHex2 = 0x445566;
    settings.ViTextColorHexBack = 0x778899;
    settings.ViTextWidth = 64;
    settings.ViTextWidthFit = settings.ViTextWidthFitHex = true;
    settings.ViTextMaxLineLength = 1500;
    settings.ViWebOffline = false;
    // Each digit is one back-end, in order of preference, so this text becomes the list 2, 1.
    settings.ViMMFrameworkOrder = QStringLiteral("21");
    settings.ViOpenWithMode = vQMOpenWithCompact;
    frame.ColorBackGround = 0x202020;
    frame.ColorForeGround = 0xF0F0F0;
    // Writing to the settings or the colour fields does not reach the controls by itself; this
    // call passes them on.
    frame.UpdateViewerSettings();

    const TQMNyViewer &engine = *frame.Engine();
    EXPECT_EQ(engine.TextFont().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(engine.TextFont().pointSize(), 13);
    EXPECT_FALSE(engine.TextFont().bold());
    EXPECT_TRUE(engine.TextFont().italic());
    EXPECT_EQ(engine.TextFontOEM().pointSize(), 11);
    EXPECT_EQ(engine.TextFontGutter().pointSize(), 11);
    EXPECT_EQ(engine.TextColorHex(), 0x112233);
    EXPECT_EQ(engine.TextColorHex2(), 0x445566);
    EXPECT_EQ(engine.TextColorHexBack(), 0x778899);
    EXPECT_EQ(engine.TextWidth(), 64);
    EXPECT_TRUE(engine.TextWidthFit());
    EXPECT_TRUE(engine.TextWidthFitHex());
    // One setting, ViTextMaxLineLength, serves both the text and the Unicode mode.
    EXPECT_EQ(engine.TextMaxLengths(vbmodeText), 1500);
    EXPECT_EQ(engine.TextMaxLengths(vbmodeUnicode), 1500);
    EXPECT_FALSE(engine.WebOffline());
    EXPECT_EQ(engine.TextColor(), 0x202020);
    EXPECT_EQ(engine.BinHex()->palette().color(QPalette::Base), QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(engine.BinHex()->palette().color(QPalette::Text), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(frame.MMFrameworkOrder(), (QList<int>{2, 1}));
    EXPECT_EQ(frame.EffectiveOpenWithMode(), vQMOpenWithCompact);

    // The text is refused as a whole. The valid digit in it is not taken on its own, which would
    // have given a list holding just 1.
    settings.ViMMFrameworkOrder = QStringLiteral("a1");
    frame.UpdateViewerSettings();
    EXPECT_EQ(frame.MMFrameworkOrder(), (QList<int>{2, 1})) << "a text that is no order changes nothing";

    // The code view, made later, takes the same colours.
    ASSERT_TRUE(frame.OpenFile(writeFile(QStringLiteral("c.cpp"), "int x;\n")));
    ASSERT_EQ(frame.CurrentHost(), frame.CodeView());
    EXPECT_EQ(frame.CodeView()->ColorBackGround(), 0x202020);
}

// A dark theme committed before the first code shows still inverts the
// lexer's colours, made for a light background.
TEST_F(ViewerFrameTest, ACodeViewMadeAfterADarkThemeInvertsTheLexerColours)
{
    TFrmViewer frame;
    frame.ColorBackGround = 0x202020;
    frame.ColorForeGround = 0xF0F0F0;
    frame.CommitColorChanges(true);
    ASSERT_TRUE(frame.OpenFile(writeFile(QStringLiteral("c.cpp"), "int x;\n")));
    auto *code = qobject_cast<TfrmScintilla *>(frame.CodeView());
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->ColorsAreInverted());
}

// The code view reads the style files beside the program: the shared one
// (its extension map names a language for a new extension) and the
// language's own; a theme change reads them again, inverted for a dark one.
TEST_F(ViewerFrameTest, TheCodeViewReadsTheStyleFilesBesideTheProgram)
{
    // AppFolder is global. The guard puts the old value back on every way out, including a failed
    // ASSERT that leaves the test early, and it is declared before the frame so that the frame is
    // destroyed first. The added slash lets file names be appended directly.
    const auto restore = qScopeGuard(
        [saved = std::exchange(foundation::AppFolder, path() + QLatin1Char('/'))] { foundation::AppFolder = saved; });
    writeFile(QStringLiteral("Lexers/_QMSciHighlighter.ini"), "[Extensions]\nLua=*.qqq\n");
    writeFile(QStringLiteral("Lexers/Lua.ini"), "[Lua]\nstyle.1=fore:#123456\n");
    TFrmViewer frame;
    frame.ColorBackGround = foundation::clWhite;
    frame.CommitColorChanges(false);
    // The C++ file is opened first to bring the code view into being. The Lua file then uses the
    // same view, so the pointer taken in between stays good for the rest of the test.
    ASSERT_TRUE(frame.OpenFile(writeFile(QStringLiteral("c.cpp"), "int x;\n")));
    auto *code = qobject_cast<TfrmScintilla *>(frame.CodeView());
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(frame.OpenFile(writeFile(QStringLiteral("x.qqq"), "-- a comment\n")));
    ASSERT_EQ(frame.CurrentHost(), frame.CodeView());
    EXPECT_EQ(code->CurrentLanguage(), QStringLiteral("Lua"));
    ASSERT_NE(code->Editor()->lexer(), nullptr);
    EXPECT_EQ(code->Editor()->lexer()->color(1), QColor(0x12, 0x34, 0x56));

    frame.ColorBackGround = foundation::clBlack;
    frame.CommitColorChanges(true);
    // Each channel is taken from 0xFF: 0x12, 0x34 and 0x56 become 0xED, 0xCB and 0xA9. The file on
    // show is not opened again, so the theme change alone has to restyle it.
    EXPECT_EQ(code->Editor()->lexer()->color(1), QColor(0xFF - 0x12, 0xFF - 0x34, 0xFF - 0x56));
}

// Closing writes the engine's detection lists in force, not empty texts.
TEST_F(ViewerFrameTest, SavedSettingsHoldTheEnginesExtensionLists)
{
    TFrmViewer frame;
    frame.Settings().ViNyViewerOptionsExtRTF.clear();
    frame.Settings().ViNyViewerOptionsExtWeb.clear();
    frame.UpdateViewerSettings();
    const QString file = pathOf(QStringLiteral("Quillenmark.ini"));
    ASSERT_TRUE(frame.SaveToIni(file, QStringLiteral("QuickView")));
    // The values are read back with an empty default, so a missing key and an empty one both fail
    // the comparison with the engine's list.
    const foundation::TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("QuickView"), QStringLiteral("ExtRTF"), {}),
              QString::fromLatin1(DefaultNyViewerOptions().ExtRTF));
    EXPECT_EQ(ini.ReadString(QStringLiteral("QuickView"), QStringLiteral("ExtInternet"), {}),
              QString::fromLatin1(DefaultNyViewerOptions().ExtInet));
    // Were the default list empty, the RTF comparison above would also pass for an empty text;
    // this rules that out.
    EXPECT_FALSE(DefaultNyViewerOptions().ExtRTF.isEmpty());
}

// A picture that cannot be read and a media file that cannot be played
// show their reason in the red strip over the binary view.
TEST_F(ViewerFrameTest, PicturesAndMediaThatCannotBeShownFallBackToBinary)
{
    TFrmViewer frame;
    frame.resize(600, 400);
    // Each row pairs a file with a text its reason must contain, which is the file's own name, so
    // a reason left over from the row before does not pass.
    const struct {
        QString File;
        const char *Says;
    } cases[] = {
        {writeFile(QStringLiteral("broken.png"), "\x89PNG\r\n\x1a\nthis is not a picture"), "broken.png"},
        {writeFile(QStringLiteral("broken.dwg"), "AC1015 and nothing else"), "broken.dwg"},
        {writeFile(QStringLiteral("broken.wav"), "RIFF....WAVEthis is no sound at all"), "broken.wav"},
    };
    for (const auto &item : cases) {
        ASSERT_TRUE(frame.OpenFile(item.File)) << qPrintable(item.File);
        ASSERT_TRUE(WaitUntil([&] { return frame.CurrentMode() == vQMmodeBinary; })) << qPrintable(item.File);
        EXPECT_EQ(frame.CurrentHost(), frame.Engine());
        EXPECT_EQ(frame.Engine()->Mode(), vmodeBinary);
        EXPECT_TRUE(frame.Engine()->TextPanelErr()->isVisibleTo(&frame)) << qPrintable(item.File);
        EXPECT_TRUE(frame.Engine()->TextPanelErr()->LabCaption().contains(QLatin1String(item.Says)))
            << qPrintable(frame.Engine()->TextPanelErr()->LabCaption());
    }
    // Keeps the event loop running for four and a half seconds, so that a timer hiding the strip
    // within that span would have its chance.
    QTest::qWait(4500);
    EXPECT_TRUE(frame.Engine()->TextPanelErr()->isVisibleTo(&frame)) << "the reason stays while the file shows";
    frame.ShowInMode(vQMmodeHex);
    EXPECT_FALSE(frame.Engine()->TextPanelErr()->isVisibleTo(&frame)) << "and goes with the next mode";
}

// A picture shows in the picture view; a sound file without pictures shows
// its facts and a play button instead of an empty black pane.
TEST_F(ViewerFrameTest, PicturesShowAndSoundsShowTheirFacts)
{
    // The picture goes through the frame, while the sound is loaded into a TNyMediaPlayer of its
    // own, which tests the facts and the button apart from the frame's choice of host.
    TFrmViewer frame;
    frame.resize(600, 400);
    frame.show();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(pathOf(QStringLiteral("p.png"))));
    ASSERT_TRUE(frame.OpenFile(pathOf(QStringLiteral("p.png"))));
    EXPECT_EQ(frame.CurrentMode(), vQMmodeImage);
    ASSERT_NE(frame.Engine()->ImageBox(), nullptr);
    EXPECT_EQ(frame.Engine()->ImageBox()->CurrentPicture().size(), QSize(40, 30));

    QByteArray wave("RIFF");
    const QByteArray samples(8000, '\x80');
    // Both helpers copy a number as it lies in memory, which gives the order that WAV requires on
    // a little-endian machine.
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    // A PCM header of 44 bytes for one channel at 8000 samples a second and 8 bits a sample, so
    // the 8000 data bytes last one second. The first size counts what follows it: 36 header bytes
    // and 8000 samples make 8036, and the whole file has 8044 bytes.
    wave += le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(8000) + le16(1)
            + le16(8) + "data" + le32(samples.size()) + samples;
    const QString sound = writeFile(QStringLiteral("tone.wav"), wave);
    TNyMediaPlayer player;
    player.resize(400, 300);
    player.show();
    player.LoadFromFile(sound);
    EXPECT_TRUE(player.FactsText().contains(QStringLiteral("tone.wav")));
    EXPECT_TRUE(player.FactsText().contains(foundation::FormatFileSize(-1, double(wave.size()))));
    EXPECT_TRUE(player.findChild<QLabel *>(QStringLiteral("lblMediaFacts"))->isVisible())
        << "facts, not a black picture";
    EXPECT_TRUE(player.PlayButton()->isVisible());
    // Whether a player object exists depends on the machine. The button must be shown either way
    // and be enabled exactly when there is something to play with.
    EXPECT_EQ(player.PlayButton()->isEnabled(), player.Player() != nullptr);
}

// A mode change keeps the selection and the place in the file, from the
// text view and from the code view.
TEST_F(ViewerFrameTest, ModeChangesCarryThePositionAndSelection)
{
    // The 2000 numbered lines make 42,890 bytes, so the offsets near 20,000 and 30,000 used below
    // lie well inside the file.
    QByteArray lines;
    for (int i = 0; i < 2000; ++i)
        lines += "line " + QByteArray::number(i) + " of the file\n";
    TFrmViewer frame;
    frame.resize(600, 400);
    frame.show();
    ASSERT_TRUE(frame.OpenFile(writeFile(QStringLiteral("l.dat"), lines)));
    frame.ShowInMode(vQMmodeText);
    ASSERT_EQ(frame.TextHost(), thTextView);
    TQMNyBinHex &view = *frame.Engine()->QMBinHex();
    view.TNyBinHex::SetPosOffset(20000);
    view.SetSelection(20010, 7, false, true, true);
    // The selection must survive each change exactly. The top of the view may shift, as modes can
    // break lines at different places, so it is held to a range: above 18000 and no later than the
    // selection's start at 20010.
    for (const TQMViewerMode mode : {vQMmodeHex, vQMmodeBinary, vQMmodeText}) {
        frame.ShowInMode(mode);
        EXPECT_EQ(view.SelStart(), 20010) << mode;
        EXPECT_EQ(view.SelLength(), 7) << mode;
        EXPECT_LE(view.PosOffset(), 20010) << mode;
        EXPECT_GT(view.PosOffset(), 18000) << mode;
    }

    ASSERT_TRUE(frame.OpenFile(writeFile(QStringLiteral("l.cpp"), lines)));
    ASSERT_EQ(frame.TextHost(), thCodeView);
    auto *code = qobject_cast<TfrmScintilla *>(frame.CodeView());
    ASSERT_NE(code, nullptr);
    QsciScintilla &editor = *code->Editor();
    // Selects bytes 30000 to 30005. Scintilla counts positions in bytes and the text is plain
    // ASCII, so they equal file offsets, and the engine must report start 30000 and length 5. The
    // suffixes pick the overload that takes two numbers.
    editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, 30000UL, 30005L);
    frame.ShowInMode(vQMmodeHex);
    EXPECT_EQ(view.SelStart(), 30000);
    EXPECT_EQ(view.SelLength(), 5);
    // The way back is checked too: the text mode returns to the code view, not the text view, and
    // the selection comes with it.
    frame.ShowInMode(vQMmodeText);
    ASSERT_EQ(frame.TextHost(), thCodeView);
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 30000);
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND), 30005);
}

// The code view takes files up to 250,000,000 bytes; a lexer chosen for a
// larger file says why it cannot colour it.
TEST_F(ViewerFrameTest, CodeViewSizeLimit)
{
    // Text at the head (what the mode detection reads), the rest left
    // unwritten: the size is what counts.
    const auto sized = [this](const QString &Name, qint64 Size) {
        QFile file(pathOf(Name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Writes 7000 bytes of text. The resize below then extends the file or, for the 8 byte
        // case, cuts it short.
        for (int i = 0; i < 1000; ++i)
            file.write("int x;\n");
        EXPECT_TRUE(file.resize(Size));
        return file.fileName();
    };
    // The order matters: the second half of the test takes the oversized file as cases[2].
    const struct {
        QString File;
        bool CodeView;
    } cases[] = {
        {sized(QStringLiteral("three.cpp"), 3 * 1024 * 1024), true},
        {sized(QStringLiteral("utf8.txt"), 8), true},
        {sized(QStringLiteral("over.cpp"), CodeViewMaxFileSize + 1), false},
    };
    // Overwrites the file made in the table under the same name, so that it holds UTF-8 text; the
    // path in the table still fits.
    writeFile(QStringLiteral("utf8.txt"), "caf\xC3\xA9\n");
    foundation::TScriptedTaskDialogAnswers answers;
    for (const auto &item : cases) {
        TFrmViewer frame;
        ASSERT_TRUE(frame.OpenFile(item.File));
        EXPECT_EQ(frame.TextHost() == thCodeView, item.CodeView) << qPrintable(item.File);
    }
    EXPECT_TRUE(answers.Questions().isEmpty()) << "no lexer was chosen: nothing to say";

    TFrmViewer frame;
    ASSERT_TRUE(frame.OpenFile(cases[2].File));
    // The file stays in the text view. The one dialog must give both the limit and the size of the
    // file, and the two texts are joined below so that it does not matter which of them holds the
    // numbers.
    frame.ForceLexer(QStringLiteral("C++"));
    ASSERT_EQ(answers.Questions().size(), 1);
    const QString text = answers.Questions().first().Dialog.Content + answers.Questions().first().Dialog.MainInstruction;
    EXPECT_TRUE(text.contains(foundation::FormatFileSize(-1, double(CodeViewMaxFileSize)))) << qPrintable(text);
    EXPECT_TRUE(text.contains(foundation::FormatFileSize(-1, double(CodeViewMaxFileSize + 1)))) << qPrintable(text);
    EXPECT_EQ(frame.TextHost(), thTextView);
}

// A UTF-8 text says UTF-8; an 8-bit text that is not UTF-8 reads as
// Windows-1252, not as replacement marks; a page picked later shows in the
// status bar at once.
TEST_F(ViewerFrameTest, TextEncodingIsChosenPerFileAndShown)
{
    EXPECT_EQ(TextEncodingOfFile(writeFile(QStringLiteral("u.txt"), "caf\xC3\xA9\n")), CodepageIndexUtf8);
    EXPECT_EQ(TextEncodingOfFile(writeFile(QStringLiteral("a.txt"), "plain\n")), CodepageIndexAnsi);
    // The literal is split because a hex escape runs on as long as hex digits follow; the e after
    // the last \xE9 would otherwise become part of it.
    const QString latin = writeFile(QStringLiteral("l.txt"), "caf\xE9 cr\xE8" "me br\xFB" "l\xE9" "e\n");
    // TextEncodingOfFile returns an index into CodepageList, not a codepage number, so the number
    // has to be looked up.
    EXPECT_EQ(CodepageList[TextEncodingOfFile(latin)].ID, 1252);

    TFrmViewer frame;
    frame.resize(600, 400);
    frame.show();
    ASSERT_TRUE(frame.OpenFile(latin));
    ASSERT_EQ(frame.TextHost(), thTextView);
    EXPECT_EQ(frame.Engine()->TextEncodingName(), QStringLiteral("ANSI (Windows-1252)"));
    EXPECT_TRUE(frame.StatusBar()->SpTBXCodepage->text().endsWith(QStringLiteral("ANSI (Windows-1252)")));
    const QByteArray shown = frame.Engine()->QMBinHex()->Strings().GetStrPosRecord(0).Str.toUtf8();
    EXPECT_FALSE(QString::fromUtf8(shown).contains(QChar::ReplacementCharacter));

    ASSERT_TRUE(frame.OpenFile(pathOf(QStringLiteral("a.txt"))));
    EXPECT_EQ(frame.Engine()->TextEncodingName(), QStringLiteral("ANSI (UTF-8)")) << "the locale's page by its name";
    ASSERT_TRUE(frame.OpenFile(latin));
    // findChildren also searches the submenus, so the entry is found wherever it sits in the menu.
    QMenu *pages = frame.Engine()->QMBinHex()->PreparedEncodingsMenu();
    QAction *latin1 = nullptr;
    for (QAction *action : pages->findChildren<QAction *>())
        if (action->text().contains(QStringLiteral("Latin-1")))
            latin1 = action;
    ASSERT_NE(latin1, nullptr);
    latin1->trigger();
    EXPECT_TRUE(frame.StatusBar()->SpTBXCodepage->text().contains(QStringLiteral("Latin-1")))
        << qPrintable(frame.StatusBar()->SpTBXCodepage->text());
    // Leaves the text mode and comes back, which must not detect the encoding anew and discard the
    // one that was picked.
    frame.ShowInMode(vQMmodeHex);
    frame.ShowInMode(vQMmodeText);
    EXPECT_TRUE(frame.Engine()->TextEncodingName().contains(QStringLiteral("Latin-1"))) << "the pick stays";
}

// A binary file whose type a thumbnailer draws opens in the preview host;
// a deleted file kept on show can be neither saved nor exported.
TEST_F(ViewerFrameTest, ThumbnailHostAndKeptDeletedFiles)
{
    // The lookup of thumbnailers follows these two variables, so they are set before the first
    // choice of a mode and put back once the frame that uses them is gone.
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", pathOf(QStringLiteral("home")).toUtf8());
    // The test's own folder stands first; /usr/share stays in the list because the shared MIME
    // database there ties .fig to its type.
    qputenv("XDG_DATA_DIRS", (pathOf(QStringLiteral("data")) + QLatin1String(":/usr/share")).toUtf8());
    // The script fails on purpose. It has to be executable to be started at all, hence the
    // permissions set below.
    const QString script = writeFile(QStringLiteral("bin/thumb"), "#!/bin/sh\nexit 1\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(QStringLiteral("data/thumbnailers/t.thumbnailer"),
              "[Thumbnailer Entry]\nExec=" + script.toUtf8() + " %i %o\nMimeType=image/x-xfig;\n");
    // The first byte is zero, so the length must be given. Both files get the same bytes, which
    // leaves the name as the sole reason why one goes to the preview host and the other to binary.
    const QByteArray binary("\0\1\2\3\xFF\xFE\0\0\x80\x81", 10);
    const QString drawing = writeFile(QStringLiteral("d.fig"), binary);
    const QString plain = writeFile(QStringLiteral("d.qmnothing"), binary);
    const TFrmViewerIni settings;
    EXPECT_EQ(ChooseViewerMode(drawing, settings), vQMmodeOLE);
    EXPECT_EQ(ChooseViewerMode(plain, settings), vQMmodeBinary);
    {
        TFrmViewer frame;
        ASSERT_TRUE(frame.OpenFile(drawing));
        // This thumbnailer fails: the file then shows as binary.
        ASSERT_TRUE(WaitUntil([&] { return frame.CurrentMode() == vQMmodeBinary; }));
    }
    qputenv("XDG_DATA_DIRS", oldDirs);
    qputenv("XDG_DATA_HOME", oldHome);

    const QString code = writeFile(QStringLiteral("kept.cpp"), "int x;\n");
    TFrmViewer frame;
    ASSERT_TRUE(frame.OpenFile(code));
    frame.Commands()->UpdateFileMenuState();
    EXPECT_TRUE(frame.Commands()->Action(QStringLiteral("SpTBXMenuExportHTML"))->isEnabled());
    QFile::remove(code);
    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(Answer(foundation::mrYes));
    frame.ReloadIfNeeded();
    ASSERT_TRUE(frame.KeepingDeletedFile());
    // The state of the menu items is worked out on request, so it is refreshed again after the
    // file was deleted and kept; otherwise the old, enabled state would be read.
    frame.Commands()->UpdateFileMenuState();
    EXPECT_FALSE(frame.Commands()->Action(QStringLiteral("SpTBXMenuExportHTML"))->isEnabled());
    EXPECT_FALSE(frame.SaveAsAction()->isEnabled());
}

// Items whose panes are not here yet say so instead of doing nothing.
TEST_F(ViewerFrameTest, ItemsWithoutTheirPanesAreDisabledWithATip)
{
    TFrmViewer frame;
    for (const char *name : {"TBXItModeWLX"}) {
        QAction *action = frame.findChild<QAction *>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_FALSE(action->isEnabled()) << name;
        EXPECT_FALSE(action->toolTip().isEmpty()) << name;
        // A QAction without a tip of its own returns its text as the tip, so a tip that is not
        // empty proves little; it must also differ from the text.
        EXPECT_NE(action->toolTip(), action->text()) << name;
    }
    EXPECT_TRUE(frame.findChild<QAction *>(QStringLiteral("TBXItShowInfo"))->isChecked())
        << "the info pane setting shows";
    // The info and playlist toggles show and hide their panes.
    for (const char *name : {"TBXItShowInfo", "TBXItShowPlaylist"}) {
        QAction *action = frame.findChild<QAction *>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_TRUE(action->isEnabled()) << name;
    }
    QAction *playlist = frame.findChild<QAction *>(QStringLiteral("TBXItShowPlaylist"));
    // The first trigger shows the pane and the second hides it, so the frame starts with the
    // playlist hidden.
    playlist->trigger();
    EXPECT_TRUE(frame.PlaylistPane()->isVisibleTo(&frame));
    playlist->trigger();
    EXPECT_FALSE(frame.PlaylistPane()->isVisibleTo(&frame));
    frame.findChild<QAction *>(QStringLiteral("TBXItShowInfo"))->trigger();
    EXPECT_FALSE(frame.InfoPane()->isVisibleTo(&frame));
    EXPECT_FALSE(frame.Settings().ViMMShowMetadataPane);
    // Preferences opens the options dialog the program lends the viewer, at
    // the viewers' page alone; with none lent it opens nothing.
    viewer::RegisterViewerOptionsDialog({});
    bool anyDialog = false;
    // The timer is set before the trigger because a modal dialog holds the call until it closes.
    // The timer then fires inside the dialog's own event loop, notes the dialog and closes it, so
    // the test cannot hang there.
    QTimer::singleShot(0, [&anyDialog] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            anyDialog = true;
            dialog->close();
        }
    });
    frame.findChild<QAction *>(QStringLiteral("TBXItOptions"))->trigger();
    // With no dialog there was no event loop to run the timer. This turn lets it fire while
    // anyDialog still exists.
    QTest::qWait(0);
    EXPECT_FALSE(anyDialog);
    viewer::RegisterViewerOptionsDialog(shell::ShowViewerOptions);
    // The registration is global and would reach later tests; the guard withdraws it even when the
    // test ends early.
    const auto unregister = qScopeGuard([] { viewer::RegisterViewerOptionsDialog({}); });
    bool viewersPageAlone = false;
    // Again set before the trigger, to look into the dialog from within its event loop. If another
    // window or none is active, the flag stays false and the check below fails.
    QTimer::singleShot(0, [&viewersPageAlone] {
        auto *options = qobject_cast<shell::TQMOptions *>(QApplication::activeModalWidget());
        if (!options)
            return;
        viewersPageAlone = options->PageLoaded(shell::TQMOptions::tiViewers)
                           && !options->PageLoaded(shell::TQMOptions::tiDisplay);
        // Ends the dialog without accepting it, which lets the trigger below return.
        options->reject();
    });
    frame.findChild<QAction *>(QStringLiteral("TBXItOptions"))->trigger();
    EXPECT_TRUE(viewersPageAlone);
    EXPECT_FALSE(frame.DetachAction()->isVisible()) << "a window of its own has nothing to detach from";
}

// One watch per shown file: the frame's change notice and the text view's
// automatic reload share it. A selection goes to the clipboard with
// TextAutoCopy.
TEST_F(ViewerFrameTest, OneWatchServesTheFrameAndTheTextViewsReload)
{
    // Counts the inotify instances this process holds by reading where each of its open
    // descriptors points.
    const auto inotifyInstances = [] {
        int count = 0;
        // The links of such descriptors lead to no real path, and without the System filter Qt
        // would leave them out of the list as broken links.
        for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files)) {
            // readlink does not end its result with a zero byte. The array starts out all zero and
            // one byte is held back, so the text is terminated whatever its length.
            char target[256] = {};
            const QByteArray link = QByteArrayLiteral("/proc/self/fd/") + name.toLatin1();
            if (::readlink(link.constData(), target, sizeof target - 1) > 0)
                count += QByteArray(target) == "anon_inode:inotify";
        }
        return count;
    };
    const QString file = writeFile(QStringLiteral("tail.dat"), "one\n");
    // Other parts of the process may hold instances of their own, so the test compares with the
    // count taken before the frame existed.
    const int before = inotifyInstances();
    TFrmViewer frame;
    // Set before the file is opened, so that both users of the watch are active when the instances
    // are counted.
    frame.Engine()->SetTextAutoReload(true);
    int reloads = 0;
    QObject::connect(frame.Engine(), &TNyViewer::OnTextFileReload, [&reloads] { ++reloads; });
    ASSERT_TRUE(frame.OpenFile(file));
    ASSERT_EQ(frame.TextHost(), thTextView);
    EXPECT_EQ(inotifyInstances() - before, 1);
    QFile grown(file);
    ASSERT_TRUE(grown.open(QIODevice::Append));
    grown.write("two\n");
    grown.close();
    // One append must reach both sides: the text view reloads and the frame notes the change. The
    // size is then 4 plus 4 bytes, so 8.
    ASSERT_TRUE(WaitUntil([&] { return reloads > 0 && frame.FileHasChanged(); }));
    EXPECT_EQ(frame.Engine()->QMBinHex()->FileSize(), 8);

    frame.Engine()->SetTextAutoCopy(true);
    // Offset 4 is the start of the second line, and 3 bytes from there are the word two. It is
    // expected on the clipboard at once, without a copy command.
    frame.Engine()->QMBinHex()->SetSelection(4, 3, false, true, true);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("two"));
}

} // namespace
