/*
 * Pins down how names, paths and file contents are matched, without running a search. Masks are
 * checked by tables and then against recursive matchers on random input, so the tables fix the
 * meaning and the random runs look for disagreements. Raw names go through the byte matcher and,
 * as text from FileNameToText, through the text matcher, and both must agree. The content tests
 * write a file for each check and hand its path to a TContentSearch, varying options, block size
 * and abort flag.
 */
#include "panels/FindFileWMatching.h"

#include "platform/FileNameCodec.h"
#include "support/MaskOracles.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <sys/stat.h>

using namespace panels;
using testsupport::RecursiveFilterMatch;
using testsupport::RecursiveGlobMatch;

namespace {

std::u32string Lowered(const QString &text)
{
    std::u32string result;
    for (const char32_t c : text.toUcs4())
        result += QChar::toLower(c);
    return result;
}

QString RandomText(std::mt19937 &random, const char *alphabet, int maxLength)
{
    // Both bounds are inclusive: length 0 gives an empty text, so empty masks and names are tried
    // too, and the letter index has to stop at letters - 1.
    const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
    const int letters = int(std::strlen(alphabet));
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[std::uniform_int_distribution<int>(0, letters - 1)(random)]);
    return text;
}

} // namespace

TEST(SearchMaskTest, Cases)
{
    // Seven a's between stars can be laid over 200 a's in more than 10^12 ways, so a matcher that
    // backtracks through them all would not end in useful time; the final b makes each of them
    // fail.
    const QString as200(200, u'a');
    const struct {
        QString Mask;
        QString Name;
        TSearchMask::TKind Kind;
        bool Expected;
    } cases[] = {
        {"*.txt", "A.TXT", TSearchMask::mkFilter, true},
        {"a?c", "abc", TSearchMask::mkFilter, true},
        {"a?c", "ac", TSearchMask::mkFilter, false},
        {"*.??", "a.b", TSearchMask::mkFilter, true},
        {"*.??", "a.b", TSearchMask::mkListing, false},
        {"*.??", "a.bc", TSearchMask::mkListing, true},
        {"*?", "", TSearchMask::mkFilter, true},
        {"*?", "", TSearchMask::mkListing, false},
        {"*.*", "Makefile", TSearchMask::mkListing, true},
        {"*.*", "Makefile", TSearchMask::mkFilter, false},
        {"*.*", ".bashrc", TSearchMask::mkFilter, true},
        {"*", "", TSearchMask::mkListing, true},
        {"", "a", TSearchMask::mkListing, false},
        {"read*", "README.md", TSearchMask::mkListing, true},
        {u"\u00c9t\u00e9*"_qs, u"\u00e9T\u00c9.txt"_qs, TSearchMask::mkListing, true},
        {"?", u"\U0001F600"_qs, TSearchMask::mkListing, true},
        {"??", u"\U0001F600"_qs, TSearchMask::mkListing, false},
        {"*a*a*a*a*a*a*a*b", as200, TSearchMask::mkListing, false},
        {"*a*a*a*a*a*a*a*b", as200, TSearchMask::mkFilter, false},
        {"*a*a*a*a*a*a*a*b", as200 + u'b', TSearchMask::mkFilter, true},
        {"*a*a*a*a*a*a*a*?", as200, TSearchMask::mkListing, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TSearchMask(c.Mask, c.Kind).Matches(QStringView(c.Name)), c.Expected)
            << c.Mask.toStdString() << " / " << c.Name.left(20).toStdString() << " kind " << c.Kind;
    }
    EXPECT_TRUE(MaskMatches(u"A.TXT", u"*.txt"));
}

// The linear matcher gives the answers of the recursive ones on every short
// mask and name of a small alphabet.
TEST(SearchMaskTest, AgreesWithTheRecursiveMatchers)
{
    std::mt19937 random(57);
    for (int i = 0; i < 40000; ++i) {
        const QString mask = RandomText(random, "ab.B*?", 7);
        const QString name = RandomText(random, "abA.", 8);
        const std::u32string loweredName = Lowered(name);
        const std::u32string loweredMask = Lowered(mask);
        ASSERT_EQ(TSearchMask(mask, TSearchMask::mkFilter).Matches(QStringView(name)),
                  RecursiveFilterMatch(loweredName, loweredMask))
            << "filter " << mask.toStdString() << " / " << name.toStdString();
        // *.* is set apart because a listing lets it take a name without a dot, such as ab, which
        // the plain glob would refuse.
        ASSERT_EQ(TSearchMask(mask, TSearchMask::mkListing).Matches(QStringView(name)),
                  mask == u"*.*" || RecursiveGlobMatch(loweredName, loweredMask))
            << "listing " << mask.toStdString() << " / " << name.toStdString();
    }
}

