/*
 * Runs TNyStreamSearch over small files, content longer than a block and a device that can fail,
 * and checks the byte offset and byte length of the hits. The table tests go through Find, which
 * writes the content to a new file, makes it the source and returns the hit. Tests that walk from
 * hit to hit call FindNext, which works from the text, options and position that the preceding
 * FindFirst left in FSearch. The last two tests compare such walks with matches found in the
 * undivided content.
 */
#include "viewer/engine/NyStreamSearch.h"

#include "support/TempDir.h"
#include "viewer/engine/NyxAssert.h"
#include "foundation/NyxSHex.h"
#include "viewer/engine/NyxSProc.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

using namespace viewer;
using namespace foundation;

namespace {

// Encodings are passed as numbers: these are codepage indexes, and negative values mean UTF-16,
// which is why the tests take two bytes per character when the encoding is below zero.
constexpr int Cp1252 = 10;
constexpr int Koi8R = 49;
constexpr int ShiftJis = 111;
constexpr int Gb18030 = 95;
constexpr int Iso2022Jp = 114;
constexpr qint64 B = NyStreamSearchBlockSize;

// Builds test content without a byte order mark, so offset 0 is the first character.
QByteArray Encoded(const QString &text, TNyEncoding encoding)
{
    if (encoding == NyEncodingUtf16LE || encoding == NyEncodingUtf16BE) {
        // The code units are copied in host order, which is UTF-16 LE on a little-endian machine;
        // the big-endian form then needs each pair of bytes swapped.
        QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        if (encoding == NyEncodingUtf16BE) {
            for (qsizetype i = 0; i < bytes.size(); i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        }
        return bytes;
    }
    QByteArray bytes;
    // A fatal ASSERT is not possible in a function that returns a value, so a failed conversion is
    // recorded and the test goes on.
    EXPECT_TRUE(UnicodeToCodepage(text, encoding, bytes));
    return bytes;
}

// A device whose reads can be counted or made to fail.
class TProbeDevice : public QBuffer {
public:
    explicit TProbeDevice(const QByteArray &data)
    {
        // QBuffer refuses new data while it is open, so the data must be set before open().
        setData(data);
        open(QIODevice::ReadOnly);
    }
    int Reads = 0;
    bool Fail = false;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Failed reads are counted too; -1 is how a QIODevice reports an error, as opposed to 0
        // bytes.
        ++Reads;
        return Fail ? -1 : QBuffer::readData(data, maxSize);
    }
};

// A hit in bytes, not characters. A miss is {-1, 0}.
struct Result {
    qint64 Start;
    qint64 Length;
    bool operator==(const Result &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Result; without it a failure would print raw bytes.
void PrintTo(const Result &r, std::ostream *os)
{
    *os << "{" << r.Start << ", " << r.Length << "}";
}

} // namespace

class NyStreamSearchTest : public TempDirTest {
protected:
    // Returns the hit as the search object reports it; the bool from FindFirst is not needed,
    // since a start of -1 already tells a miss.
    Result Find(const QByteArray &content, const QString &text, qint64 start,
                TNyEncoding encoding, TNyStreamSearchOptions options)
    {
        // A new name for each call means that the file still set in FSearch is not overwritten
        // while the next content is written.
        FSearch.SetFileName(writeFile(QStringLiteral("f%1").arg(++FCount), content));
        FSearch.FindFirst(text, start, encoding, options);
        return {FSearch.FoundStart(), FSearch.FoundLength()};
    }

