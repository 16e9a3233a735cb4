/*
 * Feeds small RTF samples to the reader and inspects the QTextDocument that it fills. Text is
 * compared as plain text, while formats are looked up through a word that occurs in the sample.
 * Later tests cover oversized nesting, numbers and words, and input that is refused with an error
 * message. The reader takes its limits when it is constructed, so the size test can use a small
 * one.
 */
#include "viewer/NyxRTFReader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

// A failed read is reported but does not stop the test; the text is returned either way, so the
// caller's comparison still runs.
QString Read(QByteArrayView rtf, QTextDocument &document)
{
    QString error;
    EXPECT_TRUE(TNyRtfReader().Read(rtf, document, &error)) << error.toStdString();
    return document.toPlainText();
}

QString ReadText(QByteArrayView rtf)
{
    QTextDocument document;
    return Read(rtf, document);
}

// The format of the character that starts Needle's first occurrence.
QTextCharFormat FormatOf(const QTextDocument &document, const QString &needle)
{
    const qsizetype at = document.toPlainText().indexOf(needle);
    EXPECT_GE(at, 0) << needle.toStdString();
    // QTextCursor wants a non-const document; the cast is harmless here because the cursor only
    // reads.
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // The cursor reports the character before it, so one past the match describes the match's
    // first character.
    cursor.setPosition(at + 1);
    return cursor.charFormat();
}

struct TextCase {
    const char *Name;
    QByteArray Rtf;
    QString Text;
};

TEST(NyxRTFReader, ReadsTheTextOfEachConstruct)
{
    // Some cases need working out. RTF writes 16-bit units as signed numbers: -4064 + 65536 is
    // 0xF020, and -10179 with -8704 gives the pair D83D DE00, one emoji. After \bin3 and its
    // space, three closing braces are data; the fourth ends the group, so "b" is shown again.
    const TextCase cases[] = {
        {"groups", "{\\rtf1 {\\b bold} plain}", "bold plain"},
        {"paragraphs, trailing par makes no empty line", "{\\rtf1 one\\par two\\par}", "one\ntwo"},
        {"line break and tab", "{\\rtf1 a\\line b\\tab c}", "a\nb\tc"},
        {"escaped braces and backslash", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
        {"hex escape in the default page 1252", "{\\rtf1 caf\\'e9}", QString::fromUtf8("café")},
        {"hex escape in the document's page", "{\\rtf1\\ansi\\ansicpg1251 \\'e9}", QString::fromUtf8("й")},
        {"hex escape in the font's character set",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset161 Greek;}}\\f1 \\'e1}", QString::fromUtf8("α")},
        {"two-byte characters of a far-east page", "{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa}", QString::fromUtf8("日")},
        {"unicode escape skips one fallback character", "{\\rtf1 \\u233?x}", QString::fromUtf8("éx")},
        {"uc2 skips two, a hex escape counts as one", "{\\rtf1\\uc2 \\u233\\'e9?x}", QString::fromUtf8("éx")},
        {"uc0 skips nothing", "{\\rtf1\\uc0 \\u233?}", QString::fromUtf8("é?")},
        {"negative unicode parameter", "{\\rtf1 \\u-4064?}", QString(QChar(0xF020))},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", QString::fromUtf8("😀")},
        {"symbols", "{\\rtf1 \\emdash\\~\\ldblquote q\\rdblquote}", QString::fromUtf8("— “q”")},
        {"picture skipped", "{\\rtf1 a{\\pict\\pngblip 89504e470d0a}b}", "ab"},
        {"unknown ignorable destination skipped", "{\\rtf1 a{\\*\\unknownthing hidden {nested}}b}", "ab"},
        {"unknown plain control word ignored, text kept", "{\\rtf1 a{\\madeupword b}}", "ab"},
        {"font, colour and style tables not shown",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}x}",
         "x"},
        {"binary data skipped by its count", "{\\rtf1 a{\\*\\blob \\bin3 }}}}b}", "ab"},
        {"text after the document's closing brace ignored", "{\\rtf1 a}b", "a"},
        {"unclosed groups keep their text", "{\\rtf1 a{\\b b", "ab"},
    };
    // The case name is printed on a mismatch, so one run shows every construct that fails.
    for (const TextCase &c : cases)
        EXPECT_EQ(ReadText(c.Rtf), c.Text) << c.Name;
}

