/*
 * Drives the comparison window through command-line arguments, actions, buttons and closing, and
 * checks what its folder and text frames, dialogs, files and ini keys then hold. The fixture
 * points the global ini paths into a temporary folder and answers dialogs from a script, so a test
 * queues an answer before the step that asks for it. Comparisons finish after the call that starts
 * them has returned, so the tests wait on the window's state before they check results. Globals
 * that a single test changes are reset within that test.
 */
#include "tools/frmDiffs.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinEngine.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "tools/frmDiffDir.h"
#include "tools/frmDiffText.h"
#include "tools/uFlyingToolBox.h"
#include "tools/uToolHelp.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace tools;
using namespace foundation;

namespace {

// Windows read and write their settings through the globals IniFilePath and IniFolder, so both
// must be redirected before a test builds its first window; SetUp runs early enough for that.
class FormDiffsTest : public TempDirTest {
protected:
    void SetUp() override
    {
        FSavedIniPath = IniFilePath;
        FSavedIniFolder = IniFolder;
        IniFilePath = pathOf("Quillenmark.ini");
        // The folder carries its closing slash, because the global is used as a prefix for file
        // names.
        IniFolder = path() + '/';
    }
    void TearDown() override
    {
        // The globals outlive the fixture. Without this, later tests in the same process would
        // point into a temporary folder that belonged to this one.
        IniFilePath = FSavedIniPath;
        IniFolder = FSavedIniFolder;
    }

    // Questions are numbered from 0 in the order they were asked. An index outside the list, -1
    // included, gives an empty text instead of failing, which lets a test ask for the last
    // question even when there was none.
    QString Content(int question) const { return answers.Questions().value(question).Dialog.Content; }

    // A file that cannot be opened gives "<missing>", so it is not mistaken for an empty one.
    static QByteArray ContentOf(const QString &Path)
    {
        QFile file(Path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static TTaskDialogAnswer Answer(int Value)
    {
        TTaskDialogAnswer answer;
        answer.Answer = Value;
        return answer;
    }
    // A text comparison of two files, its results shown.
    std::unique_ptr<TFormDiffs> Compared(const QByteArray &Left, const QByteArray &Right)
    {
        // The two names are fixed, so a second call within one test overwrites the files of the
        // first.
        writeFile("left.txt", Left);
        writeFile("right.txt", Right);
        auto window = std::make_unique<TFormDiffs>(QStringList{"-QMDiff", pathOf("left.txt"), pathOf("right.txt")});
        window->show();
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns the window.
        EXPECT_TRUE(WaitUntil([&] { return window->TextFrame()->HasResults(); }));
        return window;
    }
    // Triggers an action as a menu would and returns once no comparison is running, so the caller
    // can check the texts at once. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    static void Trigger(TFormDiffs &Window, const char *Action)
    {
        QAction *action = Window.Action(QLatin1String(Action));
        ASSERT_TRUE(action) << Action;
        ASSERT_TRUE(action->isEnabled()) << Action;
        action->trigger();
        ASSERT_TRUE(WaitUntil([&] { return !Window.TextFrame()->Comparing(); }));
    }

    // As a member of the fixture it exists before any window of a test body and is destroyed after
    // it, so it is there for questions asked while a window closes.
    TScriptedTaskDialogAnswers answers;

private:
    QString FSavedIniPath;
    QString FSavedIniFolder;
};

} // namespace

TEST_F(FormDiffsTest, TwoFoldersOpenTheFolderModeAndCompareAtOnce)
{
    // "same" is on both sides and "only" just in dirA, which makes the count of left-only items 1.
    writeFile("dirA/same", "1");
    writeFile("dirB/same", "1");
    writeFile("dirA/only");
    TFormDiffs window({"-QMDiff", pathOf("dirA"), pathOf("dirB")});
    window.show();
    // The folder comparison starts by itself after the window is shown; no action is triggered
    // here.
    ASSERT_TRUE(WaitUntil([&] { return !window.FolderFrame()->Comparison().DiffItems().isEmpty(); }));
    EXPECT_EQ(window.DiffMode(), dmFolders);
    EXPECT_EQ(window.windowTitle(), "dirA <> dirB");
    EXPECT_TRUE(window.FolderFrame()->isVisible());
    EXPECT_FALSE(window.TextFrame()->isVisible());
    EXPECT_EQ(window.FolderFrame()->Comparison().ItemsLeftOnly, 1u);
}

TEST_F(FormDiffsTest, TwoFilesOpenTheTextComparison)
{
    writeFile("a.txt", "one\n");
    writeFile("b.txt", "two\n");
    TFormDiffs window({"-QMDiff", pathOf("a.txt"), pathOf("b.txt")});
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.TextFrame()->HasResults(); }));
    EXPECT_EQ(window.DiffMode(), dmFiles);
    EXPECT_EQ(window.windowTitle(), "a.txt <> b.txt");
}

