/*
 * Exercises the TNyBinHex viewer widget through real files and devices, checking how bytes become
 * page lines, hex cells, scroll positions and pixels. Tests write content into a temporary folder,
 * set up a view, open the file and then read back the laid-out page through Strings() or the drawn
 * image through Bitmap(). Positions are byte offsets in every mode, so expected values can be
 * worked out from the content by hand. Geometry checks are written in multiples of one digit's
 * width in the test font. Since the pages depend on size, font and mode, a view is normally
 * configured before its file is opened.
 */
#include "viewer/engine/NyBinHex.h"
#include "viewer/engine/NyxColors.h"

#include "support/BinHexTestView.h"
#include "support/TempDir.h"
#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/NyxAssert.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace viewer;

namespace {

// Handed to SetTextEncoding and used as the default encoding of a layout case, so cases name an
// encoding only when a later field has to be given.
constexpr int CodepageUtf8 = 129;

// Gives the unit for column arithmetic. Multiplying it by a column number yields a pixel position
// only while the test font advances equally for the characters involved.
int DigitWidth()
{
    // Asks the metrics for the width at run time, so no pixel count is tied to one machine's font
    // rendering.
    return QFontMetrics(BinHexTestFont()).horizontalAdvance(u'0');
}

// Opens up what the tests look at beneath the public surface.
class TTestBinHex : public TNyBinHex {
public:
    using TNyBinHex::BufferAllocSize;
    using TNyBinHex::BufferMaxOffset;
    using TNyBinHex::EndViewPos;
    using TNyBinHex::GetHex;
};

// Pairs a line's text with its place in the file. The defaulted comparison covers both fields, so
// the right text found at the wrong offset still fails a test.
struct TLine {
    QString Str;
    // Counts bytes, not characters: in "é€!" plus a line feed and "ok" the second line is at 2 + 3
    // + 1 + 1 = 7.
    qint64 Pos;
    friend bool operator==(const TLine &, const TLine &) = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TLine. Without it a mismatch would print as raw bytes instead of, for example, "b"@2.
void PrintTo(const TLine &ALine, std::ostream *AOut)
{
    *AOut << '"' << ALine.Str.toStdString() << "\"@" << ALine.Pos;
}

class NyBinHexTest : public TempDirTest {
protected:
    // The flag is shared by the whole process, so whatever SetUp switches off has to be switched
    // on again for tests that run later in the same program. TearDown sets it to true and does not
    // restore an earlier value.
    void SetUp() override { ViewerMessagesEnabled = false; }
    void TearDown() override { ViewerMessagesEnabled = true; }

    // A view of a known size with the test font and no scroll bars taking
    // room from the page.
    std::unique_ptr<TTestBinHex> MakeView(int AWidth = 640, int AHeight = 400)
    {
        // The caller owns the view, and it goes when the pointer leaves scope. Qt holds back the
        // resize event of a hidden widget until it is shown, so show() makes the requested size
        // take effect before a test opens a file.
        auto view = NewBinHexTestView<TTestBinHex>();
        view->resize(AWidth, AHeight);
        view->show();
        return view;
    }

    // A sparse file of the given size.
    QString SparseFile(const QString &AName, qint64 ASize)
    {
        // Creates an empty file and then extends it by name without writing data. The added range
        // reads as zero bytes and takes little disk space where the file system supports holes,
        // which makes sizes of several GiB practical.
        const QString path = writeFile(AName);
        QFile file(path);
        // A fatal ASSERT would not compile here, because it returns without a value and this
        // function returns a QString.
        EXPECT_TRUE(file.resize(ASize));
        return path;
    }

