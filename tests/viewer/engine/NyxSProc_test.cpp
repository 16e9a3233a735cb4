/*
 * Checks the string helpers the viewer is built on: hexadecimal text, searching in 8-bit and wide
 * buffers, replacing and formatting, parts of paths, tabs and environment variables. Most are
 * tables of small inputs that fix the behaviour at the edges, such as empty patterns, odd lengths
 * and embedded zeros. The two text finders share one table and so have to agree on plain ASCII,
 * and separate checks show where they differ.
 */
#include "viewer/engine/NyxAssert.h"
#include "foundation/NyxSHex.h"
#include "viewer/engine/NyxSProc.h"

#include <gtest/gtest.h>

using namespace viewer;
using namespace foundation;

// On failure the bytes converted before the bad pair are kept: "4A 4G" and "0a0g" each leave one
// byte. A run of three digits such as "4A4" leaves none. Blank text is valid and gives no bytes.
TEST(NyxSHex, HexTextToBytesTable)
{
    struct Case {
        QByteArray Text;
        bool Ok;
        QByteArray Bytes;
    };
    const Case cases[] = {
        {"4A 4b", true, "\x4A\x4B"},
        {"0a 1B ff", true, "\x0A\x1B\xFF"},
        {"4A4", false, ""},
        {"abc", false, ""},
        {"4G", false, ""},
        {"", true, ""},
        {"   ", true, ""},
        {"A", false, ""},
        {"4A 4G", false, "\x4A"},
        {"0a0g", false, "\x0A"},
        {"0x4A", false, ""},
        {"4A\t4", false, "\x4A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // Filled beforehand to show that old content is replaced, also when the conversion fails.
        QByteArray bytes = "stale";
        EXPECT_EQ(HexTextToBytes(c.Text, bytes), c.Ok);
        EXPECT_EQ(bytes, c.Bytes);
    }
    QByteArray text;
    BytesToHexText(QByteArray("\x00\xFF", 2), text);
    EXPECT_EQ(text, "00 FF");
    BytesToHexText({}, text);
    EXPECT_EQ(text, "");
    quint8 v = 0;
    // A single digit is accepted as a value below 16, but three digits are refused.
    EXPECT_TRUE(HexPairToByte("f", v));
    EXPECT_EQ(v, 15);
    EXPECT_FALSE(HexPairToByte("123", v));
}

// Results are positions counted from 1, and 0 means not found. They count from the start of the
// text even when searching backward, so the last "ab" in "ab ab ab" is at 7. The underscore
// belongs to a word and the hyphen does not.
TEST(NyxSProc, FindTextInBufferTable)
{
    struct Case {
        const char *Pattern;
        const char *Text;
        bool Forward, WholeWords, CaseSens, FarEdge;
        int Expected;
    };
    const Case cases[] = {
        {"cat", "a cat.", true, true, false, false, 3},
        {"cat", "cats", true, true, false, true, 0},
        {"cat", "_cat", true, true, false, true, 0},
        {"cat", "a-cat-b", true, true, true, true, 3},
        {"abc", "xABC", true, false, false, false, 2},
        {"abc", "xABC", true, false, true, false, 0},
        {"ab", "ab ab ab", false, false, true, false, 7},
        {"ab", "ab ab ab", true, false, true, false, 1},
        // A whole word at the far edge waits for the next block...
        {"cat", "a cat", true, true, true, false, 0},
        {"cat", "cat a", false, true, true, false, 0},
        // ...and is found in the last one.
        {"cat", "a cat", true, true, true, true, 3},
        {"cat", "cat a", false, true, true, true, 1},
        {"", "abc", true, false, false, true, 0},
        {"abcd", "abc", true, false, false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Pattern) + " in " + c.Text);
        EXPECT_EQ(FindTextInBufferA(c.Pattern, c.Text, c.Forward, c.WholeWords, c.CaseSens,
                                    c.FarEdge),
                  c.Expected);
        EXPECT_EQ(FindTextInBufferW(QString::fromLatin1(c.Pattern), QString::fromLatin1(c.Text),
                                    c.Forward, c.WholeWords, c.CaseSens, c.FarEdge),
                  c.Expected);
    }
    // Letters beyond ASCII are word characters and fold in the wide finder.
    EXPECT_EQ(FindTextInBufferW(u"cat", u"caté cat", true, true, true, true), 6);
    // The accented capitals match the small letters, with the hit at the fourth character.
    EXPECT_EQ(FindTextInBufferW(u"ÉTÉ", u"un été", true, false, false, true), 4);
    // The 8-bit finder folds ASCII only, so UTF-8 sequences stay intact.
    EXPECT_EQ(FindTextInBufferA("\xC3\xA9", "\xE3\xA9\x80 \xC3\x89", true, false, false, true), 0);
}

TEST(NyxSProc, LowerCaseKeepsEveryIndex)
{
    // The letter before Z lies outside the basic plane and takes two units in either case. Equal
    // lengths mean that a position found in the lowered text is valid in the original.
    const QString text = QString::fromUtf8("AbÇÄ𐐀Z");
    const QString lower = LowerCaseWide(text);
    EXPECT_EQ(lower.size(), text.size());
    EXPECT_EQ(lower, QString::fromUtf8("abçä𐐨z"));
}