// The process starts reading the two files before it builds the window;
// the window compares what those reads read and reads the files no more.
// Only two files are read so.
TEST_F(FormDiffsTest, FilesReadBeforeTheWindowWasBuiltAreTheOnesCompared)
{
    writeFile("a.txt", "one\n");
    writeFile("b.txt", "two\n");
    // Written for the sake of its folder, which the argument lists further down need.
    writeFile("dir/c.txt");
    const QStringList arguments{"-QMDiff", pathOf("a.txt"), pathOf("b.txt")};
    std::array<TDiffTxtReading, 2> reads = StartCommandLineReads(arguments);
    for (TDiffTxtReading &read : reads) {
        // Cancelled is set only for a read that was started; the loop at the end of the test
        // relies on the same sign to see that none was.
        ASSERT_TRUE(read.Cancelled);
        // The reads must be over before a.txt is rewritten, or they could pick up the new text.
        read.Future.waitForFinished();
    }
    // Makes a second read visible: if the window read the file again, source1 would hold "changed
    // since" instead of "one".
    writeFile("a.txt", "changed since\n");
    TFormDiffs window(arguments, std::move(reads));
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.TextFrame()->HasResults(); }));
    EXPECT_EQ(window.TextFrame()->source1, QStringList({"one"}));
    EXPECT_EQ(window.TextFrame()->source2, QStringList({"two"}));
    EXPECT_EQ(window.TextFrame()->File1(), pathOf("a.txt"));

    // In turn: two folders, a file with a folder, a single path, and two files under another
    // switch. Each breaks a different condition for reading early.
    const QStringList others[] = {{"-QMDiff", pathOf("dir"), pathOf("dir")},
                                  {"-QMDiff", pathOf("a.txt"), pathOf("dir")},
                                  {"-QMDiff", pathOf("a.txt")},
                                  {"-QMHash", pathOf("a.txt"), pathOf("b.txt")}};
    for (const QStringList &other : others) {
        SCOPED_TRACE(other.join(u' ').toStdString());
        const std::array<TDiffTxtReading, 2> none = StartCommandLineReads(other);
        EXPECT_FALSE(none[0].Cancelled || none[1].Cancelled);
    }
}

TEST_F(FormDiffsTest, FileAgainstFolderShowsNeitherFrame)
{
    writeFile("a.txt");
    makeDir("dir");
    // The fourth argument names a skin. An unknown name must leave the skin "Default" in use.
    TFormDiffs window({"-QMDiff", pathOf("a.txt"), pathOf("dir"), "No such skin"});
    window.show();
    // There is no state to wait for, since nothing is meant to happen; two rounds of events let
    // work queued by the window run before the checks.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.TextFrame()->isVisible());
    EXPECT_FALSE(window.FolderFrame()->isVisible());
    EXPECT_EQ(SkinManager().CurrentSkinName(), "Default");
    EXPECT_TRUE(window.PathA().isEmpty());
}

