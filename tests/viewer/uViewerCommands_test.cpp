/*
 * Drives a real viewer window through its commands, keystrokes and find bar, and checks what the
 * user would see: selections, status texts, saved files, menu states and focus. The usual path
 * writes a file into a temporary folder, opens it in the frame, often forces a view mode, acts
 * through a command or a key, then reads the engine, the code view or a label. Expected positions
 * are byte offsets into the very array that was written to disk. The order matters: a mode, a
 * selection or a last search is set only after the file it belongs to is open. Every test gets a
 * frame of its own, but the message switch is global and is put back afterwards.
 */
#include "viewer/uViewerCommands.h"

#include "foundation/uSettings.h"
#include "platform/FileNameCodec.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "viewer/QMNyViewer.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/QMNyBinHex.h"
#include "viewer/frmDSci.h"
#include "viewer/frmGoto.h"
#include "viewer/frmViewer.h"
#include "viewer/uViewerFindBar.h"
#include "viewer/uViewerPathLabel.h"
#include "viewer/uViewerStatusBar.h"
#include "viewer/uViewerTextOps.h"

#include "viewer/QsciIncludes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

using namespace viewer;

namespace {

// The editor of the frame's code view, which shows code now.
QsciScintilla &EditorOf(const TFrmViewer &AFrame)
{
    // The cast gives null when another kind of view is in place, and the result is used at once,
    // so callers first check that the text host is thCodeView.
    return *qobject_cast<TfrmScintilla *>(AFrame.CodeView())->Editor();
}

// Fixture that owns the window and the helpers. GoogleTest builds a new object for each test, so
// bar, search and mode state cannot leak from one test to the next.
class ViewerCommandsTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The switch is shared by the whole process, so the old value is kept here for TearDown to
        // restore.
        SavedMessages = std::exchange(ViewerMessagesEnabled, false);
        Frame.resize(900, 600);
        Frame.show();
        // Qt gives keyboard focus and window shortcuts only to the active window; without this the
        // hasFocus checks and the simulated shortcuts could fail under a test runner.
        QApplication::setActiveWindow(&Frame);
    }
    void TearDown() override { ViewerMessagesEnabled = SavedMessages; }

    QAction *Action(const char *name) { return Frame.Commands()->Action(QLatin1String(name)); }
    TViewerFindBar &Bar() { return *Frame.FindBar(); }
    // Replaces the text in the box and sends Return straight to its line edit, so it works
    // wherever the focus is at that moment.
    void TypeAndEnter(const QString &text)
    {
        Bar().cbFindValue->setEditText(text);
        QTest::keyClick(Bar().cbFindValue->lineEdit(), Qt::Key_Return);
    }
    // The result is compared with byte positions, such as those of QByteArray::indexOf, not with
    // row or column numbers.
    qint64 EngineSelStart() { return Frame.Engine()->TextSelStart(); }
    // Opens Name, holding "abcdefgh", in the hex view and saves bytes 2 to 4.
    void SaveSelectionOf(const QString &Name)
    {
        // A failed ASSERT leaves only this helper, not the test, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(Frame.OpenFile(writeFile(Name, "abcdefgh")));
        Frame.ShowInMode(vQMmodeHex);
        // The arguments begin with a start and a length: 2 and 3 cover bytes 2, 3 and 4 of
        // "abcdefgh", which are "cde". The selection stays in place, so a caller can go on to copy
        // it.
        Frame.Engine()->QMBinHex()->SetSelection(2, 3, false, true, true);
        ASSERT_TRUE(Frame.Commands()->SaveSelectionTo(pathOf("sel.bin")));
        QFile saved(pathOf("sel.bin"));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), "cde");
    }

    TFrmViewer Frame;
    bool SavedMessages = true;
};

} // namespace

