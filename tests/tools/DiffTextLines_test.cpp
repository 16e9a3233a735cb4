#include "tools/DiffTextLines.h"

#include "tools/Diff.h"

#include <gtest/gtest.h>

using namespace tools;
using namespace foundation;

namespace {

const QByteArray Samples[] = {
    "plain ascii", "", "  Mixed Case\tand blanks ", "caf\xC3\xA9 cr\xC3\xA8me", "x\xE2\x82", "\xEF\xBB\xBFmarked",
    "\xFF\xFE odd", "Caf\xC3\x89 CR\xC3\x88ME",
};

TDiffTxtLines Encoded(TStreamCharSet charSet)
{
    TDiffTxtLines lines(charSet);
    for (const QByteArray &sample : Samples)
        lines.AppendEncoded(sample);
    return lines;
}

TDiffTxtLines AsStrings(const TDiffTxtLines &lines)
{
    return lines.toStringList();
}

} // namespace

// Lines kept as bytes read, hash and compare exactly as the same lines
// kept as strings, under every option, so both sides of a comparison agree
// whichever way each holds its lines.
TEST(DiffTextLinesTest, BytesAndStringsOfTheSameLinesAgree)
{
    for (const TStreamCharSet charSet : {csAnsi, csUtf8}) {
        const TDiffTxtLines encoded = Encoded(charSet);
        const TDiffTxtLines strings = AsStrings(encoded);
        ASSERT_EQ(encoded.size(), qsizetype(std::size(Samples)));
        EXPECT_TRUE(encoded == strings);
        for (qsizetype i = 0; i < encoded.size(); ++i) {
            SCOPED_TRACE(Samples[i].toHex(' ').toStdString());
            bool lossy = false;
            EXPECT_EQ(encoded.value(i), DecodeDiffTxtLine(Samples[i], charSet, &lossy));
        }
        for (const bool ignoreCase : {false, true}) {
            for (const bool ignoreBlanks : {false, true}) {
                SCOPED_TRACE(std::to_string(ignoreCase) + std::to_string(ignoreBlanks));
                const QList<quint32> hashes = encoded.Hashes(ignoreCase, ignoreBlanks);
                EXPECT_EQ(hashes, strings.Hashes(ignoreCase, ignoreBlanks));
                for (qsizetype i = 0; i < encoded.size(); ++i) {
                    EXPECT_EQ(hashes[i], HashLine(strings.value(i), ignoreCase, ignoreBlanks));
                    for (qsizetype j = 0; j < encoded.size(); ++j) {
                        const bool same = SameLine(strings.value(i), strings.value(j), ignoreCase, ignoreBlanks);
                        EXPECT_EQ(encoded.SameLine(i, encoded, j, ignoreCase, ignoreBlanks), same) << i << " " << j;
                        EXPECT_EQ(encoded.SameLine(i, strings, j, ignoreCase, ignoreBlanks), same) << i << " " << j;
                    }
                }
            }
        }
    }
    // Different bytes that decode alike are the same line.
    TDiffTxtLines invalid(csAnsi);
    invalid.AppendEncoded("a\xFF");
    invalid.AppendEncoded("a\xFE");
    EXPECT_TRUE(invalid.SameLine(0, invalid, 1, false, false));
}

// Lines are read a word at a time: a byte above 0x7F is found at every
// place, in the words and in the bytes after them.
TEST(DiffTextLinesTest, NonAsciiBytesAreFoundAnywhere)
{
    for (qsizetype length = 0; length <= 24; ++length) {
        QByteArray line(length, 'a');
        EXPECT_TRUE(IsAsciiLine(line)) << length;
        for (qsizetype at = 0; at < length; ++at) {
            for (const char high : {'\x80', '\xC3', '\xFF'}) {
                QByteArray marked = line;
                marked[at] = high;
                EXPECT_FALSE(IsAsciiLine(marked)) << length << " " << at;
            }
        }
    }
}

// A side whose lines are all ASCII meets one whose line decodes to the
// same text from other bytes (a byte-order mark dropped): still the same
// line, and hashed alike.
TEST(DiffTextLinesTest, AllAsciiSideMeetsALineThatDecodesAlike)
{
    TDiffTxtLines ascii(csUtf8);
    EXPECT_TRUE(ascii.AppendEncoded("marked"));
    EXPECT_TRUE(ascii.AppendEncoded("other"));
    TDiffTxtLines marked(csUtf8);
    EXPECT_FALSE(marked.AppendEncoded("\xEF\xBB\xBFmarked"));
    EXPECT_TRUE(marked.AppendEncoded("other"));
    EXPECT_TRUE(ascii.SameLine(0, marked, 0, false, false));
    EXPECT_TRUE(marked.SameLine(0, ascii, 0, false, false));
    EXPECT_FALSE(ascii.SameLine(1, marked, 0, false, false));
    EXPECT_EQ(ascii.Hashes(false, false), marked.Hashes(false, false));
}

// The first edit turns bytes into strings; the lines read on as before.
TEST(DiffTextLinesTest, EditsKeepTheOtherLines)
{
    TDiffTxtLines lines = Encoded(csUtf8);
    const QStringList before = lines.toStringList();
    const TDiffTxtLines copy = lines;
    lines.insert(1, QStringLiteral("new"));
    lines.replace(3, QStringLiteral("changed"));
    lines.removeAt(0);
    lines.append(QStringLiteral("last"));
    QStringList expected = before;
    expected.insert(1, QStringLiteral("new"));
    expected.replace(3, QStringLiteral("changed"));
    expected.removeAt(0);
    expected.append(QStringLiteral("last"));
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(copy, before) << "a copy keeps its lines";
    EXPECT_TRUE(copy != lines);
    EXPECT_EQ(lines.value(-1), QString());
    EXPECT_EQ(lines.value(lines.size()), QString());
}