TEST_F(FormDiffsTest, CompareWithoutPathsAsksForThem)
{
    TFormDiffs window({});
    window.CompareAction()->trigger();
    EXPECT_EQ(Content(0), QMDiffSelectTwo());
}

TEST_F(FormDiffsTest, RequestsOutsideTheRealProgramStartNothing)
{
    // Each request ends in one message, so the questions 0, 1 and 2 follow the order of the three
    // calls.
    TFormDiffs window({});
    window.EditFile("/tmp/x.txt");
    window.QuickViewFile("/tmp/x.txt");
    window.CompareFiles("/tmp/a", "/tmp/b");
    EXPECT_EQ(Content(0), "No handler for Edit of \n/tmp/x.txt");
    EXPECT_EQ(Content(1), "No handler for Quick View of \n/tmp/x.txt");
    EXPECT_EQ(Content(2), "No handler for File Comparison of \n/tmp/a\n/tmp/b");
}

// Closing writes the window's own keys and keeps what another process wrote
// to the file meanwhile, other keys and newer mask history alike.
TEST_F(FormDiffsTest, ClosingWritesOnlyItsOwnKeys)
{
    {
        // The inner block ends this object before the window is built, and UpdateFile puts the
        // keys on disk for the window to read.
        TMemIniFile ini(IniFilePath, TMemIniFile::omUpdate);
        ini.WriteBool("FolderComparison", "Recursive", false);
        ini.WriteString("Files", "FilterString", "*.old");
        ini.UpdateFile();
    }
    // The history is a global shared by the process. This entry stands for a mask used in this
    // window, and it is cleared at the end so that later tests start without it.
    FilterHistory = {"*.mine"};
    TFormDiffs window({});
    // Shows that the window took the value from the file written above; it must come back
    // unchanged after closing.
    EXPECT_FALSE(window.FolderFrame()->Options().Recursive);
    window.FolderFrame()->SetShowSimilar(false);
    window.FolderFrame()->SetIgnoreDate(false);
    window.show();
    {
        // Plays the other process: it writes while the window is open, so a window that saved a
        // copy of the file made at its start would lose both values.
        TMemIniFile ini(IniFilePath, TMemIniFile::omUpdate);
        ini.WriteString("General", "LanguageID", "1031");
        ini.WriteString("Files", "FilterString", "*.theirs%*.old");
        ini.UpdateFile();
    }
    window.close();
    const TMemIniFile saved(IniFilePath);
    const QStringList keys = {"IgnoreNameCase", "Recursive", "IgnoreDate", "IgnoreContent",
                              "ShowDiffOnBoth", "ShowDiffOnLeft", "ShowDiffOnRight", "ShowSimilar"};
    // Runs parallel to keys. Recursive is false from the file, IgnoreDate and ShowSimilar are
    // false from the setters above, and the other entries were left alone and are true.
    const QList<bool> values = {true, false, false, true, true, true, true, false};
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(saved.ValueExists("FolderComparison", keys[i])) << keys[i].toStdString();
        // The default passed is the opposite of the expected value, so a key that is absent or
        // cannot be read fails instead of passing by luck.
        EXPECT_EQ(saved.ReadBool("FolderComparison", keys[i], !values[i]), values[i]) << keys[i].toStdString();
    }
    for (const char *key : {"WinLeft", "WinTop", "WinWidth", "WinHeight", "WinMaximized"})
        EXPECT_TRUE(saved.ValueExists("Comparison", key)) << key;
    EXPECT_EQ(saved.ReadString("General", "LanguageID", {}), "1031");
    // The window's own mask comes first, then the two found in the file at closing, with % between
    // the entries.
    EXPECT_EQ(saved.ReadString("Files", "FilterString", {}), "*.mine%*.theirs%*.old");
    FilterHistory.clear();
}

