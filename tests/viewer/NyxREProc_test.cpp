/*
 * Exercises the functions that load, scroll, search, highlight and print the text of a rich edit
 * view. Each test loads a small document through a real file, calls the functions on the shown
 * widget, and reads the result back from its cursor, character formats or signals. Expected
 * positions are character offsets into the loaded text, so changing a sample string means
 * recounting them. The search functions hand their state from call to call in a record that the
 * caller owns.
 */
#include "viewer/NyxREProc.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/NyxAssert.h"

#include "support/TempDir.h"

#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <memory>

using namespace viewer;

namespace {

// The widget is shown at a fixed size because the scrolling and clicking tests depend on a real
// layout.
class RichEditTest : public TempDirTest {
protected:
    void SetUp() override
    {
        FEdit = std::make_unique<TRichEditURL>();
        FEdit->resize(400, 200);
        FEdit->show();
    }

    void Load(const QByteArray &content, int selStart = 0, int selLength = 0)
    {
        QString error;
        ASSERT_TRUE(RE_LoadFile(*FEdit, writeFile("doc", content), selStart, selLength, &error))
            << error.toStdString();
    }

    // A cursor reports the format of the character before it, so FormatAt(1) describes the first
    // character. In "bold plain", position 7 reads the l of "plain".
    QTextCharFormat FormatAt(int position) const
    {
        QTextCursor cursor(FEdit->document());
        cursor.setPosition(position);
        return cursor.charFormat();
    }

