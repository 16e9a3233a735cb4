/*
 * Checks the codepage table, the converter built on it and the UTF-8 detector. Table functions
 * take a position in the list, while the converter takes a codepage number, and the tests go from
 * one to the other through the ID or the resolved number. Decoding is tested as a round trip,
 * against Python and iconv as outside decoders, and in two calls cut at each possible byte. The
 * streaming tests depend on the converter keeping state between calls until it is reset or told
 * that the input ends.
 */
#include "viewer/engine/NyxAssert.h"
#include "viewer/engine/NyxCodepages.h"
#include "viewer/engine/NyxUTF8Detect.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <array>
#include <iconv.h>
#include <map>
#include <optional>

using namespace viewer;

// Position and number are different values: position 49 holds codepage 20866, and position 129
// holds 65001. The two UTF-16 orders have names at -1 and -2 but no place in the list, so asking
// for the ID of -1 is an error.
TEST(NyxCodepages, TableKeepsItsStoredOrder)
{
    EXPECT_EQ(CodepageID(0), 0);
    EXPECT_EQ(CodepageID(2), 2);
    EXPECT_EQ(CodepageID(49), 20866);
    EXPECT_EQ(CodepageID(129), 65001);
    EXPECT_EQ(CodepageID(130), 65000);
    EXPECT_EQ(CodepageName(129), "Unicode (UTF-8)");
    EXPECT_EQ(CodepageName(49), "KOI8-R");
    EXPECT_EQ(CodepageName(-1), "Unicode (UTF-16 LE)");
    EXPECT_EQ(CodepageName(-2), "Unicode (UTF-16 BE)");
    EXPECT_EQ(QByteArray(CodepageList[117].Name), "JIS X 0208-1990 && 0121-1990");
    EXPECT_EQ(QByteArray(CodepageList[128].Group), "Vietnamese");
}

