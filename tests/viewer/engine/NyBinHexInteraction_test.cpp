/*
 * Drives a hex and text viewer widget the way a user does, with mouse, keys, menus, clipboard,
 * printing, search and file reload, and checks the state it ends in. Each test gets its own view
 * from the fixture's MakeView, opens data in it, acts on it and reads the result through accessors
 * or signal spies. Table-driven tests reuse one view for all their rows, so a row has to put back
 * whatever an earlier one changed. The clipboard and the message switch are global, which is why
 * the fixture resets them around each test. Byte offsets in the expectations come straight from
 * the written contents, so changing a sample text means recounting them.
 */
#include "viewer/engine/NyBinHex.h"

#include "support/BinHexTestView.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/NyxAssert.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace viewer;

namespace {

// The number SetTextEncoding takes, an index into the viewer's own encoding list. EncodingsMenus
// relies on it when it looks for a checked UTF-8 entry.
constexpr int CodepageUtf8 = 129;

// Opens up what the tests look at beneath the public surface.
class TTestBinHex : public TNyBinHex {
public:
    using TNyBinHex::CharPosAtPoint;
    using TNyBinHex::FindSpanEdge;
};

// The base class supplies writeFile and pathOf, used for the sample files and the PDFs.
class NyBinHexInteractionTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // This is a global, so TearDown has to turn it back on or later tests in the same process
        // would run with messages off.
        ViewerMessagesEnabled = false;
        // Text left by an earlier test could otherwise satisfy a clipboard check here.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override { ViewerMessagesEnabled = true; }

    // The caller owns the view. The size matters to some tests: a narrow view forces wrapping, and
    // a low one keeps the page shorter than the file so that there is something to scroll.
    std::unique_ptr<TTestBinHex> MakeView(int AWidth = 640, int AHeight = 400)
    {
        auto view = NewBinHexTestView<TTestBinHex>();
        view->SetTextEncoding(CodepageUtf8);
        view->resize(AWidth, AHeight);
        view->show();
        return view;
    }

    static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

    static QByteArray Lines(int ACount)
    {
        QByteArray text;
        for (int i = 1; i <= ACount; ++i)
            text += "line " + QByteArray::number(i) + "\n";
        return text;
    }

    static QString RunTool(const QString &AProgram, const QStringList &AArguments)
    {
        QProcess process;
        process.start(AProgram, AArguments);
        // A tool that can't start or runs for over a minute fails the test here without stopping
        // it. The caller then goes on with whatever output there is, possibly none.
        EXPECT_TRUE(process.waitForFinished(60000)) << AProgram.toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};

// ---------------------------------------------------------------- selection

TEST_F(NyBinHexInteractionTest, SetSelectionRules)
{
    // A start outside the file or a negative length leaves the old selection 2, 2 and sends no
    // event. A length that is too long is cut: start 8 with length 50 in 10 bytes gives 2. The
    // Unicode modes work in 2-byte characters, so start 5 becomes 4 and length 3 becomes 2.
    struct TCase {
        const char *Name;
        TNyBinHexMode Mode;
        bool EnableSel;
        qint64 Start;
        qint64 Length;
        qint64 ExpectedStart;
        qint64 ExpectedLength;
        // How many OnSelectionChange signals the tested call alone sends.
        int Events;
    };
    // The view starts every case with 2..4 selected in a 10-byte file.
    const TCase cases[] = {
        {"plain", vbmodeText, true, 3, 4, 3, 4, 1},
        {"selection off", vbmodeText, false, 3, 4, 2, 0, 0},
        {"negative start", vbmodeText, true, -1, 4, 2, 2, 0},
        {"start past the last character", vbmodeText, true, 10, 1, 2, 2, 0},
        {"negative length", vbmodeText, true, 3, -1, 2, 2, 0},
        {"length past the end", vbmodeText, true, 8, 50, 8, 2, 1},
        {"unicode aligns down", vbmodeUnicode, true, 5, 3, 4, 2, 1},
        {"unicode hex aligns down", vbmodeUHex, true, 7, 3, 6, 2, 1},
    };
    auto view = MakeView();
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("ten.txt"), "0123456789")));
    for (const TCase &c : cases) {
        view->SetMode(c.Mode);
        // The "selection off" row leaves selecting disabled, and the starting selection of the
        // next row could not be set without this.
        view->SetTextEnableSel(true);
        view->SetSelection(2, 2, false, false, false);
        view->SetTextEnableSel(c.EnableSel);
        // Created only after the setup calls, so that their signals don't count towards the
        // expected number.
        QSignalSpy changes(view.get(), &TNyBinHex::OnSelectionChange);
        view->SetSelection(c.Start, c.Length, false, true, true);
        EXPECT_EQ(view->SelStart(), c.ExpectedStart) << c.Name;
        EXPECT_EQ(view->SelLength(), c.ExpectedLength) << c.Name;
        EXPECT_EQ(changes.count(), c.Events) << c.Name;
    }
}