    // Copies the lines of the page currently laid out, not of the whole file. The copy can be
    // compared as one vector, so a missing or surplus line fails as well as a wrong one.
    static std::vector<TLine> PageLines(const TNyBinHex &AView)
    {
        std::vector<TLine> lines;
        for (int i = 0; i < AView.Strings().Count(); ++i)
            lines.push_back({AView.Strings().Record(i).Str, AView.Strings().Record(i).Pos});
        return lines;
    }
};

// One row of the layout table. The fields with defaults come last so that the rows, which are
// aggregate initializers, may leave them out.
struct TLayoutCase {
    const char *Name;
    QByteArray Content;
    TNyBinHexMode Mode;
    std::vector<TLine> Expected;
    int Encoding = CodepageUtf8;
    bool Wrap = false;
};

// Checks where lines start as well as what they show. In "a\rb\nc\r\nd" the breaks occupy bytes 1,
// 3 and 5 to 6, which puts the lines at 0, 2, 4 and 7; a CR LF counted as two breaks would add an
// empty line.
TEST_F(NyBinHexTest, LineLayoutOfEachMode)
{
    // Text lines are cut at 300 bytes here, so 301 bytes give one full line and a continuation of
    // one character at offset 300.
    const QString x300(300, u'x');
    // The two-byte character occupies bytes 299 and 300, so a cut after 300 bytes would fall
    // inside it. The first line therefore ends after 299 bytes and the whole character opens the
    // next one.
    const QByteArray utf8Cut = QByteArray(299, 'y') + "\xC3\xA9z";
    // Contents with zero bytes are given an explicit size, because a plain C string would end at
    // the first zero. Some literals are split in two, as in "\xFF\xFE" "a\0", because the letter a
    // would otherwise be read as another digit of the hex escape. In the UTF-16 rows the mark, the
    // letter and the line feed take two bytes each, so the second line is at 6.
    const TLayoutCase cases[] = {
        {"CR, LF and CR LF end lines", "a\rb\nc\r\nd", vbmodeText, {{u"a"_qs, 0}, {u"b"_qs, 2}, {u"c"_qs, 4}, {u"d"_qs, 7}}},
        {"a final break adds no empty line", "a\nb\n", vbmodeText, {{u"a"_qs, 0}, {u"b"_qs, 2}}},
        {"empty lines", "a\n\nb", vbmodeText, {{u"a"_qs, 0}, {u""_qs, 2}, {u"b"_qs, 3}}},
        {"CR LF file", "ab\r\ncd\r\n", vbmodeText, {{u"ab"_qs, 0}, {u"cd"_qs, 4}}},
        {"tabs stay in the line string", "a\tb", vbmodeText, {{u"a\tb"_qs, 0}}},
        {"control characters show as dots", "a\x01\x1E" "b", vbmodeText, {{u"a..b"_qs, 0}}},
        {"a line longer than the maximum continues", QByteArray(301, 'x'), vbmodeText,
         {{x300, 0}, {u"x"_qs, 300}}},
        {"the cut never splits a UTF-8 character", utf8Cut, vbmodeText,
         {{QString(299, u'y'), 0}, {u"\u00E9z"_qs, 299}}},
        {"UTF-8 characters of several bytes", "\xC3\xA9\xE2\x82\xAC!\nok", vbmodeText,
         {{u"\u00E9\u20AC!"_qs, 0}, {u"ok"_qs, 7}}},
        {"wrapped after the last space that fits", "aaa bbb ccc", vbmodeText,
         {{u"aaa bbb"_qs, 0}, {u"ccc"_qs, 8}}, CodepageUtf8, true},
        {"a word wider than the page is cut", "abcdefghijkl", vbmodeText,
         {{u"abcdefghi"_qs, 0}, {u"jkl"_qs, 9}}, CodepageUtf8, true},
        {"not wrapped", "aaa bbb ccc", vbmodeText, {{u"aaa bbb ccc"_qs, 0}}},
        {"UTF-16 LE with mark", QByteArray("\xFF\xFE" "a\0\n\0b\0", 8), vbmodeUnicode,
         {{u"\uFEFFa"_qs, 0}, {u"b"_qs, 6}}},
        {"UTF-16 BE with mark", QByteArray("\xFE\xFF\0a\0\n\0b", 8), vbmodeUnicode,
         {{u"\uFEFFa"_qs, 0}, {u"b"_qs, 6}}},
        {"UTF-16 without mark is little-endian", QByteArray("a\0b\0\r\0\n\0c\0", 10), vbmodeUnicode,
         {{u"ab"_qs, 0}, {u"c"_qs, 8}}},
        {"binary lines of the width", "0123456789\t", vbmodeBinary, {{u"01234567"_qs, 0}, {u"89."_qs, 8}}},
        {"Unicode hex text column", QByteArray("a\0b\0c\0", 6), vbmodeUHex, {{u"abc"_qs, 0}}},
    };
    for (const TLayoutCase &c : cases) {
        // The wrapped cases leave room for nine characters.
        auto view = MakeView(c.Wrap ? 2 + 9 * DigitWidth() : 640);
        view->SetTextEncoding(c.Encoding);
        // Sets the width for the binary row: its 11 bytes become a line of 8 and a line of 3 that
        // starts at offset 8 and shows the tab as a dot.
        view->SetTextWidth(8);
        // With room for nine characters, "aaa bbb ccc" breaks at the space at offset 7. That space
        // is left out of the line string, yet the next line starts at 8. The unbroken word has no
        // space to break at, so it is cut after nine characters.
        view->SetTextWrap(c.Wrap);
        view->SetMode(c.Mode);
        ASSERT_TRUE(view->Open(writeFile(QStringLiteral("layout.txt"), c.Content))) << c.Name;
        EXPECT_EQ(PageLines(*view), c.Expected) << c.Name;
        // An empty name closes the file, so the view has let go of layout.txt before the next case
        // writes it again.
        view->Open(QString());
    }
}

// Rebuilds a classic hex dump from the offset width, GetHex and the line strings, so a
// disagreement between these three shows up in one comparison.
TEST_F(NyBinHexTest, HexDumpOfAFortyByteFile)
{
    QByteArray content;
    // Bytes 0 to 31 run through the alphabet and start again at A after 26 letters; bytes 32 to 39
    // hold their own index, 0x20 to 0x27. Forty bytes make two full lines of 16 and a short one of
    // 8.
    for (int i = 0; i < 40; ++i)
        content += char(i < 32 ? 'A' + i % 26 : i);
    auto view = MakeView(900);
    view->SetMode(vbmodeHex);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("forty.bin"), content)));

    QStringList dump;
    const TStrPositions &map = view->Strings();
    for (int i = 0; i < map.Count(); ++i) {
        const TStrPosRecord &line = map.Record(i);
        QString text = QString::number(line.Pos, 16).toUpper().rightJustified(view->HexOffsetLen(), u'0') + u':';
        // The second condition ends the short last line at offset 40. The ninth byte of a line
        // gets two spaces in front, which marks the middle of the 16.
        for (qint64 pos = line.Pos; pos < line.Pos + 16 && pos < content.size(); ++pos)
            text += (pos - line.Pos == 8 ? u"  "_qs : u" "_qs) + view->GetHex(pos);
        dump << text + u" | "_qs + line.Str;
    }
    // The last line has two spaces after the bar because its first byte, 0x20, is itself a space.
    EXPECT_EQ(dump, (QStringList{
                        u"00000000: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50 | ABCDEFGHIJKLMNOP"_qs,
                        u"00000010: 51 52 53 54 55 56 57 58  59 5A 41 42 43 44 45 46 | QRSTUVWXYZABCDEF"_qs,
                        u"00000020: 20 21 22 23 24 25 26 27 |  !\"#$%&'"_qs,
                    }));
}

