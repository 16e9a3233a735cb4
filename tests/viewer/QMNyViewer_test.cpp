/*
 * Drives one shown viewer widget through its text, Unicode, hex and rich text modes and checks
 * that selection, position and search agree between the viewer and the child view that does the
 * work. A test opens a temporary file first, then selects or searches, and reads the outcome back
 * through the viewer or the child. Rich text goes through RichEdit(), the other modes through
 * QMBinHex().
 */
#include "viewer/QMNyViewer.h"

#include "support/TempDir.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/QMNyBinHex.h"

#include <QApplication>
#include <QTest>
#include <QTextCursor>

#include <memory>

using namespace viewer;

namespace {

constexpr int CodepageUtf8 = 129;

class QMNyViewerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // A global of the whole process, so TearDown switches it on again for the tests that
        // follow.
        ViewerMessagesEnabled = false;
        FViewer = std::make_unique<TQMNyViewer>();
        FViewer->QMBinHex()->SetTextEncoding(CodepageUtf8);
        FViewer->resize(500, 300);
        FViewer->show();
        QApplication::setActiveWindow(FViewer.get());
    }
    void TearDown() override { ViewerMessagesEnabled = true; }

    void SelectRich(int start, int length)
    {
        // The anchor is set first and the caret second, so the caret ends at start + length; the
        // position test relies on that.
        QTextCursor cursor(FViewer->RichEdit()->document());
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        FViewer->RichEdit()->setTextCursor(cursor);
    }

    std::unique_ptr<TQMNyViewer> FViewer;
};

TEST_F(QMNyViewerTest, SelectionTextsWorkInEveryMode)
{
    ASSERT_TRUE(FViewer->OpenText(writeFile("a.txt", "hello caret world"), vbmodeText));
    FViewer->QMBinHex()->SetSelection(6, 5, false, false, false);
    EXPECT_EQ(FViewer->TextSelTextW(), "caret");
    EXPECT_EQ(FViewer->TextSelTextShortW(), "caret");
    EXPECT_EQ(FViewer->TextSelText(), "caret");

    // The length is given because the bytes hold zeros; without it the array would end after "h".
    // The selection below counts bytes: 4 from offset 2 are "i" and "!" at two bytes each.
    ASSERT_TRUE(FViewer->OpenText(writeFile("u.txt", QByteArray("h\0i\0!\0", 6)), vbmodeUnicode));
    FViewer->QMBinHex()->SetSelection(2, 4, false, false, false);
    EXPECT_EQ(FViewer->TextSelTextW(), "i!");

    ASSERT_TRUE(FViewer->OpenRichText(writeFile("r.rtf", "{\\rtf1 rich " + QByteArray(300, 'x') + "}")));
    SelectRich(0, 4);
    EXPECT_EQ(FViewer->TextSelTextW(), "rich");
    // "rich " and 300 x make 305 characters, so the whole text is selected and the short form has
    // to cut it to 256.
    SelectRich(0, 305);
    EXPECT_EQ(FViewer->TextSelTextShortW().size(), 256);
}

TEST_F(QMNyViewerTest, RichTextPositionsMoveTheCaretAndClamp)
{
    ASSERT_TRUE(FViewer->OpenRichText(writeFile("r.txt", QByteArray(1000, 'a'))));
    FViewer->SetPosPercent(50);
    EXPECT_EQ(FViewer->RichEdit()->textCursor().position(), 500);
    // Selects 10 to 15; the reported offset is the caret's end of the selection, not its start.
    SelectRich(10, 5);
    EXPECT_EQ(FViewer->PosOffset(), 15);
    FViewer->SetPosOffset(1'000'000);
    EXPECT_EQ(FViewer->PosOffset(), 1000);
    FViewer->SetPosOffset(-4);
    EXPECT_EQ(FViewer->PosOffset(), 0);
}

TEST_F(QMNyViewerTest, SearchInTheTextViewLeavesTheCaretAtTheHit)
{
    // The word stands at 3 and at 13, so FindFirst takes the one and FindNext the other.
    ASSERT_TRUE(FViewer->OpenText(writeFile("h.bin", "ab needle cd needle ef"), vbmodeHex));
    ASSERT_TRUE(FViewer->FindFirst("needle", {}, 0));
    ASSERT_TRUE(FViewer->FindNext(false));
    EXPECT_EQ(FViewer->QMBinHex()->SelStart(), 13);
    const qint64 atHit = FViewer->PosOffset();
    EXPECT_EQ(atHit, FViewer->QMBinHex()->CaretPositionOffset());
    FViewer->QMBinHex()->setFocus();
    QTest::keyClick(FViewer->QMBinHex(), Qt::Key_Right);
    EXPECT_EQ(FViewer->PosOffset(), atHit + 1) << "the next move starts at the hit";
}

TEST_F(QMNyViewerTest, RichSearchShowsAllAndResetsTheEarlierMarks)
{
    ASSERT_TRUE(FViewer->OpenRichText(writeFile("s.txt", "one two one two")));
    EXPECT_FALSE(FViewer->FindNext(false)) << "before any FindFirst";
    const auto backgroundAt = [&](int position) {
        QTextCursor cursor(FViewer->RichEdit()->document());
        // charFormat() describes the character before the cursor: position 1 asks about the letter
        // at 0, position 5 about the one at 4.
        cursor.setPosition(position);
        return cursor.charFormat().background().color();
    };
    ASSERT_TRUE(FViewer->FindFirst("one", TNyStreamSearchOptions(asoShowAll), 0));
    EXPECT_EQ(backgroundAt(1), FViewer->HighlightColor());
    ASSERT_TRUE(FViewer->FindFirst("two", TNyStreamSearchOptions(asoShowAll), 0));
    EXPECT_NE(backgroundAt(1), FViewer->HighlightColor());
    EXPECT_EQ(backgroundAt(5), FViewer->HighlightColor());
    EXPECT_EQ(FViewer->RichEdit()->textCursor().selectionStart(), 4);
    ASSERT_TRUE(FViewer->FindNext(false));
    EXPECT_EQ(FViewer->RichEdit()->textCursor().selectionStart(), 12);
}

} // namespace