TEST_F(NyBinHexInteractionTest, SelectAllTakesWholeCharacters)
{
    auto view = MakeView();
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("three.bin"), "abc")));
    view->SelectAll();
    EXPECT_EQ(view->SelLength(), 3);
    view->SetMode(vbmodeUnicode);
    view->SelectAll();
    EXPECT_EQ(view->SelStart(), 0);
    // Three bytes hold one whole 2-byte character, and the odd last byte stays outside the
    // selection.
    EXPECT_EQ(view->SelLength(), 2);
    view->SelectNone(false);
    EXPECT_EQ(view->SelLength(), 0);
}

TEST_F(NyBinHexInteractionTest, SelectedTextsByMode)
{
    auto view = MakeView();
    // The accented letter takes two bytes in UTF-8, so the five letters are 6 bytes. In Unicode
    // mode the same 6 bytes read as 3 characters.
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("mixed.txt"), QByteArray("h\xC3\xA9llo", 6))));
    view->SelectAll();
    EXPECT_EQ(view->SelText(), QByteArray("h\xC3\xA9llo"));
    // Each accessor belongs to one family of modes: SelText to the byte modes, SelTextW to the
    // Unicode ones. Calling the wrong one throws and does not convert.
    EXPECT_THROW(view->SelTextW(), EAssertionFailed);
    view->SetMode(vbmodeUnicode);
    view->SelectAll();
    EXPECT_EQ(view->SelTextW().size(), 3);
    EXPECT_THROW(view->SelText(), EAssertionFailed);

    // No SetMode follows, so this relies on Open keeping the Unicode mode. The 1000 bytes are then
    // 500 characters, still more than the 256 that the short form returns.
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("long.txt"), QByteArray(1000, 'x'))));
    view->SelectAll();
    EXPECT_EQ(view->SelTextShortW().size(), 256);
    view->SetMode(vbmodeText);
    view->SelectAll();
    EXPECT_EQ(view->SelTextShort().size(), 256);
    // The full accessor has no such cap, which shows that the selection itself was not shortened.
    EXPECT_EQ(view->SelText().size(), 1000);
}

// ---------------------------------------------------------------- clipboard

TEST_F(NyBinHexInteractionTest, CopyForms)
{
    // Contents with a NUL byte are given with an explicit size, because a plain literal would end
    // at the first NUL. In the last row the 6 bytes are three little-endian characters, H, i and
    // NUL, and the NUL is copied as a space.
    struct TCase {
        const char *Name;
        QByteArray Content;
        TNyBinHexMode Mode;
        bool AsHex;
        QString Expected;
    };
    const TCase cases[] = {
        {"hex of Hello", "Hello", vbmodeHex, true, QStringLiteral("48 65 6C 6C 6F")},
        {"hex in text mode", QByteArray("a\0b", 3), vbmodeText, true, QStringLiteral("61 00 62")},
        {"text turns NUL into a space", QByteArray("a\0b", 3), vbmodeText, false, QStringLiteral("a b")},
        {"text is decoded", "caf\xC3\xA9", vbmodeBinary, false, QStringLiteral(u"café")},
        {"unicode copies characters, hex or not", QByteArray("H\0i\0\0\0", 6), vbmodeUHex, true,
         QStringLiteral("Hi ")},
    };
    auto view = MakeView();
    for (const TCase &c : cases) {
        // The distance of the row from the start of the array is its index, which gives every row
        // a file of its own.
        ASSERT_TRUE(view->Open(writeFile(QStringLiteral("copy-%1.bin").arg(&c - cases), c.Content))) << c.Name;
        view->SetMode(c.Mode);
        view->SelectAll();
        view->CopyToClipboard(c.AsHex);
        EXPECT_EQ(Clipboard(), c.Expected) << c.Name;
    }
}