// Pins the pixel layout of a hex line with an eight-digit offset: cells start at column 11, the
// text margin is at column 60 and the text at 61.
TEST_F(NyBinHexTest, HexLineGeometry)
{
    auto view = MakeView(900);
    view->SetMode(vbmodeHex);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("geometry.bin"), QByteArray(40, 'k'))));
    const int w = DigitWidth();
    const int x0 = view->LeftTextX();
    // A reference to the view's own page map, not a copy, so after the later SetPosOffset it
    // describes the new page.
    const TStrPositions &map = view->Strings();
    ASSERT_EQ(map.HexCellCount(), 16);
    // Cells are three columns wide, with one extra column after the eighth. Cell 7 starts at 11 +
    // 21 = 32 and ends at 35, cell 8 starts at 12 + 24 = 36, and cell 15 starts at 57 and ends at
    // the margin, 60.
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(map.HexCellX(j), x0 + (j <= 7 ? 11 + 3 * j : 12 + 3 * j) * w) << "cell " << j;
    EXPECT_EQ(map.HexCellWidth(), 3 * w);
    EXPECT_EQ(map.HexMargin(), x0 + 60 * w);
    EXPECT_EQ(map.Record(0).Pnt.x(), x0 + 61 * w);

    const QColor lines(128, 128, 128);
    const int y = view->FontHeight() / 2;
    // The separators stand at the column boundaries before the first cell, between the two groups
    // of eight and before the text. A hit on either pixel beside the boundary is accepted, so the
    // test does not fix which side the line is drawn on.
    for (const int column : {10, 35, 60}) {
        const int x = x0 + column * w;
        EXPECT_TRUE(view->Bitmap().pixelColor(x, y) == lines || view->Bitmap().pixelColor(x - 1, y) == lines)
            << "separator at " << column;
    }

    // On the last, short line only the existing cells are recorded.
    view->SetPosOffset(32);
    // From offset 32 only 8 of the 40 bytes remain, so cells 0 to 7 have positions and cell 8
    // reports 0.
    ASSERT_EQ(map.Count(), 1);
    EXPECT_EQ(map.HexCellX(7), x0 + (11 + 21) * w);
    EXPECT_EQ(map.HexCellX(8), 0);
}

// The file size picks the number of offset digits, and an empty file has no offset column. The
// step from 8 to 10 digits comes at 4294967296 bytes, even though the last byte of such a file is
// still at offset FFFFFFFF.
TEST_F(NyBinHexTest, OffsetColumnWidth)
{
    struct TCase {
        qint64 Size;
        int Digits;
    } const cases[] = {{0, 0}, {1, 8}, {4294967295LL, 8}, {4294967296LL, 10}, {0x10000000000LL, 12}};
    for (const TCase &c : cases) {
        auto view = MakeView();
        // The size is part of the name, so the cases do not share a file.
        ASSERT_TRUE(view->Open(SparseFile(QStringLiteral("size-%1").arg(c.Size), c.Size))) << c.Size;
        EXPECT_EQ(view->HexOffsetLen(), c.Digits) << c.Size;
        EXPECT_EQ(view->PosPercent(), 0) << c.Size;
    }
}

// The allocation is three times the slide distance: 135000 bytes in the byte modes and 270000 in
// the two modes that work with 16-bit units. The sizes must follow SetMode while a file is already
// open.
TEST_F(NyBinHexTest, BufferSizesFollowTheMode)
{
    auto view = MakeView();
    const QString path = writeFile(QStringLiteral("b.txt"), "abc");
    struct TCase {
        TNyBinHexMode Mode;
        int Slide;
    } const cases[] = {{vbmodeText, 45000}, {vbmodeHex, 45000}, {vbmodeUnicode, 90000}, {vbmodeUHex, 90000}};
    ASSERT_TRUE(view->Open(path));
    for (const TCase &c : cases) {
        view->SetMode(c.Mode);
        EXPECT_EQ(view->BufferMaxOffset(), c.Slide);
        EXPECT_EQ(view->BufferAllocSize(), 3 * c.Slide);
    }
}

// The content has ten-byte lines, so line starts are multiples of 10 in text mode, while hex mode
// aligns to multiples of 16.
TEST_F(NyBinHexTest, ModeSwitchKeepsPositionAndSelection)
{
    const QByteArray content = QByteArray("123456789\n").repeated(100);
    auto view = MakeView();
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("lines.txt"), content)));
    view->SetPosOffset(100);
    EXPECT_EQ(view->PosOffset(), 100);
    view->SetPosOffset(105);
    EXPECT_EQ(view->PosOffset(), 100) << "the page starts at the line that holds the offset";
    view->SetSelection(105, 10, false, false, true);
    view->SetMode(vbmodeHex);
    // The top offset 100 is rounded down to 100 / 16 * 16 = 96. The selection is a byte range and
    // is not aligned, so it stays at 105 with length 10.
    EXPECT_EQ(view->PosOffset(), 96);
    EXPECT_EQ(view->SelStart(), 105);
    EXPECT_EQ(view->SelLength(), 10);

    QBuffer stream;
    stream.setData(content);
    stream.open(QIODevice::ReadOnly);
    ASSERT_TRUE(view->OpenStream(&stream));
    view->SetPosOffset(320);
    // 320 is a multiple of 16, so hex mode keeps it unchanged. The switch to text below then
    // starts a stream at 0 again, unlike the file above, which kept its place.
    EXPECT_EQ(view->PosOffset(), 320);
    view->SetMode(vbmodeText);
    EXPECT_EQ(view->PosOffset(), 0);
}

