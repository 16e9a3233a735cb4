/*
 * Drives the text view of a file with property calls, keys and mouse events, and checks where the
 * caret, the page and the selection end up. The tests start from MakeView, which opens the same 60
 * numbered lines in a shown and focused view, so the expected positions follow from the line
 * lengths. Text positions count from 0, while rows, columns and the argument of SetPosOffset count
 * from 1.
 */
#include "viewer/engine/QMNyBinHex.h"

#include "support/BinHexTestView.h"
#include "support/TempDir.h"
#include "viewer/engine/NyViewerMsg.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace viewer;

namespace {

constexpr int CodepageUtf8 = 129;

class QMNyBinHexTest : public TempDirTest {
protected:
    // The flag is global, so TearDown switches it on again for tests that run later in the same
    // process.
    void SetUp() override { ViewerMessagesEnabled = false; }
    void TearDown() override { ViewerMessagesEnabled = true; }

    // A focused view of "line 1\n" .. "line 60", without a last line break.
    std::unique_ptr<TQMNyBinHex> MakeView()
    {
        auto view = NewBinHexTestView<TQMNyBinHex>();
        view->SetTextEncoding(CodepageUtf8);
        view->resize(400, 200);
        view->show();
        // The caret is there only while the view has the focus, as the last test checks, so the
        // window is made active and focused before a test asks for it.
        QApplication::setActiveWindow(view.get());
        view->setFocus();
        QByteArray text;
        for (int i = 1; i <= 60; ++i)
            text += "line " + QByteArray::number(i) + "\n";
        text.chop(1);
        // ASSERT_TRUE returns without a value and so cannot stand in a function that returns a
        // pointer; a failed Open is recorded and the test goes on.
        EXPECT_TRUE(view->Open(writeFile(QStringLiteral("lines.txt"), text)));
        view->SetPosLine(1); // builds the line index
        return view;
    }
};

TEST_F(QMNyBinHexTest, CaretPositionProperties)
{
    struct TCase {
        const char *Name;
        std::function<void(TQMNyBinHex &)> Set;
        qint64 Position;
        qint64 Row;
        qint64 Column;
    };
    // "line 1\n" .. "line 9\n" take 7 bytes each, the others 8.
    constexpr qint64 size = 9 * 7 + 51 * 8 - 1;
    const TCase cases[] = {
        {"offset 1 is position 0", [](TQMNyBinHex &v) { v.SetPosOffset(1); }, 0, 1, 1},
        {"inside line 2", [](TQMNyBinHex &v) { v.SetPosOffset(9); }, 8, 2, 2},
        {"the file size is the end", [](TQMNyBinHex &v) { v.SetPosOffset(size); }, size, 60, 8},
        {"past the size is the end too", [](TQMNyBinHex &v) { v.SetPosOffset(size + 50); }, size, 60, 8},
        {"offset 0 stays at the start", [](TQMNyBinHex &v) { v.SetPosOffset(0); }, 0, 1, 1},
        {"line 3", [](TQMNyBinHex &v) { v.SetPosLine(3); }, 14, 3, 1},
        {"line 40, off the first page", [](TQMNyBinHex &v) { v.SetPosLine(40); }, 63 + 30 * 8, 40, 1},
        {"0 percent", [](TQMNyBinHex &v) { v.SetPosPercent(0); }, 0, 1, 1},
        {"100 percent", [](TQMNyBinHex &v) { v.SetPosPercent(150); }, size, 60, 8},
    };
    auto view = MakeView();
    // Created after MakeView, so that the SetPosLine call in there is not counted.
    QSignalSpy changes(view.get(), &TQMNyBinHex::OnPositionChanged);
    for (const TCase &c : cases) {
        c.Set(*view);
        EXPECT_EQ(view->CaretTextPosition(), c.Position) << c.Name;
        EXPECT_EQ(view->CaretPositionOffset(), c.Position + 1) << c.Name;
        EXPECT_EQ(view->CaretRowNumber(), c.Row) << c.Name;
        EXPECT_EQ(view->CaretColumnNumber(), c.Column) << c.Name;
        EXPECT_TRUE(view->IsPosOnPage(c.Position)) << c.Name;
    }
    // One signal is expected for each call, even where the caret stays put: "past the size" finds
    // it already at the end.
    EXPECT_EQ(changes.count(), qsizetype(std::size(cases)));
}

TEST_F(QMNyBinHexTest, DownMovesTheCaretAndScrollsOnlyAtTheLastRow)
{
    auto view = MakeView();
    ASSERT_TRUE(view->CaretShown());
    view->SetPosOffset(1);
    const int lines = view->LinesPerPage();
    ASSERT_GT(lines, 4);
    QTest::keyClick(view.get(), Qt::Key_Down);
    // PosOffset reads where the page starts, counted from 0, and not the caret that SetPosOffset
    // places.
    EXPECT_EQ(view->PosOffset(), 0);
    EXPECT_EQ(view->CaretRowNumber(), 2);
    EXPECT_EQ(view->CaretPosition().y(), view->FontHeight());

    // Down to the last row that the caret reaches without scrolling.
    for (int i = 0; i < 50 && view->PosOffset() == 0; ++i)
        QTest::keyClick(view.get(), Qt::Key_Down);
    const int row = view->CaretPosition().y();
    const qint64 line = view->CaretRowNumber();
    const qint64 top = view->PosOffset();
    EXPECT_GT(top, 0);
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_GT(view->PosOffset(), top);
    EXPECT_EQ(view->CaretPosition().y(), row);
    EXPECT_EQ(view->CaretRowNumber(), line + 1);
}

TEST_F(QMNyBinHexTest, ShiftSelectsFromTheCaret)
{
    auto view = MakeView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, PointOf(*view, 2) - QPoint(2, 0)); // "li|ne 1"
    ASSERT_EQ(view->CaretTextPosition(), 2);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    // Each Down keeps the column and passes one line of 7 bytes: 2, 9, 16, 23. The selection grows
    // from the place clicked.
    EXPECT_EQ(view->SelStart(), 2);
    EXPECT_EQ(view->SelLength(), 3 * 7);
    EXPECT_EQ(view->CaretTextPosition(), 23);