TEST_F(NyBinHexInteractionTest, ACopyOverTheLimitCopiesExactlyTheLimitAndSaysSo)
{
    auto view = MakeView();
    const QString path = writeFile(QStringLiteral("big.bin"));
    QFile file(path);
    // Growing the file by resize gives 100 MiB without the test having to build and write that
    // much data.
    ASSERT_TRUE(file.resize(100 * 1048576));
    ASSERT_TRUE(view->Open(path));
    view->SelectAll();
    QSignalSpy limited(view.get(), &TNyBinHex::OnCopyLimited);
    view->CopyToClipboard(false);
    // The limit is 16 * 1048576 characters. In this mode each byte becomes one character, so the
    // clipboard length can be compared with it directly.
    EXPECT_EQ(Clipboard().size(), 16777216);
    // An assertion that stops the test, because the next lines index the first recorded signal.
    ASSERT_EQ(limited.count(), 1);
    // The first argument is the amount copied, the second the size of the whole selection.
    EXPECT_EQ(limited[0][0].toLongLong(), 16777216);
    EXPECT_EQ(limited[0][1].toLongLong(), 100 * 1048576);

    // A copy below the limit goes through whole and adds no second signal.
    view->SetSelection(0, 1000, false, false, false);
    view->CopyToClipboard(false);
    EXPECT_EQ(Clipboard().size(), 1000);
    EXPECT_EQ(limited.count(), 1);
}

// ---------------------------------------------------------------- spans and clicks

TEST_F(NyBinHexInteractionTest, SpanSelection)
{
    auto view = MakeView();
    // "foo_bar" covers offsets 0 to 6, "baz" 8 to 10, and the second line starts at 12. The
    // underscore counts as part of a word.
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("span.txt"), "foo_bar baz\nnext line")));
    view->SelectSpan(vbLineWord, 2);
    EXPECT_EQ(view->SelText(), "foo_bar");
    view->SelectSpan(vbLineAll, 14);
    EXPECT_EQ(view->SelText(), "next line");
    // The edge returned is the offset of the last character in the span, not the one after it:
    // from 8, the start of "baz", the right edge is 10.
    EXPECT_EQ(view->FindSpanEdge(vbLineWord, true, 8), 10);
    // Searching left from the first byte stays at 0.
    EXPECT_EQ(view->FindSpanEdge(vbLineWord, false, 0), 0);
}

TEST_F(NyBinHexInteractionTest, DoubleAndTripleClicks)
{
    auto view = MakeView(300, 200);
    view->SetTextWrap(true);
    // The first line wraps on this narrow page.
    const QByteArray first = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("clicks.txt"), first + "\nsecond")));
    // The file has just two lines, so more than two strings on the page proves that the first one
    // did wrap. Without that the triple click below would not test joining the wrapped parts.
    ASSERT_GT(view->Strings().Count(), 2);

    struct TCase {
        const char *Name;
        QPoint Point;
        QByteArray Expected;
    };
    // "alpha" takes offsets 0 to 4, the space is 5, and "beta" runs from 6 to 9, so 7 lies inside
    // the word.
    const QPoint inBeta = PointOf(*view, 7);
    QPoint afterSpace = PointOf(*view, 6); // the left edge of "beta"
    // One pixel to the left the pointer is over the space's cell, yet nearest to the boundary at
    // 6, so the click still belongs to "beta".
    afterSpace.rx() -= 1;
    QPoint onSpace = PointOf(*view, 5);
    const TCase cases[] = {
        {"inside a word", inBeta, "beta"},
        {"just after a space: the word under the pointer only", afterSpace, "beta"},
        {"on a space: the space alone", onSpace, " "},
    };
    for (const TCase &c : cases) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, c.Point);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, c.Point);
        EXPECT_EQ(view->SelText(), c.Expected) << c.Name;
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, c.Point);
        // Without this pause the first click of the next row could count as the third click of
        // this one and select a whole line.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }

    // A third press soon after selects the whole line across its wrapping.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inBeta);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, inBeta);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, inBeta);
    // Follows at once and at the same point, since a third press counts only within the
    // double-click time. The selection is read while the button is still down.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, inBeta);
    EXPECT_EQ(view->SelText(), first);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, inBeta);
}

TEST_F(NyBinHexInteractionTest, DragAndShiftClickSelect)
{
    auto view = MakeView();
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("drag.txt"), "0123456789\nabcdefghij\n")));
    QSignalSpy changes(view.get(), &TNyBinHex::OnSelectionChange);
    // Two pixels left of the character's edge, the nearest boundary is still the one before offset
    // 2, so the selection starts exactly there.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, PointOf(*view, 2) - QPoint(2, 0));
    // Built by hand so that it reports the left button as held while no button changes, which is
    // how a move during a drag looks.
    QMouseEvent move(QEvent::MouseMove, PointOf(*view, 14) - QPoint(2, 0), view->viewport()->mapToGlobal(QPoint()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    EXPECT_EQ(view->SelStart(), 2);
    // Offsets 2 to 13: eight digits, the line feed and "abc". The line feed counts like any other
    // byte.
    EXPECT_EQ(view->SelLength(), 12);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, PointOf(*view, 14) - QPoint(2, 0));
    EXPECT_GE(changes.count(), 1);

    // Shift+click selects from the last press to the point.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, PointOf(*view, 5) - QPoint(2, 0));
    EXPECT_EQ(view->SelStart(), 2);
    // The anchor is still 2, where the drag began, and not 14, where it ended. The click at 5
    // therefore shrinks the selection to 3 bytes.
    EXPECT_EQ(view->SelLength(), 3);
}