// A byte order mark decides the format, and content without one is taken as little-endian. A
// single byte holds no complete unit, so the page stays empty and the offset column has no digits.
TEST_F(NyBinHexTest, UnicodeByteOrder)
{
    struct TCase {
        QByteArray Content;
        TNyUnicodeFormat Format;
        bool Empty;
    } const cases[] = {
        {QByteArray("\xFE\xFF\0a", 4), vbUnicodeFmtBE, false},
        {QByteArray("\xFF\xFE" "a\0", 4), vbUnicodeFmtLE, false},
        {QByteArray("a\0", 2), vbUnicodeFmtLE, false},
        {QByteArray("a"), vbUnicodeFmtLE, true},
    };
    for (const TCase &c : cases) {
        auto view = MakeView();
        view->SetMode(vbmodeUnicode);
        ASSERT_TRUE(view->Open(writeFile(QStringLiteral("u.txt"), c.Content)));
        EXPECT_EQ(view->FileUnicodeFormat(), c.Format) << c.Content.toHex().toStdString();
        EXPECT_EQ(view->Strings().Count() == 0, c.Empty) << c.Content.toHex().toStdString();
        EXPECT_EQ(view->HexOffsetLen(), c.Empty ? 0 : 8);
    }
}

// The units are stored low byte first: 42 20 at offset 2 reads as 2042. Offset 4 is just past the
// end and gives an empty string, not an error.
TEST_F(NyBinHexTest, UnicodeHexShowsWholeUnits)
{
    auto view = MakeView();
    view->SetMode(vbmodeUHex);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("u.txt"), QByteArray("\x41\x00\x42\x20", 4))));
    EXPECT_EQ(view->GetHex(0), u"0041"_qs);
    EXPECT_EQ(view->GetHex(2), u"2042"_qs) << "the last unit has both of its bytes";
    EXPECT_EQ(view->GetHex(4), QString());
}

// The cases share one view, so a setting keeps the value an earlier case left behind. The getter
// is what reveals the clamping, for example 18 becoming 16, the next lower multiple of 4.
TEST_F(NyBinHexTest, SettersClamp)
{
    auto view = MakeView();
    struct TCase {
        const char *Name;
        // Setter and getter are wrapped in functions so that one table can cover different
        // properties. The lambdas capture the view by reference and must not outlive this test.
        std::function<void(int)> Set;
        std::function<int()> Get;
        int Value;
        int Expected;
    } const cases[] = {
        {"hex width down to a multiple of 4", [&](int v) { view->SetTextWidthHex(v); }, [&] { return view->TextWidthHex(); }, 18, 16},
        {"hex width at least 2", [&](int v) { view->SetTextWidthHex(v); }, [&] { return view->TextWidthHex(); }, 3, 2},
        {"Unicode hex width", [&](int v) { view->SetTextWidthUHex(v); }, [&] { return view->TextWidthUHex(); }, 13, 12},
        {"binary width", [&](int v) { view->SetTextWidth(v); }, [&] { return view->TextWidth(); }, 1000, 300},
        {"line number step low", [&](int v) { view->SetTextGutterLinesStep(v); }, [&] { return view->TextGutterLinesStep(); }, 0, 1},
        {"line number step high", [&](int v) { view->SetTextGutterLinesStep(v); }, [&] { return view->TextGutterLinesStep(); }, 11, 10},
        {"clipboard limit low", [&](int v) { view->SetMaxClipboardDataSizeMb(v); }, [&] { return view->MaxClipboardDataSizeMb(); }, 4, 8},
        {"clipboard limit high", [&](int v) { view->SetMaxClipboardDataSizeMb(v); }, [&] { return view->MaxClipboardDataSizeMb(); }, 1000, 256},
        {"tab size", [&](int v) { view->SetTextTabSize(v); }, [&] { return view->TextTabSize(); }, 1, 2},
        {"search indent", [&](int v) { view->SetTextSearchIndentVert(v); }, [&] { return view->TextSearchIndentVert(); }, 81, 80},
        {"line index size", [&](int v) { view->SetTextGutterLinesBufSize(v); }, [&] { return view->TextGutterLinesBufSize(); }, 1, 1024},
        {"maximal line length", [&](int v) { view->SetMaxLengths(vbmodeText, v); }, [&] { return view->GetMaxLengths(vbmodeText); }, 5000, 2048},
    };
    for (const TCase &c : cases) {
        c.Set(c.Value);
        EXPECT_EQ(c.Get(), c.Expected) << c.Name;
    }

    view->SetTextWidthHex(300);
    view->SetMaxLengths(vbmodeHex, 100);
    EXPECT_EQ(view->TextWidthHex(), 100) << "a smaller maximum clamps the width again";
    // Switching the fitting on and off again leaves the width at 16; the 100 set before is not
    // brought back.
    view->SetTextWidthFitHex(true);
    view->SetTextWidthFitHex(false);
    EXPECT_EQ(view->TextWidthHex(), 16);
}

TEST_F(NyBinHexTest, LineIndexAndLineNumbers)
{
    auto view = MakeView();
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("index.txt"), "a\rb\nc\r\nd\nlast")));
    view->SetPosLine(3);
    EXPECT_EQ(view->PosOffset(), 4);
    EXPECT_EQ(view->PosLine(), 3);
    view->SetPosLine(5);
    EXPECT_EQ(view->PosOffset(), 9);
    EXPECT_EQ(view->PosLine(), 5) << "the last line of a fully indexed file has its number";
    view->SetPosLine(1);
    EXPECT_EQ(view->PosLine(), 1);

    // Beyond the indexed start of a file the number is unknown.
    view->SetTextGutterLinesBufSize(1024);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("many.txt"), QByteArray("x\n").repeated(2000))));
    view->SetPosOffset(3000);
    EXPECT_EQ(view->PosOffset(), 3000);
    // Zero means unknown, which is why real numbers start at 1. Counting two-byte lines up to
    // offset 3000 would give 1501, but the limited index does not reach that far.
    EXPECT_EQ(view->PosLine(), 0);
    view->SetPosOffset(500);
    // Offset 500 lies within the index: 500 / 2 + 1 = 251. Having visited an unknown position does
    // not spoil the known ones.
    EXPECT_EQ(view->PosLine(), 251);

    view->SetTextGutter(true);
    view->SetTextGutterLinesStep(1);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("long.txt"), QByteArray(301, 'x') + "\nend")));
    EXPECT_GE(view->GutterWidth(), 10);
    EXPECT_EQ(view->LeftTextX(), view->GutterWidth() + 2);
    // The 301 characters take two page lines, at 0 and 300; the break is at 301 and "end" starts
    // at 302. The checks below rely on this split.
    ASSERT_EQ(PageLines(*view).size(), 3u);
    EXPECT_EQ(view->LineNumberOfLineStart(0), 1);
    EXPECT_EQ(view->LineNumberOfLineStart(300), 0) << "the continuation of a long line has no number";
    EXPECT_EQ(view->LineNumberOfLineStart(302), 2);
    EXPECT_EQ(view->LineNumberOfPos(301), 1);
}

