/*
 * Reads small files and made-up devices through the two stream readers: TWideBufferedStreamReader
 * for decoded lines with their charset, break style and file family, TBufferedStreamReader for raw
 * bytes. A table of byte contents goes through readAllLines, which reads a file to its end and
 * gathers the results. The remaining tests call the readers directly for delimiters, seeking,
 * stream ownership, refused calls and failing or very long input.
 */
#include "foundation/uBufferedStreamReader.h"

#include "support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QPointer>

#include <gmock/gmock.h>

using namespace foundation;
using ::testing::ElementsAreArray;

// Has to be in the global namespace, where QString lives: GoogleTest finds PrintTo by
// argument-dependent lookup and would miss it in the unnamed namespace below.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct ReadAllResult {
    QStringList Lines;
    TStreamCharSet Charset;
    TEOLStyle EOLStyle;
    TFileTypeFamily Family;
};

// Charset and family are taken before a line is read, but the break style after the last one,
// since a later break can still turn it into esMixed.
ReadAllResult readAllLines(const QString &path, qint32 bufferSize)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    TWideBufferedStreamReader reader(&file, false, bufferSize);
    ReadAllResult result{{}, reader.Charset(), esUnknown, reader.FileTypeFamily()};
    QString line;
    // An empty line answers 0 and only a negative number ends the loop, so "a\n\nb\n" gives three
    // lines.
    while (reader.GetWideLine(line) >= 0)
        result.Lines << line;
    result.EOLStyle = reader.EOLStyle();
    return result;
}

struct LineCase {
    const char *Name;
    QByteArray Bytes;
    QStringList Lines;
    TStreamCharSet Charset;
    TEOLStyle EOLStyle;
    TFileTypeFamily Family = ftfText;
};

// Copies the code units as they lie in memory, so the result is little endian only on a
// little-endian host.
QByteArray utf16le(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

QByteArray utf16be(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text)
        bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return bytes;
}

const QString eAcute = QString(QChar(0xE9));

std::vector<LineCase> lineCases()
{
    const QByteArray bomLE("\xFF\xFE", 2);
    const QByteArray bomBE("\xFE\xFF", 2);
    // Kept apart from the text that follows: in one literal the hex escape would run on, and \xBF
    // followed by a would be read as \xBFa.
    const QByteArray bom8("\xEF\xBB\xBF", 3);
    // A final bare LF adds nothing to the style: "a\r\nb\n" is esDos and "\n" alone stays
    // esUnknown, whereas the final CR LF in the tabs row does count. A UTF-16 byte left without
    // its partner becomes U+FFFD. The row with a zero byte passes its length, 5, because the
    // constructor would otherwise stop at the zero.
    return {
        {"mixed breaks", "a\r\nb\nc", {"a", "b", "c"}, csAnsi, esMixed},
        {"break at the end records no style", "a\r\nb\n", {"a", "b"}, csAnsi, esDos},
        {"LF CR is one break", "a\n\rb", {"a", "b"}, csAnsi, esUnix},
        {"lone CR", "a\rb\rc", {"a", "b", "c"}, csAnsi, esMac},
        {"no final line break", "first\nsecond", {"first", "second"}, csAnsi, esUnix},
        {"empty file", "", {}, csAnsi, esUnknown},
        {"a lone break is one empty line", "\n", {""}, csAnsi, esUnknown},
        {"empty lines inside, no phantom line at the end", "a\n\nb\n", {"a", "", "b"}, csAnsi, esUnix},
        {"empty last line", "a\r\n\r\n", {"a", ""}, csAnsi, esDos},
        {"UTF-8 without mark reads through the locale", "caf\xC3\xA9\n", {"caf" + eAcute}, csAnsi, esUnknown},
        {"UTF-8 mark is skipped", bom8 + "a", {"a"}, csUtf8, esUnknown},
        {"UTF-8 mark with accents", bom8 + "\xC3\xA9t\xC3\xA9\r\nx", {eAcute + "t" + eAcute, "x"}, csUtf8, esDos},
        {"UTF-16 LE mark is skipped", bomLE + utf16le("a"), {"a"}, csUnicode, esUnknown},
        {"UTF-16 LE lines", bomLE + utf16le(QStringLiteral("a\r\nb\nc")), {"a", "b", "c"}, csUnicode, esMixed},
        {"UTF-16 BE lines", bomBE + utf16be(QStringLiteral("x\r\ny\r\nz")), {"x", "y", "z"}, csUnicodeSwapped, esDos},
        {"UTF-16 odd last byte becomes a replacement character", bomLE + utf16le("a\nb") + "c",
         {"a", QStringLiteral("b") + QChar(0xFFFD)}, csUnicode, esUnix},
        {"UTF-16 odd byte alone on the last line", bomLE + utf16le("a\n") + "c",
         {"a", QString(QChar(0xFFFD))}, csUnicode, esUnix},
        {"control byte in an ANSI file is binary", QByteArray("ab\0cd", 5), {QStringLiteral("ab") + QChar(0) + "cd"},
         csAnsi, esUnknown, ftfBinary},
        {"UTF-16 is always text", bomLE + utf16le("\x01"), {QString(QChar(1))}, csUnicode, esUnknown, ftfText},
        {"tabs are text", "a\tb\r\n", {"a\tb"}, csAnsi, esDos, ftfText},
    };
}