TEST_F(NyBinHexInteractionTest, DraggingAboveThePageScrollsUpAndSelectsToTheTop)
{
    auto view = MakeView(400, 200);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("up.txt"), Lines(200))));
    // Starts well down the file, so that there are lines above the page to scroll to.
    view->SetPosLine(50);
    const qint64 top = view->PosOffset();
    // Lines here are 8 bytes long, so this lands in the third line of the page, below the top
    // edge.
    const QPoint start = PointOf(*view, top + 20);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPoint(50, -5), view->viewport()->mapToGlobal(QPoint(50, -5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    // An event sent by hand does not move the real pointer. Placing it at the same spot keeps code
    // that asks for the cursor position in agreement with the event.
    QCursor::setPos(view->viewport()->mapToGlobal(QPoint(50, -5)));
    // The scrolling goes on after the move has been handled, so the event loop must run until the
    // top has changed.
    ASSERT_TRUE(WaitUntil([&] { return view->PosOffset() < top; }));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(50, -5));
    // The selection has to grow along with the scrolling, so its start is the new top of the page
    // and not the old one.
    EXPECT_EQ(view->SelStart(), view->PosOffset());
    EXPECT_GT(view->SelLength(), 0);
}

// ---------------------------------------------------------------- keys

TEST_F(NyBinHexInteractionTest, KeyTable)
{
    auto view = MakeView(300, 200);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("keys.txt"), Lines(300))));
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->PosOffset(), 7);
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    const qint64 paged = view->PosOffset();
    // A loose lower bound, since the lines per page depend on the font: more than five further
    // lines at 7 bytes each, so beyond 42.
    EXPECT_GT(paged, 7 + 7 * 5);
    QTest::keyClick(view.get(), Qt::Key_PageUp);
    // Page Up has to undo Page Down exactly, not just come close.
    EXPECT_EQ(view->PosOffset(), 7);
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(view->ViewAtEnd());
    QTest::keyClick(view.get(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->PosOffset(), 0);
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->SelLength(), view->FileSize());
    view->SetSelection(0, 6, false, false, false);
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), QStringLiteral("line 1"));
    // Emptied so that the text found next can only have come from Ctrl+Insert.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view.get(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), QStringLiteral("line 1"));
}

// ---------------------------------------------------------------- menus

TEST_F(NyBinHexInteractionTest, ContextMenuItemsFollowTheState)
{
    auto view = MakeView();
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("menu.txt"), "Hello\n")));
    // Later calls ignore the returned pointer and go on using this menu and its item list, so the
    // view has to update one menu in place and not build a new one.
    QMenu *menu = view->PreparedPopupMenu(QPoint(5, 5));
    const QList<QAction *> items = menu->actions();
    // Six commands plus separators at 3 and 6. The fixed positions used below depend on this
    // order.
    ASSERT_EQ(items.size(), 8);
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_TRUE(items[6]->isSeparator());
    // One digit per command in menu order, with separators left out, so the string has six digits
    // although the menu has eight items.
    const auto enabled = [&] {
        QString flags;
        for (QAction *item : menu->actions())
            if (!item->isSeparator())
                flags += item->isEnabled() ? u'1' : u'0';
        return flags;
    };
    // Copy, Copy as hex, Copy link, Select line, Select all, Encoding.
    EXPECT_EQ(enabled(), QStringLiteral("000111"));
    view->SetSelection(0, 2, false, false, false);
    view->PreparedPopupMenu(QPoint(5, 5));
    // A selection enables Copy, but Copy as hex stays off in text mode.
    EXPECT_EQ(enabled(), QStringLiteral("100111"));
    view->SetMode(vbmodeHex);
    view->SelectAll();
    view->PreparedPopupMenu(QPoint(5, 5));
    // Hex mode turns on Copy as hex and turns off Select line.
    EXPECT_EQ(enabled(), QStringLiteral("110101"));
    view->SetMode(vbmodeUHex);
    view->SelectAll();
    view->PreparedPopupMenu(QPoint(5, 5));
    // Copy as hex is off again: the Unicode modes copy characters even when hex is asked for, as
    // CopyForms shows.
    EXPECT_EQ(enabled(), QStringLiteral("100101"));

    // The commands form a bit mask, with NyPopupCommand turning each command number into its bit.
    view->SetTextPopupCommands(NyPopupCommand(vpCmdCopy) | NyPopupCommand(vpCmdSelectAll));
    view->SetTextPopupCaption(vpCmdCopy, "Kopieren");
    view->PreparedPopupMenu(QPoint(5, 5));
    EXPECT_EQ(view->GetTextPopupCaption(vpCmdCopy), "Kopieren");
    // An unknown command number yields an empty caption and no error.
    EXPECT_EQ(view->GetTextPopupCaption(42), "");
    EXPECT_EQ(items[0]->text(), QStringLiteral("Kopieren"));
    EXPECT_TRUE(items[0]->isVisible());
    // Commands outside the mask are hidden, not removed, so the item positions stay valid.
    EXPECT_FALSE(items[1]->isVisible());
    EXPECT_TRUE(items[5]->isVisible());

    // Select line acts on the line under the stored point.
    view->SetMode(vbmodeText);
    view->SelectNone(false);
    view->PreparedPopupMenu(PointOf(*view, 2));
    items[4]->trigger();
    EXPECT_EQ(view->SelText(), "Hello");
}