// Walks forward to the end and back to the start, recording the page positions. The contents are
// larger than the view's buffer, for example 300000 bytes against 135000 in text mode, so the walk
// crosses places where the buffer has to be moved.
TEST_F(NyBinHexTest, PagingThroughALongTextLandsOnLineStarts)
{
    struct TCase {
        const char *Name;
        const char *LineBreak;
        bool Utf16;
        bool Wrap;
    } const cases[] = {{"LF", "\n", false, false},
                       {"CR LF", "\r\n", false, false},
                       {"UTF-16 LF", "\n", true, false},
                       {"wrapped", "\n", false, true}};
    for (const TCase &c : cases) {
        QString text;
        // The run of dashes varies from 0 to 70, so line lengths differ and pages cover different
        // numbers of bytes. A fixed step could not pass by accident.
        for (int i = 0; text.size() < (c.Wrap ? 150000 : 300000); ++i)
            text += u"line "_qs + QString::number(i) + u" and "_qs + QString(i % 71, u'-') + QLatin1String(c.LineBreak);
        // The units are written in the machine's byte order without a mark, and the view reads
        // such a file as little-endian, so this case needs a little-endian machine.
        const QByteArray content = c.Utf16
            ? QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)
            : text.toLatin1();
        const int charSize = c.Utf16 ? 2 : 1;
        // Wrapped pages may start inside a line.
        const auto isLineStart = [&](qint64 APos) { return c.Wrap || text[APos / charSize - 1] == u'\n'; };

        auto view = MakeView(c.Wrap ? 2 + 30 * DigitWidth() : 640);
        view->SetTextWrap(c.Wrap);
        view->SetMode(c.Utf16 ? vbmodeUnicode : vbmodeText);
        ASSERT_TRUE(view->Open(writeFile(QStringLiteral("long.txt"), content)));
        std::vector<qint64> pages{0};
        // The cap ends the walk if paging down stops making progress; the assertion after the loop
        // then reports it as a failure.
        while (!view->ViewAtEnd() && pages.size() < 10000) {
            // Has to be read before PosPageDown, since it describes the page being left.
            const qint64 pageSize = view->ViewPageSize();
            view->PosPageDown();
            const qint64 pos = view->PosOffset();
            ASSERT_TRUE(isLineStart(pos)) << c.Name << " at " << pos;
            if (!view->ViewAtEnd()) {
                EXPECT_EQ(pos - pages.back(), pageSize) << "the next page starts after the last line shown";
            }
            pages.push_back(pos);
        }
        ASSERT_TRUE(view->ViewAtEnd()) << c.Name;
        // The last entry is the current position. Dropping it leaves the page before on top, which
        // is where the first PosPageUp must land.
        pages.pop_back();
        while (!pages.empty()) {
            view->PosPageUp();
            EXPECT_EQ(view->PosOffset(), pages.back()) << c.Name;
            pages.pop_back();
        }
        view->SetPosOffset(content.size() / 2);
        EXPECT_TRUE(isLineStart(view->PosOffset())) << c.Name;
        // An offset inside a line moves back to a line start, never forward past the requested
        // byte.
        EXPECT_LE(view->PosOffset(), content.size() / 2) << c.Name;
    }
}

// With nothing to show, the page size is 0 and paging down cannot advance, so a loop that waits
// for ViewAtEnd ends only if the view reports the end by itself.
TEST_F(NyBinHexTest, ASourceShorterThanOneCharacterShowsItsEnd)
{
    const struct {
        const char *Name;
        QByteArray Content;
        TNyBinHexMode Mode;
    } cases[] = {
        {"empty, text", "", vbmodeText},
        {"empty, hex", "", vbmodeHex},
        {"empty, UTF-16", "", vbmodeUnicode},
        {"one byte, UTF-16", "a", vbmodeUnicode},
        {"one byte, UTF-16 hex", "a", vbmodeUHex},
    };
    for (const auto &c : cases) {
        auto view = MakeView();
        view->SetMode(c.Mode);
        ASSERT_TRUE(view->Open(writeFile(QStringLiteral("short.bin"), c.Content))) << c.Name;
        // A reader pages down until the view says it shows the end.
        for (int page = 0; page < 3 && !view->ViewAtEnd(); ++page)
            view->PosPageDown();
        EXPECT_TRUE(view->ViewAtEnd()) << c.Name;
        EXPECT_EQ(view->ViewPageSize(), 0) << c.Name;
        EXPECT_EQ(view->PosOffset(), 0) << c.Name;
    }
    // A longer source assigned afterwards is not at its end.
    auto view = MakeView();
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("empty.txt"))));
    ASSERT_TRUE(view->ViewAtEnd());
    QString longText;
    for (int i = 0; i < 200; ++i)
        longText += QStringLiteral("line %1\n").arg(i);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("long.txt"), longText.toLatin1())));
    EXPECT_FALSE(view->ViewAtEnd());
}

