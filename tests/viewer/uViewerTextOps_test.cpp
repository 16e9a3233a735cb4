/*
 * Checks the text helpers of the viewer, which turn bytes, characters and numbers into hex rows,
 * file contents, colours and status labels. They are plain functions without shared state, so each
 * test compares results with fixed values.
 */
#include "viewer/uViewerTextOps.h"

#include <gtest/gtest.h>

using namespace viewer;

TEST(ViewerTextOps, OffsetWidthGrowsByTwoDigits)
{
    // Widths are even: 0x1000000 has seven digits and gets 8.
    const struct {
        qint64 End;
        int Width;
    } cases[] = {{0x24, 2}, {0xFF, 2}, {0x100, 4}, {0xFFFFFF, 6}, {0x1000000, 8}, {0x100000000, 10}};
    for (const auto &entry : cases)
        EXPECT_EQ(HexaOffsetWidth(entry.End), entry.Width) << entry.End;
}

TEST(ViewerTextOps, HexaViewOfTwentyBytes)
{
    QByteArray bytes;
    for (int i = 0; i < 20; ++i)
        bytes += char(0x41 + i);
    // A line feed must appear as a dot; copied as it is, it would break the row and the split
    // below.
    bytes[1] = '\n';
    const QByteArray text = HexaViewText(bytes, 0x10);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 3) << text.constData();
    EXPECT_EQ(lines[0], "10: | 41 0A 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 | A.CDEFGHIJKLMNOP\r");
    // Twelve missing bytes are padded with three spaces each, which keeps the text column aligned.
    EXPECT_EQ(lines[1], "20: | 51 52 53 54 " + QByteArray(12 * 3, ' ') + "| QRST\r");
    EXPECT_TRUE(lines[2].isEmpty());
}

TEST(ViewerTextOps, UHexViewMarksEachCharacter)
{
    const QString text = UHexViewText(QStringLiteral("Ab\tc"), 0);
    // The left-to-right override stands before each character, so right-to-left letters keep their
    // order. The padding of 4 * 5 shows that a row holds eight units.
    const QString ltr(QChar(0x202D));
    EXPECT_EQ(text, "00: | 0041 0062 0009 0063 " + QString(4 * 5, u' ') + "| " + ltr + "A" + ltr + "b" + ltr + "." + ltr
                        + "c\r\n");
}

TEST(ViewerTextOps, SavedSelectionGetsItsMark)
{
    // The length is given because the text contains zero bytes.
    const QByteArray utf16("h\0i\0", 4);
    EXPECT_EQ(SelectionFileBytes(utf16, true, false), QByteArray("\xFF\xFE", 2) + utf16);
    EXPECT_EQ(SelectionFileBytes(QByteArray("\xFF\xFE", 2) + utf16, true, false).size(), 6) << "no second mark";
    EXPECT_EQ(SelectionFileBytes("rich", false, true), "\xEF\xBB\xBFrich");
    EXPECT_EQ(SelectionFileBytes("plain", false, false), "plain");
}

TEST(ViewerTextOps, FailColourTextAndStatusLabels)
{
    // The channels add up to 255 + 153 + 153 = 561 here, bright enough for black text.
    EXPECT_EQ(FindFailTextColor(QColor(0xFF, 0x99, 0x99)), QColor(Qt::black));
    EXPECT_EQ(FindFailTextColor(QColor(0x80, 0x80, 0x80)), QColor(Qt::white)) << "384 is still dark";
    EXPECT_EQ(StatusRowText(0), "Row: --");
    EXPECT_EQ(StatusColumnText(7), "Column: 7");
    EXPECT_EQ(StatusOffsetText(31), "Offset: 31 (0x0000001F)");
    EXPECT_EQ(StatusSelectionText(5), "Selection length: 5");
    EXPECT_TRUE(StatusFileSizeText(2048).startsWith("File size: 2048 ("));
}