TEST_F(NyBinHexInteractionTest, EncodingsMenus)
{
    auto view = MakeView();
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("enc.txt"), "text")));
    // Created after MakeView has set the encoding, so only choices made from the menus are
    // counted.
    QSignalSpy options(view.get(), &TNyBinHex::OnOptionsChange);
    QMenu *menu = view->PreparedEncodingsMenu();
    const QList<QAction *> items = menu->actions();
    // Counts plain entries only until the first group appears, so a plain entry placed after a
    // group would not be included.
    int topRadios = 0;
    int separators = 0;
    QStringList groups;
    for (QAction *item : items) {
        if (item->menu())
            groups << item->text();
        else if (item->isSeparator())
            ++separators;
        else if (groups.isEmpty())
            ++topRadios;
    }
    EXPECT_EQ(topRadios, 3);
    EXPECT_EQ(groups.size(), 16);
    EXPECT_EQ(separators, 2);
    // This is a position among the groups only. The position in the whole menu, needed for the
    // separator check, is looked up separately.
    const qsizetype unicode = groups.indexOf(QStringLiteral("Unicode"));
    ASSERT_GT(unicode, 0);
    // The second separator stands right before the Unicode group.
    const qsizetype unicodeItem = std::find_if(items.cbegin(), items.cend(), [](QAction *item) {
                                      return item->text() == QStringLiteral("Unicode");
                                  }) - items.cbegin();
    EXPECT_TRUE(items[unicodeItem - 1]->isSeparator());

    // Grouped entries are enabled exactly when the page can be converted.
    QAction *checked = nullptr;
    int grouped = 0;
    for (QAction *item : items) {
        if (!item->menu())
            continue;
        for (QAction *entry : item->menu()->actions()) {
            // Each entry carries its encoding index as data, the same number that TextEncoding
            // returns.
            const int index = entry->data().toInt();
            EXPECT_EQ(entry->isEnabled(), IsCodepageSupported(index)) << entry->text().toStdString();
            ++grouped;
            if (entry->isChecked())
                checked = entry;
        }
    }
    // The three encodings offered at the top level are not repeated in the groups.
    EXPECT_EQ(grouped, CodepageCount - 3);
    ASSERT_NE(checked, nullptr); // UTF-8, checked in its group
    EXPECT_TRUE(checked->text().contains(QStringLiteral("UTF-8")));
    items[0]->trigger();
    EXPECT_EQ(view->TextEncoding(), 0);
    // One signal for one choice. The next expected count is 2, so switching the mode in between
    // must not send any.
    EXPECT_EQ(options.count(), 1);

    view->SetMode(vbmodeUnicode);
    QMenu *unicodeMenu = view->PreparedEncodingsMenu();
    // In Unicode mode the long list gives way to the two byte orders, with the second checked at
    // first and big-endian as the first.
    ASSERT_EQ(unicodeMenu->actions().size(), 2);
    EXPECT_TRUE(unicodeMenu->actions()[1]->isChecked());
    unicodeMenu->actions()[0]->trigger();
    EXPECT_EQ(view->FileUnicodeFormat(), vbUnicodeFmtBE);
    EXPECT_EQ(options.count(), 2);
}

// ---------------------------------------------------------------- printing