// Both the offsets and the scroll calculations need 64 bits at this size. The 7 odd bytes leave a
// partial last hex line.
TEST_F(NyBinHexTest, ScrollPositionsOfAFileOver4GiB)
{
    const qint64 size = 5LL * 1024 * 1024 * 1024 + 7;
    auto view = MakeView();
    view->SetMode(vbmodeHex);
    ASSERT_TRUE(view->Open(SparseFile(QStringLiteral("big.bin"), size)));
    EXPECT_EQ(view->HexOffsetLen(), 10);
    TNyScrollInfo info = view->VertScrollInfo();
    EXPECT_EQ(info, (TNyScrollInfo{0, 32767, 1, 0}));

    view->PosEnd();
    const int lines = view->LinesPerPage();
    // The last line starts at 5368709120, the size rounded down to a multiple of 16. The top is
    // that minus the remaining lines of the page, so the last line sits at the bottom of the
    // window.
    EXPECT_EQ(view->PosOffset(), (size / 16) * 16 - qint64(lines - 1) * 16);
    EXPECT_EQ(view->PosOffset(), view->EndViewPos());
    EXPECT_TRUE(view->ViewAtEnd());
    info = view->VertScrollInfo();
    EXPECT_EQ(info.Pos, int(32767 * view->PosOffset() / size));
    // The position is a little below the size, so 32767 * position / size falls just short of
    // 32767 and is rounded down to 32766.
    EXPECT_EQ(info.Pos, 32767 - 1) << "the thumb stands at the bottom";
    EXPECT_EQ(view->Strings().Record(view->Strings().Count() - 1).Str.length(), 7);

    view->SetPosPercent(50);
    // Half the size is 2684354563, which is aligned down to 2684354560. That is slightly less than
    // half, so the percentage read back is 49 and not 50.
    EXPECT_EQ(view->PosOffset(), size / 2 / 16 * 16);
    EXPECT_EQ(view->PosPercent(), 49);

    // The text mode: lines of the maximal length, as the file holds no breaks.
    view->SetMode(vbmodeText);
    view->PosEnd();
    // Sparse zeros contain no line break, so lines are cut at 300 bytes. The bound allows one line
    // more than the page holds.
    EXPECT_GT(view->PosOffset(), size - qint64(lines + 1) * 300);
    EXPECT_TRUE(view->ViewAtEnd());
    EXPECT_EQ(view->Strings().Record(view->Strings().Count() - 1).EndPos(1), size);
    view->PosBegin();
    EXPECT_EQ(view->PosOffset(), 0);
    EXPECT_EQ(PageLines(*view)[1].Pos, 300);
}

// A million bytes make 62500 hex lines, too many for the scroll range, so thumb position and page
// are scaled to 32767. Offset 500000 gives 16383 after rounding down.
TEST_F(NyBinHexTest, VerticalScrollBarRange)
{
    auto view = MakeView();
    view->SetMode(vbmodeHex);
    ASSERT_TRUE(view->Open(SparseFile(QStringLiteral("million.bin"), 1000000)));
    view->SetPosOffset(500000);
    const TNyScrollInfo info = view->VertScrollInfo();
    EXPECT_EQ(info.Max, 32767) << "62500 lines clamped";
    EXPECT_EQ(info.Pos, int(32767LL * 500000 / 1000000));
    EXPECT_EQ(info.Page, std::max(1, int(32767LL * view->LinesPerPage() * 16 / 1000000)));
    // A Qt scroll bar's maximum is the highest value the thumb can take and leaves out the page,
    // whereas Max here includes it.
    EXPECT_EQ(view->verticalScrollBar()->maximum(), info.Max - info.Page + 1);
    EXPECT_EQ(view->verticalScrollBar()->value(), info.Pos);

    // Dragging the thumb to the middle lands in the middle of the file.
    view->verticalScrollBar()->setSliderPosition(16000);
    // The inverse scaling rounds twice: 1000000 * 16000 / 32767 is 488296, and aligning to 16
    // gives 488288.
    EXPECT_EQ(view->PosOffset(), 1000000LL * 16000 / 32767 / 16 * 16);

    // A small file whose page shows all of it in a text mode has no bar.
    view->SetMode(vbmodeText);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("small.txt"), "a\nb\n")));
    EXPECT_EQ(view->VertScrollInfo(), TNyScrollInfo());
}

TEST_F(NyBinHexTest, DisabledViewDrawsInGrey)
{
    auto view = MakeView();
    view->SetMode(vbmodeHex);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("grey.bin"), "Hello, grey world! 0123456789")));
    // Counts exact colour matches and fetches the bitmap on each call, so a count taken after
    // disabling the view sees the newly drawn page.
    const auto countColor = [&](const QColor &AColor) {
        int count = 0;
        const QImage &image = view->Bitmap();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == AColor;
        return count;
    };
    const QColor navy(0, 0, 128);
    const QColor lines(128, 128, 128);
    const QColor grey = view->palette().color(QPalette::Disabled, QPalette::Text);
    // These two assertions give the later zero counts their meaning: the colours have to be
    // present before their absence says anything.
    ASSERT_GT(countColor(navy), 0);
    ASSERT_GT(countColor(lines), 0);
    view->setEnabled(false);
    EXPECT_EQ(countColor(navy), 0);
    EXPECT_EQ(countColor(lines), 0);
    EXPECT_EQ(countColor(view->palette().color(QPalette::Active, QPalette::Text)), 0);
    EXPECT_GT(countColor(grey), 0);
}

