/*
 * Checks the text formats in both directions: Encode against known texts, Decode back to the
 * input, and IsValid on good and damaged text. The formats are reached through their class
 * objects, and the tests that cover all of them walk the registry, so a newly registered format is
 * tested without being listed here. Malformed text must raise EDECFormatException from Decode and
 * give false from IsValid. The line length of Radix64 is shared by the whole process, so the test
 * that changes it sets it back.
 */
#include "DigestTestSupport.h"

#include "tools/DECFormat.h"
#include "tools/DECHash.h"
#include "tools/DECTypes.h"

#include <stdexcept>

using namespace tools;

namespace {

QList<const TDECFormat *> allFormats()
{
    QList<const TDECFormat *> formats;
    // The registry hands out the general class type; the cast relies on it holding nothing but
    // formats.
    for (TDECClass cls : FormatClassRegistry().Classes())
        formats.append(static_cast<const TDECFormat *>(cls));
    return formats;
}

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Values of RFC 4648 and of Python's base64/binascii modules.
TEST(Formats, EncodeKnownValues)
{
    struct Case {
        const TDECFormat *format;
        QByteArray input;
        QByteArray text;
    };
    // In the UU rows the first character is the byte count plus 32, so three bytes give '#'. "Cat"
    // splits into the six-bit values 16, 54, 5 and 52, which plus 32 are "0V%T"; a zero value is
    // written as a backquote, as at the end of the "ab" row. Base32 turns the 48 bits of "foobar"
    // into ten characters and pads them to sixteen.
    const Case cases[] = {
        {TFormat_HEX::ClassType(), QByteArray::fromHex("01ab"), "01AB"},
        {TFormat_HEXL::ClassType(), QByteArray::fromHex("01ab"), "01ab"},
        {TFormat_Base32::ClassType(), QByteArray(5, '\0'), "AAAAAAAA"},
        {TFormat_Base32::ClassType(), QByteArray(1, '\0'), "AA======"},
        {TFormat_Base32::ClassType(), "foobar", "MZXW6YTBOI======"},
        {TFormat_Base64::ClassType(), "abc", "YWJj"},
        {TFormat_Base64::ClassType(), "ab", "YWI="},
        {TFormat_Base64::ClassType(), "a", "YQ=="},
        {TFormat_UU::ClassType(), "Cat", "#0V%T"},
        {TFormat_UU::ClassType(), "ab", "\"86(`"},
        {TFormat_BCryptBSD::ClassType(), QByteArray::fromHex("000000"), "...."},
        {TFormat_BCryptBSD::ClassType(), QByteArray::fromHex("ff"), "9u"},
        {TFormat_DECMIME32::ClassType(), QByteArray::fromHex("ff"), "9h"},
        {TFormat_ESCAPE::ClassType(), QByteArray("a\\\"\x07\x0d\x01\xff", 7), "a\\\\\\\"\\a\\r\\x01\\xFF"},
        {TFormat_BigEndian16::ClassType(), QByteArray::fromHex("0102"), QByteArray::fromHex("0201")},
        {TFormat_BigEndian32::ClassType(), QByteArray::fromHex("01020304"), QByteArray::fromHex("04030201")},
        {TFormat_BigEndian64::ClassType(), QByteArray::fromHex("0102030405060708"), QByteArray::fromHex("0807060504030201")},
        {TFormat_BigEndian32::ClassType(), QByteArray::fromHex("010203"), ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.format->Encode(c.input), c.text) << c.format->ClassName().toStdString();
        // An empty text marks input that is not a whole number of words, such as three bytes for
        // BigEndian32; nothing is left to decode back.
        if (!c.text.isEmpty()) {
            EXPECT_EQ(c.format->Decode(c.text), c.input) << c.format->ClassName().toStdString();
        }
    }
}

TEST(Formats, EveryFormatRoundTripsAndAcceptsItsOwnOutput)
{
    const QByteArray samples[] = {allByteValues(), QByteArray("x"), pseudoRandomBytes(1000, 3),
                                  pseudoRandomBytes(136, 4)};
    for (const TDECFormat *format : allFormats()) {
        for (const QByteArray &sample : samples) {
            // The BigEndian formats swap whole words only, so the sample is cut to a multiple of
            // the word size. For "x" and a word of 2 that is 1 / 2 * 2 = 0 bytes, and the sample
            // is skipped; the other samples are multiples of 8 and stay whole.
            const int word = format == TFormat_BigEndian16::ClassType()   ? 2
                             : format == TFormat_BigEndian32::ClassType() ? 4
                             : format == TFormat_BigEndian64::ClassType() ? 8
                                                                          : 1;
            const QByteArray input = sample.left(sample.size() / word * word);
            if (input.isEmpty())
                continue;
            const QByteArray text = format->Encode(input);
            EXPECT_EQ(format->Decode(text), input) << format->ClassName().toStdString() << " " << input.size();
            EXPECT_TRUE(format->IsValid(text)) << format->ClassName().toStdString() << " " << input.size();
        }
    }
}

TEST(Formats, EmptyInputGivesEmptyOutput)
{
    for (const TDECFormat *format : allFormats()) {
        EXPECT_TRUE(format->Encode(QByteArray()).isEmpty()) << format->ClassName().toStdString();
        EXPECT_TRUE(format->Decode(QByteArray()).isEmpty()) << format->ClassName().toStdString();
        EXPECT_TRUE(format->IsValid(QByteArray())) << format->ClassName().toStdString();
    }
}

TEST(Formats, HexOfAnMD5HasThirtyTwoDigitsInEitherCase)
{
    THash_MD5 md5;
    md5.CalcBytes("abc");
    EXPECT_EQ(md5.DigestAsString(TFormat_HEX::ClassType()), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(md5.DigestAsString(TFormat_HEXL::ClassType()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Base32, DecodingReadsZeroAsTheLetterOAndRefusesOtherCharacters)
{
    EXPECT_EQ(TFormat_Base32::ClassType()->Decode("0AAAAAAA"), TFormat_Base32::ClassType()->Decode("OAAAAAAA"));
    // Lower case is read like upper case, and the padding adds no bytes.
    EXPECT_EQ(TFormat_Base32::ClassType()->Decode("mzxw6ytboi======"), "foobar");
    try {
        TFormat_Base32::ClassType()->Decode("AB!A");
        FAIL();
    } catch (const EDECFormatException &e) {
        // The message names the character by its decimal code; '!' is 33.
        EXPECT_EQ(e.Message(), "Invalid character (#33) in input");
    }
}

TEST(Radix64, WritesLinesAndACrc24ChecksumLine)
{
    QByteArray input;
    for (int i = 0; i < 100; ++i)
        input.append(char(i));
    const QByteArray text = TFormat_Radix64::ClassType()->Encode(input);
    const QList<QByteArray> lines = text.split('\n');
    // 100 bytes make 34 groups of four characters, 136 in all: one full line of 76, one of 60,
    // then the checksum line, which has no line end of its own.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 77); // 76 characters and CR
    EXPECT_EQ(lines[1].size(), 61);
    EXPECT_EQ(lines[2], "=ojIo");

    QByteArray damaged = text;
    // Changes only the checksum, from 'o' to 'p'; the data lines still decode, so the refusal must
    // come from comparing the CRC.
    damaged[damaged.size() - 1] = 'p';
    try {
        TFormat_Radix64::ClassType()->Decode(damaged);
        FAIL();
    } catch (const EDECFormatException &e) {
        EXPECT_EQ(e.Message(), "Input is not an valid Radix64 format");
    }
    EXPECT_FALSE(TFormat_Radix64::ClassType()->IsValid(damaged));
}

TEST(Radix64, CharsPerLineZeroRaisesAndNegativeTurnsLinesOff)
{
    try {
        TFormat_Radix64::SetCharsPerLine(0);
        FAIL();
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "Invalid number of chars per line: 0");
    }
    // The refused zero must leave the earlier length in force.
    EXPECT_EQ(TFormat_Radix64::GetCharsPerLine(), 76);
    TFormat_Radix64::SetCharsPerLine(-1);
    // The one line break left is the one before the checksum line.
    EXPECT_EQ(TFormat_Radix64::ClassType()->Encode(QByteArray(100, 'x')).count('\n'), 1);
    // The setting is static, and the line test above counts on 76.
    TFormat_Radix64::SetCharsPerLine(76);
}

TEST(Escape, MalformedEscapesRaise)
{
    // One hex digit instead of two, two characters that are not hex, and a backslash with nothing
    // after it.
    for (const QByteArray &text : {QByteArray("\\x4"), QByteArray("\\xZZ"), QByteArray("ab\\")}) {
        EXPECT_THROW(TFormat_ESCAPE::ClassType()->Decode(text), EDECFormatException) << text.constData();
        EXPECT_FALSE(TFormat_ESCAPE::ClassType()->IsValid(text)) << text.constData();
    }
    // Escape letters work in either case, and a backslash before a letter with no meaning gives
    // the letter itself.
    EXPECT_EQ(TFormat_ESCAPE::ClassType()->Decode("\\X41\\N\\q"), "A\nq");
    // A raw control byte is not valid text, since Encode writes it as an escape.
    EXPECT_FALSE(TFormat_ESCAPE::ClassType()->IsValid(QByteArray("\x01", 1)));
}

TEST(UU, LengthCharactersAbove45OrOutsideTheTableRaise)
{
    EXPECT_THROW(TFormat_UU::ClassType()->Decode("N!!!!"), EDECFormatException); // 'N' stands for 46
    EXPECT_THROW(TFormat_UU::ClassType()->Decode("#0V%"), EDECFormatException);  // line too short
    // Lower case is not folded here: 't' is outside the table although 'T' would be right.
    EXPECT_FALSE(TFormat_UU::ClassType()->IsValid(QByteArray("#0V%t")));
}

// Text that Encode did not produce must be refused or skipped, never read
// or written past the end.
TEST(Formats, DecodingArbitraryTextNeverOverruns)
{
    // The fixed seed makes a failing text come up again on the next run.
    QRandomGenerator generator(5);
    for (const TDECFormat *format : allFormats()) {
        for (int round = 0; round < 300; ++round) {
            const QByteArray table = format->CharTableBinary();
            QByteArray text;
            const int size = int(generator.bounded(40));
            // About one character in eight is arbitrary and the others come from the format's own
            // table, so that many texts get past the first checks and into the decoder. A format
            // without a table gets arbitrary bytes only.
            for (int i = 0; i < size; ++i)
                text.append(table.isEmpty() || generator.bounded(8) == 0 ? char(generator.bounded(256))
                                                                         : table[generator.bounded(int(table.size()))]);
            try {
                // The result does not matter, only that the call returns or raises the format
                // error; another exception type would fail the test.
                format->Decode(text);
            } catch (const EDECFormatException &) {
            }
            // Outside the try block, because IsValid must answer and not throw.
            format->IsValid(text);
        }
    }
}

TEST(Formats, RegistryFindsFormatsByNameAndTheBaseIsAbstract)
{
    EXPECT_EQ(TDECFormat::ClassByName("HEX"), TFormat_HEX::ClassType());
    EXPECT_EQ(TDECFormat::ClassByIdentity(0x4640BDB9), TFormat_Copy::ClassType());
    EXPECT_EQ(TDECFormat::FormatClassOrCopy(nullptr), TFormat_Copy::ClassType());
    EXPECT_EQ(FormatClassRegistry().Classes().size(), 14);
    EXPECT_EQ(TDECFormat::UpCaseBinary('q'), 'Q');
    EXPECT_EQ(TDECFormat::UpCaseBinary('#'), '#');
    // The last argument is the highest index searched, not a count: 'C' sits at index 2, so 1
    // misses it and 2 finds it.
    EXPECT_EQ(TDECFormat::TableFindBinary('C', "ABCD", 1), -1);
    EXPECT_EQ(TDECFormat::TableFindBinary('C', "ABCD", 2), 2);
}

} // namespace