// A raw name is matched by its bytes as its text form is: "?" takes one
// byte that is not UTF-8, or one whole character.
TEST(SearchMaskTest, RawNamesMatchAsTheirText)
{
    // E9 before a dot is no complete UTF-8 sequence, so it counts as one character: one ? takes it
    // and two do not. C3 A9 is é, so it also takes one ? and matches É. A lone C3 must not pass
    // for Ã, the letter that byte has in Latin-1.
    const struct {
        QByteArray Name;
        QString Mask;
        bool Expected;
    } cases[] = {
        {"caf\xE9.txt", "caf?.txt", true},
        {"caf\xE9.txt", "caf??.txt", false},
        {"caf\xC3\xA9.txt", "CAF\u00c9.TXT", true},
        {"caf\xC3\xA9.txt", "caf?.txt", true},
        {"\xFF\xFE", "??", true},
        {"\xFF\xFE", "?", false},
        {"\xC3", "\u00c3", false},
    };
    for (const auto &c : cases) {
        const TSearchMask mask(c.Mask, TSearchMask::mkListing);
        EXPECT_EQ(mask.Matches(QByteArrayView(c.Name)), c.Expected) << c.Name.toHex().toStdString();
        EXPECT_EQ(mask.Matches(QStringView(platform::FileNameToText(c.Name))), c.Expected);
    }

    std::mt19937 random(143);
    // These bytes can build é (C3 A9) and € (E2 82 AC), but also cut and stray pieces of them, and
    // FF, which UTF-8 never uses.
    const char bytes[] = {'a', 'A', '.', char(0xC3), char(0xA9), char(0x80), char(0xFF), char(0xE2), char(0x82), char(0xAC)};
    const QString masks[] = {"*", "?", "??", "a*", "*\u00e9*", "*\u20ac", "?.*", "*?a", "\u00c3*"};
    for (int i = 0; i < 20000; ++i) {
        QByteArray name;
        for (int n = std::uniform_int_distribution<int>(0, 6)(random); n > 0; --n)
            name += bytes[std::uniform_int_distribution<size_t>(0, sizeof bytes - 1)(random)];
        const QString text = platform::FileNameToText(name);
        for (const QString &maskText : masks) {
            const TSearchMask mask(maskText, TSearchMask::mkListing);
            ASSERT_EQ(mask.Matches(QByteArrayView(name)), mask.Matches(QStringView(text)))
                << name.toHex().toStdString() << " / " << maskText.toStdString();
        }
    }
}