    std::unique_ptr<TRichEditURL> FEdit;
};

TEST_F(RichEditTest, LoadsPlainTextAsUtf8AndRtfFormatted)
{
    Load("caf\xC3\xA9");
    EXPECT_EQ(FEdit->toPlainText(), QString::fromUtf8("café"));
    EXPECT_EQ(FEdit->TextEncodingName(), "UTF-8");

    // The three leading bytes are the UTF-8 byte order mark; they must not show up in the text.
    Load("\xEF\xBB\xBFwith mark \xC3\xA9");
    EXPECT_EQ(FEdit->toPlainText(), QString::fromUtf8("with mark é"));

    Load("{\\rtf1 {\\b bold} plain}");
    EXPECT_EQ(FEdit->toPlainText(), "bold plain");
    EXPECT_EQ(FormatAt(1).fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(7).fontWeight(), QFont::Normal);
    EXPECT_EQ(FEdit->TextEncodingName(), "RTF");

    Load("0123456789", 2, 3);
    EXPECT_EQ(FEdit->textCursor().selectedText(), "234");
    // A selection that runs past the end is cut off there: from 8, only two of the 100 characters
    // exist.
    Load("0123456789", 8, 100);
    EXPECT_EQ(FEdit->textCursor().selectedText(), "89");
}

TEST_F(RichEditTest, LoadFailuresNameTheFileAndEmptyTheView)
{
    Load("old text");
    const QString missing = pathOf("missing.rtf");
    const QString folder = makeDir("folder");
    // A missing file and a folder fail in different ways, but both must name the path and clear
    // the text of the earlier load. After the first round the view is already empty.
    for (const QString &name : {missing, folder}) {
        QString error;
        EXPECT_FALSE(RE_LoadFile(*FEdit, name, 0, 0, &error));
        EXPECT_TRUE(error.contains(name)) << error.toStdString();
        EXPECT_TRUE(FEdit->toPlainText().isEmpty());
    }
}

TEST_F(RichEditTest, PositionPercentMovesByLines)
{
    Load("one\ntwo\nthree");
    FEdit->moveCursor(QTextCursor::End);
    RE_SetPosPercent(*FEdit, 1); // line 1 x 2 div 100 = 0: nothing happens
    EXPECT_EQ(FEdit->textCursor().position(), 13);
    // 50 x 2 div 100 gives one line down from the start, and "two" begins at offset 4.
    RE_SetPosPercent(*FEdit, 50);
    EXPECT_EQ(FEdit->textCursor().position(), 4);
    RE_SetPosPercent(*FEdit, 150);
    EXPECT_EQ(FEdit->textCursor().position(), 8);
    RE_SetPosPercent(*FEdit, -5);
    EXPECT_EQ(FEdit->textCursor().position(), 0);
}

TEST_F(RichEditTest, ScrollToLinePutsTheLineAtTheTop)
{
    QByteArray lines;
    for (int i = 0; i < 200; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    Load(lines);
    RE_ScrollToLine(*FEdit, 100, 10);
    EXPECT_EQ(RE_FirstVisibleLine(*FEdit), 90);
    EXPECT_EQ(FEdit->textCursor().block().text(), "line 90");
    // Here the cursor stays on the target line, 150, while the view starts five lines higher, at
    // 145.
    RE_ScrollToPos(*FEdit, RE_PosOfLine(*FEdit, 150) + 2, 5, 0);
    EXPECT_EQ(RE_FirstVisibleLine(*FEdit), 145);
    EXPECT_EQ(RE_LineOfPos(*FEdit, FEdit->textCursor().position()), 150);
}

TEST_F(RichEditTest, FindFirstAndFindNextGoFromHitToHit)
{
    Load("Alpha beta alpha alphabet ALPHA");
    TRELastSearch search;
    // A fresh search record holds no text, so FindNext has nothing to repeat and must assert. The
    // call is made again below because EXPECT_THROW does not hand over the exception whose message
    // is checked.
    EXPECT_THROW(RE_FindNext(*FEdit, 0, 0, search), EAssertionFailed);
    try {
        RE_FindNext(*FEdit, 0, 0, search);
    } catch (const EAssertionFailed &failure) {
        EXPECT_EQ(failure.Message(), "Search text is empty");
    }

    // Starting at 1 passes over the "Alpha" at 0. The case-sensitive hits are 11 and 17, the
    // latter inside "alphabet"; "ALPHA" at 26 does not match, so the third search fails and resets
    // the start to -1.
    ASSERT_TRUE(RE_FindFirst(*FEdit, "alpha", 1, search, 0, 0, QTextDocument::FindCaseSensitively));
    EXPECT_EQ(search.ResultStart, 11);
    EXPECT_EQ(search.ResultLength, 5);
    EXPECT_EQ(FEdit->textCursor().selectionStart(), 11);
    EXPECT_EQ(FEdit->textCursor().selectedText(), "alpha");
    ASSERT_TRUE(RE_FindNext(*FEdit, 0, 0, search));
    EXPECT_EQ(search.ResultStart, 17);
    EXPECT_FALSE(RE_FindNext(*FEdit, 0, 0, search));
    EXPECT_EQ(search.ResultStart, -1);

    // Without the case flag "ALPHA" counts as well, while the whole-word flag rules out the hit at
    // 17, so 26 follows 11.
    ASSERT_TRUE(RE_FindFirst(*FEdit, "alpha", 1, search, 0, 0, QTextDocument::FindWholeWords));
    EXPECT_EQ(search.ResultStart, 11);
    ASSERT_TRUE(RE_FindNext(*FEdit, 0, 0, search));
    EXPECT_EQ(search.ResultStart, 26) << "alphabet is no whole word";
}

TEST_F(RichEditTest, HighlightAllMarksEveryHitAndKeepsTheSelection)
{
    Load("ab xx ab yy AB");
    FEdit->setTextCursor([&] {
        QTextCursor c(FEdit->document());
        c.setPosition(3);
        c.setPosition(5, QTextCursor::KeepAnchor);
        return c;
    }());
    RE_HighlightAll(*FEdit, "ab", {}, Qt::yellow);
    // The hits start at 0, 6 and 12; each position is one higher because FormatAt looks at the
    // character before it.
    for (const int hit : {1, 7, 13})
        EXPECT_EQ(FormatAt(hit).background().color(), QColor(Qt::yellow)) << hit;
    EXPECT_EQ(FormatAt(4).background().style(), Qt::NoBrush);
    EXPECT_EQ(FEdit->textCursor().selectedText(), "xx");

    RE_SetBackColorAll(*FEdit, Qt::white);
    EXPECT_EQ(FormatAt(1).background().color(), QColor(Qt::white));
}

TEST_F(RichEditTest, PrintingTheSelectionLeavesTheShownTextAlone)
{
    // "first part" and its line break take 11 characters, so the selection of 6 covers exactly
    // "second".
    Load("first part\nsecond part\nthird part", 11, 6);
    ASSERT_EQ(FEdit->textCursor().selectedText(), "second");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = pathOf("out.pdf");
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(RE_Print(*FEdit, printer, true, 0, "Viewer - doc"));
    EXPECT_EQ(printer.copyCount(), 1);
    EXPECT_EQ(FEdit->toPlainText(), "first part\nsecond part\nthird part");
    EXPECT_EQ(FEdit->textCursor().selectionStart(), 11);
    EXPECT_EQ(FEdit->textCursor().selectedText(), "second");

    QProcess text;
    // The dash makes pdftotext write to standard output. Where the tool is not installed, the wait
    // returns false and the test fails.
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished());
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.startsWith("second")) << printed.toStdString();
    // The word "part" stands on every line but outside the selection, so finding it would mean
    // that more than the selection was printed.
    EXPECT_FALSE(printed.contains("part")) << printed.toStdString();
}

TEST_F(RichEditTest, AddressesInTheTextBecomeLinksThatReportClicks)
{
    Load("see https://example.org/a?b=1. or www.example.com, mail mailto:x@example.org; none.");
    const QString text = FEdit->toPlainText();
    const auto hrefAt = [&](const QString &needle) { return FormatAt(text.indexOf(needle) + 1).anchorHref(); };
    EXPECT_EQ(hrefAt("https"), "https://example.org/a?b=1");
    EXPECT_EQ(hrefAt("www"), "http://www.example.com");
    EXPECT_EQ(hrefAt("mailto"), "mailto:x@example.org");
    EXPECT_FALSE(FormatAt(text.indexOf("none") + 1).isAnchor());

    QSignalSpy clicks(FEdit.get(), &TRichEditURL::URLClick);
    QTextCursor onLink(FEdit->document());
    // Two characters into the first "example.org" lies inside the https link, so the click at that
    // spot must report the whole address, not the text under the mouse.
    onLink.setPosition(text.indexOf("example.org") + 2);
    const QPoint point = FEdit->cursorRect(onLink).center();
    QTest::mouseClick(FEdit->viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.front().front().toString(), "https://example.org/a?b=1");
}

} // namespace