TEST(NyxRTFReader, CharacterFormatsFollowGroupsAndTables)
{
    QTextDocument document;
    // Colour 0 is the empty entry before the first semicolon, so \cf1 is red and \highlight2 blue.
    // \fs counts half points, which makes 40 equal to 20 points.
    Read("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern\\fcharset0 Courier New;}}"
         "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
         "{\\b bold} {\\i italic} {\\ul under\\ulnone none} {\\strike gone} {\\f1\\fs40 mono} "
         "{\\cf1 red} {\\highlight2 marked} {\\b\\plain reset} plain}",
         document);

    EXPECT_EQ(FormatOf(document, "bold").fontWeight(), QFont::Bold);
    // The control word \plain is not part of the text, so the first "plain" found is the last
    // word, outside the bold group.
    EXPECT_EQ(FormatOf(document, "plain").fontWeight(), QFont::Normal);
    EXPECT_TRUE(FormatOf(document, "italic").fontItalic());
    EXPECT_TRUE(FormatOf(document, "under").fontUnderline());
    EXPECT_FALSE(FormatOf(document, "none").fontUnderline());
    EXPECT_TRUE(FormatOf(document, "gone").fontStrikeOut());
    const QTextCharFormat mono = FormatOf(document, "mono");
    EXPECT_EQ(mono.fontFamilies().toStringList(), QStringList{"Courier New"});
    EXPECT_DOUBLE_EQ(mono.fontPointSize(), 20.0);
    EXPECT_EQ(FormatOf(document, "red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatOf(document, "marked").background().color(), QColor(0, 0, 255));
    EXPECT_EQ(FormatOf(document, "reset").fontWeight(), QFont::Normal);
    // No \f applies to this word, so its font comes from \deff0, entry 0 of the font table.
    EXPECT_EQ(FormatOf(document, "plain").fontFamilies().toStringList(), QStringList{"Arial"});
}

TEST(NyxRTFReader, HyperlinkFieldBecomesAnAnchor)
{
    QTextDocument document;
    // The field's instruction supplies the address but must not appear in the text; only the
    // result, "here", is shown and carries the link.
    const QString text = Read("{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a?b=1\"}}"
                              "{\\fldrslt{\\ul here}}} now}",
                              document);
    EXPECT_EQ(text, "see here now");
    EXPECT_EQ(FormatOf(document, "here").anchorHref(), "https://example.org/a?b=1");
    EXPECT_FALSE(FormatOf(document, "now").isAnchor());
}

TEST(NyxRTFReader, AlignmentAppliesToItsParagraph)
{
    QTextDocument document;
    // \pard resets the paragraph settings; without it the second paragraph would keep the centring
    // of the first.
    Read("{\\rtf1\\qc centre\\par\\pard left}", document);
    EXPECT_EQ(document.firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(document.lastBlock().blockFormat().alignment(), Qt::AlignLeft);
}

TEST(NyxRTFReader, HostileInputStaysBounded)
{
    // Deeper than the limit: the inner text is dropped, the outer kept.
    QByteArray deep = "{\\rtf1 top";
    // Braces below the limit must still be counted. If the closing ones were not matched with
    // their opening ones, " end" would be lost or end up in the wrong group.
    deep += QByteArray(200000, '{') + "deep" + QByteArray(200000, '}') + " end}";
    EXPECT_EQ(ReadText(deep), "top end");

    // Shallow nesting within the limit keeps its text.
    EXPECT_EQ(ReadText(QByteArray("{\\rtf1 " + QByteArray(50, '{') + "in" + QByteArray(50, '}') + "}")), "in");

    QTextDocument document;
    // These numbers have too many digits for a 32-bit integer, and the \bin count reaches far past
    // the end of the data. The read must still succeed, with a font size of at most 1638 points.
    Read("{\\rtf1\\fs99999999999999999999 big\\u99999999999999? \\bin99999999999999 }", document);
    EXPECT_LE(FormatOf(document, "big").fontPointSize(), 1638.0);

    // A control word of endless letters is one word, not a run of text.
    EXPECT_EQ(ReadText(QByteArray("{\\rtf1 \\" + QByteArray(100000, 'a') + " x}")), "x");
}

TEST(NyxRTFReader, RefusesWhatIsNoRtfOrTooLarge)
{
    QTextDocument document;
    // Old text is put in first, so that the empty document below shows that a refused read clears
    // it.
    document.setPlainText("old");
    QString error;
    EXPECT_FALSE(TNyRtfReader().Read("plain text", document, &error));
    EXPECT_TRUE(error.contains("not an RTF document")) << error.toStdString();
    EXPECT_TRUE(document.isEmpty());

    TNyRtfLimits small;
    small.MaxInputBytes = 1024 * 1024;
    // The braces and header add 8 bytes to the 1 MiB of text, so the input is just over the limit
    // and otherwise valid RTF.
    const QByteArray large = "{\\rtf1 " + QByteArray(small.MaxInputBytes, 'x') + "}";
    EXPECT_FALSE(TNyRtfReader(small).Read(large, document, &error));
    EXPECT_TRUE(error.contains("larger than the 1 MiB")) << error.toStdString();
}

} // namespace