class LineReaderTable : public TempDirTest {};

} // namespace

// Every case is read with the callers' buffer and with buffers so small that
// breaks, UTF-8 sequences and UTF-16 units straddle buffer refills.
TEST_F(LineReaderTable, LinesCharsetAndBreakStyleWhateverTheBufferSize)
{
    for (const LineCase &c : lineCases()) {
        const QString path = writeFile(QStringLiteral("case.txt"), c.Bytes);
        // With 2 the three-byte UTF-8 mark cannot fit in one buffer, and the odd sizes 3 and 5
        // have room for only half of a UTF-16 unit at their end.
        for (const qint32 bufferSize : {61440, 2, 3, 5}) {
            SCOPED_TRACE(std::string(c.Name) + ", buffer " + std::to_string(bufferSize));
            const ReadAllResult result = readAllLines(path, bufferSize);
            EXPECT_THAT(result.Lines, ElementsAreArray(c.Lines));
            EXPECT_EQ(result.Charset, c.Charset);
            EXPECT_EQ(result.EOLStyle, c.EOLStyle);
            EXPECT_EQ(result.Family, c.Family);
        }
    }
}

// 5000 characters are well past the 2048 that MaxLineLength reports, yet the line must come back
// in one piece, even without a final break.
TEST_F(LineReaderTable, LongLinesComeBackWhole)
{
    const QByteArray longLine(5000, 'x');
    const QString path = writeFile(QStringLiteral("long.txt"), longLine + "\r\nshort\r\n" + longLine);
    const ReadAllResult result = readAllLines(path, 61440);
    ASSERT_EQ(result.Lines.size(), 3);
    EXPECT_EQ(result.Lines.at(0).size(), 5000);
    EXPECT_EQ(result.Lines.at(1), QStringLiteral("short"));
    EXPECT_EQ(result.Lines.at(2).size(), 5000);
}