TEST_F(NyBinHexInteractionTest, PrintingAPageRangeToPdf)
{
    auto view = MakeView();
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("sample.txt"), Lines(600))));
    // Gutter, scroll position and selection are set to values other than a fresh view's, so that
    // the checks after printing can tell whether Print put them back.
    view->SetTextGutter(true);
    view->SetPosLine(100);
    view->SetSelection(10, 5, false, false, true);
    const qint64 pos = view->PosOffset();

    struct TCase {
        const char *Name;
        bool Footer;
        QString Pages;
        QStringList Present;
        QStringList Absent;
    };
    // Printing pages 3 to 4 gives a PDF of 2 pages, but the footers keep the numbers of the whole
    // document, so 3 and 4 must appear while 2 and 5 must not.
    const TCase cases[] = {
        {"with footers", true, QStringLiteral("2"), {QStringLiteral("sample.txt - 3"), QStringLiteral("sample.txt - 4")},
         {QStringLiteral("sample.txt - 2"), QStringLiteral("sample.txt - 5")}},
        {"without footers", false, QStringLiteral("2"), {}, {QStringLiteral("sample.txt - 3")}},
    };
    for (const TCase &c : cases) {
        // The flag formats as 1 or 0, so the two rows write different files and neither can read
        // the other's output.
        const QString pdf = pathOf(QStringLiteral("out-%1.pdf").arg(c.Footer));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        view->SetPrintFooter(c.Footer);
        view->Print(printer, prPageNums, 3, 4, 1, QString());
        // Needs the pdfinfo and pdftotext command-line tools to be installed where the test runs.
        const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(c.Pages)))) << c.Name;
        // The job title was passed empty, so the view's own caption is used. The line break in the
        // pattern keeps a longer title from matching.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Viewer - sample.txt\\n")))) << c.Name;
        // The dash makes the tool write to standard output, which is what RunTool returns.
        const QString text = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        for (const QString &present : c.Present)
            EXPECT_TRUE(text.contains(present)) << c.Name << " " << present.toStdString();
        for (const QString &absent : c.Absent)
            EXPECT_FALSE(text.contains(absent)) << c.Name << " " << absent.toStdString();
    }

    // The view is as it was.
    EXPECT_EQ(view->PosOffset(), pos);
    EXPECT_EQ(view->SelStart(), 10);
    EXPECT_EQ(view->SelLength(), 5);
    EXPECT_FALSE(view->TextWrap());
    EXPECT_TRUE(view->TextGutter());
    EXPECT_TRUE(view->isEnabled());
    EXPECT_TRUE(view->Enabled2());
}

TEST_F(NyBinHexInteractionTest, PrintGeometry)
{
    auto view = MakeView();
    // Both corners belong to the rectangle. The margin is 37 pixels on every side, so the last
    // column is 800 - 37 - 1 = 762 and the last row 1000 - 37 - 1 = 962.
    EXPECT_EQ(view->MarginsRectPx(800, 1000, 96, 96), QRect(QPoint(37, 37), QPoint(762, 962)));
    // With no file open, the caption and the footer leave out the file name and the dash.
    EXPECT_EQ(view->PrinterCaption(), QStringLiteral("Viewer"));
    EXPECT_EQ(view->PrinterFooter(7), QStringLiteral("7"));
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("dir/name.log"), "x")));
    // Only the file name is shown, without its directory.
    EXPECT_EQ(view->PrinterCaption(), QStringLiteral("Viewer - name.log"));
    EXPECT_EQ(view->PrinterFooter(7), QStringLiteral("name.log - 7"));

    // A selection prints from its page only: one page for a short one.
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("sel.txt"), Lines(600))));
    // Page numbers of 0 are passed below because a selection print finds its pages from this
    // offset.
    view->SetSelection(3000, 40, false, false, false);
    const QString pdf = pathOf(QStringLiteral("sel.pdf"));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    view->Print(printer, prSelection, 0, 0, 0, QStringLiteral("Job"));
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Job\\n"))));
}

// ---------------------------------------------------------------- search

