#include "foundation/uPhraseSearch.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace foundation;

namespace {

// Hands out the data a few bytes at a time, as a pipe or a slow disk might.
struct TChunkedReader {
    QByteArray Data;
    qint64 Chunk = 7;
    qint64 At = 0;
    int Reads = 0;

    TPhraseRead Reader()
    {
        return [this](char *data, qint64 maxSize) -> qint64 {
            ++Reads;
            const qint64 count = qMin(qMin(Chunk, maxSize), Data.size() - At);
            std::memcpy(data, Data.constData() + At, size_t(count));
            At += count;
            return count;
        };
    }
};

TPhraseScanResult Scan(const QByteArray &data, TPhraseBlockMatcher &matcher, qint64 blockSize = 64)
{
    TChunkedReader reader{data};
    TPhraseScanner scanner;
    scanner.BlockSize = blockSize;
    return scanner.FindForward(matcher, reader.Reader(), {});
}

QByteArray Utf16LE(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

TEST(PhraseScannerTest, FindsThePhraseWhereverTheBlocksCutIt)
{
    const auto matcher = MakeUnicodePhraseMatcher(QStringLiteral("Needle"), TPhraseUnits::Utf8, false, false);
    ASSERT_TRUE(matcher);
    // Blocks of 64 bytes and an overlap of a few: every offset around the
    // first two block edges, and the very end of the data.
    for (qint64 at = 0; at < 200; ++at) {
        QByteArray data(200 + 6, 'x');
        data.replace(at, 6, "nEEDLE");
        EXPECT_EQ(Scan(data, *matcher), TPhraseScanResult::Found) << "at " << at;
        data.replace(at + 5, 1, "_");
        EXPECT_EQ(Scan(data, *matcher), TPhraseScanResult::NotFound) << "cut at " << at;
    }
}

TEST(PhraseScannerTest, Utf16MatchesOnlyWholeUnitsAcrossBlocks)
{
    const auto matcher = MakeUnicodePhraseMatcher(QStringLiteral("Ab"), TPhraseUnits::Utf16LE, true, false);
    ASSERT_TRUE(matcher);
    for (qint64 at = 60; at < 140; ++at) {
        QByteArray data(200, '\0');
        data.replace(at, 4, Utf16LE(QStringLiteral("Ab")));
        EXPECT_EQ(Scan(data, *matcher), at % 2 == 0 ? TPhraseScanResult::Found : TPhraseScanResult::NotFound)
            << "at " << at;
    }
}

TEST(PhraseScannerTest, WholeWordsAtTheEdgesOfTheData)
{
    const auto matcher = MakeUnicodePhraseMatcher(QStringLiteral("word"), TPhraseUnits::Utf8, false, true);
    ASSERT_TRUE(matcher);
    const struct {
        const char *Data;
        TPhraseScanResult Expected;
    } cases[] = {
        {"word", TPhraseScanResult::Found},
        {"a word.", TPhraseScanResult::Found},
        {"(Word)", TPhraseScanResult::Found},
        {"words", TPhraseScanResult::NotFound},
        {"sword", TPhraseScanResult::NotFound},
        {"word_", TPhraseScanResult::NotFound},
        {"\xC3\xA9word", TPhraseScanResult::NotFound},
        {"", TPhraseScanResult::NotFound},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Scan(c.Data, *matcher), c.Expected) << c.Data;
}

TEST(PhraseScannerTest, StopsWhenAskedAndFailsWithItsReader)
{
    const auto matcher = MakeUnicodePhraseMatcher(QStringLiteral("needle"), TPhraseUnits::Utf8, true, false);
    ASSERT_TRUE(matcher);
    TChunkedReader reader{QByteArray(100000, 'x') + "needle", 1 << 20};
    TPhraseScanner scanner;
    scanner.BlockSize = 4096;
    int asked = 0;
    EXPECT_EQ(scanner.FindForward(*matcher, reader.Reader(), [&] { return ++asked == 2; }),
              TPhraseScanResult::Stopped);
    EXPECT_EQ(asked, 2);
    EXPECT_LT(reader.At, 3 * 4096);

    const TPhraseRead failing = [](char *, qint64) -> qint64 { return -1; };
    EXPECT_EQ(scanner.FindForward(*matcher, failing, {}), TPhraseScanResult::Failed);
}

// Case folding of ASCII data, eight bytes at a time and one by one, turns
// exactly the letters A to Z into a to z, wherever they stand.
TEST(PhraseScannerTest, AsciiFoldingTouchesOnlyTheLetters)
{
    for (const char *phrase : {"m", "a", "z", "@", "[", "`", "{"}) {
        const auto matcher = MakeUnicodePhraseMatcher(QString::fromLatin1(phrase), TPhraseUnits::Utf8, false, false);
        ASSERT_TRUE(matcher);
        for (int byte = 1; byte < 256; ++byte) {
            const char folded = byte >= 'A' && byte <= 'Z' ? char(byte + 32) : char(byte);
            for (qsizetype at = 0; at < 19; ++at) {
                QByteArray data(19, '#');
                data[at] = char(byte);
                EXPECT_EQ(Scan(data, *matcher), folded == phrase[0] ? TPhraseScanResult::Found : TPhraseScanResult::NotFound)
                    << phrase << " " << byte << " at " << at;
            }
        }
    }
}

// The first place found is the first place there is, wherever it stands in
// the sixteen bytes tested at once or in the tail after them, and decoys
// that share the phrase's first and last bytes (or all but one middle byte)
// are passed by.
TEST(PhraseScannerTest, ByteSearchFindsTheFirstPlaceAmongDecoys)
{
    for (const QByteArray phrase : {QByteArray("ab"), QByteArray("a-b"), QByteArray("Quillenmark needle phrase"),
                                    QByteArray(40, 'z')}) {
        const auto matcher = MakeBytePhraseMatcher(phrase, TPhraseUnits::SingleByte, false);
        QByteArray decoy = phrase;
        if (phrase.size() > 2)
            decoy[phrase.size() / 2] = '#';
        for (qsizetype at = 0; at < 70; ++at) {
            QByteArray data(at + phrase.size() + 20, '.');
            for (qsizetype d = 0; d + decoy.size() <= at; d += decoy.size() + 1) {
                if (decoy != phrase)
                    data.replace(d, decoy.size(), decoy);
            }
            data.replace(at, phrase.size(), phrase);
            for (const qsizetype tail : {qsizetype(0), qsizetype(20)}) {
                const QByteArray shown = data.left(data.size() - tail);
                const qint64 expected = shown.indexOf(phrase);
                TPhraseBlock block;
                block.Bytes = shown;
                block.StartIsSeparator = block.AtDataEnd = true;
                const TPhraseBlockOutcome outcome = matcher->Find(block, {true, 0, 0});
                EXPECT_EQ(outcome.Match.Start, expected) << phrase.constData() << " at " << at << " tail " << tail;
            }
        }
    }
}