// Two accented letters take four bytes, yet the answer is 2: characters are counted, without mark
// or break. The call past the end also empties line instead of leaving the previous text in it.
TEST_F(LineReaderTable, GetWideLineAnswersTheLengthInCharacters)
{
    QFile file(writeFile(QStringLiteral("u8.txt"), "\xEF\xBB\xBF\xC3\xA9\xC3\xA9\n"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TWideBufferedStreamReader reader(&file, false, 61440);
    QString line;
    EXPECT_EQ(reader.GetWideLine(line), 2);
    EXPECT_EQ(reader.GetWideLine(line), -1);
    EXPECT_TRUE(line.isEmpty());
}

TEST_F(LineReaderTable, DetectionKeepsTheStreamWhereItStood)
{
    QFile file(writeFile(QStringLiteral("pos.txt"), "head\nrest\n"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Skips "head\n", 4 + 1 bytes. Detecting the charset must leave the stream at 5; going back to
    // the start would make "head" the first line.
    file.seek(5);
    TWideBufferedStreamReader reader(&file, false, 61440);
    QString line;
    ASSERT_EQ(reader.GetWideLine(line), 4);
    EXPECT_EQ(line, QStringLiteral("rest"));
}

// 2048 is both the starting value and the ceiling: 4096 raises, 1024 is taken.
TEST(LineReader, MaxLineLengthIsCheckedAgainst2048)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadOnly);
    TWideBufferedStreamReader reader(&buffer, false, 61440);
    EXPECT_EQ(reader.MaxLineLength(), 2048);
    try {
        reader.SetMaxLineLength(4096);
        FAIL() << "4096 was accepted";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Please choose a shorter line length value. Maximum autorized : 2048");
    }
    reader.SetMaxLineLength(1024);
    EXPECT_EQ(reader.MaxLineLength(), 1024);
}

TEST(LineReader, RefusesNoStream)
{
    try {
        TBufferedStreamReader reader(nullptr, false, 61440);
        FAIL() << "a reader was made without a stream";
    } catch (const EBufferedStreamReader &error) {
        EXPECT_STREQ(error.what(), "TBufferedStreamReader.Create: need a valid TFileStream");
    }
}

TEST(LineReader, EveryWriterIsRefused)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadOnly);
    TBufferedStreamReader reader(&buffer, false, 16);
    const std::vector<std::pair<const char *, std::function<void()>>> writers = {
        {"Flush", [&] { reader.Flush(); }},
        {"FlushBuffer", [&] { reader.FlushBuffer(); }},
        {"PutChar", [&] { reader.PutChar('a'); }},
        {"PutLine", [&] { reader.PutLine("a"); }},
        {"SetSize", [&] { reader.SetSize(1); }},
        {"Write", [&] { reader.Write("a", 1); }},
        {"WriteString", [&] { reader.WriteString("a"); }},
    };
    for (const auto &[name, write] : writers) {
        try {
            write();
            // Unlike FAIL this does not leave the test, so the writers after it are still tried.
            ADD_FAILURE() << name << " did not raise";
        } catch (const EBufferedStreamReader &error) {
            EXPECT_EQ(std::string(error.what()), std::string(name) + ": illegal operation on a buffered reader");
        }
    }
}

class ByteReader : public TempDirTest {};