    // A plain key clears it again.
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->SelLength(), 0);
    EXPECT_EQ(view->CaretTextPosition(), 24);

    // A double click selects a word and puts the caret after it; Shift+Right
    // then takes one character more.
    const QPoint word = PointOf(*view, 15);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, word);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, word);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, word);
    EXPECT_EQ(view->SelStart(), 14);
    EXPECT_EQ(view->SelLength(), 4);
    EXPECT_EQ(view->CaretTextPosition(), 18);
    QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view->SelStart(), 14);
    EXPECT_EQ(view->SelLength(), 5);
}

TEST_F(QMNyBinHexTest, CtrlShortcutsOfTheBaseViewDoNotAct)
{
    auto view = MakeView();
    // Emptied first, so that text found after Ctrl+C could only come from the view.
    QGuiApplication::clipboard()->clear();
    view->SetSelection(0, 4, false, false, true);
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->SelLength(), 4);
    // Through its own command the view still selects all.
    view->SelectAll();
    EXPECT_EQ(view->SelLength(), view->FileSize());
    view->SetPosOffset(9);
    view->SelectLine();
    EXPECT_EQ(view->SelStart(), 7);
    EXPECT_EQ(view->SelLength(), 6);
}

TEST_F(QMNyBinHexTest, ACaretScrolledOffThePageComesBackWithTheNextKey)
{
    auto view = MakeView();
    view->SetPosOffset(9);
    view->SetSelection(7, 3, false, false, true);
    ASSERT_TRUE(view->CaretShown());
    view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_FALSE(view->IsPosOnPage(8));
    EXPECT_FALSE(view->CaretShown());

    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_TRUE(view->IsPosOnPage(9));
    EXPECT_TRUE(view->CaretShown());
    // The caret was still at 8 while it was out of sight: neither SetSelection nor the scroll bar
    // moved it, so Right leads to 9.
    EXPECT_EQ(view->CaretTextPosition(), 9);
    EXPECT_EQ(view->SelLength(), 0);
    EXPECT_EQ(view->inputMethodQuery(Qt::ImCursorRectangle).toRect(),
              QRect(view->CaretPosition(), QSize(2, 15)));

    // Without the focus there is no caret; it comes back with the focus.
    view->clearFocus();
    EXPECT_FALSE(view->CaretShown());
    view->setFocus();
    EXPECT_TRUE(view->CaretShown());
}

} // namespace
