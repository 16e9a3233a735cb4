#include "viewer/engine/NyxAssert.h"
#include "viewer/engine/NyxCodepages.h"
#include "viewer/engine/NyxUTF8Detect.h"

#include <gtest/gtest.h>

using namespace viewer;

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
    const auto messageOf = [](auto call) {
        try {
            call();
        } catch (const EAssertionFailed &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(messageOf([] { CodepageID(-1); }), "Invalid codepage specified: CodepageID");
    EXPECT_EQ(messageOf([] { CodepageID(CodepageCount); }), "Invalid codepage specified: CodepageID");
    EXPECT_EQ(messageOf([] { CodepageToUnicode("a", -1); }),
              "Unicode encodings can't be passed to CodepageToUnicode");
}

TEST(NyxCodepages, ConvertsToUnicode)
{
    EXPECT_EQ(CodepageToUnicode("\xC0\xC1", 49), QString::fromUtf8("юа"));
    EXPECT_EQ(CodepageToUnicode("caf\xE9", 10), QString::fromUtf8("café"));
    EXPECT_EQ(CodepageToUnicode("\x83\x65\x83\x58\x83\x67", 111), QString::fromUtf8("テスト"));
    EXPECT_EQ(CodepageToUnicode("\xC3\xA9", CodepageIndexUtf8), QString::fromUtf8("é"));
    EXPECT_EQ(CodepageToUnicode("", 49), QString());
    EXPECT_EQ(CodepageToUnicode("abc", 101 + 1), "?"); // CNS (Taiwan): no converter here
}

TEST(NyxCodepages, EveryPageConvertsBothWaysOrIsUnsupported)
{
    const QString sample = QStringLiteral("Quillenmark 42");
    QStringList unsupported;
    for (int index = 0; index < CodepageCount; ++index) {
        SCOPED_TRACE(CodepageList[index].ID);
        if (!IsCodepageSupported(index)) {
            unsupported << QString::number(CodepageList[index].ID);
            EXPECT_EQ(CodepageToUnicode("pppp", index), "?");
            continue;
        }
        QByteArray encoded;
        ASSERT_TRUE(UnicodeToCodepage(sample, index, encoded));
        EXPECT_EQ(CodepageToUnicode(encoded, index), sample);

        TNyCodepageConverter converter(ResolvedCodepageNumber(index));
        if (converter.Kind() != TNyCodepageKind::SingleByte)
            continue;
        // Every character a byte of a single-byte page decodes to has a form in
        // that page (some pages map two bytes to one character).
        for (int b = 0; b < 256; ++b) {
            const QByteArray byte(1, char(b));
            const QString decoded = CodepageToUnicode(byte, index);
            if (decoded == QChar(QChar::ReplacementCharacter) || (decoded == u"\x1A" && b != 0x1A))
                continue;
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
    EXPECT_EQ(CodepageToUnicode("\xC3\xA9", CodepageIndexAnsi), QString::fromUtf8("é"));
    EXPECT_EQ(CodepageToUnicode("\xC4", CodepageIndexOem), QString::fromUtf8("─"));
}

TEST(NyxCodepages, StreamingDecodeHoldsBackACutCharacterAndMapsOffsets)
{
    for (const int number : {65001, 54936, 1361}) {
        SCOPED_TRACE(number);
        TNyCodepageConverter converter(number);
        ASSERT_TRUE(converter.IsValid());
        QByteArray bytes;
        const QString text = QString::fromUtf8("a한b");
        ASSERT_TRUE(converter.FromUnicode(text, bytes));
        converter.Reset();
        QList<qint32> offsets;
        const QString head = converter.ToUnicode(QByteArrayView(bytes).first(2), false, &offsets);
        EXPECT_EQ(head, "a");
        EXPECT_EQ(converter.Pending(), 1);
        const QString tail = converter.ToUnicode(QByteArrayView(bytes).sliced(2), true);
        EXPECT_EQ(head + tail, text);

        converter.Reset();
        EXPECT_EQ(converter.ToUnicode(bytes, true, &offsets), text);
        EXPECT_EQ(offsets, (QList<qint32>{0, 1, qint32(bytes.size() - 1)}));
    }
}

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
    EXPECT_EQ(Utf8SequenceLength(0xBF), 1);
    EXPECT_EQ(Utf8SequenceLength(0xC0), 2);
    EXPECT_EQ(Utf8SequenceLength(0xEF), 3);
    EXPECT_EQ(Utf8SequenceLength(0xF7), 4);
    EXPECT_EQ(Utf8SequenceLength(0xFB), 5);
    EXPECT_EQ(Utf8SequenceLength(0xFF), 6);
}