// The delimiter is CR LF as a pair, so the bare LF stays inside the second line: 3 + 1 + 5 = 9
// bytes. An answer of 0 is an empty line, -1 the end. The buffer of 4 splits the first delimiter,
// whose CR is the fourth byte.
TEST_F(ByteReader, LinesKeepOrStripTheirDelimiter)
{
    QFile file(writeFile(QStringLiteral("lines.txt"), "one\r\ntwo\nthree\r\n\r\nlast"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TBufferedStreamReader reader(&file, false, 4);
    QByteArray line;
    EXPECT_EQ(reader.GetLine(line, false), 5);
    EXPECT_EQ(line, QByteArray("one\r\n"));
    EXPECT_EQ(reader.GetLine(line, true), 9);
    EXPECT_EQ(line, QByteArray("two\nthree"));
    EXPECT_EQ(reader.GetLine(line, true), 0);
    EXPECT_EQ(reader.GetLine(line, true), 4);
    EXPECT_EQ(line, QByteArray("last"));
    EXPECT_EQ(reader.GetLine(line, true), -1);
    EXPECT_EQ(reader.GetChar(), -1);
}

// The first line spans ten buffers before its delimiter shows up. Nothing follows the tail, so
// keeping delimiters adds nothing to its 4 bytes.
TEST_F(ByteReader, OtherDelimiterAndLongLines)
{
    const QByteArray big(10000, 'z');
    QFile file(writeFile(QStringLiteral("delim.txt"), big + "||tail"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TBufferedStreamReader reader(&file, false, 1000);
    reader.SetLineDelimiter("||");
    QByteArray line;
    EXPECT_EQ(reader.GetLine(line, true), 10000);
    EXPECT_EQ(line, big);
    EXPECT_EQ(reader.GetLine(line, false), 4);
    EXPECT_EQ(line, QByteArray("tail"));
}

TEST_F(ByteReader, ReadSeekPositionAndDataString)
{
    QFile file(writeFile(QStringLiteral("data.bin"), "0123456789"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TBufferedStreamReader reader(&file, false, 4);
    EXPECT_EQ(reader.Size(), 10);
    EXPECT_EQ(reader.GetChar(), '0');
    EXPECT_EQ(reader.Position(), 1);
    EXPECT_EQ(reader.ReadString(5), QByteArray("12345"));
    EXPECT_EQ(reader.Position(), 6);
    // Counted from the reader's own position, 6 - 2 = 4, whatever has been read ahead into the
    // buffer.
    EXPECT_EQ(reader.Seek(-2, soCurrent), 4);
    EXPECT_EQ(reader.GetChar(), '4');
    EXPECT_EQ(reader.Seek(-1, soEnd), 9);
    EXPECT_EQ(reader.ReadString(5), QByteArray("9"));
    EXPECT_EQ(reader.Seek(2, soBeginning), 2);
    EXPECT_EQ(reader.GetChar(), '2');
    // Returns the whole content although the position is 3, and leaves the reader at the end, as
    // the next call shows.
    EXPECT_EQ(reader.DataString(), QByteArray("0123456789"));
    EXPECT_EQ(reader.GetChar(), -1);
}

TEST_F(ByteReader, OwnedStreamIsDeletedWithTheReader)
{
    // QPointer turns null when the QFile is destroyed, so the deletion can be checked without
    // touching freed memory. The true passed below hands the file to the reader.
    QPointer<QFile> file = new QFile(writeFile(QStringLiteral("own.txt"), "x"));
    ASSERT_TRUE(file->open(QIODevice::ReadOnly));
    {
        TWideBufferedStreamReader reader(file, true, 16);
    }
    EXPECT_TRUE(file.isNull());
}

namespace {

// A device whose reads fail, as a broken disk or a vanished network share does.
class FailingDevice : public QIODevice {
public:
    FailingDevice()
    {
        open(QIODevice::ReadOnly);
        // Set after open, because QIODevice clears the error string when it opens.
        setErrorString(QStringLiteral("Input/output error"));
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override { return -1; }
};

} // namespace

TEST(LineReader, AFailingStreamIsAnErrorNotAnEnd)
{
    FailingDevice device;
    try {
        TWideBufferedStreamReader reader(&device, false, 16);
        QString line;
        reader.GetWideLine(line);
        FAIL() << "the failure went unnoticed";
    } catch (const EBufferedStreamReader &error) {
        EXPECT_STREQ(error.what(), "Cannot read the file: Input/output error");
    }
}

namespace {

// Bytes made up on the fly: one line of Length 'a's, then "\r\nend\r\n". No disk
// is needed for a line that no memory-sized test file could hold cheaply.
class OneLongLineDevice : public QIODevice {
public:
    explicit OneLongLineDevice(qint64 Length) : FLength(Length) { open(QIODevice::ReadOnly); }
    // Sequential, so there is no seeking back and the device must count for itself in FPos what it
    // has handed out.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        static const QByteArray tail("\r\nend\r\n");
        const qint64 total = FLength + tail.size();
        // FPos never passes total, so count drops to 0 at the end. With FLength 3, total is 3 + 7
        // = 10 and byte 3 is tail.at(0).
        const qint64 count = std::min(maxSize, total - FPos);
        for (qint64 i = 0; i < count; ++i, ++FPos)
            data[i] = FPos < FLength ? 'a' : tail.at(FPos - FLength);
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 FLength;
    qint64 FPos = 0;
};

} // namespace

// Needs about 5 GB of memory and a minute, so it runs only when asked for
// with QM_LARGE_TESTS=1.
TEST(LineReader, LinesOf2GiBAndMoreKeepTheirLength)
{
    if (qEnvironmentVariableIntValue("QM_LARGE_TESTS") != 1)
        GTEST_SKIP() << "set QM_LARGE_TESTS=1 to run";
    // 2147483651, past the largest signed 32-bit number: a 32-bit count would wrap to a negative
    // value and look like the end. The cast makes the shift a 64-bit one.
    const qint64 length = (qint64(1) << 31) + 3;
    OneLongLineDevice device(length);
    TBufferedStreamReader reader(&device, false, 1 << 20);
    QByteArray line;
    EXPECT_EQ(reader.GetLine(line, true), length);
    EXPECT_EQ(reader.GetLine(line, true), 3);
    EXPECT_EQ(line, QByteArray("end"));
    EXPECT_EQ(reader.GetLine(line, true), -1);
}