// A user merges one difference each way with the window's actions and saves
// both sides: the files on disk hold the merged texts.
TEST_F(FormDiffsTest, CopyActionsMergeADifferenceBothWaysAndSave)
{
    // Two differences: b against x in the second line, and d, which only the right side has.
    auto window = Compared("a\nb\nc\n", "a\nx\nc\nd\n");
    // The first difference (b against x) is focused: copied to the right.
    Trigger(*window, "actCopyLTR");
    // Only the focused difference moved: x became b, while d is still on the right and the left
    // side is untouched.
    EXPECT_EQ(window->TextFrame()->source2, QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(window->TextFrame()->source1, QStringList({"a", "b", "c"}));
    // The one left (d, on the right only) is copied to the left.
    ASSERT_TRUE(window->TextFrame()->FocusFirstDiff());
    Trigger(*window, "actCopyRTL");
    EXPECT_EQ(window->TextFrame()->source1, QStringList({"a", "b", "c", "d"}));
    EXPECT_TRUE(window->TextFrame()->Modified1());
    EXPECT_TRUE(window->TextFrame()->Modified2());
    EXPECT_EQ(ContentOf(pathOf("left.txt")), "a\nb\nc\n") << "nothing is written before a save";

    // Both sides are modified, and saving asks once for each, so two answers are queued.
    answers.Push(Answer(mrYes));
    answers.Push(Answer(mrYes));
    Trigger(*window, "actSaveBoth");
    EXPECT_EQ(ContentOf(pathOf("left.txt")), "a\nb\nc\nd\n");
    EXPECT_EQ(ContentOf(pathOf("right.txt")), "a\nb\nc\nd\n");
    EXPECT_FALSE(window->TextFrame()->Modified1());
    EXPECT_FALSE(window->TextFrame()->Modified2());
}

// All differences copied one way, then the side saved with "Save current".
TEST_F(FormDiffsTest, CopyAllThenSaveCurrentWritesTheSideThatChanged)
{
    // Both directions run on fresh files, so the side to be saved is the right one first and the
    // left one second.
    for (const bool toRight : {true, false}) {
        auto window = Compared("1\n2\n3\n", "1\nzwei\n3\nvier\n");
        Trigger(*window, toRight ? "actCopyAllLTR" : "actCopyAllRTL");
        answers.Push(Answer(mrYes));
        Trigger(*window, "actSaveCurrent");
        // The side copied to takes the whole text of the other, so both files end up equal. To the
        // right, "zwei" becomes "2" and "vier" goes; to the left, "2" becomes "zwei" and "vier" is
        // added.
        const QByteArray expected = toRight ? "1\n2\n3\n" : "1\nzwei\n3\nvier\n";
        EXPECT_EQ(ContentOf(pathOf("left.txt")), expected) << toRight;
        EXPECT_EQ(ContentOf(pathOf("right.txt")), expected) << toRight;
    }
}

// Closing with merges not saved asks: Cancel keeps the window, No closes
// without writing.
TEST_F(FormDiffsTest, ClosingWithUnsavedMergesAsksFirst)
{
    auto window = Compared("a\n", "b\n");
    Trigger(*window, "actCopyAllLTR");
    // The answer must be queued before close(), which asks while it runs and returns false when
    // the closing is refused.
    answers.Push(Answer(mrCancel));
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(Content(int(answers.Questions().size()) - 1).startsWith("The merged lines have not been saved."));
    // The merge is still unsaved after Cancel, so the second close() asks again and needs an
    // answer of its own.
    answers.Push(Answer(mrNo));
    EXPECT_TRUE(window->close());
    EXPECT_EQ(ContentOf(pathOf("right.txt")), "b\n");
}

// Find asks nothing when repeated: F3 goes to the next row holding the text,
// round to the first again; a text that is nowhere is told.
TEST_F(FormDiffsTest, FindNextGoesFromRowToRow)
{
    auto window = Compared("apple\nbanana\napple pie\n", "apple\ncherry\napple pie\n");
    // The search starts from the current row, so the test sets row 0 to have a known start.
    window->TextFrame()->VT2->setCurrentIndex(window->TextFrame()->VT2->model()->index(0, 0));
    // Row 0 holds "apple" too but is the current row, so the search goes on to "apple pie" in row
    // 2. The capitals show that letter case does not count.
    window->FindNext("APPLE");
    EXPECT_EQ(window->TextFrame()->VT2->currentIndex().row(), 2);
    // Repeats the last text without a dialog. From row 2, the last one, it goes round to row 0.
    Trigger(*window, "actFindNext");
    EXPECT_EQ(window->TextFrame()->VT2->currentIndex().row(), 0);
    window->FindNext("cherry");
    EXPECT_EQ(window->TextFrame()->VT2->currentIndex().row(), 1);
    // The number of questions so far is the index the next one will get.
    const int asked = int(answers.Questions().size());
    window->FindNext("durian");
    EXPECT_EQ(Content(asked), "\"durian\" was not found.");
    EXPECT_EQ(window->TextFrame()->VT2->currentIndex().row(), 1);
}

// Every action of the window is reachable: the merge, save and find actions
// in the file mode, Synchronize in the folder mode, each on the toolbar and
// in a menu; Cancel closes and Help opens the mode's page.
TEST_F(FormDiffsTest, ActionsAreReachableByModeAndTheButtonsWork)
{
    TFormDiffs window({});
    window.show();
    // Collects one level only: the entries directly inside each menu of the menu bar. An action
    // placed in a submenu would not be found, and a menu bar entry without a menu would crash the
    // loop.
    QStringList inMenus;
    for (QAction *menu : window.menuBar()->actions())
        for (QAction *action : menu->menu()->actions())
            inMenus << action->objectName();
    const QStringList fileActions = {"actCopyLTR", "actCopyRTL", "actCopyAllLTR", "actCopyAllRTL",
                                     "actSaveCurrent", "actSaveBoth", "actFind"};
    for (const TDiffMode mode : {dmFiles, dmFolders}) {
        window.SetDiffMode(mode);
        for (const QString &name : fileActions + QStringList{"actSynchronize"}) {
            QAction *action = window.Action(name);
            ASSERT_TRUE(action) << name.toStdString();
            // True when both sides agree. actCopyLTR gives false == false, so true, in the file
            // mode and false == true, so false, in the folder mode; actSynchronize goes the other
            // way round.
            const bool wanted = (name == "actSynchronize") == (mode == dmFolders);
            EXPECT_EQ(action->isVisible(), wanted) << name.toStdString() << " mode " << mode;
            EXPECT_EQ(action->isEnabled(), wanted) << name.toStdString() << " mode " << mode;
            // Holds in both modes: an action that is not wanted is hidden, not taken off the
            // toolbar.
            EXPECT_TRUE(window.MergeToolBar()->actions().contains(action)) << name.toStdString();
            EXPECT_TRUE(inMenus.contains(name)) << name.toStdString();
        }
    }

    // Help pages are looked for below the global AppFolder, so it is pointed at the temporary
    // folder, where both pages are then written.
    const QString savedAppFolder = AppFolder;
    AppFolder = path() + '/';
    writeFile("Help/CompareFiles.html", "<html></html>");
    writeFile("Help/CompareFolders.html", "<html></html>");
    QList<QUrl> opened;
    // Records the addresses instead of starting a browser. The function holds a reference to
    // opened, so it must be replaced before this test ends.
    SetHelpPageOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    window.SetDiffMode(dmFiles);
    window.btnHelp->click();
    window.SetDiffMode(dmFolders);
    window.btnHelp->click();
    SetHelpPageOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
    AppFolder = savedAppFolder;
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(pathOf("Help/CompareFiles.html")),
                                   QUrl::fromLocalFile(pathOf("Help/CompareFolders.html"))}));
    window.btnCancel->click();
    EXPECT_FALSE(window.isVisible());
}