// Checks the shortcuts twice: first as stored in the actions, then by pressing keys in the view,
// which also proves that the focused view does not swallow them.
TEST_F(ViewerCommandsTest, EveryItemHasItsKey)
{
    const struct {
        const char *Name;
        QKeySequence Key;
    } items[] = {
        {"SpTBXMenuOpen", QKeySequence(Qt::CTRL | Qt::Key_O)},     {"SpTBXMenuSaveAs", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"SpTBXpopSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)}, {"SpTBXpopCopy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"SpTBXpopFind", QKeySequence(Qt::CTRL | Qt::Key_F)},      {"SpTBXpopFindNext", QKeySequence(Qt::Key_F3)},
        {"SpTBXpopFindPrev", QKeySequence(Qt::SHIFT | Qt::Key_F3)}, {"SpTBXpopGoto", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"TBXItNonVisibleChar", QKeySequence(Qt::ALT | Qt::Key_V)}, {"TBXItWordWrap", QKeySequence(Qt::ALT | Qt::Key_W)},
        {"TBXItPrev", QKeySequence(Qt::ALT | Qt::Key_P)},          {"TBXItNext", QKeySequence(Qt::ALT | Qt::Key_N)},
        {"TBXItPrint", QKeySequence(Qt::CTRL | Qt::Key_P)},         {"TBXItModeWLX", QKeySequence(Qt::ALT | Qt::Key_A)},
    };
    for (const auto &item : items) {
        // A name without an action has to stop the test here, since the next step reads through
        // the pointer.
        QAction *action = Action(item.Name);
        ASSERT_NE(action, nullptr) << item.Name;
        EXPECT_EQ(action->shortcut(), item.Key) << item.Name;
    }
    ASSERT_TRUE(Frame.OpenFile(writeFile("a.log", "first\nsecond\n")));
    Frame.ShowInMode(vQMmodeText);
    Frame.Engine()->QMBinHex()->setFocus();
    QTest::keyClick(Frame.Engine()->QMBinHex(), Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(Frame.CurrentMode(), vQMmodeHex) << "Alt+H is the Hexa button";
    QTest::keyClick(Frame.Engine()->QMBinHex(), Qt::Key_W, Qt::AltModifier);
    // The key has to reach both places: the setting that is kept and the engine that draws the
    // text.
    EXPECT_TRUE(Frame.Settings().ViTextWrap);
    EXPECT_TRUE(Frame.Engine()->TextWrap());
}

TEST_F(ViewerCommandsTest, FindBarStepsThroughTheTextViewAndWraps)
{
    ASSERT_TRUE(Frame.OpenFile(writeFile("f.log", "one two one two")));
    Frame.ShowInMode(vQMmodeHex);
    Frame.Engine()->QMBinHex()->setFocus();
    QTest::keyClick(Frame.Engine()->QMBinHex(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Bar().isVisible());
    TypeAndEnter("two");
    // In "one two one two" the word "two" starts at bytes 4 and 12, so Enter gives 4, the first F3
    // gives 12 and the second wraps back to 4.
    EXPECT_EQ(EngineSelStart(), 4);
    EXPECT_TRUE(Frame.Engine()->QMBinHex()->hasFocus()) << "Enter in the box hands the focus back";
    QTest::keyClick(Frame.Engine()->QMBinHex(), Qt::Key_F3);
    EXPECT_EQ(EngineSelStart(), 12);
    QTest::keyClick(Frame.Engine()->QMBinHex(), Qt::Key_F3);
    EXPECT_EQ(EngineSelStart(), 4) << "wrapped to the first hit";
    EXPECT_TRUE(Bar().LastFound());

    TypeAndEnter("absent");
    EXPECT_FALSE(Bar().LastFound());
    // The top byte FF of the stored value is the blue part, so a miss turns the box light blue;
    // read as red it would give QColor(0xFF, 0x99, 0x99).
    EXPECT_EQ(Bar().cbFindValue->lineEdit()->palette().color(QPalette::Base), QColor(0x99, 0x99, 0xFF))
        << "the stored $FF9999 is blue-red-green";
    EXPECT_EQ(Bar().cbFindValue->lineEdit()->palette().color(QPalette::Text), QColor(Qt::black));

    Bar().cbFindValue->setFocus();
    QTest::keyClick(Bar().cbFindValue->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_TRUE(Frame.isVisible()) << "Escape closes the bar, not the viewer";
    // Closing the bar must keep the phrase, because a later F3 with the bar closed starts from it.
    EXPECT_EQ(Frame.LastSearchContent, "absent");
}

// Runs the same steps in the code view, the rich text view and the text view, as the bar has to
// search in each of them.
TEST_F(ViewerCommandsTest, FindNextWithTheBarClosedUsesTheLastSearch)
{
    const struct {
        const char *File;
        QByteArray Content;
        int Mode; // -1: as chosen
        TViewerTextHost Host;
    } cases[] = {
        {"c.cpp", "int a;\nint b;\nint c;\n", -1, thCodeView},
        {"r.log", "int a; int b; int c;", vQMmodeRTF, thRichText},
        {"t.log", "int a; int b; int c;", vQMmodeText, thTextView},
    };
    for (const auto &entry : cases) {
        ASSERT_TRUE(Frame.OpenFile(writeFile(entry.File, entry.Content)));
        if (entry.Mode >= 0)
            Frame.ShowInMode(TQMViewerMode(entry.Mode));
        // Confirms that the wanted view is really showing; otherwise a case could pass while
        // testing another host.
        ASSERT_EQ(Frame.TextHost(), entry.Host) << entry.File;
        // Set directly, as if an earlier search had left it; the bar then has to take its text
        // from here.
        Frame.LastSearchContent = "int";
        Action("SpTBXpopFindNext")->trigger();
        ASSERT_TRUE(Bar().isVisible()) << entry.File;
        EXPECT_EQ(Bar().cbFindValue->currentText(), "int") << entry.File;
        EXPECT_TRUE(Bar().LastFound()) << entry.File;
        EXPECT_TRUE(Bar().FindNext()) << entry.File;
        EXPECT_TRUE(Bar().FindPrev()) << entry.File;
        // Closes the bar so that the next case again begins with it closed, which is the state
        // under test.
        Bar().Done();
    }
}

// The phrase handed over with the file (a search of the panels) is what
// F3 goes on with, hit after hit, not the word the caret happens to be on.
TEST_F(ViewerCommandsTest, FindNextGoesOnWithTheHandedPhraseNotTheWordAtTheCaret)
{
    const QByteArray text = "line zero\nline one has the needle\nline two\nline three, a needle again\n";
    // The first "needle" is at byte 27 (10 bytes of "line zero" with its line end, then 17) and
    // the second at byte 57. Both are computed from the text so that they follow any change to it.
    const qint64 first = text.indexOf("needle");
    const qint64 second = text.indexOf("needle", first + 1);
    const struct {
        const char *File;
        int Mode; // -1: as chosen
        TViewerTextHost Host;
    } cases[] = {
        {"c.cpp", -1, thCodeView},
        {"t.log", vQMmodeText, thTextView},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.File);
        ASSERT_TRUE(Frame.OpenFile(writeFile(entry.File, text)));
        if (entry.Mode >= 0)
            Frame.ShowInMode(TQMViewerMode(entry.Mode));
        ASSERT_EQ(Frame.TextHost(), entry.Host);
        // Scintilla positions count bytes and the text is plain ASCII, so both hosts can be
        // compared with the same offsets.
        const auto selStart = [&]() -> qint64 {
            return entry.Host == thCodeView
                       ? qint64(EditorOf(Frame).SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART))
                       : EngineSelStart();
        };
        Frame.LastSearchContent = "needle";
        Action("SpTBXpopFindNext")->trigger();
        ASSERT_TRUE(Bar().isVisible());
        EXPECT_EQ(Bar().cbFindValue->currentText(), "needle");
        EXPECT_EQ(selStart(), first);
        // This time the bar is already open and the caret is at the first hit, so the command must
        // step on from byte 27 to byte 57 and not find the same place again.
        Action("SpTBXpopFindNext")->trigger();
        EXPECT_EQ(selStart(), second);
        EXPECT_TRUE(Bar().LastFound());
        Bar().Done();
        EXPECT_EQ(Frame.LastSearchContent, "needle");
    }
}

// Checks the labels for a selection of 3 bytes in a file of 10, then opens a picture, where the
// bar and the text commands have nothing to work on.
TEST_F(ViewerCommandsTest, StatusBarFollowsTheSelectionAndHidesWithoutText)
{
    ASSERT_TRUE(Frame.OpenFile(writeFile("s.log", "0123456789")));
    Frame.ShowInMode(vQMmodeHex);
    ASSERT_TRUE(Frame.StatusBar()->isVisible());
    Frame.Engine()->QMBinHex()->SetSelection(2, 3, false, true, true);
    EXPECT_EQ(Frame.StatusBar()->lblSelection->text(), "Selection length: 3");
    // Only the start of the text is compared, which leaves the part in brackets free to vary.
    EXPECT_TRUE(Frame.StatusBar()->lblFileSize->text().startsWith("File size: 10 ("));
    EXPECT_TRUE(Frame.StatusBar()->SpTBXCodepage->text().startsWith("Codepage type - "));

    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(pathOf("p.png")));
    ASSERT_TRUE(Frame.OpenFile(pathOf("p.png")));
    EXPECT_FALSE(Frame.StatusBar()->isVisible());
    // The enabled states are brought up to date by this call, so it has to come before they are
    // read.
    Frame.Commands()->UpdateFileMenuState();
    EXPECT_FALSE(Frame.Commands()->EditMenu()->isEnabled());
    EXPECT_FALSE(Action("TBXItPrint")->isEnabled()) << "a picture has nothing to print";
}