    TNyStreamSearch FSearch;
    int FCount = 0;
};

TEST_F(NyStreamSearchTest, FindsInEveryDirectionCaseAndEncoding)
{
    struct Case {
        const char *Name;
        // A literal converted to QByteArray ends at its first zero byte, so UTF-16 content written
        // by hand passes its size, 5, explicitly.
        QByteArray Content;
        QString Text;
        // Byte offset. Forward, a hit may not begin before it; backward, a hit may not end after
        // it, and 0 means the end of the content.
        qint64 Start;
        TNyEncoding Encoding;
        TNyStreamSearchOptions Options;
        // The length is that of the bytes matched in the content, which can differ from the
        // searched text: the Kelvin sign takes 3 bytes, so it and "elvin" give 8 for the six
        // letters of "KELVIN".
        Result Expected;
    };
    // With no option set the search runs forward, ignores case and accepts parts of words.
    const TNyStreamSearchOptions none;
    const auto cs = TNyStreamSearchOptions(asoCaseSens);
    const auto back = TNyStreamSearchOptions(asoBackward);
    const auto words = TNyStreamSearchOptions(asoWholeWords);
    // Backward from 5 in "ab ab ab" gives 3, since that hit ends exactly at 5. UTF-16 hits must
    // start on an even offset and have both bytes, so "a" at offset 1 and the half "c" at the end
    // are misses. In Shift-JIS 0x41 after 0x83 is the second half of a character, not an "A".
    // ISO-2022-JP has 3 escape bytes, 6 bytes of kana, 3 escape bytes and a space before "abc",
    // hence 13.
    const Case cases[] = {
        {"plain", "hello world", "world", 0, Cp1252, none, {6, 5}},
        {"at offset 0", "abc def", "abc", 0, Cp1252, cs, {0, 3}},
        {"at the last byte", "xxxxa", "a", 0, Cp1252, cs, {4, 1}},
        {"last byte backward", "xxxxa", "a", 0, Cp1252, back, {4, 1}},
        {"backward from 0 is from the end", "ab ab ab", "ab", 0, Cp1252, back, {6, 2}},
        {"backward from a position", "ab ab ab", "ab", 5, Cp1252, back, {3, 2}},
        {"forward from a position", "ab ab ab", "ab", 1, Cp1252, cs, {3, 2}},
        {"forward past the end", "ab ab ab", "ab", 100, Cp1252, none, {-1, 0}},
        {"backward before the start", "ab ab ab", "ab", -5, Cp1252, back, {-1, 0}},
        {"case-insensitive", "xABC", "abc", 0, Cp1252, none, {1, 3}},
        {"case-sensitive", "xABC", "abc", 0, Cp1252, cs, {-1, 0}},
        {"word", "a cat.", "cat", 0, Cp1252, words, {2, 3}},
        {"word at both edges", "cat", "cat", 0, Cp1252, words | cs, {0, 3}},
        {"not in a longer word", "cats", "cat", 0, Cp1252, words, {-1, 0}},
        {"underscore is a letter", "_cat", "cat", 0, Cp1252, words | cs, {-1, 0}},
        {"accented letter is a letter", "cat\xE9", "cat", 0, Cp1252, words | cs, {-1, 0}},
        {"word backward", "cats cat-", "cat", 0, Cp1252, words | back, {5, 3}},
        {"EBCDIC word", Encoded("a cat.", 24), "cat", 0, 24, words | cs, {2, 3}},
        {"UTF-16 LE", Encoded("héllo", -1), "LLO", 0, -1, none, {4, 6}},
        {"UTF-16 LE exact", Encoded("héllo", -1), "llo", 0, -1, cs, {4, 6}},
        {"UTF-16 BE backward", Encoded("ab ab", -2), "ab", 0, -2, back | cs, {6, 4}},
        {"UTF-16 odd last byte unused", QByteArray("a\0b\0c", 5), "c", 0, -1, cs, {-1, 0}},
        {"UTF-16 odd size", QByteArray("a\0b\0c", 5), "b", 0, -1, none, {2, 2}},
        {"UTF-16 aligned only", QByteArray("\0a\0a\0", 5), "a", 0, -1, cs, {-1, 0}},
        {"UTF-8 bytes", "\xC3\xA9\xC3\xA9 cat", "cat", 0, 129, cs, {5, 3}},
        {"UTF-8 characters", "\xC3\xA9\xC3\xA9 cat", "CAT", 0, 129, none, {5, 3}},
        {"UTF-8 Kelvin sign is a k", "\xE2\x84\xAA" "elvin", "KELVIN", 0, 129, none, {0, 8}},
        {"EBCDIC any case", Encoded("a CAT.", 24), "cat", 0, 24, words, {2, 3}},
        {"UTF-8 folded", "x\xC3\x89t\xC3\x89", "été", 0, 129, none, {1, 5}},
        {"UTF-8 word", "\xC3\xA9" "cat cat", "cat", 0, 129, words | cs, {6, 3}},
        {"Shift-JIS", Encoded("テスト abc", ShiftJis), "スト", 0, ShiftJis, none, {2, 4}},
        {"Shift-JIS no trail-byte hit", "\x83\x41", "A", 0, ShiftJis, cs, {-1, 0}},
        {"GB18030 backward", Encoded("中文 中文", Gb18030), "文", 0, Gb18030, back, {7, 2}},
        {"ISO-2022-JP", Encoded("テスト abc", Iso2022Jp), "abc", 0, Iso2022Jp, none, {13, 3}},
        {"KOI8-R", Encoded("мир привет", Koi8R), "ПРИВЕТ", 0, Koi8R, none, {4, 6}},
        {"KOI8-R other word", Encoded("здравствуй", Koi8R), "привет", 0, Koi8R, none, {-1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Find(c.Content, c.Text, c.Start, c.Encoding, c.Options), c.Expected);
    }
}

TEST_F(NyStreamSearchTest, FindsHexBytesAsLatin1Text)
{
    QByteArray bytes;
    ASSERT_TRUE(HexTextToBytes("00 FF 0a", bytes));
    // The filler is one of the searched bytes, so a search that stops at a partial match fails
    // here; the 00 occurs only at 200.
    QByteArray content(300, '\xFF');
    content.replace(200, 3, bytes);
    // Latin-1 maps each byte to the code point of the same value, so any byte survives the trip
    // through QString. The search must be case-sensitive, or bytes that are letters would also
    // match their other case.
    const QString text = QString::fromLatin1(bytes);
    EXPECT_EQ(Find(content, text, 0, CodepageIndexLatin1, asoCaseSens), (Result {200, 3}));
    EXPECT_EQ(Find(content, text, 0, CodepageIndexLatin1, asoCaseSens | asoBackward),
              (Result {200, 3}));
}

TEST_F(NyStreamSearchTest, MatchesAcrossTheBlockBoundary)
{
    QByteArray content(2 * B, '.');
    // The last byte of the first block and the first byte of the second, so neither block holds
    // the match alone.
    content[B - 1] = 'a';
    content[B] = 'b';
    EXPECT_EQ(Find(content, "ab", 0, Cp1252, asoCaseSens), (Result {B - 1, 2}));
    EXPECT_EQ(Find(content, "AB", 0, Cp1252, {}), (Result {B - 1, 2}));
    EXPECT_EQ(Find(content, "ab", 0, Cp1252, asoBackward), (Result {B - 1, 2}));

    // Phrases slid over the boundary, in each encoding and search path, both
    // ways: whole words are found, parts of longer words never.
    struct Case {
        TNyEncoding Encoding;
        TNyStreamSearchOptions Options;
        const char *Word;
        const char *Filler;
    };
    const Case cases[] = {
        {Cp1252, asoCaseSens, "déjà", "~"}, {Cp1252, {}, "déjà", "~"},
        {129, asoCaseSens, "чаща", "テ"}, {129, {}, "чаща", "テ"},
        {-1, asoCaseSens, "чаща", "テ"}, {-2, {}, "чаща", "テ"},
        {ShiftJis, {}, "чаща", "テ"}, {Gb18030, asoCaseSens, "чаща", "テ"},
    };
    for (const Case &c : cases) {
        const QString word = QString::fromUtf8(c.Word);
        const QString filler = QString::fromUtf8(c.Filler);
        // Step of the slide and also the size of the space before the word, which is a single byte
        // in the encodings here that are not UTF-16.
        const qint64 charSize = c.Encoding < 0 ? 2 : 1;
        const QByteArray good = Encoded(u' ' + word + u' ', c.Encoding);
        const QByteArray bad = Encoded(u'x' + word + u' ', c.Encoding);
        const QByteArray pad = Encoded(filler, c.Encoding);
        for (const bool backward : {false, true}) {
            // For a 6-byte phrase the shifts run from -6, where it ends at the boundary, to 0,
            // where it begins there; between them the boundary cuts each of its places.
            for (qint64 shift = -good.size(); shift <= 0; shift += charSize) {
                SCOPED_TRACE(testing::Message() << "encoding " << c.Encoding << " shift " << shift
                                                << (backward ? " backward" : " forward"));
                // Rounds up to whole filler characters, so the phrase never starts inside one.
                // With a filler of several bytes it can therefore begin slightly after B + shift,
                // and neighbouring shifts may give the same place.
                QByteArray data = pad.repeated((B + shift + pad.size() - 1) / pad.size());
                const qint64 at = data.size();
                // The tail keeps the content going well past the second phrase, so the end of the
                // file does not coincide with the boundary under test.
                data += good + pad + bad + pad.repeated(4096 / pad.size());
                const auto options = c.Options | asoWholeWords
                                     | (backward ? asoBackward : TNyStreamSearchOptions());
                // Backward starts just before the longer word, forward at 0.
                const qint64 start = backward ? at + good.size() + pad.size() : 0;
                // The expected hit is the word after the leading space. Going forward, a missed
                // good phrase would show up as a wrong hit or none, because the word in the bad
                // phrase follows an "x".
                EXPECT_EQ(Find(data, word, start, c.Encoding, options).Start, at + charSize);
            }
        }
    }
}

TEST_F(NyStreamSearchTest, FindNextStepsOverlappingAndBack)
{
    // The a's fill offsets 10 to 29, so "aaa" matches at 10, 11, 12 and so on: FindNext moves on
    // by one character, not by the length of the hit.
    const QByteArray run = QByteArray(10, '.') + QByteArray(20, 'a');
    FSearch.SetFileName(writeFile("run", run));
    ASSERT_TRUE(FSearch.FindFirst("aaa", 0, Cp1252, {}));
    EXPECT_EQ(FSearch.FoundStart(), 10);
    ASSERT_TRUE(FSearch.FindNext(false));
    EXPECT_EQ(FSearch.FoundStart(), 11);
    ASSERT_TRUE(FSearch.FindNext(false));
    EXPECT_EQ(FSearch.FoundStart(), 12);
    // The argument true turns the forward search round for this step; the saved options checked
    // below do not pick up asoBackward from it.
    ASSERT_TRUE(FSearch.FindNext(true));
    EXPECT_EQ(FSearch.FoundStart(), 11);
    EXPECT_EQ(FSearch.SavedText(), "aaa");
    EXPECT_EQ(FSearch.SavedOptions(), TNyStreamSearchOptions());

    // Multi-byte: each step moves one character, never into one.
    FSearch.SetFileName(writeFile("utf8", "\xC3\xA9\xC3\xA9\xC3\xA9"));
    // Three characters of 2 bytes each: the pair fits at 0 and at 2, but at 4 only one character
    // is left, so the third search misses.
    ASSERT_TRUE(FSearch.FindFirst(QString::fromUtf8("éé"), 0, 129, asoFromPos));
    EXPECT_EQ(FSearch.FoundLength(), 4);
    ASSERT_TRUE(FSearch.FindNext(false));
    EXPECT_EQ(FSearch.FoundStart(), 2);
    EXPECT_FALSE(FSearch.FindNext(false));
    EXPECT_EQ(FSearch.FoundStart(), -1);
    EXPECT_TRUE(FSearch.FindNext(false)); // after a miss, from the start again
    EXPECT_EQ(FSearch.FoundStart(), 0);
    EXPECT_EQ(FSearch.SavedOptions(), TNyStreamSearchOptions(asoFromPos));

    // Saving covers the text, the options and the hit. The search for "x" replaces them and
    // misses, so a FoundStart of 0 afterwards can only come from the restored state.
    FSearch.SaveOptions();
    ASSERT_TRUE(FSearch.FindFirst("x", 0, Cp1252, {}) == false);
    FSearch.RestoreOptions();
    EXPECT_EQ(FSearch.SavedText(), QString::fromUtf8("éé"));
    EXPECT_EQ(FSearch.FoundStart(), 0);
}

TEST_F(NyStreamSearchTest, FindsNearTheEndOfAFileOver4GiB)
{
    const QString name = pathOf("sparse");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Growing the file by resize leaves a hole on file systems that support sparse files, so the
    // test needs little disk space there.
    ASSERT_TRUE(file.resize((qint64(4) << 30) + 4096));
    // This is 2^32 + 10; an offset cut to 32 bits would come out as 10.
    ASSERT_TRUE(file.seek(4294967306));
    ASSERT_EQ(file.write("XYZ"), 3);
    // QFile buffers writes, so the file has to be closed before the search opens it by name.
    file.close();
    FSearch.SetFileName(name);
    // Starts 96 bytes below 2^32, so the forward search passes over the 32-bit limit before it
    // reaches the hit.
    EXPECT_TRUE(FSearch.FindFirst("XYZ", 4294967200, Cp1252, asoCaseSens));
    EXPECT_EQ(FSearch.FoundStart(), 4294967306);
    // From 0 backward means from the end, which lies 4086 bytes after the hit; the 4 GiB in front
    // need not be read.
    EXPECT_TRUE(FSearch.FindFirst("xyz", 0, Cp1252, asoBackward));
    EXPECT_EQ(FSearch.FoundStart(), 4294967306);
}

TEST_F(NyStreamSearchTest, ProgressCanStopBeforeAnyRead)
{
    // The needle lies behind three full blocks, so a search that ignored the stop would reach it
    // and return true.
    TProbeDevice device(QByteArray(3 * B, 'a') + "needle");
    FSearch.SetStream(&device);
    QList<qint64> positions;
    FSearch.SetOnProgress([&](qint64 current, qint64 maximal, bool &go) {
        positions << current;
        EXPECT_EQ(maximal, device.size());
        // The calls that bring the list to 1 and 2 entries let the search go on, the third stops
        // it; a fourth call would show in the count.
        go = positions.size() < 3;
    });
    EXPECT_FALSE(FSearch.FindFirst("needle", 0, Cp1252, {}));
    EXPECT_EQ(positions.size(), 3);

    FSearch.SetOnProgress([](qint64, qint64, bool &go) { go = false; });
    // The first search has already read from the device, so the count starts again. Zero reads
    // afterwards show that progress is asked before the first block is fetched.
    device.Reads = 0;
    EXPECT_FALSE(FSearch.FindFirst("needle", 0, Cp1252, {}));
    EXPECT_EQ(device.Reads, 0);
    EXPECT_EQ(FSearch.FoundStart(), -1);
}

TEST_F(NyStreamSearchTest, FailuresAndMisuse)
{
    TProbeDevice device("some text");
    device.Fail = true;
    FSearch.SetStream(&device);
    try {
        FSearch.FindFirst("text", 3, Cp1252, {});
        // Reached only if nothing was thrown; without it a missing exception would pass unnoticed.
        ADD_FAILURE() << "no read error";
    } catch (const EReadError &e) {
        // The message names the offset of the failed read, which is one byte before the requested
        // start of 3.
        EXPECT_EQ(e.Message(), "Read error at offset 2");
    }

    EXPECT_THROW(FSearch.SetFileName(pathOf("missing")), ENyException);
    EXPECT_EQ(FSearch.FileName(), "");

    TNyStreamSearch fresh;
    // Empty text is a plain miss even with no stream set, so it is tested before the stream is.
    EXPECT_FALSE(fresh.FindFirst("", 0, Cp1252, {}));
    try {
        fresh.FindFirst("x", 0, Cp1252, {});
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed &e) {
        EXPECT_EQ(e.Message(), "Stream object not initialized");
    }
    try {
        // FindNext has no text of its own; with no FindFirst before it, it asserts on the empty
        // text rather than on the missing stream.
        TNyStreamSearch().FindNext(false);
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed &e) {
        EXPECT_EQ(e.Message(), "Search text is empty");
    }
    EXPECT_EQ(Find("", "a", 0, Cp1252, {}), (Result {-1, 0}));
    // One byte is not a whole UTF-16 unit, so there is nothing to compare.
    EXPECT_EQ(Find("a", "a", 0, -1, {}), (Result {-1, 0}));
    EXPECT_EQ(Find("abc", "abc", 0, 102, {}), (Result {-1, 0})); // no converter for this page
}

namespace {

struct TReferenceHit {
    qint64 Start;
    qint64 Length;
    bool operator==(const TReferenceHit &) const = default;
};

void PrintTo(const TReferenceHit &r, std::ostream *os)
{
    *os << "{" << r.Start << ", " << r.Length << "}";
}

// Every case-insensitive match of a text, found on the whole of it decoded
// at once (the meaning the block-wise search must keep); positions are byte
// offsets of its encoded form.
std::vector<TReferenceHit> ReferenceHits(const QString &decoded, TNyEncoding encoding, const QString &text,
                                         bool wholeWords)
{
    // Byte offset of each UTF-16 unit of the text, plus one entry for the end, so the length of a
    // hit is the difference of two entries. In UTF-8 "a" and a Kelvin sign are two units but 1 + 3
    // = 4 bytes.
    QList<qint64> offsets;
    qint64 offset = 0;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        offsets << offset;
        const char16_t unit = decoded[i].unicode();
        // UTF-16 takes 2 bytes per unit. Other encodings except UTF-8 count 1, which holds for
        // Cp1252, the only such encoding the caller uses. In UTF-8 a surrogate pair takes 4 bytes,
        // all added at its high half.
        if (encoding < 0)
            offset += 2;
        else if (encoding != CodepageIndexUtf8)
            offset += 1;
        else if (QChar::isHighSurrogate(unit))
            offset += 4;
        else if (!QChar::isLowSurrogate(unit))
            offset += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
    offsets << offset;
    // Positions in the lowered text index the offsets of the original, so this relies on
    // LowerCaseWide keeping the number of units.
    const QString haystack = LowerCaseWide(decoded);
    const QString needle = LowerCaseWide(text);
    std::vector<TReferenceHit> hits;
    // Goes on one unit after each hit, so overlapping matches are listed, as FindNext finds them.
    for (qsizetype i = haystack.indexOf(needle); i >= 0; i = haystack.indexOf(needle, i + 1)) {
        // A match that begins at the second half of a surrogate pair starts inside a character and
        // does not count.
        if (QChar::isLowSurrogate(haystack[i].unicode()))
            continue;
        const qsizetype end = i + needle.size();
        // The start and the end of the text count as word edges, like a separator.
        const bool before = i == 0 || IsWordSeparator(haystack[i - 1].unicode());
        const bool after = end == haystack.size() || IsWordSeparator(haystack[end].unicode());
        if (!wholeWords || (before && after))
            hits.push_back({offsets[i], offsets[end] - offsets[i]});
    }
    return hits;
}

} // namespace

// Texts with characters whose other case has other bytes, or none of their
// own: the search compares bytes there, and must agree with decoding.
TEST_F(NyStreamSearchTest, CaseInsensitiveSearchAgreesWithDecoding)
{
    struct Case {
        const char *Name;
        QString Content;
        QString Text;
    };
    const Case cases[] = {
        {"Kelvin sign", QString::fromUtf8("kelvin KELVIN \u212Aelvin Kelvin kelvi"), QStringLiteral("kelvin")},
        {"sharp s and its capital", QString::fromUtf8("Straße STRA\u1E9EE strasse straße"), QString::fromUtf8("STRAßE")},
        {"Cyrillic", QString::fromUtf8("Привет ПРИВЕТ привет приве"), QString::fromUtf8("пРИВЕТ")},
        {"final sigma stays apart", QString::fromUtf8("ΣΟΦΙΑ σοφια σοφιας ς"), QString::fromUtf8("σ")},
        {"prefix forms of different lengths", QString::fromUtf8("a\u212Ak ak AK a\u212A\u212A"), QStringLiteral("ak")},
        {"beyond the BMP", QString::fromUtf8("\U00010400X \U00010428x \U00010428"), QString::fromUtf8("\U00010428x")},
        {"accents", QString::fromUtf8("über Über ÜBERALL überall"), QString::fromUtf8("ÜBER")},
    };
    // Each text also straddles the edge between two blocks.
    for (const Case &c : cases) {
        for (const TNyEncoding encoding : {CodepageIndexUtf8, NyEncodingUtf16LE, NyEncodingUtf16BE, Cp1252}) {
            QByteArray probe;
            // Leaves out the texts that Cp1252 cannot hold; the bytes in probe are not used
            // further.
            if (encoding == Cp1252 && !UnicodeToCodepage(QString(c.Content + c.Text), Cp1252, probe))
                continue;
            const qint64 charSize = encoding < 0 ? 2 : 1;
            // Counted in characters: the second value puts the content 10 bytes before the end of
            // the first block, in either character size.
            for (const qint64 padding : {qint64(0), (B - 10) / charSize}) {
                const QString decoded = QString(padding, u' ') + c.Content + u'\n';
                const QByteArray content = Encoded(decoded, encoding);
                const QString name = QStringLiteral("forms-%1-%2-%3").arg(&c - cases).arg(encoding).arg(padding);
                FSearch.SetFileName(writeFile(name, content));
                for (const bool wholeWords : {false, true}) {
                    // One list serves both directions, in ascending order.
                    const auto expected = ReferenceHits(decoded, encoding, c.Text, wholeWords);
                    const TNyStreamSearchOptions options = wholeWords ? asoWholeWords : TNyStreamSearchOptions();
                    std::vector<TReferenceHit> forward;
                    // The limit of 20 is above the number of matches in these texts and ends the
                    // loop if the search should fail to move on.
                    for (bool found = FSearch.FindFirst(c.Text, 0, encoding, options); found && forward.size() < 20;
                         found = FSearch.FindNext(false))
                        forward.push_back({FSearch.FoundStart(), FSearch.FoundLength()});
                    EXPECT_EQ(forward, expected) << c.Name << " encoding " << encoding << " padding " << padding
                                                 << " words " << wholeWords;
                    std::vector<TReferenceHit> backward;
                    // Starting from 0 backward means from the end. FindNext(false) keeps the saved
                    // direction, so hits arrive last to first and are put in front to match the
                    // expected order.
                    for (bool found = FSearch.FindFirst(c.Text, 0, encoding, options | asoBackward);
                         found && backward.size() < 20; found = FSearch.FindNext(false))
                        backward.insert(backward.begin(), {FSearch.FoundStart(), FSearch.FoundLength()});
                    EXPECT_EQ(backward, expected) << c.Name << " backward, encoding " << encoding << " padding "
                                                  << padding << " words " << wholeWords;
                }
            }
        }
    }
}

// Match after match through several blocks, as highlight-all walks them: the
// same positions as a search of the whole content at once.
TEST_F(NyStreamSearchTest, EveryMatchOfAFileOfSeveralBlocks)
{
    QByteArray content;
    // The changing indents and tails give lines of different lengths, so words fall at varying
    // places relative to the block edges. The accented literal is split because a hex escape would
    // otherwise take in the following "ed".
    for (int i = 0; content.size() < 3 * B; ++i)
        content += QByteArray(i % 97, ' ') + (i % 7 == 0 ? "n\xC3\x89" "edle" : i % 3 == 0 ? "Needle" : "needle")
                   + QByteArray(i % 5, 'x') + "\n";
    const QString path = writeFile(QStringLiteral("many.txt"), content);
    struct Case {
        const char *Name;
        QString Text;
        TNyEncoding Encoding;
        TNyStreamSearchOptions Options;
        // Must have the same length as the content, or its offsets would not be file offsets.
        // toLower() on a QByteArray changes ASCII letters alone, so it keeps the length and leaves
        // the accented words unmatched by "needle". In the last case the content has the accented
        // word in one form, so an exact byte search lists them all.
        QByteArray Haystack; // searched whole with QByteArray::indexOf
        QByteArray Needle;
    };
    const Case cases[] = {
        {"case-sensitive", QStringLiteral("needle"), CodepageIndexUtf8, asoCaseSens, content, "needle"},
        {"folded", QStringLiteral("NEEDLE"), CodepageIndexUtf8, {}, content.toLower(), "needle"},
        {"case forms", QStringLiteral("N\u00E9EDLE"), CodepageIndexUtf8, {}, content, "n\xC3\x89" "edle"},
    };
    for (const Case &c : cases) {
        FSearch.SetFileName(path);
        QList<qint64> expected;
        for (qsizetype at = c.Haystack.indexOf(c.Needle); at >= 0; at = c.Haystack.indexOf(c.Needle, at + 1))
            expected << at;
        QList<qint64> found;
        // Has to stop at the first miss, because the next FindNext would start again from the
        // beginning.
        for (bool hit = FSearch.FindFirst(c.Text, 0, c.Encoding, c.Options); hit; hit = FSearch.FindNext(false))
            found << FSearch.FoundStart();
        EXPECT_EQ(found, expected) << c.Name;
    }
    // Makes sure the content really is dense with matches, since two short or empty lists would
    // also compare equal.
    EXPECT_GT(content.count("needle"), 10000);
}