// Closing keeps the toolbar's place in the toolbar layout file, which the
// next window takes.
TEST_F(FormDiffsTest, TheToolbarLayoutIsKept)
{
    {
        // The window lives in its own block, so it is closed and destroyed before the file is read
        // and the next window is built.
        TFormDiffs window({});
        window.show();
        window.addToolBar(Qt::BottomToolBarArea, window.MainToolBar());
        window.close();
    }
    const TMemIniFile saved(TFormDiffs::ToolBarLayoutFile());
    EXPECT_EQ(saved.ReadString("tbMainDiff", "DockedTo", {}), "Bottom");
    EXPECT_TRUE(saved.ReadBool("tbMainDiff", "Visible", false));
    // The merge toolbar was not moved and is recorded at its place at the top, so the two bars are
    // kept separately.
    EXPECT_EQ(saved.ReadString("tbMergeDiff", "DockedTo", {}), "Top");
    TFormDiffs again({});
    EXPECT_EQ(again.toolBarArea(again.MainToolBar()), Qt::BottomToolBarArea);
    EXPECT_EQ(again.toolBarArea(again.MergeToolBar()), Qt::TopToolBarArea);
}

// The flying toolbox: hidden, 160/255 opaque, and once shown it follows the
// text views' scrolling and hides above them.
TEST_F(FormDiffsTest, TheFlyingToolBoxFollowsTheScrolling)
{
    QByteArray lines;
    for (int i = 0; i < 400; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    // The many equal lines make the views scrollable, and "extra" is the single difference.
    auto window = Compared(lines, lines + "extra\n");
    TFlyingToolBox *box = window->FlyingToolBox();
    EXPECT_FALSE(box->isVisible());
    EXPECT_NEAR(box->windowOpacity(), 160.0 / 255.0, 0.01);
    QTableView *view = window->TextFrame()->VT2;
    // The comparison went to its one difference, at the end.
    view->verticalScrollBar()->setValue(0);
    // The box is placed in screen coordinates, so the corner of the viewport is mapped to them
    // first. The box then starts 200 pixels below the upper edge, with room to rise.
    const QPoint top = view->viewport()->mapToGlobal(QPoint(0, 0));
    box->move(top + QPoint(10, 200));
    box->show();
    const QPoint before = box->pos();
    // Scrolling down moves the text up, so the box must get a smaller y.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 2);
    EXPECT_LT(box->pos().y(), before.y());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    EXPECT_FALSE(box->isVisible()) << "it would have risen above the view";
}

// Measurements start the window with QM_QUIT_WHEN_COMPARED: it closes once
// the files are read and compared, and also when a file cannot be read, so
// a run never waits for ever.
TEST_F(FormDiffsTest, TheMeasurementHookClosesTheWindowOnceTheFilesAreCompared)
{
    writeFile("a.txt", "one\n");
    writeFile("b.txt", "two\n");
    qputenv("QM_QUIT_WHEN_COMPARED", "1");
    // A guard, because a failed ASSERT leaves the test early and the variable would then close the
    // windows of later tests.
    const auto unset = qScopeGuard([] { qunsetenv("QM_QUIT_WHEN_COMPARED"); });
    // On Linux /proc/self/mem can be opened, but reading from its start fails because nothing is
    // mapped at address 0. Unlike a file without read permission, this also fails for root.
    struct Case {
        const char *name;
        QString second;
        bool compared;
    } const cases[] = {
        {"two files", pathOf("b.txt"), true},
        {"an unreadable file", QStringLiteral("/proc/self/mem"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFormDiffs window({"-QMDiff", pathOf("a.txt"), c.second});
        // Reading has begun in the constructor, before show() is called.
        EXPECT_TRUE(window.TextFrame()->Reading()) << "the files are read while the window maps";
        window.show();
        ASSERT_TRUE(WaitUntil([&] { return !window.isVisible(); }));
        EXPECT_EQ(window.TextFrame()->HasResults(), c.compared);
        // With two readable files no question was asked, so the index is -1, the text is empty and
        // both sides are false. With the unreadable file the last question begins with "Cannot
        // read" and both sides are true.
        EXPECT_EQ(Content(int(answers.Questions().size()) - 1).startsWith("Cannot read"), !c.compared);
    }
}