TEST_F(NyBinHexInteractionTest, SearchThroughTheView)
{
    // A hit across the search's 1 MiB block boundary, and more around it.
    QByteArray content(NyStreamSearchBlockSize + 100, '.');
    // Every replacement is as long as what it replaces, so the offsets stay put. This one has
    // three bytes on each side of the block boundary and is lost if blocks are searched
    // separately.
    content.replace(NyStreamSearchBlockSize - 3, 6, "Needle");
    content.replace(10, 6, "needle");
    content.replace(30, 9, "needlexyz");
    auto view = MakeView();
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("hay.txt"), content)));

    struct TCase {
        const char *Name;
        QString Text;
        TNyStreamSearchOptions Options;
        // Matters only in the row with asoFromPos, where 11 skips the hit at 10. The other rows
        // pass 0.
        qint64 From;
        QList<qint64> Hits; // FindFirst, then FindNext
    };
    const qint64 edge = NyStreamSearchBlockSize - 3;
    // The whole-word row drops 30, where "needle" runs on into "xyz". The search backward from the
    // page's end misses the hit at the boundary, which lies far below the page. The hex row spells
    // "edlex", which begins two bytes into "needlexyz", at 32.
    const TCase cases[] = {
        {"any case, forward", QStringLiteral("NEEDLE"), {}, 0, {10, 30, edge}},
        {"case-sensitive", QStringLiteral("Needle"), asoCaseSens, 0, {edge}},
        {"whole words", QStringLiteral("needle"), asoWholeWords, 0, {10, edge}},
        {"backward from the end", QStringLiteral("needle"), asoBackward, 0, {edge, 30, 10}},
        {"from a position", QStringLiteral("needle"), asoFromPos, 11, {30, edge}},
        {"backward from the page's end", QStringLiteral("needle"), asoFromPage | asoBackward, 0, {30, 10}},
        {"hex bytes as Latin-1 text", QString::fromLatin1("\x65\x64\x6C\x65\x78"), asoCaseSens, 0, {32}},
    };
    for (const TCase &c : cases) {
        QList<qint64> hits;
        // Runs until nothing more is found, so surplus hits fail the comparison as well as missing
        // ones. The cap of 10 ends the loop if FindNext should keep returning the same hit.
        for (bool found = view->FindFirst(c.Text, c.Options, c.From); found && hits.size() < 10;
             found = view->FindNext(false))
            hits << view->SearchResultStart();
        EXPECT_EQ(hits, c.Hits) << c.Name;
        EXPECT_TRUE(view->SearchStarted());
    }
    // Searching needs an open file, and FindNext needs an earlier FindFirst. Breaking either rule
    // throws and does not just return false.
    EXPECT_THROW(TNyBinHex().FindFirst(QStringLiteral("x"), {}, 0), EAssertionFailed);
    TNyBinHex fresh;
    ASSERT_TRUE(fresh.Open(pathOf(QStringLiteral("hay.txt"))));
    EXPECT_THROW(fresh.FindNext(false), EAssertionFailed);
}

TEST_F(NyBinHexInteractionTest, HighlightAllMarksHitsOnThePage)
{
    auto view = MakeView(640, 200);
    QByteArray content;
    // Each line is 30 bytes and holds ten hits, which is where the factor 10 in the check below
    // comes from.
    for (int i = 0; i < 400; ++i)
        content += "ab ab ab ab ab ab ab ab ab ab\n";
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("hits.txt"), content)));
    const QColor hi(255, 255, 0);

    // Every hit on the page is marked, and painted.
    // The owner redraws when it selects a hit.
    ASSERT_TRUE(view->FindFirst(QStringLiteral("ab"), asoShowAll, 0));
    view->Redraw();
    const int lines = view->LinesPerPage();
    EXPECT_GE(view->FindArray().size(), size_t(10 * lines));
    EXPECT_EQ(view->FindArray().front().FPos, 0);
    EXPECT_EQ(view->FindArray().front().FLen, 2);
    // Offset 0 lies inside the first hit, and offset 2 is the space right after it.
    EXPECT_EQ(view->Bitmap().pixelColor(PointOf(*view, 0)), hi);
    EXPECT_NE(view->Bitmap().pixelColor(PointOf(*view, 2)), hi);

    // At most 1000 hits, however many the page holds.
    view->SetMode(vbmodeHex);
    // A row of 256 bytes holds about 85 hits for "b", so about a dozen rows already pass 1000. The
    // tall view makes room for many more.
    view->SetTextWidthHex(256);
    view->resize(640, 4000);
    view->FindFirst(QStringLiteral("b"), asoShowAll, 0);
    view->Redraw();
    EXPECT_EQ(view->FindArray().size(), size_t(NyFindArrayMax));

    // A hit that starts above the page but reaches into it is marked.
    view->SetMode(vbmodeText);
    view->resize(640, 200);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("long.txt"), QByteArray(60, 'x') + "LONGNEEDLE\n" + Lines(100))));
    // The word covers offsets 60 to 69, so the page now begins in the middle of it.
    view->SetPosOffset(64);
    ASSERT_TRUE(view->FindFirst(QStringLiteral("longneedle"), asoShowAll, 0));
    view->Redraw();
    ASSERT_EQ(view->FindArray().size(), 1u);
    // The recorded hit keeps its true start, 60, although that lies above the page.
    EXPECT_EQ(view->FindArray()[0].FPos, 60);

    // A failed search clears the marks and they stay cleared.
    EXPECT_FALSE(view->FindFirst(QStringLiteral("absent"), asoShowAll, 0));
    EXPECT_TRUE(view->FindArray().empty());
    ASSERT_TRUE(view->FindFirst(QStringLiteral("line"), asoShowAll, 0));
    view->Redraw();
    EXPECT_FALSE(view->FindArray().empty());
    EXPECT_FALSE(view->FindFirst(QStringLiteral("line 1"), asoShowAll | asoFromPos, 2000));
    view->Redraw();
    EXPECT_TRUE(view->FindArray().empty());
}