TEST(SearchMaskTest, MaskListsOfPanelFilters)
{
    // The masks are parted by semicolons, trimmed and compared without regard to case; one match
    // is enough. A list with no mask left in it, empty or just blanks and a semicolon, matches
    // nothing rather than everything.
    const struct {
        QByteArray Name;
        QString Masks;
        bool Expected;
    } cases[] = {
        {"Makefile", "*.*", true},
        {"Makefile", " *.c ; make* ", true},
        {"main.C", "*.h;*.c", true},
        {"main.cc", "*.h;*.c", false},
        {"caf\xE9.txt", "caf?.txt", true},
        {"a", "", false},
        {"a", " ; ", false},
        {"a", "*", true},
        {QByteArray(200, 'a'), "*a*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NameMatchesMaskList(c.Name, c.Masks), c.Expected)
            << c.Name.left(20).toStdString() << " / " << c.Masks.toStdString();
    }
}

TEST(PathFiltersTest, Cases)
{
    // The first filter that matches decides: > lets the file in, < or no sign keeps it out, and a
    // file that no filter matches passes. With >*.log then *, app.log passes at the first filter,
    // while app.txt falls through to * and is kept out. The filter *. catches Makefile, which has
    // no dot, but not main.c.
    const struct {
        QStringList Filters;
        QString Folder;
        QString Name;
        bool Expected;
    } cases[] = {
        {{}, "/a/", "x", true},
        {{">*.log", "*"}, "/var/", "app.log", true},
        {{">*.log", "*"}, "/var/", "app.txt", false},
        {{">*.log", "*"}, "/var/", "LOG", false},
        {{"*/temp/*"}, "/home/u/temp/", "a.txt", false},
        {{"*/temp/*"}, "/home/u/Temp/deep/", "a.txt", false},
        {{"*/temp/*"}, "/home/u/temperature/", "a.txt", true},
        {{"*."}, "/a/", "Makefile", false},
        {{"*."}, "/a/", "main.c", true},
        {{"<*.bak"}, "/a/", "x.BAK", false},
        {{"<*.bak"}, "/a/", "x.bak2", true},
        {{">*/keep/*", "*/temp/*"}, "/temp/keep/", "a", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TPathFilters(c.Filters).Matches(c.Folder, c.Name), c.Expected)
            << c.Filters.join(u'|').toStdString() << " " << QString(c.Folder + c.Name).toStdString();
    }
}

TEST(SplitUniquePartsTest, TrimsDropsEmptyAndRepeatedParts)
{
    // Without regard to case the first spelling stays, so *.TXT and /x/a go; with it only the
    // second *.txt is a repeat. Blanks inside a part are kept.
    const QString text = " *.txt ; ;*.TXT;a b;*.txt;/x/A;/x/a ";
    EXPECT_EQ(SplitUniqueParts(text, u';', Qt::CaseInsensitive),
              QStringList({"*.txt", "a b", "/x/A"}));
    EXPECT_EQ(SplitUniqueParts(text, u';', Qt::CaseSensitive),
              QStringList({"*.txt", "*.TXT", "a b", "/x/A", "/x/a"}));
    EXPECT_TRUE(SplitUniqueParts(" ; ", u';', Qt::CaseSensitive).isEmpty());
}

class ContentSearchTest : public TempDirTest {
protected:
    bool Contains(const QByteArray &content, const QString &phrase, TContentSearchOptions options = {},
                  qint64 blockSize = 0)
    {
        TContentSearch search(VariantsOfText(phrase), false, options);
        if (blockSize > 0)
            search.SetBlockSize(blockSize);
        return search.Matches(platform::TextToFileName(writeFile(QStringLiteral("f%1").arg(++FCount), content)));
    }

    bool ContainsBytes(const QByteArray &content, const QByteArray &bytes)
    {
        TContentSearch search(VariantsOfBytes(bytes), true, {});
        return search.Matches(platform::TextToFileName(writeFile(QStringLiteral("b%1").arg(++FCount), content)));
    }

    static QByteArray Utf16(const QString &text, bool bigEndian)
    {
        QByteArray bytes;
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            const char high = char(unit >> 8);
            const char low = char(unit & 0xFF);
            // The explicit length 1 keeps a zero byte, which ASCII letters have as their high
            // half; read as a C string it would be empty.
            bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
        }
        return bytes;
    }

    int FCount = 0;
};

