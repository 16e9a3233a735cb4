#include "platform/FileNameCodec.h"
#include "platform/CommandLineArguments.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace platform;

TEST(FileNameCodec, EveryNameSurvivesTextAndBack)
{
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
    EXPECT_EQ(TextToFileName(QString(QChar(0xD800))), QByteArray("\xed\xa0\x80"));
}

TEST(FileNameCodec, CommandLineArgumentsNameTheSameBytes)
{
    const char *argv[] = {"program", "-QMDiff", "/tmp/caf\xe9", "gr\xc3\xbc\xc3\x9f"};
    EXPECT_EQ(CommandLineArguments(4, argv),
              (QStringList{QStringLiteral("-QMDiff"), QStringLiteral(u"/tmp/caf\xDCE9"), QStringLiteral(u"grüß")}));
}

TEST(FileNameCodec, TextForMatchingIsValidAndKeepsTheRest)
{
    const struct {
        const char *what;
        QByteArray name;
        QString text;
    } cases[] = {
        {"UTF-8 with a pair", "a\xf0\x9f\x98\x80\xc3\xa9", QStringLiteral(u"a\U0001F600\u00e9")},
        {"bytes that are not UTF-8", "f\xff.txt\xe9", QStringLiteral(u"f\uFFFD.txt\uFFFD")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString matchable = FileNameTextForMatching(FileNameToText(c.name));
        EXPECT_EQ(matchable, c.text);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^.*$")).match(matchable).hasMatch());
    }
    EXPECT_EQ(FileNameTextForMatching(QString(QChar(0xD800)) + u'x'), QStringLiteral(u"\uFFFDx"));
}