TEST_F(ViewerCommandsTest, SavedSelectionsAndCopies)
{
    ASSERT_NO_FATAL_FAILURE(SaveSelectionOf("b.log"));

    Frame.Commands()->CopyHexaView();
    // A row has 16 cells of three characters. Three are filled and 13 are blank, hence 13 * 3 = 39
    // spaces before the text column. The address is 02, where the selection starts, not the start
    // of its row.
    EXPECT_EQ(QApplication::clipboard()->text(), "02: | 63 64 65 " + QString(13 * 3, u' ') + "| cde\r\n");

    ASSERT_TRUE(Frame.Commands()->SaveCopyTo(pathOf("copy")));
    QFile copy(pathOf("copy.log"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << "the extension of the shown file is added";
    // The copy holds the whole file even though bytes 2 to 4 are still selected.
    EXPECT_EQ(copy.readAll(), "abcdefgh");

    // The length of 6 is given because the text has zero bytes in it; without it QByteArray would
    // stop after "a".
    ASSERT_TRUE(Frame.OpenFile(writeFile("u.log", QByteArray("a\0b\0c\0", 6))));
    Frame.ShowInMode(vQMmodeUnicode);
    Frame.Engine()->QMBinHex()->SetSelection(2, 4, false, true, true);
    ASSERT_TRUE(Frame.Commands()->SaveSelectionTo(pathOf("sel16.txt")));
    QFile saved16(pathOf("sel16.txt"));
    ASSERT_TRUE(saved16.open(QIODevice::ReadOnly));
    // The saved part is a two-byte mark plus the four selected bytes. The literal is split because
    // "b" is a hex digit and would otherwise be read as part of the \xFE escape.
    EXPECT_EQ(saved16.readAll(), QByteArray("\xFF\xFE" "b\0c\0", 6));

    Frame.ShowInMode(vQMmodeRTF);
    QTextCursor cursor(Frame.Engine()->NyRichEdit()->document());
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    // A cursor made from the document is separate from the one on screen; the selection counts for
    // the view only once it is set here.
    Frame.Engine()->NyRichEdit()->setTextCursor(cursor);
    ASSERT_TRUE(Frame.Commands()->SaveSelectionTo(pathOf("rich.txt")));
    QFile rich(pathOf("rich.txt"));
    ASSERT_TRUE(rich.open(QIODevice::ReadOnly));
    EXPECT_TRUE(rich.readAll().startsWith("\xEF\xBB\xBF"));
}

// A selection is saved whole however large it is: the 8-bit views once cut
// it at 64 MiB and the Unicode view at 16 MiB, without a word.
TEST_F(ViewerCommandsTest, LargeSelectionsAreSavedWhole)
{
    // Gives 67,112,960 bytes, 4096 more than 64 MiB. Starting the selection at byte 1 still leaves
    // it above the old limit.
    QByteArray bytes((qint64(64) << 20) + 4096, 'x');
    // A distinct tail among equal bytes, so that a cut or shifted end shows in the comparison.
    bytes.replace(bytes.size() - 3, 3, "end");
    ASSERT_TRUE(Frame.OpenFile(writeFile("big.log", bytes)));
    Frame.ShowInMode(vQMmodeHex);
    Frame.Engine()->QMBinHex()->SetSelection(1, bytes.size() - 1, false, true, true);
    ASSERT_TRUE(Frame.Commands()->SaveSelectionTo(pathOf("big.sel")));
    QFile saved(pathOf("big.sel"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.size(), bytes.size() - 1);
    // Compared inside EXPECT_TRUE so that a failure does not print two buffers of 64 MiB each.
    EXPECT_TRUE(saved.readAll() == bytes.mid(1));
    saved.close();

    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    // 8,389,632 characters of two bytes make 16,779,264 bytes, which is 2048 more than 16 MiB even
    // before the mark and the final "z".
    for (qint64 i = 0; i < (qint64(16) << 19) + 1024; ++i)
        utf16.append("a\0", 2);
    utf16.append("z\0", 2);
    ASSERT_TRUE(Frame.OpenFile(writeFile("big16.log", utf16)));
    Frame.ShowInMode(vQMmodeUnicode);
    // The selection starts at 0 and so takes in the file's own mark; saving must not put a second
    // one in front, and the equal size below proves it.
    Frame.Engine()->QMBinHex()->SetSelection(0, utf16.size(), false, true, true);
    ASSERT_TRUE(Frame.Commands()->SaveSelectionTo(pathOf("big16.sel")));
    QFile saved16(pathOf("big16.sel"));
    ASSERT_TRUE(saved16.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved16.size(), utf16.size());
    EXPECT_TRUE(saved16.readAll() == utf16) << "one mark, then all of the text";
}

TEST_F(ViewerCommandsTest, GotoInEveryUnit)
{
    QByteArray lines;
    for (int i = 1; i <= 200; ++i)
        lines += "line " + QByteArray::number(i) + '\n';
    ASSERT_TRUE(Frame.OpenFile(writeFile("g.log", lines)));
    Frame.ShowInMode(vQMmodeText);
    ASSERT_TRUE(Frame.Commands()->GotoPosition(gmLine, 50));
    EXPECT_EQ(Frame.Engine()->PosLine(), 50);
    // Offsets are typed counting from 1 while the caret counts from 0, so 11 leads to byte 10.
    ASSERT_TRUE(Frame.Commands()->GotoPosition(gmOffset, 11));
    EXPECT_EQ(Frame.Engine()->QMBinHex()->CaretTextPosition(), 10);

    ASSERT_TRUE(Frame.OpenFile(writeFile("g16.log", QByteArray(400, 'a'))));
    Frame.ShowInMode(vQMmodeUnicode);
    ASSERT_TRUE(Frame.Commands()->GotoPosition(gmOffset, 10));
    // The tenth character has nine before it, each of two bytes: 9 * 2 = 18.
    EXPECT_EQ(Frame.Engine()->QMBinHex()->CaretTextPosition(), 18) << "the tenth character starts at byte 18";
}

// Ctrl+G, the line typed and Enter, as a user does it, far past the first
// lines the line index holds.
TEST_F(ViewerCommandsTest, GotoTypedByAUserLandsOnThatLineOfALongFile)
{
    QByteArray lines;
    for (int i = 1; i <= 100000; ++i)
        lines += "line " + QByteArray::number(i).rightJustified(6, '0') + '\n';
    ASSERT_TRUE(Frame.OpenFile(writeFile("long.log", lines)));
    Frame.ShowInMode(vQMmodeText);
    ASSERT_EQ(Frame.TextHost(), thTextView);
    Frame.Engine()->QMBinHex()->setFocus();
    bool typed = false;
    QTimer typist;
    // The dialog opens and closes while the Ctrl+G key click is still running, so the typing has
    // to come from a timer that fires inside the dialog's event loop.
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto *dialog = Frame.findChild<TQMFrmGoto *>();
        // Waits until the dialog is visible and holds the focus, since keys sent earlier would go
        // to another widget. With no focus widget at all, isAncestorOf gives false and the next
        // tick tries again.
        if (typed || !dialog || !dialog->isVisible() || !dialog->isAncestorOf(QApplication::focusWidget()))
            return;
        // Set before the keys are sent, so that a tick arriving while they are handled cannot type
        // the number twice.
        typed = true;
        QTest::keyClicks(QApplication::focusWidget(), "50000");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    typist.start(10);
    QTest::keyClick(Frame.Engine()->QMBinHex(), Qt::Key_G, Qt::ControlModifier);
    // Fails the test if the dialog never took the keys, before the caret checks could mislead.
    ASSERT_TRUE(typed);
    const TQMNyBinHex &view = *Frame.Engine()->QMBinHex();
    EXPECT_EQ(lines.mid(view.CaretTextPosition(), 11), "line 050000");
    EXPECT_EQ(view.CaretRowNumber(), 50000);
    EXPECT_EQ(Frame.StatusBar()->lblRow->text(), StatusRowText(50000));

    ASSERT_TRUE(Frame.Commands()->GotoPosition(gmLine, 100000));
    EXPECT_EQ(lines.mid(view.CaretTextPosition(), 11), "line 100000");
    EXPECT_EQ(view.CaretRowNumber(), 100000);
    ASSERT_TRUE(Frame.Commands()->GotoPosition(gmLine, 2500));
    EXPECT_EQ(view.CaretRowNumber(), 2500) << "back before a line the walk reached";
    ASSERT_TRUE(Frame.Commands()->GotoPosition(gmLine, 200000));
    // The file ends with a line end, yet the last line is the one with text, not the empty place
    // after it.
    EXPECT_EQ(lines.mid(view.CaretTextPosition(), 11), "line 100000") << "past the end: the last line";
}

// The status offset counts from 0, as the addresses of the hex views do, in
// every mode that shows the bytes; a Unicode view counts characters.
TEST_F(ViewerCommandsTest, TheStatusOffsetCountsFromZeroAsTheHexAddresses)
{
    ASSERT_TRUE(Frame.OpenFile(writeFile("bytes.bin", QByteArray("0123456789abcdef0123456789abcdef"))));
    // Text and hex modes show the caret's byte position as it is. The two-byte hex mode halves it:
    // a caret at byte 6 is shown as character 3.
    const struct {
        TQMViewerMode Mode;
        qint64 Caret;
        qint64 Shown;
    } cases[] = {
        {vQMmodeText, 0, 0},  {vQMmodeText, 5, 5},  {vQMmodeBinary, 0, 0},  {vQMmodeHex, 0, 0},
        {vQMmodeHex, 17, 17}, {vQMmodeUHex, 0, 0}, {vQMmodeUHex, 6, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Mode));
        Frame.ShowInMode(c.Mode);
        ASSERT_EQ(Frame.TextHost(), thTextView);
        TQMNyBinHex &view = *Frame.Engine()->QMBinHex();
        view.SetCaretTextPosition(c.Caret);
        // Refreshed by hand, so the check is about the number shown and not about when the bar
        // updates itself.
        Frame.StatusBar()->UpdateStatusBar();
        EXPECT_EQ(Frame.StatusBar()->lblOffset->text().toStdString(), StatusOffsetText(c.Shown).toStdString());
    }
}

// Ctrl+F, a phrase and Enter, then F3, as a user does it in a long file:
// the status bar tells the row and column of the caret after each hit.
TEST_F(ViewerCommandsTest, FindBarHitsShowTheirRowAndColumnInALongFile)
{
    // Row number to the column, counted from 1, where the phrase is put. Two rows are enough for a
    // step forward and a step back.
    const QHash<int, int> needleColumns{{76543, 13}, {91234, 21}};
    QByteArray lines;
    for (int i = 1; i <= 100000; ++i) {
        QByteArray line = "row " + QByteArray::number(i).rightJustified(6, '0') + " some words to pad it out";
        if (needleColumns.contains(i))
            line.insert(needleColumns[i] - 1, "red fox ");
        lines += line + '\n';
    }
    ASSERT_TRUE(Frame.OpenFile(writeFile("long.txt", lines)));
    Frame.ShowInMode(vQMmodeText);
    ASSERT_EQ(Frame.TextHost(), thTextView);
    TQMNyBinHex &view = *Frame.Engine()->QMBinHex();
    view.setFocus();

    // Works out the expected row, column and offset from the written bytes, not from the view, and
    // compares them with the labels. The ASSERT inside leaves only the lambda.
    const auto expectStatusAt = [&](int row, int column) {
        const QByteArray rowLabel = "row " + QByteArray::number(row).rightJustified(6, '0');
        // The row label is found first, so the search for the phrase starts on the wanted row and
        // cannot stop at an earlier hit.
        const qint64 hit = lines.indexOf("red fox", lines.indexOf(rowLabel));
        ASSERT_GT(hit, 0);
        EXPECT_EQ(EngineSelStart(), hit);
        const qint64 caret = view.CaretTextPosition();
        // The search starts one byte before the caret, so a caret at the very start of a line
        // belongs to that line. With no line end before it, -1 + 1 gives 0, the start of the file.
        const qint64 lineStart = lines.lastIndexOf('\n', caret - 1) + 1;
        EXPECT_EQ(lineStart, hit - (column - 1)) << "the caret stays on the line of the hit";
        EXPECT_EQ(Frame.StatusBar()->lblRow->text().toStdString(), StatusRowText(row).toStdString());
        // The column is that of the caret, which need not be the start of the hit.
        EXPECT_EQ(Frame.StatusBar()->lblColumn->text().toStdString(),
                  StatusColumnText(caret - lineStart + 1).toStdString());
        EXPECT_EQ(Frame.StatusBar()->lblOffset->text().toStdString(), StatusOffsetText(caret).toStdString());
    };
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Bar().isVisible());
    TypeAndEnter("red fox");
    expectStatusAt(76543, needleColumns[76543]);
    QTest::keyClick(&view, Qt::Key_F3);
    expectStatusAt(91234, needleColumns[91234]);
    // The step back must bring the labels back to the earlier row too, not only move the
    // selection.
    QTest::keyClick(&view, Qt::Key_F3, Qt::ShiftModifier);
    expectStatusAt(76543, needleColumns[76543]);
}

TEST_F(ViewerCommandsTest, CodeViewLexersAndHtmlExport)
{
    ASSERT_TRUE(Frame.OpenFile(writeFile("x.cpp", "int main() { return 0; } // a<b\n")));
    ASSERT_EQ(Frame.TextHost(), thCodeView);
    // Menu states are refreshed on request, so this call comes before the export item is checked,
    // here and again after the second file is opened.
    Frame.Commands()->UpdateFileMenuState();
    EXPECT_TRUE(Action("SpTBXMenuExportHTML")->isEnabled());
    EXPECT_TRUE(Frame.StatusBar()->SpTBXLexers->isVisible());
    EXPECT_TRUE(Frame.StatusBar()->SpTBXLexers->text().endsWith(Frame.CodeView()->CurrentLanguage()));

    ASSERT_TRUE(Frame.Commands()->ExportHtmlTo(pathOf("x.html")));
    QFile html(pathOf("x.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QByteArray page = html.readAll();
    EXPECT_TRUE(page.contains("<title>x.cpp</title>"));
    EXPECT_TRUE(page.contains(">int</span>")) << "a keyword in a span of its own";
    EXPECT_TRUE(page.contains("a&lt;b")) << "text is escaped";
    EXPECT_TRUE(page.contains("<span style=\"color:#"));

    // Choosing a lexer by name must change both the code view and the label in the status bar.
    Frame.ForceLexer("null");
    EXPECT_EQ(Frame.CodeView()->CurrentLanguage(), "null");
    EXPECT_TRUE(Frame.StatusBar()->SpTBXLexers->text().endsWith("null"));

    ASSERT_TRUE(Frame.OpenFile(writeFile("plain.log", "text")));
    Frame.ShowInMode(vQMmodeHex);
    Frame.Commands()->UpdateFileMenuState();
    EXPECT_FALSE(Action("SpTBXMenuExportHTML")->isEnabled()) << "only the code view exports";
    EXPECT_FALSE(Frame.StatusBar()->SpTBXLexers->isVisible());
}

TEST_F(ViewerCommandsTest, PathLabelOpensAnEditBoxToCopyThePath)
{
    const QString file = writeFile("deep/folder/p.log", "x");
    ASSERT_TRUE(Frame.OpenFile(file));
    TViewerPathLabel &path = *Frame.PathLabel();
    // The label and the edit box share one place, and currentWidget tells which of them is
    // showing.
    EXPECT_EQ(path.currentWidget(), path.lblCurFile);
    QTest::mouseClick(path.lblCurFile, Qt::LeftButton);
    ASSERT_EQ(path.currentWidget(), path.edCurFile);
    EXPECT_EQ(path.edCurFile->text(), file);
    // The whole path is selected on opening, so it can be copied without selecting it first.
    EXPECT_EQ(path.edCurFile->selectedText(), file);
    // Escape has to be used up by the edit box; if it went on to the window, the viewer could
    // close, which the last check rules out.
    QTest::keyClick(path.edCurFile, Qt::Key_Escape);
    EXPECT_EQ(path.currentWidget(), path.lblCurFile);
    EXPECT_TRUE(Frame.isVisible());
}

// A file whose name is not UTF-8 opens in the viewer, and its selection and
// copy are read from that very file.
TEST_F(ViewerCommandsTest, AFileWhoseNameIsNotUtf8IsShownAndCopied)
{
    // A lone byte E9 is not valid UTF-8, so FileNameToText gives it a form that a QString can
    // carry. The helper then checks that the selection is read through that name.
    ASSERT_NO_FATAL_FAILURE(SaveSelectionOf("caf" + platform::FileNameToText("\xe9") + ".log"));
    ASSERT_TRUE(Frame.Commands()->SaveCopyTo(pathOf("copy")));
    QFile copy(pathOf("copy.log"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "abcdefgh");
}

// "Open with" is the shared menu of the desktop's programs for the file:
// filled once the desktop has answered, always ending in "Choose…"; with no
// file it stays empty.
TEST_F(ViewerCommandsTest, OpenWithListsTheFilesProgramsThenChoose)
{
    auto *openWith = Frame.findChild<QMenu *>(QStringLiteral("SpTBXMenuOpenWith"));
    ASSERT_NE(openWith, nullptr);
    // Emitting the signal fills the menu as opening it would, without showing a popup that would
    // wait for the user.
    Q_EMIT openWith->aboutToShow();
    EXPECT_TRUE(openWith->isEmpty());
    ASSERT_TRUE(Frame.OpenFile(writeFile("w.log", "text")));
    Q_EMIT openWith->aboutToShow();
    // The programs arrive later, so the test waits for the closing entry; seeing it last means the
    // list is complete.
    ASSERT_TRUE(WaitUntil([&] {
        return !openWith->isEmpty() && openWith->actions().constLast()->objectName() == QLatin1String("OpenWithMore");
    }));
    for (const QAction *action : openWith->actions()) {
        EXPECT_NE(action->objectName(), QLatin1String("OpenWithLoading"));
        // Separators and the closing entry may go without an icon; the entries for programs may
        // not.
        if (!action->isSeparator() && action != openWith->actions().constLast()) {
            EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        }
    }
}

TEST_F(ViewerCommandsTest, MediaKeysByApplicationCommand)
{
    const QStringList files = {writeFile("1.txt", "one\n"), writeFile("2.txt", "two\n"), writeFile("3.txt", "three\n")};
    ASSERT_TRUE(Frame.OpenFileList(files, false));
    // The rows build on each other, since the index carries over: from file 0, command 2 goes to
    // 1, 11 to 2, 1 back to 1 and 12 back to 0. The refused commands must then leave it at 0.
    const struct {
        int Command;
        bool Handled;
        int Index;
    } cases[] = {
        {2, true, 1},   {11, true, 2},  {1, true, 1},   {12, true, 0}, // browser and track keys step
        {13, false, 0}, {14, false, 0}, {46, false, 0}, {47, false, 0}, // player keys only in media mode
        {99, false, 0},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(Frame.Commands()->HandleAppCommand(entry.Command), entry.Handled) << entry.Command;
        EXPECT_EQ(Frame.CurrentIndex(), entry.Index) << entry.Command;
    }
    EXPECT_EQ(Action("SpTBXMenuClose")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    EXPECT_TRUE(Action("TBXItOptions")->shortcut().isEmpty()) << "Ctrl+O stays with Open alone";
}

TEST_F(ViewerCommandsTest, HighlightAllIsRefusedForHugeFiles)
{
    const QString file = writeFile("big.log", "needle in a haystack\n");
    ASSERT_TRUE(Frame.OpenFile(file));
    Frame.ShowInMode(vQMmodeText);
    Frame.LastSearchHighlightAll = true;
    ASSERT_TRUE(Bar().OpenBar(false));
    EXPECT_TRUE(Bar().btnFindHighlightAll->isChecked()) << "a small file may highlight all";
    // The bar is closed here so that the next OpenBar has to decide again, now with the grown
    // file. The file is not opened again in between.
    Bar().Done();
    // Sparse: no disk is spent on the size.
    ASSERT_TRUE(QFile::resize(file, 600000000));
    Frame.LastSearchHighlightAll = true;
    ASSERT_TRUE(Bar().OpenBar(false));
    EXPECT_FALSE(Bar().btnFindHighlightAll->isChecked());
    // The refusal clears the remembered wish as well as the button, so the two cannot disagree.
    EXPECT_FALSE(Frame.LastSearchHighlightAll);
    Bar().Done();
}

// The code view holds its text as UTF-8; a saved selection is in the file's
// own code page again.
TEST_F(ViewerCommandsTest, CodeViewSelectionIsSavedInTheFilesCodePage)
{
    // The view holds "é" as the two bytes C3 A9 in both cases; the first file must get back the
    // single byte E9. In the second, the expected text begins with a UTF-8 mark although the file
    // has none.
    const struct {
        const char *Name;
        QByteArray Content;
        QByteArray Saved;
    } cases[] = {
        {"latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>caf\xE9</a>\n", "caf\xE9"},
        {"utf8.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>caf\xC3\xA9</a>\n",
         "\xEF\xBB\xBF" "caf\xC3\xA9"},
    };
    for (const auto &entry : cases) {
        ASSERT_TRUE(Frame.OpenFile(writeFile(QLatin1String(entry.Name), entry.Content)));
        // Needed before EditorOf, which can only be used while the code view is showing.
        ASSERT_EQ(Frame.TextHost(), thCodeView) << entry.Name;
        // Line 2 from "c" to after "é".
        EditorOf(Frame).setSelection(1, 3, 1, 7);
        ASSERT_TRUE(Frame.Commands()->SaveSelectionTo(pathOf("sel.txt"))) << entry.Name;
        QFile saved(pathOf("sel.txt"));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), entry.Saved) << entry.Name;
    }
}