TEST_F(NyBinHexInteractionTest, AReadErrorDuringSearchIsReportedAsNotFound)
{
    auto view = MakeView();
    TFailingDevice device(5000);
    view->OpenStream(&device);
    // Starts as true, so the check below passes only if FindFirst really returned false.
    bool found = true;
    EXPECT_NO_THROW(found = view->FindFirst(QStringLiteral("x"), {}, 0));
    EXPECT_FALSE(found);
}

// ---------------------------------------------------------------- reload

TEST_F(NyBinHexInteractionTest, AutoReloadFollowsTheTailAndReopensAShrunkFile)
{
    // Both ways of noticing a change have to give the same results, so the whole scenario runs
    // once for each.
    for (const bool simple : {false, true}) {
        auto view = MakeView(400, 200);
        const QString path = writeFile(QStringLiteral("log-%1.txt").arg(simple), Lines(100));
        view->SetAutoReloadSimple(simple);
        view->SetAutoReloadSimpleTime(50);
        view->SetAutoReload(true);
        ASSERT_TRUE(view->Open(path));
        // The view follows the tail from here: it stands at the end before the file grows and has
        // to be at the end afterwards.
        view->PosEnd();
        ASSERT_TRUE(view->ViewAtEnd());
        QSignalSpy reloads(view.get(), &TNyBinHex::OnFileReload);

        {
            // The inner block closes the file, so the new text has been written out before the
            // wait begins.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("line 101\nline 102\n");
        }
        // The file grows from 792 to 810 bytes. The change is noticed from the event loop, so its
        // size has to be waited for.
        ASSERT_TRUE(WaitUntil([&] { return view->FileSize() == Lines(102).size(); })) << simple;
        EXPECT_TRUE(view->ViewAtEnd()) << simple;
        // Being at the end is not enough: the new last line must also have been read into the
        // strings of the page.
        const TStrPositions &strings = view->Strings();
        bool shown = false;
        for (int i = 0; i < strings.Count(); ++i)
            shown = shown || strings.Record(i).Str == QStringLiteral("line 102");
        EXPECT_TRUE(shown) << simple;

        // Shrunk under the view: reopened, nothing read past the end.
        view->PosBegin();
        // Puts the top of the page around byte 700, far beyond the 71 bytes that are left after
        // the cut.
        view->SetPosLine(90);
        view->SetSelection(900, 50, false, false, false);
        {
            QFile file(path);
            ASSERT_TRUE(file.resize(Lines(10).size()));
        }
        ASSERT_TRUE(WaitUntil([&] { return view->FileSize() == Lines(10).size(); })) << simple;
        EXPECT_LT(view->PosOffset(), view->FileSize()) << simple;
        EXPECT_EQ(view->SelLength(), 0) << simple;
        // At least one reload for the growth and one for the cut. It is a lower bound because one
        // change may be noticed more than once.
        EXPECT_GE(reloads.count(), 2) << simple;

        // Gone: the view empties and still tells.
        const int before = int(reloads.count());
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(WaitUntil([&] { return view->FileName().isEmpty(); })) << simple;
        EXPECT_EQ(view->FileSize(), 0);
        EXPECT_GT(reloads.count(), before);
    }
}

TEST_F(NyBinHexInteractionTest, AChangeDuringADragWaitsForTheRelease)
{
    auto view = MakeView(400, 200);
    const QString path = writeFile(QStringLiteral("drag.log"), Lines(20));
    ASSERT_TRUE(view->Open(path));
    QSignalSpy reloads(view.get(), &TNyBinHex::OnFileReload);
    // The button stays down while the file changes, which keeps the view in a drag.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, PointOf(*view, 1));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more\n");
    }
    // Called directly, so the test depends on no watcher or timer and can check at once that
    // nothing has been reloaded.
    view->FileChanged();
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_EQ(view->FileSize(), Lines(20).size());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, PointOf(*view, 1));
    // The postponed change is handled within the release itself, exactly once, and brings in the 5
    // bytes of "more" and its line feed.
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(view->FileSize(), Lines(20).size() + 5);
}

} // namespace
