/*
 * Checks how a line of text becomes displayed cells and how screen pixels map to byte positions
 * and back. Free functions are tested first, for tab padding, marks and character edges. The
 * fixture tests then fill a TStrPositions map with strings and query it, mostly through PosAt.
 * Expected pixels are built from advances measured with the same font and device as the map, so
 * they hold for whatever size the font gets.
 */
#include "viewer/engine/NyStrPositions.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

QFont TestFont()
{
    return QFont(QStringLiteral("DejaVu Sans Mono"), 10);
}

TNyBinHexOutputOptions FixedOptions(int ATabSize = 8, bool AMarks = false)
{
    TNyBinHexOutputOptions options;
    options.IsFontFixed = true;
    options.TabSize = ATabSize;
    options.ShowNonPrintable = AMarks;
    return options;
}

struct TDisplayCase {
    const char *Name;
    QString Str;
    TNyBinHexOutputOptions Options;
    QString Expected;
};

TEST(NyDisplayString, MarksAndTabs)
{
    TNyBinHexOutputOptions proportional;
    proportional.TabSize = 8;
    TNyBinHexOutputOptions withCR = FixedOptions(8, true);
    withCR.ShowCR = true;
    TNyBinHexOutputOptions oem = FixedOptions(4, true);
    oem.IsFontOem = true;
    oem.ShowCR = true;
    // In a fixed font a tab fills up to the next tab stop with its mark halfway: size 8 at column
    // 0 gives 4 spaces, the mark and 3 spaces. In the OEM case the space takes column 0, which
    // leaves the tab 3 cells: space, mark, space. A proportional font has no columns, so its tab
    // is TabSize spaces wherever it starts.
    const TDisplayCase cases[] = {
        {"tab with marks", u"\t"_qs, FixedOptions(8, true), u"    \u00BB   "_qs},
        {"tab after text", u"a\tb"_qs, FixedOptions(4), u"a   b"_qs},
        {"tab at a tab stop", u"abcd\tx"_qs, FixedOptions(4), u"abcd    x"_qs},
        {"tab of a proportional font", u"a\tb"_qs, proportional, u"a        b"_qs},
        {"space marks", u"a b"_qs, FixedOptions(8, true), u"a\u00B7b"_qs},
        {"line end mark", u"a"_qs, withCR, u"a\u00B6"_qs},
        {"line end without marks", u"a"_qs, FixedOptions(), u"a"_qs},
        {"OEM font marks", u" \t"_qs, oem, u"\u00B7 \u2219 \u25A0"_qs},
    };
    for (const TDisplayCase &c : cases)
        EXPECT_EQ(NyDisplayString(c.Str, c.Options), c.Expected) << c.Name;
}

TEST(NyCharEdges, TabEndsAtItsPadding)
{
    QImage device(10, 10, QImage::Format_RGB32);
    const TNyCanvas canvas{TestFont(), &device};
    // Glyph advances may be fractional; edges are rounded pixels.
    const qreal advance = QFontMetricsF(TestFont(), &device).horizontalAdvance(u'0');
    // Three characters give four edges. The tab begins at 1 advance and runs to the stop at 4, so
    // b covers 4 to 5.
    EXPECT_EQ(NyCharEdges(canvas, u"a\tb"_qs, FixedOptions(4)),
              (QList<int>{0, qRound(advance), qRound(4 * advance), qRound(5 * advance)}));
}

class TStrPositionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole-pixel advance is good enough to aim probe points inside a glyph. Exact
        // coordinates need FAdvance, rounded once after multiplying, because rounding errors of
        // single glyphs would add up.
        FDigit = QFontMetrics(TestFont(), &FDevice).horizontalAdvance(u'0');
        FAdvance = QFontMetricsF(TestFont(), &FDevice).horizontalAdvance(u'0');
        FLineHeight = QFontMetrics(TestFont(), &FDevice).height() + 3; // with line spacing
        FMap.Clear(1, FLineHeight);
    }
    qint64 PosAt(int AX, int AY, bool AStrict) const
    {
        return FMap.GetPosFromCoord(FCanvas, AX, AY, FixedOptions(), AStrict);
    }

    QImage FDevice{10, 10, QImage::Format_RGB32};
    TNyCanvas FCanvas{TestFont(), &FDevice};
    TStrPositions FMap;
    int FDigit = 0;
    qreal FAdvance = 0; // of one glyph, which may be fractional
    int FLineHeight = 0;
};