// The hex column's background set to the window's colour follows the
// widget's palette, and the digits' colours, chosen for a light window,
// still read on a dark one.
TEST_F(NyBinHexTest, HexColumnFollowsTheThemeAndItsDigitsStayReadable)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto view = MakeView();
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, dark ? Qt::black : Qt::white);
        palette.setColor(QPalette::Text, dark ? Qt::white : Qt::black);
        view->setPalette(palette);
        view->SetTextColorHexBack(TNyColor(0xFF000005)); // the window's colour
        // Blue is in the high byte of these values: 0x800000 is drawn as QColor(0, 0, 128) and
        // 0xFF0000 as QColor(0, 0, 255).
        view->SetTextColorHex(0x800000);
        view->SetTextColorHex2(0xFF0000);
        view->SetMode(vbmodeHex);
        ASSERT_TRUE(view->Open(writeFile(QStringLiteral("theme.bin"), QByteArray(64, char(0x88)))));
        const QImage &image = view->Bitmap();
        const int w = DigitWidth();
        // Between the first two cells: the column's background.
        EXPECT_EQ(image.pixelColor(view->LeftTextX() + 13 * w + w / 2, 1), palette.color(QPalette::Base));
        int darkBlue = 0, readable = 0;
        // Scans the first line from the first cell's column, 11, to the end of the last cell's
        // digits, 57 + 2 = 59, so neither the offsets nor the text column are counted.
        for (int x = view->LeftTextX() + 11 * w; x < view->LeftTextX() + 59 * w; ++x)
            for (int row = 0; row < view->FontHeight(); ++row) {
                const QColor pixel = image.pixelColor(x, row);
                // The chosen blues must vanish on black, where they would be hard to read, but
                // remain on white. Looking for readable pixels as well rules out passing with
                // digits that were not drawn.
                darkBlue += pixel == QColor(0, 0, 128) || pixel == QColor(0, 0, 255);
                readable += ContrastRatio(pixel, palette.color(QPalette::Base)) >= 4.5;
            }
        EXPECT_GT(readable, 0);
        if (dark)
            EXPECT_EQ(darkBlue, 0);
        else
            EXPECT_GT(darkBlue, 0) << "a light window keeps the chosen colours";
    }
}

TEST_F(NyBinHexTest, ReadErrorPage)
{
    auto view = MakeView();
    TFailingDevice device(1000);
    // Opening succeeds even though reading fails. The failure shows in FileReadOK and in a page
    // without lines.
    ASSERT_TRUE(view->OpenStream(&device));
    EXPECT_FALSE(view->FileReadOK());
    EXPECT_EQ(view->Strings().Count(), 0);
    const QImage &image = view->Bitmap();
    // A band two text lines high around the middle, half the image wide. Searching an area leaves
    // the exact place of the red message open.
    const QRect centre(image.width() / 4, image.height() / 2 - view->FontHeight(), image.width() / 2,
                       2 * view->FontHeight());
    int red = 0;
    for (int y = centre.top(); y <= centre.bottom(); ++y)
        for (int x = centre.left(); x <= centre.right(); ++x)
            red += image.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_GT(red, 0);
}

TEST_F(NyBinHexTest, OpeningAndClosing)
{
    auto view = MakeView();
    const QString folder = makeDir(QStringLiteral("folder"));
    // A folder exists but cannot be opened as a file, which is a different case from the missing
    // name below.
    EXPECT_FALSE(view->Open(folder));
    EXPECT_FALSE(view->Open(folder)) << "a failed name is tried again";
    EXPECT_FALSE(view->Open(pathOf(QStringLiteral("missing.txt"))));

    const QString path = writeFile(QStringLiteral("a.txt"), "abc");
    EXPECT_TRUE(view->Open(path));
    EXPECT_EQ(view->FileSize(), 3);
    EXPECT_TRUE(view->Open(path));
    // An empty name closes the current file and counts as success, leaving size and page empty.
    EXPECT_TRUE(view->Open(QString()));
    EXPECT_EQ(view->FileSize(), 0);
    EXPECT_EQ(view->Strings().Count(), 0);

    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("empty.txt"))));
    // An empty file has to report 0 percent although there is no size to divide by.
    EXPECT_EQ(view->PosPercent(), 0);
    EXPECT_EQ(view->Strings().Count(), 0);
    EXPECT_THROW(TNyBinHex().Reload(), EAssertionFailed);
}

// The characters take 2, 3 and 1 bytes, so they start at offsets 0, 2 and 5 while each fills one
// column on screen.
TEST_F(NyBinHexTest, MultiByteTextMapsClicksToBytes)
{
    auto view = MakeView();
    view->SetTextEncoding(CodepageUtf8);
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("utf8.txt"), "\xC3\xA9\xE2\x82\xAC!")));
    const int w = DigitWidth();
    const int x = view->LeftTextX();
    const TNyCanvas canvas = view->Canvas();
    const TNyBinHexOutputOptions options = view->OutputOptions();
    // One pixel into the third column gives offset 5, and one pixel into the second gives 2. A
    // mapping that counted characters would return 2 and 1.
    EXPECT_EQ(view->Strings().GetPosFromCoord(canvas, x + 2 * w + 1, 1, options, true), 5);
    EXPECT_EQ(view->Strings().GetPosFromCoord(canvas, x + w + 1, 1, options, true), 2);

    // A selection of the euro sign's bytes inverts exactly its character.
    view->SetSelection(2, 3, false, false, true);
    const QColor base = view->palette().color(QPalette::Base);
    // Single pixels near the bottom of the line are compared: one inside the euro sign's column,
    // one just left of it and one just right of it. Only the inside one may differ from the
    // background.
    const int y = view->FontHeight() - 2;
    EXPECT_NE(view->Bitmap().pixelColor(x + w + 1, y), base);
    EXPECT_EQ(view->Bitmap().pixelColor(x + w - 1, y), base);
    EXPECT_EQ(view->Bitmap().pixelColor(x + 2 * w + 1, y), base);
}