TEST(NyxCodepages, MisuseRaisesTheEngineAssertion)
{
    // Returns the message of the assertion that a call raises. If the call raises nothing, the
    // result is an empty string, which then fails the comparison with the expected message.
    const auto messageOf = [](auto call) {
        try {
            call();
        } catch (const EAssertionFailed &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(messageOf([] { CodepageID(-1); }), "Invalid codepage specified: CodepageID");
    // The count itself is the first position past the end, so this checks the upper bound exactly.
    EXPECT_EQ(messageOf([] { CodepageID(CodepageCount); }), "Invalid codepage specified: CodepageID");
    EXPECT_EQ(messageOf([] { CodepageToUnicode("a", -1); }),
              "Unicode encodings can't be passed to CodepageToUnicode");
}

TEST(NyxCodepages, ConvertsToUnicode)
{
    EXPECT_EQ(CodepageToUnicode("\xC0\xC1", 49), QString::fromUtf8("юа"));
    EXPECT_EQ(CodepageToUnicode("caf\xE9", 10), QString::fromUtf8("café"));
    // Six bytes make three characters here, two bytes each.
    EXPECT_EQ(CodepageToUnicode("\x83\x65\x83\x58\x83\x67", 111), QString::fromUtf8("テスト"));
    EXPECT_EQ(CodepageToUnicode("\xC3\xA9", CodepageIndexUtf8), QString::fromUtf8("é"));
    EXPECT_EQ(CodepageToUnicode("", 49), QString());
    EXPECT_EQ(CodepageToUnicode("abc", 101 + 1), "?"); // CNS (Taiwan): no converter here
}

// Walks the whole list once. Unsupported pages are gathered in table order, so the final
// comparison pins both which pages they are and the order they stand in.
TEST(NyxCodepages, EveryPageConvertsBothWaysOrIsUnsupported)
{
    // Only basic letters, a space and digits, because each supported page has to be able to encode
    // the sample.
    const QString sample = QStringLiteral("Quillenmark 42");
    QStringList unsupported;
    for (int index = 0; index < CodepageCount; ++index) {
        SCOPED_TRACE(CodepageList[index].ID);
        if (!IsCodepageSupported(index)) {
            unsupported << QString::number(CodepageList[index].ID);
            // The four bytes give a single question mark for the whole input, not one for each
            // byte.
            EXPECT_EQ(CodepageToUnicode("pppp", index), "?");
            continue;
        }
        QByteArray encoded;
        ASSERT_TRUE(UnicodeToCodepage(sample, index, encoded));
        EXPECT_EQ(CodepageToUnicode(encoded, index), sample);

        // Takes the resolved number instead of the plain ID, since a placeholder entry stands for
        // a page that depends on the locale.
        TNyCodepageConverter converter(ResolvedCodepageNumber(index));
        if (converter.Kind() != TNyCodepageKind::SingleByte)
            continue;
        // Every character a byte of a single-byte page decodes to has a form in
        // that page (some pages map two bytes to one character).
        for (int b = 0; b < 256; ++b) {
            const QByteArray byte(1, char(b));
            const QString decoded = CodepageToUnicode(byte, index);
            // A byte without a meaning in the page decodes to U+FFFD or to the substitute U+001A
            // and has no way back. Byte 1A itself is kept, because there U+001A is the real
            // character.
            if (decoded == QChar(QChar::ReplacementCharacter) || (decoded == u"\x1A" && b != 0x1A))
                continue;
            // The byte that comes back may differ from b. It is enough that it is one byte and
            // decodes to the same character.
            QByteArray back;
            EXPECT_TRUE(UnicodeToCodepage(decoded, index, back) && back.size() == 1
                        && CodepageToUnicode(back, index) == decoded)
                << "byte " << b << " decodes to U+" << std::hex << int(decoded.at(0).unicode());
        }
    }
    // The pages no converter on this system knows, shown disabled in the menus.
    EXPECT_EQ(unsupported.join(u' '),
              "10082 10010 20924 709 10004 10005 10008 20000 20002 20003 10002 20001 20004 "
              "20005 10001 20833 10003");
}

namespace {

// What one decoder makes of each of the 256 bytes; nothing for a byte it
// leaves undefined.
using TByteTable = std::array<std::optional<char16_t>, 256>;

// Python's codecs, one child process for all of them: a line per codec of
// 256 hexadecimal characters, "-" for a byte the codec leaves undefined.
std::map<QString, TByteTable> PythonTables(const QStringList &Codecs)
{
    // With -c, Python puts "-c" in sys.argv[0], so the codec names start at index 1. The line for
    // cp437, for example, has 2500 in the place of byte C4.
    const QString script = QStringLiteral("import sys\n"
                                          "def char(codec, b):\n"
                                          "    try: return '%04X' % ord(bytes([b]).decode(codec))\n"
                                          "    except UnicodeDecodeError: return '-'\n"
                                          "for codec in sys.argv[1:]:\n"
                                          "    print(codec, ' '.join(char(codec, b) for b in range(256)))\n");
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + Codecs);
    std::map<QString, TByteTable> tables;
    // Covers a Python that does not start, one that runs longer than a minute and one that exits
    // with an error. The map is then empty, so the caller's lookup fails as well.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << python.readAllStandardError().toStdString();
        return tables;
    }
    for (const QString &line : QString::fromLatin1(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ');
        // The codec name plus 256 values make 257 fields. A line of another length is dropped, and
        // its codec then counts as not found in the caller.
        if (fields.size() != 257)
            continue;
        TByteTable &table = tables[fields.first()];
        for (int b = 0; b < 256; ++b) {
            bool ok = false;
            // "-" does not parse as a hexadecimal number, so ok stays false and the entry remains
            // empty, which means undefined.
            const uint unit = fields.at(b + 1).toUInt(&ok, 16);
            if (ok)
                table[b] = char16_t(unit);
        }
    }
    return tables;
}

// glibc's iconv, byte by byte.
TByteTable IconvTable(const char *Name)
{
    TByteTable table;
    // Naming the byte order keeps iconv from writing a byte order mark, so a character of one
    // UTF-16 unit is exactly two bytes, the low one first.
    const iconv_t decoder = iconv_open("UTF-16LE", Name);
    // iconv_open reports failure as -1 cast to its handle type, not as a null pointer.
    if (decoder == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv has no " << Name;
        return table;
    }
    for (int b = 0; b < 256; ++b) {
        // Called without buffers, iconv returns to its initial state, so a byte that failed cannot
        // affect the next one.
        iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        char in = char(b);
        char out[8] = {};
        char *inPtr = &in;
        char *outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        // sizeof out - outLeft is the number of bytes written. An error, no output or more than
        // one unit leaves the entry undefined. The quint8 casts prevent sign extension: without
        // them a low byte E9 could turn the unit into FFE9.
        if (iconv(decoder, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && sizeof out - outLeft == 2)
            table[b] = char16_t(quint8(out[0]) | quint8(out[1]) << 8);
    }
    iconv_close(decoder);
    return table;
}

} // namespace

// Every single-byte page decodes all 256 bytes as an independent decoder
// does: Python's codecs (generated from the Windows tables) where Python has
// the page, glibc's iconv for pages that only it knows besides ICU.
TEST(NyxCodepages, EverySingleBytePageMatchesAnIndependentDecoder)
{
    // Keyed by codepage number, not by table position. Two numbers may share a codec, as 20105 and
    // 20127 do with ascii, and both are checked.
    const std::map<int, const char *> python = {
        {437, "cp437"},       {720, "cp720"},         {737, "cp737"},         {775, "cp775"},
        {852, "cp852"},       {855, "cp855"},         {857, "cp857"},         {858, "cp858"},
        {860, "cp860"},       {861, "cp861"},         {862, "cp862"},         {863, "cp863"},
        {864, "cp864"},       {865, "cp865"},         {866, "cp866"},         {869, "cp869"},
        {874, "cp874"},       {875, "cp875"},         {1026, "cp1026"},       {1125, "cp1125"},
        {1140, "cp1140"},     {1250, "cp1250"},       {1251, "cp1251"},       {1252, "cp1252"},
        {1253, "cp1253"},     {1254, "cp1254"},       {1255, "cp1255"},       {1256, "cp1256"},
        {1257, "cp1257"},     {1258, "cp1258"},       {20105, "ascii"},       {20127, "ascii"},
        {20424, "cp424"},     {20866, "koi8_r"},      {21866, "koi8_u"},      {28591, "latin_1"},
        {28592, "iso8859_2"}, {28593, "iso8859_3"},   {28594, "iso8859_4"},   {28595, "iso8859_5"},
        {28596, "iso8859_6"}, {28597, "iso8859_7"},   {28598, "iso8859_8"},   {28599, "iso8859_9"},
        {28603, "iso8859_13"}, {28605, "iso8859_15"}, {38598, "iso8859_8"},   {10000, "mac_roman"},
        {10006, "mac_greek"}, {10007, "mac_cyrillic"}, {10029, "mac_latin2"}, {10079, "mac_iceland"},
        {10081, "mac_turkish"},
    };
    // This local map hides the library function iconv within the test, so the conversion calls
    // have to stay in IconvTable.
    const std::map<int, const char *> iconv = {
        {708, "ASMO-708"}, {870, "IBM870"},   {1141, "IBM1141"}, {1142, "IBM1142"}, {1143, "IBM1143"},
        {1144, "IBM1144"}, {1145, "IBM1145"}, {1146, "IBM1146"}, {1147, "IBM1147"}, {1148, "IBM1148"},
        {1149, "IBM1149"}, {20420, "IBM420"}, {20838, "IBM-1160"}, {21025, "IBM1025"},
    };
    // Pages whose only converter here is iconv itself, and IBM's Japanese
    // EBCDIC, for which iconv's table uses full-width katakana: no second
    // decoder to check them against.
    const QList<int> withoutOracle = {10017, 20106, 20107, 20108, 20290, 20423, 20880, 20905};
    // Known differences of the oracle, byte by byte: IBM-1160 is 838 with
    // the euro sign added at FE; glibc's 870 has the middle dot at B0 where
    // IBM's table has the dot above.
    const std::map<int, QList<int>> oracleDiffers = {{20838, {0xFE}}, {870, {0xB0}}};

    // Collects the names first so that Python is started once and not again for each page.
    QStringList codecs;
    for (const auto &[number, codec] : python)
        codecs << QLatin1String(codec);
    const std::map<QString, TByteTable> pythonTables = PythonTables(codecs);

    QList<int> checked;
    for (int index = CodepageIndexMac + 1; index < CodepageCount; ++index) {
        const int number = CodepageID(index);
        TNyCodepageConverter converter(number);
        // Skips pages without a converter, multi-byte pages and numbers already checked. The last
        // matters for the count at the end, which takes each number once.
        if (!converter.IsValid() || converter.Kind() != TNyCodepageKind::SingleByte || checked.contains(number))
            continue;
        SCOPED_TRACE(number);
        TByteTable oracle;
        if (python.count(number)) {
            // A missing entry means that Python gave no usable line for the codec. The test stops
            // here, as there is nothing to compare with.
            const auto found = pythonTables.find(QLatin1String(python.at(number)));
            ASSERT_NE(found, pythonTables.end());
            oracle = found->second;
        } else if (iconv.count(number)) {
            oracle = IconvTable(iconv.at(number));
        } else {
            // A single-byte page has to be in one of the two maps or in this list, so a newly
            // added page without an oracle fails here instead of passing unnoticed.
            EXPECT_TRUE(withoutOracle.contains(number)) << "a single-byte page nobody checks";
            continue;
        }
        checked << number;
        QStringList differences;
        for (int b = 0; b < 256; ++b) {
            // Passing true ends the input with this byte, so nothing is held back and carried into
            // the next one.
            const QString decoded = converter.ToUnicode(QByteArray(1, char(b)), true);
            // FFFF marks a result that is not exactly one unit. It is no character, so it shows up
            // as a difference.
            const char16_t ours = decoded.size() == 1 ? decoded.at(0).unicode() : char16_t(0xFFFF);
            // A byte the oracle leaves undefined is U+FFFD here, or the C1
            // control of the same value, as Windows gives for the holes of
            // its pages.
            const bool same = oracle[b] ? ours == *oracle[b]
                                        : ours == QChar::ReplacementCharacter || (b >= 0x80 && b <= 0x9F && ours == b);
            // A listed byte is excused only when it differs. Should the two decoders agree on it,
            // the test passes too.
            const auto known = oracleDiffers.find(number);
            if (!same && !(known != oracleDiffers.end() && known->second.contains(b)))
                differences << QStringLiteral("%1: U+%2, want %3")
                                   .arg(b, 2, 16, QLatin1Char('0'))
                                   .arg(int(ours), 4, 16, QLatin1Char('0'))
                                   .arg(oracle[b] ? QStringLiteral("U+%1").arg(int(*oracle[b]), 4, 16, QLatin1Char('0'))
                                                  : QStringLiteral("undefined"));
        }
        EXPECT_TRUE(differences.isEmpty()) << differences.join(QStringLiteral("; ")).toStdString();
    }
    // The two maps have no number in common, so the sum of their sizes is the number of pages
    // expected. A page that lost its converter was skipped in the loop and is noticed here.
    EXPECT_EQ(checked.size(), qsizetype(python.size() + iconv.size())) << "every page with an oracle was checked";
}

// The UTF-8 cases give 65001 for Ansi however the charset is spelled and with or without a
// modifier. Another charset gives the Windows page of the language: ru_RU.KOI8-R yields 1251, not
// 20866. Without a charset, fr_FR yields 1252. Oem and Mac follow the language even under UTF-8,
// so de_DE.utf8 still has 850. "C" and the empty name give the same result as en_US.UTF-8.
TEST(NyxCodepages, PlaceholdersFollowTheLocale)
{
    struct Case {
        const char *Locale;
        int Ansi, Oem, Mac;
    };
    const Case cases[] = {
        {"en_US.UTF-8", 65001, 437, 10000},
        {"de_DE.utf8", 65001, 850, 10000},
        {"ru_RU.KOI8-R", 1251, 866, 10007},
        {"pl_PL.ISO-8859-2", 1250, 852, 10029},
        {"zh_TW.BIG5", 950, 950, 10002},
        {"ja_JP.UTF-8@mod", 65001, 932, 10001},
        {"C", 65001, 437, 10000},
        {"", 65001, 437, 10000},
        {"fr_FR", 1252, 850, 10000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Locale);
        const TSystemCodepages pages = SystemCodepagesForLocale(QString::fromLatin1(c.Locale));
        EXPECT_EQ(pages.Ansi, c.Ansi);
        EXPECT_EQ(pages.Oem, c.Oem);
        EXPECT_EQ(pages.Mac, c.Mac);
    }
    // The tests run in en_US.UTF-8.
    EXPECT_EQ(ResolvedCodepageNumber(CodepageIndexAnsi), 65001);
    // Two bytes become one character only because the Ansi placeholder resolves to UTF-8 here.
    EXPECT_EQ(CodepageToUnicode("\xC3\xA9", CodepageIndexAnsi), QString::fromUtf8("é"));
    EXPECT_EQ(CodepageToUnicode("\xC4", CodepageIndexOem), QString::fromUtf8("─"));
}

// The Korean character takes three bytes in 65001, four in 54936 and two in 1361, so the same cut
// after its first byte is tried with three different lengths.
TEST(NyxCodepages, StreamingDecodeHoldsBackACutCharacterAndMapsOffsets)
{
    for (const int number : {65001, 54936, 1361}) {
        SCOPED_TRACE(number);
        TNyCodepageConverter converter(number);
        ASSERT_TRUE(converter.IsValid());
        QByteArray bytes;
        const QString text = QString::fromUtf8("a한b");
        ASSERT_TRUE(converter.FromUnicode(text, bytes));
        // The same converter has just encoded the sample, so decoding is started from the initial
        // state.
        converter.Reset();
        QList<qint32> offsets;
        // The first two bytes are the whole "a" and the first byte of the Korean character. The
        // call returns "a" and keeps one byte pending until the next call completes it.
        const QString head = converter.ToUnicode(QByteArrayView(bytes).first(2), false, &offsets);
        EXPECT_EQ(head, "a");
        EXPECT_EQ(converter.Pending(), 1);
        const QString tail = converter.ToUnicode(QByteArrayView(bytes).sliced(2), true);
        EXPECT_EQ(head + tail, text);

        converter.Reset();
        EXPECT_EQ(converter.ToUnicode(bytes, true, &offsets), text);
        // An offset is the position of a character's first byte. In UTF-8 the sample has five
        // bytes, which gives 0, 1 and 4.
        EXPECT_EQ(offsets, (QList<qint32>{0, 1, qint32(bytes.size() - 1)}));
    }
}

// Each sample is decoded in two calls for each possible cut, including 0 and the full length,
// where one of the two parts is empty. The joined text has to be the same wherever the cut falls.
TEST(NyxCodepages, OffsetsStayInsideTheCallAtEverySplit)
{
    const QString text = QString::fromUtf8("a€ b日本語 c\U0001F600d");
    const QString japanese = QString::fromUtf8("a日本語 bテスト c");
    // 50220 and 50221 switch character sets with escape sequences, so some cuts fall inside bytes
    // that yield no character. The emoji in the first sample is a surrogate pair: one character,
    // but two units with an offset each.
    const struct {
        int Number;
        QString Sample;
    } cases[] = {{65001, text}, {54936, text}, {50220, japanese}, {50221, japanese}, {932, japanese},
                 {1361, QString::fromUtf8("a한 b")}, {1252, QStringLiteral("ab c")}, {437, QStringLiteral("ab c")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Number);
        TNyCodepageConverter converter(c.Number);
        ASSERT_TRUE(converter.IsValid());
        QByteArray bytes;
        const QString &sample = c.Sample;
        ASSERT_TRUE(converter.FromUnicode(sample, bytes));
        for (qsizetype split = 0; split <= bytes.size(); ++split) {
            SCOPED_TRACE(split);
            converter.Reset();
            QString decoded;
            for (const QByteArrayView part : {QByteArrayView(bytes).first(split), QByteArrayView(bytes).sliced(split)}) {
                QList<qint32> offsets;
                // Both parts point into the same array, so a part that ends where the array ends
                // is the last one and is flushed. With the cut at the full length this holds for
                // both parts, and the second is empty.
                const QString units = converter.ToUnicode(part, part.data() + part.size() == bytes.constEnd(), &offsets);
                ASSERT_EQ(offsets.size(), units.size());
                // Offsets count from the start of the current call, not of the whole text. The
                // only value allowed outside the call is -1.
                for (const qint32 offset : offsets)
                    EXPECT_TRUE(offset == -1 || (offset >= 0 && offset < part.size()))
                        << "offset " << offset << " of a call of " << part.size() << " bytes";
                decoded += units;
            }
            EXPECT_EQ(decoded, sample);
        }
    }
}

// A broken escape sequence cut between two calls: ICU's ISO-2022-KR gives
// the units after it offsets far outside the call.
TEST(NyxCodepages, StatefulPageWithABrokenEscapeKeepsItsOffsetsInsideTheCall)
{
    const QByteArray samples[] = {QByteArray("\x1b\x24\xff\x22\x61\x21\x0e"),
                                  QByteArray("\xff\x7e\x24\x30\x1b\x24\x43\x0e\x61\x80\x0a\x1b\x61\x80\x42")};
    for (const QByteArray &bytes : samples) {
        TNyCodepageConverter whole(50225);
        ASSERT_TRUE(whole.IsValid());
        // Broken input has no text that is right in itself, so decoding it in one call serves as
        // the reference for all cuts.
        const QString expected = whole.ToUnicode(bytes, true);
        for (qsizetype split = 0; split <= bytes.size(); ++split) {
            SCOPED_TRACE(split);
            TNyCodepageConverter converter(50225);
            QString decoded;
            for (const QByteArrayView part : {QByteArrayView(bytes).first(split), QByteArrayView(bytes).sliced(split)}) {
                QList<qint32> offsets;
                const QString units = converter.ToUnicode(part, part.data() + part.size() == bytes.constEnd(), &offsets);
                ASSERT_EQ(offsets.size(), units.size());
                for (qsizetype i = 0; i < offsets.size(); ++i) {
                    EXPECT_TRUE(offsets[i] == -1 || (offsets[i] >= 0 && offsets[i] < part.size()))
                        << "offset " << offsets[i] << " of a call of " << part.size() << " bytes";
                    // Offsets may repeat but not go back, so a -1 can stand only before the real
                    // positions.
                    if (i > 0)
                        EXPECT_GE(offsets[i], offsets[i - 1]) << "offsets follow the bytes";
                }
                decoded += units;
            }
            EXPECT_EQ(decoded, expected);
            // After the flush nothing may be held back, even when the input ends in a broken
            // sequence.
            EXPECT_EQ(converter.Pending(), 0);
        }
    }
}

// Plain ASCII answers false, because at least one multi-byte sequence is needed as evidence. A cut
// sequence passes only at the very end and only when allowed. A zero byte ends the scan: the FF
// behind it does no harm in one case, and the good sequence behind it does not count in the other.
// The literal "a\xC3" "b" is split because b would otherwise be read as a hexadecimal digit.
TEST(NyxUTF8Detect, ValidityTable)
{
    struct Case {
        QByteArray Bytes;
        bool AllowCutEnd;
        bool Expected;
    };
    const Case cases[] = {
        {"abc", false, false},
        {"\xC3\xA9", false, true},
        {"\xC3", true, true},
        {"\xC3", false, false},
        {"\xA9", true, false},
        {"a\xC3" "b", true, false},
        {QByteArray("\xC3\xA9\0\xFF", 4), false, true},
        {QByteArray("abc\0\xC3\xA9", 6), false, false},
        {"\xE2\x82\xAC x \xF0\x9F\x98\x80", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Bytes.toHex().toStdString());
        EXPECT_EQ(IsValidUtf8(c.Bytes, c.AllowCutEnd), c.Expected);
    }
    EXPECT_EQ(Utf8SequenceLength(0x7F), 1);
    // A continuation byte such as BF counts as length 1, so a caller stepping by this length still
    // moves forward.
    EXPECT_EQ(Utf8SequenceLength(0xBF), 1);
    EXPECT_EQ(Utf8SequenceLength(0xC0), 2);
    EXPECT_EQ(Utf8SequenceLength(0xEF), 3);
    EXPECT_EQ(Utf8SequenceLength(0xF7), 4);
    EXPECT_EQ(Utf8SequenceLength(0xFB), 5);
    EXPECT_EQ(Utf8SequenceLength(0xFF), 6);
}
