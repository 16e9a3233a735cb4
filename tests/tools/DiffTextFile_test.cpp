/*
 * Holds the diff text reader against the wide line reader: random byte strings go through both,
 * and the lines, character set and line-break style must agree. The same bytes then go to the
 * piecewise reader in small random cuts, which must give the same text as one read of the whole.
 * The format carries a flag saying whether encoding the lines again yields the original bytes, and
 * the random test checks it by encoding them. A second test spells out the expected form of short
 * hand-written texts.
 */
#include "tools/DiffTextFile.h"

#include <QBuffer>
#include <QStringDecoder>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace tools;
using namespace foundation;

namespace {

// The lines as the wide line reader splits them, each 8-bit line decoded on
// its own.
struct TReaderLines {
    QStringList Lines;
    TStreamCharSet CharSet = csAnsi;
    TEOLStyle EOLStyle = esUnknown;
};

TReaderLines ReadWithLineReader(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TWideBufferedStreamReader reader(&buffer, false, 7);
    TReaderLines read;
    read.CharSet = reader.Charset();
    if (read.CharSet == csUnicode || read.CharSet == csUnicodeSwapped) {
        for (QString line; reader.GetWideLine(line) >= 0;)
            read.Lines << line;
    } else {
        // The UTF-8 byte-order mark is three bytes long, so the first line starts behind it.
        if (read.CharSet == csUtf8)
            reader.SetPosition(3);
        const auto encoding = read.CharSet == csUtf8 ? QStringConverter::Utf8 : QStringConverter::System;
        for (QByteArray line; reader.GetLine(line) >= 0;) {
            // A fresh stateless decoder for each line keeps a sequence cut off by a line break
            // from reaching into the next line: the bytes E2 82 at a line's end become replacement
            // characters there and then.
            QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
            read.Lines << QString(decoder.decode(line));
        }
    }
    read.EOLStyle = reader.EOLStyle();
    return read;
}

// The text read from the bytes given in pieces of random sizes, some of
// them written into the reader's room as a file read would, the room at
// times larger than what fills it.
TDiffTxtFileText ReadInPieces(const QByteArray &bytes, std::mt19937 &random)
{
    TDiffTxtFileReader reader(random() % 2 ? bytes.size() : 0);
    for (qsizetype at = 0; at < bytes.size();) {
        // Pieces of one to five bytes cut through byte-order marks, multi-byte characters and
        // two-byte line breaks, so the reader has to carry its state from one piece to the next.
        const qsizetype size = std::min<qsizetype>(1 + random() % 5, bytes.size() - at);
        const QByteArrayView piece = QByteArrayView(bytes).sliced(at, size);
        // The room may be up to two bytes larger than the piece, so the reader must go by the
        // count given to Added and not by the size asked for.
        char *const room = random() % 2 ? reader.Room(size + qsizetype(random() % 3)) : nullptr;
        if (room) {
            std::memcpy(room, piece.data(), size_t(size));
            reader.Added(size);
        } else {
            reader.Add(piece);
        }
        at += size;
    }
    return reader.Finish();
}

// Random texts built of the pieces that matter to splitting and decoding.
QByteArray RandomText(std::mt19937 &random)
{
    static const QByteArray heads[] = {"", "", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    // The zero byte needs an explicit length, as a plain literal would end before it.
    static const QByteArray pieces[] = {"a", "bc", "\n", "\r", "\r\n", "\n\r", "\xC3\xA9", "\xE2\x82",
                                        "\xEF\xBB\xBF", "\xFF", QByteArray(1, '\0'), "\xE2\x82\xAC"};
    QByteArray text = heads[random() % std::size(heads)];
    const int count = int(random() % 12);
    for (int i = 0; i < count; ++i)
        text += pieces[random() % std::size(pieces)];
    return text;
}

} // namespace

// Whatever the bytes, the lines, the character set and the line-break
// style are those of the wide line reader, and a text said to round-trip
// is written back byte for byte. Read in pieces, the text is the same.
TEST(DiffTextFileTest, ReadsAsTheLineReaderAndRoundTripsWhenItSaysSo)
{
    std::mt19937 random(41);
    int roundTrips = 0;
    for (int n = 0; n < 20000; ++n) {
        const QByteArray bytes = RandomText(random);
        SCOPED_TRACE(bytes.toHex(' ').toStdString());
        const TDiffTxtFileText text = ReadDiffTxtFile(bytes);
        const TReaderLines expected = ReadWithLineReader(bytes);
        ASSERT_EQ(text.Lines, expected.Lines);
        ASSERT_EQ(text.Format.CharSet, expected.CharSet);
        ASSERT_EQ(text.Format.EOLStyle, expected.EOLStyle);
        // This is an equality and not an implication: a flag left false for a text that does
        // encode back to its bytes fails as well.
        ASSERT_EQ(text.Format.RoundTrips, EncodeDiffTxtLines(text.Lines.toStringList(), text.Format) == bytes);
        roundTrips += text.Format.RoundTrips;
        const qsizetype longest = text.Lines.isEmpty() ? -1 : text.Longest;
        for (qsizetype i = 0; i < text.Lines.size(); ++i) {
            const qsizetype length = text.Lines.value(i).size();
            const qsizetype longestLength = text.Lines.value(longest).size();
            // Longest is the first of the longest lines: with lengths 2, 5, 5 it must be 1, as
            // lines before it are strictly shorter and later ones may tie.
            ASSERT_TRUE(i < longest ? length < longestLength : length <= longestLength);
        }
        const TDiffTxtFileText pieces = ReadInPieces(bytes, random);
        ASSERT_EQ(pieces.Lines, text.Lines);
        ASSERT_EQ(pieces.Longest, text.Longest);
        ASSERT_EQ(pieces.Format.CharSet, text.Format.CharSet);
        ASSERT_EQ(pieces.Format.EOLStyle, text.Format.EOLStyle);
        ASSERT_EQ(pieces.Format.LineBreak, text.Format.LineBreak);
        ASSERT_EQ(pieces.Format.FinalLineBreak, text.Format.FinalLineBreak);
        ASSERT_EQ(pieces.Format.RoundTrips, text.Format.RoundTrips);
    }
    EXPECT_GT(roundTrips, 1000) << "the inputs hold texts that round-trip";
}

TEST(DiffTextFileTest, FormTellsTheFirstBreakAndWhetherTheTextEndsWithOne)
{
    // Literals are split after a mark where the next letter is a hex digit and would extend the
    // escape. The UTF-16 cases give their length because they hold zero bytes; the last has nine,
    // so its final byte is half a character and decodes to one U+FFFD.
    struct Case {
        QByteArray bytes;
        QStringList lines;
        // The first break decides: "a\rb\n" gives "\r", and since its second break differs, the
        // text cannot round-trip.
        const char16_t *lineBreak;
        // An empty text counts as ending with a break, though it has no lines.
        bool finalLineBreak;
        bool roundTrips;
    } const cases[] = {
        {"", {}, u"\n", true, true},
        {"a\r\nb", {"a", "b"}, u"\r\n", false, true},
        {"a\n\rb\n\r", {"a", "b"}, u"\n\r", true, true},
        {"a\rb\n", {"a", "b"}, u"\r", true, false},
        {"a\r\n\n", {"a", ""}, u"\r\n", true, false},
        {"\xEF\xBB\xBF" "caf\xC3\xA9\n", {QStringLiteral("caf\u00E9")}, u"\n", true, true},
        {"x\xE2\x82\n", {QStringLiteral("x\uFFFD\uFFFD")}, u"\n", true, false},
        {QByteArray("\xFE\xFF\0a\0\n\0b", 8), {"a", "b"}, u"\n", false, true},
        {QByteArray("\xFF\xFE" "a\0\r\0\n\0b", 9), {"a", QStringLiteral("\uFFFD")}, u"\r\n", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        const TDiffTxtFileText text = ReadDiffTxtFile(c.bytes);
        EXPECT_EQ(text.Lines, c.lines);
        EXPECT_EQ(text.Format.LineBreak, QString::fromUtf16(c.lineBreak));
        EXPECT_EQ(text.Format.FinalLineBreak, c.finalLineBreak);
        EXPECT_EQ(text.Format.RoundTrips, c.roundTrips);
    }
}