TEST_F(ContentSearchTest, TextInEachEncoding)
{
    const QString sentence = u"Une \u00e9t\u00e9 word, (Word) and swordfish"_qs;
    const QByteArray beMark("\xFE\xFF", 2);
    const QByteArray leMark("\xFF\xFE", 2);
    // aab in aaab is found only if a failed try at the first a restarts at the second. In
    // swordfish words each word has a letter touching it, so neither is whole. UTF-16 needs its
    // mark: without it, the zero bytes between the letters keep word from being found. The mark
    // does not join the word after it. csoNegate turns the answer round, so an empty file matches.
    const struct {
        QByteArray Content;
        QString Phrase;
        TContentSearchOptions Options;
        bool Expected;
    } cases[] = {
        {"aaab", "aab", {}, true},
        {"word", "word", csoWholeWord, true},
        {"x.word", "word", csoWholeWord, true},
        {"swordfish words", "word", csoWholeWord, false},
        {sentence.toUtf8(), "WORD", csoWholeWord, true},
        {sentence.toUtf8(), "WORD", csoWholeWord | csoCaseSensitive, false},
        {sentence.toUtf8(), "Word", csoWholeWord | csoCaseSensitive, true},
        {sentence.toUtf8(), u"\u00c9T\u00c9"_qs, {}, true},
        {sentence.toUtf8(), u"\u00c9T\u00c9"_qs, csoCaseSensitive, false},
        {u"\u00e9abc"_qs.toUtf8(), "abc", {}, true},
        {"\xEF\xBB\xBF" + sentence.toUtf8(), "une", csoWholeWord, true},
        {beMark + Utf16(sentence, true), "word", csoWholeWord, true},
        {Utf16(sentence, true), "word", {}, false},
        {leMark + Utf16(sentence, false), u"\u00c9t\u00c9"_qs, {}, true},
        {leMark + Utf16(sentence, false), "une", csoWholeWord, true},
        {"", "a", {}, false},
        {"", "a", csoNegate, true},
        {"no phrase here", "needle", csoNegate, true},
        {"a needle here", "needle", csoNegate, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Contains(c.Content, c.Phrase, c.Options), c.Expected)
            << c.Content.left(40).toHex().toStdString() << " / " << c.Phrase.toStdString();
}

TEST_F(ContentSearchTest, PhrasesAcrossBlockEdges)
{
    for (const qint64 blockSize : {qint64(61440), qint64(1) << 20}) {
        for (const qint64 offset : {blockSize - 5, blockSize - 1, blockSize, blockSize + 3}) {
            QByteArray content(blockSize * 2, 'x');
            // needle itself starts at offset - 1. The four offsets put it right before the edge
            // with only its dot in the next block, split it after ne, split it after n, and start
            // the whole text with the second block. The whole-word check therefore has to see
            // across the edge too.
            content.replace(offset - 3, 9, "a needle.");
            EXPECT_TRUE(Contains(content, "NEEDLE", csoWholeWord, blockSize)) << blockSize << " " << offset;
            EXPECT_FALSE(Contains(content, "needles", {}, blockSize)) << blockSize << " " << offset;
        }
    }
}

TEST_F(ContentSearchTest, HexadecimalPhrasesAreRawBytes)
{
    // The length is given because the zero bytes would end the literal early. The content starts
    // like little-endian UTF-16, yet a byte phrase is searched undecoded, mark included.
    const QByteArray binary("\xFF\xFE\x00\x41\xC3\x00\x7F", 7);
    EXPECT_TRUE(ContainsBytes(binary, QByteArray("\xFF\xFE", 2)));
    EXPECT_TRUE(ContainsBytes(binary, QByteArray("\x41\xC3\x00", 3)));
    EXPECT_FALSE(ContainsBytes("a", "A"));
    EXPECT_TRUE(ContainsBytes("a", "a"));
    EXPECT_FALSE(ContainsBytes(binary, QByteArray("\xC3\xC3", 2)));
}

TEST_F(ContentSearchTest, WhatCannotBeReadNeverMatches)
{
    const QString fifo = pathOf("fifo");
    ASSERT_EQ(::mkfifo(platform::TextToFileName(fifo).constData(), 0600), 0);
    const QString folder = makeDir("folder");
    const QString missing = pathOf("missing");
    // csoNegate is the harder case: x is not found in a file that was never read, yet that must
    // not count as a match. /dev/zero has no end, so reading it through would never stop.
    for (const TContentSearchOptions options : {TContentSearchOptions(), TContentSearchOptions(csoNegate)}) {
        TContentSearch search(VariantsOfText("x"), false, options);
        // A FIFO without a writer would hold a blocking open for ever.
        for (const QString &path : {fifo, folder, missing, QStringLiteral("/dev/zero")})
            EXPECT_FALSE(search.Matches(platform::TextToFileName(path))) << path.toStdString();
    }
}

TEST_F(ContentSearchTest, AnAbortEndsTheReadingOfAFile)
{
    QByteArray content(3 << 20, 'x');
    content.append("needle");
    const QByteArray path = platform::TextToFileName(writeFile("big", content));
    const std::atomic<bool> aborted = true;
    for (const TContentSearchOptions options : {TContentSearchOptions(), TContentSearchOptions(csoNegate)}) {
        TContentSearch search(VariantsOfText("needle"), false, options);
        EXPECT_EQ(search.Matches(path), !options.testFlag(csoNegate));
        // A flag already set makes the answer false for both options. With csoNegate this matters:
        // needle has not been met when the reading stops, so plain negation would report a match.
        EXPECT_FALSE(search.Matches(path, &aborted));
    }
}