TEST_F(TStrPositionsTest, PositionUnderPoint)
{
    // "abc" holds positions 100 to 102 and ends at 103; "de" holds 104 and 105 and ends at 106.
    // Loose lookup falls back to a string's start or end, while strict lookup gives -1 there.
    // Below the last string the answer is its end, 106, even with X at the left edge.
    const int left = 10;
    FMap.Add(u"abc"_qs, left, 0, 100);
    FMap.Add(u"de"_qs, left, FLineHeight, 104);
    struct TCase {
        const char *Name;
        int X;
        int Y;
        qint64 Loose;
        qint64 Strict;
    } const cases[] = {
        {"left of the first character", left - 3, 1, 100, -1},
        {"left half of b", left + FDigit + FDigit / 4, 1, 101, 101},
        {"right half of b gives the next position", left + FDigit + 3 * FDigit / 4, 1, 102, 102},
        {"past the last character", left + 10 * FDigit, 1, 103, -1},
        {"above the first string", left, -5, 100, -1},
        {"below every string", left, 5 * FLineHeight, 106, -1},
        {"in the line spacing of the second string", left + 1, 2 * FLineHeight - 1, 104, 104},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(PosAt(c.X, c.Y, false), c.Loose) << c.Name;
        EXPECT_EQ(PosAt(c.X, c.Y, true), c.Strict) << c.Name;
    }
}

TEST_F(TStrPositionsTest, MultiByteCharactersMapToTheirFirstByte)
{
    // "é€x" in UTF-8: bytes C3 A9 | E2 82 AC | 78.
    FMap.Add(u"\u00E9\u20ACx"_qs, 0, 0, 1000, {0, 2, 5, 6});
    // The offset list has one entry per character plus the end, so the third character starts at
    // 1000 + 5.
    EXPECT_EQ(PosAt(2 * FDigit + 1, 1, true), 1005);
    EXPECT_EQ(PosAt(FDigit + 1, 1, true), 1002);
    EXPECT_EQ(PosAt(10 * FDigit, 1, false), 1006);

    int x = -1;
    int y = -1;
    ASSERT_TRUE(FMap.GetCoordFromPos(FCanvas, 1005, FixedOptions(), x, y));
    EXPECT_EQ(x, qRound(2 * FAdvance));
    // A byte inside a character maps to the character.
    ASSERT_TRUE(FMap.GetCoordFromPos(FCanvas, 1003, FixedOptions(), x, y));
    EXPECT_EQ(x, qRound(FAdvance));
    // The end position 1006 still belongs to the string; one byte further there is no record,
    // which Pos -1 reports.
    EXPECT_EQ(FMap.GetStrPosRecord(1006).Pos, 1000);
    EXPECT_EQ(FMap.GetStrPosRecord(1007).Pos, -1);
}

TEST_F(TStrPositionsTest, HexCellsLeftOfTheTextColumn)
{
    const int cellWidth = 3 * FDigit;
    for (int j = 0; j < 4; ++j)
        FMap.AddHex(j, 100 + j * cellWidth, cellWidth, 4);
    // The margin closes the last cell, and the text column starts one digit to the right of it.
    FMap.AddHexMargin(100 + 4 * cellWidth);
    FMap.Add(u"wxyz"_qs, 100 + 4 * cellWidth + FDigit, 0, 64);
    // As in text, the right half of a cell gives the next position: cell 2 stands for 66, its
    // right half for 67.
    EXPECT_EQ(PosAt(100 + 2 * cellWidth + cellWidth - 1, 1, true), 64 + 3) << "right half of cell 2";
    EXPECT_EQ(PosAt(100 + 2 * cellWidth + 1, 1, true), 64 + 2) << "left half of cell 2";
    EXPECT_EQ(PosAt(100, 1, true), -1) << "left half of cell 0";
    EXPECT_EQ(PosAt(100, 1, false), 64);
}

TEST_F(TStrPositionsTest, EmptyMapAndScreenWidth)
{
    // Without strings even loose lookup has nothing to fall back to.
    EXPECT_EQ(PosAt(0, 0, false), -1);
    EXPECT_EQ(FMap.GetScreenWidth(FCanvas, FixedOptions()), 0);
    FMap.Add(u"abcd"_qs, 7, 0, 0);
    FMap.Add(u"ab"_qs, 7, FLineHeight, 5);
    EXPECT_EQ(FMap.GetScreenWidth(FCanvas, FixedOptions()),
              7 + QFontMetrics(TestFont(), &FDevice).horizontalAdvance(u"abcd"_qs));
    // Strings added to a full map are dropped, so the count stops at the limit.
    for (int i = 0; i < TStrPositions::MaxStrings + 5; ++i)
        FMap.Add(u"a"_qs, 0, 0, 10 + i);
    EXPECT_EQ(FMap.Count(), TStrPositions::MaxStrings);
}

} // namespace
