/*
 * Checks a reversible mapping between file names as bytes and QString text. Valid UTF-8 decodes as
 * usual, and a byte outside any valid sequence becomes the lone surrogate U+DC00 plus its value.
 * Command line arguments, file URLs and text for pattern matching are then checked for keeping
 * names with such bytes distinct.
 */
#include "platform/FileNameCodec.h"
#include "platform/CommandLineArguments.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace platform;

TEST(FileNameCodec, EveryNameSurvivesTextAndBack)
{
    // Invalid sequences are mapped byte by byte: E9 becomes U+DCE9, and the overlong C0 AF becomes
    // U+DCC0 U+DCAF. It must not decode to a slash, which would add a path separator the name does
    // not have.
    const struct {
        const char *what;
        QByteArray name;
        QString text;
    } cases[] = {
        {"plain", "report.txt", QStringLiteral("report.txt")},
        {"UTF-8", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac", QStringLiteral(u"grüß €")},
        {"outside the BMP", "\xf0\x9f\x98\x80", QStringLiteral(u"\U0001F600")},
        {"Latin-1 byte", "caf\xe9", QStringLiteral(u"caf\xDCE9")},
        {"lone continuation", "\x80x", QStringLiteral(u"\xDC80x")},
        {"truncated sequence", "a\xe2\x82", QStringLiteral(u"a\xDCE2\xDC82")},
        {"overlong slash", "\xc0\xaf", QStringLiteral(u"\xDCC0\xDCAF")},
        {"encoded surrogate", "\xed\xa0\x80", QStringLiteral(u"\xDCED\xDCA0\xDC80")},
        {"above U+10FFFF", "\xf4\x90\x80\x80", QStringLiteral(u"\xDCF4\xDC90\xDC80\xDC80")},
        {"byte 0xFF", "\xff", QStringLiteral(u"\xDCFF")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FileNameToText(c.name), c.text) << c.what;
        EXPECT_EQ(TextToFileName(FileNameToText(c.name)), c.name) << c.what;
    }
}

TEST(FileNameCodec, StraySurrogatesInTypedTextStillEncode)
{
    // U+D800 stands for no raw byte, so it is written in the three-byte form. Decoding those bytes
    // gives U+DCED U+DCA0 U+DC80, as in the table above, so this direction is no round trip.
    EXPECT_EQ(TextToFileName(QString(QChar(0xD800))), QByteArray("\xed\xa0\x80"));
}

TEST(FileNameCodec, CommandLineArgumentsNameTheSameBytes)
{
    // The program name is dropped: four arguments go in and three texts come out.
    const char *argv[] = {"program", "-QMDiff", "/tmp/caf\xe9", "gr\xc3\xbc\xc3\x9f"};
    EXPECT_EQ(CommandLineArguments(4, argv),
              (QStringList{QStringLiteral("-QMDiff"), QStringLiteral(u"/tmp/caf\xDCE9"), QStringLiteral(u"grüß")}));
}

// The URL escapes the name's own bytes, so a reader that unescapes it (a
// media framework, a web engine) opens the same file; UTF-8 names give the
// URL QUrl itself would give.
TEST(FileNameCodec, FileUrlsCarryTheBytesOfTheName)
{
    // A # or ? left as it is would start a fragment or a query. The % of a literal %41 becomes
    // %25, or unescaping would turn it into the letter A.
    const struct {
        QString path;
        QByteArray url;
    } cases[] = {
        {QStringLiteral("/tmp/caf\xDCE9.wav"), "file:///tmp/caf%E9.wav"},
        {QStringLiteral("/tmp/a #1 %41?.html"), "file:///tmp/a%20%231%20%2541%3F.html"},
        {QStringLiteral(u"/tmp/grüß"), "file:///tmp/gr%C3%BC%C3%9F"},
    };
    for (const auto &c : cases) {
        const QUrl url = FileUrlOf(c.path);
        EXPECT_EQ(url.toEncoded(), c.url) << c.url.constData();
        EXPECT_TRUE(url.isLocalFile()) << c.url.constData();
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), TextToFileName(c.path));
    }
    EXPECT_EQ(FileUrlOf(QStringLiteral(u"/tmp/grüß")), QUrl::fromLocalFile(QStringLiteral(u"/tmp/grüß")));
}

// A lone surrogate makes text invalid UTF-16, in which QRegularExpression finds no match, even for
// ^.*$. The replacement must be valid, must differ between bytes such as E9 and E8, and must stay
// one character so that a dot matches it. Text that is already valid comes back unchanged.
TEST(FileNameCodec, TextForMatchingIsValidAndKeepsEveryByteApart)
{
    const QString plain = FileNameToText("a\xf0\x9f\x98\x80\xc3\xa9");
    EXPECT_EQ(FileNameTextForMatching(plain), plain);
    const QString e9 = FileNameTextForMatching(FileNameToText("f\xe9.txt"));
    const QString e8 = FileNameTextForMatching(FileNameToText("f\xe8.txt"));
    EXPECT_NE(e9, e8);
    for (const QString &matchable : {e9, e8, FileNameTextForMatching(QString(QChar(0xD800)) + u'x')}) {
        EXPECT_TRUE(matchable.isValidUtf16());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^.*$")).match(matchable).hasMatch());
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^f.\\.txt$")).match(e9).hasMatch()) << "one byte, one character";
}