TEST(NyxSProc, ReplaceAndFormat)
{
    QString s = "a-b-c";
    ReplaceAllWide(s, "-", "--");
    EXPECT_EQ(s, "a--b--c");
    s = "aaa";
    // Inserted text is not searched again. Otherwise replacing "a" with "aa" would never end.
    ReplaceAllWide(s, "a", "aa");
    EXPECT_EQ(s, "aaaaaa");
    s = "abc";
    // An empty pattern leaves the text unchanged.
    ReplaceAllWide(s, "", "x");
    EXPECT_EQ(s, "abc");
    s = "x.x";
    ReplaceFirstWide(s, "x", "y");
    EXPECT_EQ(s, "y.x");
    // The %s that comes in with the first argument is not filled by the second one.
    EXPECT_EQ(FormatWide("Exception in plugin \"%s\" in function \"%s\"", {"p%s", "f"}),
              "Exception in plugin \"p%s\" in function \"f\"");
    EXPECT_EQ(FormatWide("File not found: \"%s\"", {"/a", "extra"}), "File not found: \"/a\"");
}

// The extension includes its dot and is taken from the last part of the path only, so the dot in
// the folder "/a.b" does not count. A name ending in a dot has the extension ".".
TEST(NyxSProc, PathParts)
{
    struct Case {
        const char *Name;
        const char *Ext;
        const char *FileName;
    };
    const Case cases[] = {
        {"/a/b.TXT", ".TXT", "b.TXT"},
        {"/a/b", "", "b"},
        {"/a.b/c", "", "c"},
        {"/a/b:c.d", ".d", "b:c.d"},
        {"name.", ".", "name."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ExtractFileExtPart(c.Name), c.Ext);
        EXPECT_EQ(ExtractFileNamePart(c.Name), c.FileName);
    }
    EXPECT_TRUE(IsExtensionInList("/a/b.TXT", "log,txt"));
    EXPECT_FALSE(IsExtensionInList("/a/b", "log,txt"));
    EXPECT_FALSE(IsExtensionInList("/a.b/c", "b"));
    // An entry has to match the whole extension; "tx" does not match "txt".
    EXPECT_FALSE(IsExtensionInList("/a/b.tx", "log,txt"));
    EXPECT_FALSE(IsExtensionInList("/a/b.txt", ""));
}

// With stops every 4 columns, the tab after "a" in column 0 adds three spaces and "b" lands in
// column 4.
TEST(NyxSProc, TabsExpandToTheNextStop)
{
    TNyTabOptions options;
    options.TabSize = 4;
    QString s = "a\tb\tc";
    ExpandTabs(s, options);
    EXPECT_EQ(s, "a   b   c");
    // Without a fixed pitch, columns say nothing about widths, so a tab is the full four spaces
    // wherever it stands. This also makes the padding below four wide although Column is 1.
    options.FixedPitch = false;
    s = "a\tb";
    ExpandTabs(s, options);
    EXPECT_EQ(s, "a    b");
    options.ShowMarks = true;
    options.MarkChar = u'>';
    QString padding;
    options.Column = 1;
    TabPadding(options, padding);
    EXPECT_EQ(padding, "  > ");
    // With a size of 0 there is no next stop to compute, so the call has to raise the engine's
    // assertion.
    options.TabSize = 0;
    try {
        TabPadding(options, padding);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed &e) {
        EXPECT_EQ(e.Message(), "Tab size too small");
    }
}

TEST(NyxSProc, SmallHelpers)
{
    // The length is passed explicitly because the text has a zero byte inside; without it the
    // string would end after "a".
    QString w = QString::fromUtf8("a\0b\t", 4);
    ReplaceZerosW(w);
    EXPECT_EQ(w, "a b\t");
    TrimTrailingBlank(w);
    EXPECT_EQ(w, "a b");
    QByteArray a("x\0/", 3);
    ReplaceZerosA(a);
    DropTrailingBackslashA(a);
    EXPECT_EQ(a, "x ");
    EXPECT_EQ(RepeatWideChar(u'-', 3), "---");
    EXPECT_EQ(RepeatWideChar(u'-', -1), "");
    QString u;
    // The flag selects big-endian order. The fifth byte has no partner and is dropped.
    BufferToWideString(QByteArray("\x00\x41\x00\x42\x00", 5), true, u);
    EXPECT_EQ(u, "AB");
    BufferToWideString(QByteArray("\x41\x00", 2), false, u);
    EXPECT_EQ(u, "A");
    BufferToWideString(QByteArray("\x41", 1), false, u);
    EXPECT_EQ(u, "");
    QString cut = "line\r\nrest";
    CutAtSubstringW(cut, u"\r\n");
    EXPECT_EQ(cut, "line");
    // The terms fit the ASCII ranges around digits, letters and underscore: 0 to 47, 58 to 64, 91
    // to 94, 96, and 123 to 127.
    EXPECT_EQ(WordSeparatorChars().size(), 48 + 7 + 4 + 1 + 5);
    EXPECT_FALSE(IsWordSeparator(U'_'));
    EXPECT_TRUE(IsWordSeparator(127));
    EXPECT_FALSE(IsWordSeparator(0xE9));
}

// A name that is not set stays in the text with its percent signs, and the scan goes on behind it,
// so the set variable that follows is still expanded. A lone percent sign and an empty name are
// left as they are.
TEST(NyxSProc, ExpandEnvVars)
{
    qputenv("QM_TEST_NAME", "value");
    qunsetenv("QM_TEST_UNSET");
    EXPECT_EQ(ExpandEnvVars("a%QM_TEST_NAME%b"), "avalueb");
    EXPECT_EQ(ExpandEnvVars("%QM_TEST_UNSET%%QM_TEST_NAME%"), "%QM_TEST_UNSET%value");
    EXPECT_EQ(ExpandEnvVars("100% sure"), "100% sure");
    EXPECT_EQ(ExpandEnvVars("%%"), "%%");
}