// Every warning Qt writes while a scope runs (font engines report missing
// glyph tables through it), kept instead of reaching standard error.
class TWarningCapture {
public:
    // The message list outlives any one capture, so it is emptied here; otherwise messages from an
    // earlier case would count against this one.
    TWarningCapture() : FPrevious(qInstallMessageHandler(&Handle)) { Messages().clear(); }
    // Puts the previous handler back even when a fatal assertion leaves the scope early. Captures
    // therefore have to end in the reverse order of their creation.
    ~TWarningCapture() { qInstallMessageHandler(FPrevious); }
    // A copy would restore the handler a second time, possibly while another capture is active.
    TWarningCapture(const TWarningCapture &) = delete;
    TWarningCapture &operator=(const TWarningCapture &) = delete;
    // Qt's handler is a plain function pointer with no room for an object, so the list it writes
    // to has to be static.
    static QStringList &Messages()
    {
        static QStringList messages;
        return messages;
    }

private:
    // The message type is ignored, so debug and information output is recorded too and would fail
    // a test that expects silence.
    static void Handle(QtMsgType, const QMessageLogContext &, const QString &AText) { Messages() << AText; }
    QtMessageHandler FPrevious;
};

TEST_F(NyBinHexTest, ABinaryFileIsDrawnWithoutFontWarnings)
{
    QByteArray bytes;
    // Gives each byte value 16 times. In the UTF-16 modes the pairs also form broken text: D8 D9
    // reads as D9D8, a high surrogate followed by another high one instead of a low one.
    for (int i = 0; i < 4096; ++i)
        bytes += char(i % 256);
    const QString path = writeFile(QStringLiteral("all bytes.bin"), bytes);
    const struct {
        const char *Name;
        TNyBinHexMode Mode;
        int Encoding;
        bool OemSpecial;
    } cases[] = {
        {"text, ANSI", vbmodeText, CodepageIndexAnsi, false},
        {"text, OEM with its own font", vbmodeText, CodepageIndexOem, true},
        {"binary, OEM", vbmodeBinary, CodepageIndexOem, false},
        {"hex, Latin-1", vbmodeHex, CodepageIndexLatin1, false},
        {"hex, OEM with its own font", vbmodeHex, CodepageIndexOem, true},
        {"UTF-16", vbmodeUnicode, CodepageUtf8, false},
        {"UTF-16 hex", vbmodeUHex, CodepageUtf8, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the view, so messages are already captured while the view is built, and
        // the handler is still in place when it is destroyed.
        TWarningCapture capture;
        // The application's own font, as a user's viewer has it.
        auto view = std::make_unique<TTestBinHex>();
        view->resize(900, 600);
        view->show();
        view->SetTextOemSpecial(c.OemSpecial);
        view->SetTextEncoding(c.Encoding);
        view->SetMode(c.Mode);
        ASSERT_TRUE(view->Open(path));
        view->SetTextNonPrintable(true);
        view->PosPageDown();
        // Renders the widget at once, without waiting for the event loop, so warnings raised by
        // painting arrive before the check.
        view->grab();
        EXPECT_TRUE(TWarningCapture::Messages().isEmpty()) << TWarningCapture::Messages().join('\n').toStdString();
    }
}

TEST_F(NyBinHexTest, FontSizeSteps)
{
    auto view = MakeView();
    ASSERT_TRUE(view->Open(writeFile(QStringLiteral("f.txt"), "abc")));
    const int height = view->FontHeight();
    EXPECT_TRUE(view->IncreaseFontSize(true));
    EXPECT_GT(view->FontHeight(), height);
    // 72 points is the upper limit of the steps: from there IncreaseFontSize changes nothing and
    // returns false.
    QFont largest = BinHexTestFont();
    largest.setPointSize(72);
    view->setFont(largest);
    EXPECT_FALSE(view->IncreaseFontSize(true));
}

// Compares no pixels; it passes when each mode can be drawn and saved. The images are meant for
// looking at.
TEST_F(NyBinHexTest, ScreenshotOfEachMode)
{
    QByteArray bytes = "Quillenmark text view\r\n\tTabbed line with \x01 control\n"
                       "UTF-8: \xC3\xA9t\xC3\xA9, \xE2\x82\xAC 5\n";
    // Appends the values 0, 4 and so on up to 124, which mixes control characters with printable
    // ones.
    for (int i = 0; i < 32; ++i)
        bytes += char(i * 4);
    const QString text = u"\uFEFFQuillenmark text view\r\n\tUTF-16 line: \u00E9t\u00E9, \u20AC 5\nLast line"_qs;
    const QString path8 = writeFile(QStringLiteral("shot8.txt"), bytes);
    const QString path16 = writeFile(QStringLiteral("shot16.txt"),
                                     QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
    // The folder is beside the test program and not in the temporary one, so the images remain
    // after the run and are overwritten by the next.
    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_qs;
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        TNyBinHexMode Mode;
        const char *Name;
    } modes[] = {{vbmodeText, "text"}, {vbmodeBinary, "binary"}, {vbmodeHex, "hex"}, {vbmodeUnicode, "unicode"},
                 {vbmodeUHex, "uhex"}};
    for (const auto &mode : modes) {
        auto view = MakeView(760, 240);
        view->SetTextEncoding(CodepageUtf8);
        view->SetTextGutter(true);
        view->SetTextNonPrintable(true);
        view->SetMode(mode.Mode);
        ASSERT_TRUE(view->Open(mode.Mode == vbmodeUnicode || mode.Mode == vbmodeUHex ? path16 : path8));
        // The range is in bytes, so it marks different text per file: "ark te" in the 8-bit file,
        // but the three characters "lle" in the UTF-16 file, where the mark and "Qui" fill the
        // first 8 bytes.
        view->SetSelection(8, 6, false, false, true);
        const QString file = folder + QStringLiteral("/NyBinHex-%1.png").arg(QLatin1String(mode.Name));
        EXPECT_TRUE(view->grab().save(file)) << file.toStdString();
    }
}

} // namespace
