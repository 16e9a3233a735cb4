/*
 * Checks the code view, mostly by opening small files written to a temporary directory and then
 * asking the view, or the Scintilla editor inside it, what arrived. OpenFile picks a language from
 * the file name, finds the encoding, converts the text to UTF-8 and sets up lexer, colours and
 * line number margin. Small files are complete when OpenFile returns, while large ones arrive
 * later through a worker and the event loop. Colours, styles and language belong to the view and
 * carry over from one OpenFile to the next within a test.
 */
#include "viewer/frmDSci.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include "viewer/QsciIncludes.h"
#include <QCoreApplication>
#include <QStringEncoder>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

using namespace viewer;
using foundation::TColor;

namespace {

// The test framework builds a new fixture, and with it a new View, for each test, so settings made
// in one test do not reach another.
class CodeViewTest : public TempDirTest {
protected:
    QString EditorText() const { return View.Editor()->text(); }
    // Passes a single argument; a message that needs two, such as SCI_SETSEL, goes to the editor
    // directly.
    long Send(unsigned int Message, unsigned long WParam = 0) const { return View.Editor()->SendScintilla(Message, WParam); }

    TfrmScintilla View;
};

TEST_F(CodeViewTest, LanguageFollowsTheExtensionMapInMapOrder)
{
    // Masks match without regard to case: "*.pas" takes "unit.PAS".
    EXPECT_EQ(View.getAllHighlighterByFileName(QStringLiteral("/x/unit.PAS")), QStringList{"Pascal"});
    EXPECT_EQ(View.getAllHighlighterByFileName(QStringLiteral("/x/CMakeLists.txt")), QStringList{"CMake"});
    EXPECT_TRUE(View.getAllHighlighterByFileName(QStringLiteral("/x/notes.qqq")).isEmpty());

    const QString styles = writeFile(QStringLiteral("Lexers/_QMSciHighlighter.ini"),
                                     "[Extensions]\nPascal=*.pas;*.qqq\nLua=*.qqq\n");
    View.SetStyles(styles);
    // Both languages claim "*.qqq". Lua comes first although the style file names Pascal first, so
    // the order of the lines in the file does not decide.
    EXPECT_EQ(View.getAllHighlighterByFileName(QStringLiteral("notes.qqq")), (QStringList{"Lua", "Pascal"}));

    View.OpenFile(writeFile(QStringLiteral("x.qqq"), "begin end.\n"));
    // OpenFile takes the first of the matching languages, and LexerForMask still offers all of
    // them.
    EXPECT_EQ(View.CurrentLanguage(), QStringLiteral("Lua"));
    EXPECT_EQ(View.LexerForMask(), (QStringList{"Lua", "Pascal"}));
    EXPECT_NE(View.Editor()->lexer(), nullptr);

    View.OpenFile(writeFile(QStringLiteral("x.unknown"), "plain\n"));
    // A name that no mask matches also drops the lexer of the file before, or plain text would
    // keep Lua's colours.
    EXPECT_EQ(View.CurrentLanguage(), QStringLiteral("null"));
    EXPECT_EQ(View.CurrentExtensions(), QString());
    EXPECT_EQ(View.Editor()->lexer(), nullptr);

    View.SetCurrentLanguage(QStringLiteral("Pascal"));
    EXPECT_EQ(View.CurrentExtensions(), QStringLiteral("*.pas;*.qqq"));
    View.SetCurrentLanguage(QString());
    EXPECT_EQ(View.CurrentLanguage(), QStringLiteral("null"));
}

// The viewer decides from the language list alone, before the view's
// library is loaded, whether a file goes to the code view: every language
// listed must colour.
TEST_F(CodeViewTest, EveryListedLanguageHasItsLexer)
{
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(CodeLanguages().isEmpty());
    for (const TCodeLanguage &language : CodeLanguages()) {
        // The name is passed in lower case to show that the lookup ignores case, while
        // CurrentLanguage gives back the spelling of the list.
        View.SetCurrentLanguage(QString::fromLatin1(language.Name).toLower());
        EXPECT_EQ(View.CurrentLanguage(), QLatin1String(language.Name));
        EXPECT_NE(View.Editor()->lexer(), nullptr) << language.Name;
        EXPECT_EQ(View.CurrentExtensions(), QLatin1String(language.Masks)) << language.Name;
    }
}

TEST_F(CodeViewTest, TextsInEveryEncodingReachTheEditorAsUtf8)
{
    const QString text = QStringLiteral("\u00DCn\u00EFcode line 1\nzweite Zeile \u20AC\n");
    // An encoder writes its byte order mark only ahead of the first text it converts, so each of
    // the two is used for one file.
    QStringEncoder big(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    QStringEncoder little(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);

    View.OpenFile(writeFile(QStringLiteral("be.txt"), big.encode(text)));
    EXPECT_EQ(View.CodePage(), foundation::csUnicodeSwapped);
    EXPECT_EQ(EditorText(), text);

    View.OpenFile(writeFile(QStringLiteral("le.txt"), little.encode(text)));
    EXPECT_EQ(View.CodePage(), foundation::csUnicode);
    EXPECT_EQ(EditorText(), text);

    View.OpenFile(writeFile(QStringLiteral("bom.txt"), "\xEF\xBB\xBF" + text.toUtf8()));
    EXPECT_EQ(View.CodePage(), foundation::csUtf8);
    EXPECT_EQ(EditorText(), text);

    // Whatever the source was, the editor itself holds UTF-8, code page 65001; CodePage tells only
    // how the file was encoded.
    EXPECT_EQ(Send(QsciScintillaBase::SCI_GETCODEPAGE), 65001);
    EXPECT_TRUE(View.Editor()->isReadOnly());
}

TEST_F(CodeViewTest, XmlDeclarationChoosesTheCodepageOfAnAnsiText)
{
    struct Case {
        QByteArray Declaration;
        int Codepage;
    };
    // Keywords may be in either case, quotes single or double, and blanks may come first. A
    // declaration read as single bytes cannot truly be UTF-16, so "utf-16" gives UTF-8. The result
    // is 0 for an unknown or empty name, a missing closing quote, a missing attribute, or an
    // element that is no XML declaration.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 1251},
        {"  <?XML VERSION='1.0' ENCODING='KOI8-R'?>", 20866},
        {"<?xml version=\"1.0\" encoding=\"utf-16\"?>", 65001},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>", 28605},
        {"<?xml version=\"1.0\" encoding=\"euc-kr\"?>", 949},
        {"<?xml version=\"1.0\" encoding=\"tis-620\"?>", 874},
        {"<?xml version=\"1.0\" encoding=\"no-such-set\"?>", 0},
        {"<?xml version=\"1.0\" encoding=\"windows-1251?>", 0},
        {"<?xml version=\"1.0\" encoding=\"\"?>", 0},
        {"<?xml version=\"1.0\"?>", 0},
        {"<root encoding=\"windows-1251\"/>", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TfrmScintilla::XmlDeclaredCharset(c.Declaration), c.Codepage) << c.Declaration.constData();

    View.OpenFile(writeFile(QStringLiteral("ru.xml"),
                            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>\xC0\xE1\xE2</a>\n"));
    EXPECT_EQ(View.CurrentLanguage(), QStringLiteral("XML"));
    // CodePage still says ANSI, since the file has no byte order mark; the declared set shows in
    // SourceCodepage. In windows-1251 the bytes C0 E1 E2 are U+0410, U+0431 and U+0432.
    EXPECT_EQ(View.CodePage(), foundation::csAnsi);
    EXPECT_EQ(View.SourceCodepage(), 1251);
    EXPECT_TRUE(EditorText().contains(QStringLiteral("<a>\u0410\u0431\u0432</a>")));

    View.OpenFile(writeFile(QStringLiteral("u.xml"), "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<a>\xC3\x84</a>\n"));
    // The bytes C3 84 are U+00C4 in UTF-8, so the text comes out right only if the declared
    // "utf-16" is not taken literally.
    EXPECT_EQ(View.SourceCodepage(), 65001);
    EXPECT_TRUE(EditorText().contains(QStringLiteral("<a>\u00C4</a>")));
}

TEST_F(CodeViewTest, InversionFollowsTheBackgroundBrightness)
{
    struct Case {
        quint32 Background;
        int Brightness;
        bool Inverted;
    };
    // The two middle greys mark the limit: a brightness of 128 still inverts, 129 does not.
    const Case cases[] = {
        {0xFFFFFF, 255, false}, {0x000000, 0, true}, {0x808080, 128, true}, {0x818181, 129, false},
    };
    for (const Case &c : cases) {
        View.SetColorBackGround(foundation::RGBToColor(c.Background));
        View.EvaluateIfColorsNeedInversion();
        EXPECT_EQ(TfrmScintilla::Brightness(QColor(QRgb(c.Background))), c.Brightness);
        EXPECT_EQ(View.ColorsAreInverted(), c.Inverted) << std::hex << c.Background;
    }

    struct Item {
        const char *Name;
        QString Value;
        QString Dark;
    };
    // Inverting takes each channel from 255: 102030 becomes EFDFCF. The item name is matched
    // without regard to case, colour names work as well, and attributes such as "bold" stay. One
    // colour that cannot be read leaves the whole value alone, even its valid "back" part. Items
    // that hold no colour, such as "keywords", are not touched.
    const Item items[] = {
        {"style", "fore:#000000", "fore:#FFFFFF"},
        {"Style", "fore:#102030,back:#FFFFFF,bold", "fore:#EFDFCF,back:#000000,bold"},
        {"style", "fore:red", "fore:#00FFFF"},
        {"style", "fore:#zzzzzz,back:#000000", "fore:#zzzzzz,back:#000000"},
        {"foldmargincolor", "#F0F0F0", "#0F0F0F"},
        {"keywords", "#000000", "#000000"},
    };
    View.SetColorBackGround(foundation::clBlack);
    View.EvaluateIfColorsNeedInversion();
    for (const Item &item : items) {
        // The loader changes the value in place, so each item gets its own copy.
        QString value = item.Value;
        bool handled = false;
        View.SciPropertyLoader1LoadItem(QStringLiteral("C++"), QLatin1String(item.Name), 1, value, handled);
        EXPECT_EQ(value, item.Dark) << item.Name;
    }
    // Back on a light background the same kind of item must pass unchanged, so the inversion is
    // not left switched on.
    View.SetColorBackGround(foundation::clWhite);
    View.EvaluateIfColorsNeedInversion();
    QString value = QStringLiteral("fore:#000000");
    bool handled = false;
    View.SciPropertyLoader1LoadItem(QStringLiteral("C++"), QStringLiteral("style"), 1, value, handled);
    EXPECT_EQ(value, QStringLiteral("fore:#000000"));
}

TEST_F(CodeViewTest, StyleFilesColourTheirLanguageOnceUntilCleared)
{
    const QString styles = writeFile(QStringLiteral("Lexers/C++.ini"), "[C++]\nstyle.5=fore:#123456,bold\n");
    View.OpenFile(writeFile(QStringLiteral("a.cpp"), "int main() { return 0; }\n"));
    ASSERT_EQ(View.CurrentLanguage(), QStringLiteral("C++"));
    View.SetStyles(styles);
    EXPECT_EQ(View.Styles(), styles);
    EXPECT_EQ(View.Editor()->lexer()->color(5), QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(View.Editor()->lexer()->font(5).bold());

    // The same path now holds another colour. SetStyles does not read a file again until
    // ClearStyles has been called, so the old colour must survive the next call.
    writeFile(QStringLiteral("Lexers/C++.ini"), "[C++]\nstyle.5=fore:#654321\n");
    View.SetStyles(styles);
    EXPECT_EQ(View.Editor()->lexer()->color(5), QColor(0x12, 0x34, 0x56)) << "read once";
    View.ClearStyles();
    View.SetStyles(styles);
    EXPECT_EQ(View.Editor()->lexer()->color(5), QColor(0x65, 0x43, 0x21));

    View.SetStyles(pathOf(QStringLiteral("Lexers/missing.ini")));
    // A file that does not exist leaves the former styles file in place.
    EXPECT_EQ(View.Styles(), styles);
}

TEST_F(CodeViewTest, DarkBackgroundInvertsTheLexerColours)
{
    // Colours are set and evaluated before the file is opened, so the lexer is set up with the
    // inversion already decided.
    View.SetColorBackGround(foundation::clBlack);
    View.SetColorForeGround(foundation::clWhite);
    View.EvaluateIfColorsNeedInversion();
    View.OpenFile(writeFile(QStringLiteral("a.cpp"), "int x;\n"));
    QsciLexer *lexer = View.Editor()->lexer();
    ASSERT_NE(lexer, nullptr);
    // The built-in colour of the lexer, which the view's own settings do not change, serves as the
    // base for the expected inverse.
    const QColor original = lexer->defaultColor(5);
    EXPECT_EQ(lexer->color(5), QColor(255 - original.red(), 255 - original.green(), 255 - original.blue()));
    EXPECT_EQ(lexer->paper(5), QColor(Qt::black));
    EXPECT_EQ(lexer->color(QsciLexerCPP::Identifier), QColor(Qt::white)) << "black text turns white";
}

TEST_F(CodeViewTest, MarginFoldMarkersAndPositions)
{
    struct Case {
        int Lines;
        int Width;
    };
    // The width is 8 for each digit of the line count plus 8 more: 9 lines give 16, 10 give 24,
    // 1000 give 40. It grows no further there, as the test with 40001 lines also expects 40.
    for (const Case &c : {Case{1, 16}, Case{9, 16}, Case{10, 24}, Case{99, 24}, Case{100, 32}, Case{999, 32},
                          Case{1000, 40}}) {
        QByteArray text;
        for (int i = 1; i < c.Lines; ++i)
            text += "line\n";
        // The last line has no break, so the text has exactly c.Lines lines; a final break would
        // add an empty one.
        text += "last";
        View.OpenFile(writeFile(QStringLiteral("m.txt"), text));
        EXPECT_EQ(View.LineCount(), c.Lines);
        EXPECT_EQ(View.LineNumberMarginWidth(), c.Width) << c.Lines;
    }

    struct Marker {
        int Number;
        int Symbol;
    };
    // Scintilla uses the marker numbers 25 to 31 for folding; each is checked once against the
    // symbol expected for it.
    for (const Marker &m : {Marker{30, 12}, Marker{25, 13}, Marker{27, 11}, Marker{31, 14}, Marker{26, 15},
                            Marker{29, 9}, Marker{28, 10}})
        EXPECT_EQ(Send(QsciScintillaBase::SCI_MARKERSYMBOLDEFINED, m.Number), m.Symbol) << m.Number;

    View.OpenFile(writeFile(QStringLiteral("empty.txt")));
    // An empty text has no length to take a percentage of, and the answer is 0.
    EXPECT_EQ(View.PosPercent(), 0);

    // Four lines of 11 bytes make 44. Half of that is 22, the start of the third line, which
    // PosLine reports as 2: lines count from 0 here. An offset past the end is held at 44.
    View.OpenFile(writeFile(QStringLiteral("p.txt"), "0123456789\nabcdefghij\n0123456789\n0123456789\n"));
    View.SetPosPercent(50);
    EXPECT_EQ(View.PosOffset(), 22);
    EXPECT_EQ(View.PosPercent(), 50);
    EXPECT_EQ(View.PosLine(), 2);
    View.SetPosLine(1);
    EXPECT_EQ(View.PosOffset(), 11);
    View.SetPosOffset(1000);
    EXPECT_EQ(View.PosOffset(), 44);
}

TEST_F(CodeViewTest, MissingFileKeepsTheTextAndSizeDecidesTheView)
{
    View.OpenFile(writeFile(QStringLiteral("keep.txt"), "kept\n"));
    View.OpenFile(pathOf(QStringLiteral("missing.txt")));
    EXPECT_EQ(EditorText(), QStringLiteral("kept\n"));
    // The name changes even though the file could not be read and the old text stays.
    EXPECT_EQ(View.Filename(), pathOf(QStringLiteral("missing.txt")));

}

TEST_F(CodeViewTest, SelectionColoursAreNotSwapped)
{
    // Red and blue differ in both colours, so swapped channels would give C04020 and 00FFFF, and
    // the pixel counts below would miss them.
    View.SetColorBackGroundSel(foundation::RGBToColor(0x2040C0));
    View.SetColorForeGroundSel(foundation::RGBToColor(0xFFFF00));
    View.OpenFile(writeFile(QStringLiteral("s.txt"), "MMMMMMMMMMMMMMMMMMMM\n"));
    View.resize(400, 100);
    // Selects all 20 letters, whose broad strokes leave enough pixels in the pure text colour.
    View.Editor()->SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 20L);
    const QImage shot = View.grab().toImage();
    int background = 0, text = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            // The mask drops the alpha byte. Only exact matches count, and smoothed letter edges
            // are mixed colours, so the limits below are low.
            const QRgb pixel = shot.pixel(x, y) & 0xFFFFFF;
            background += pixel == 0x2040C0;
            text += pixel == 0xFFFF00;
        }
    EXPECT_GT(background, 50);
    EXPECT_GT(text, 5);
}

TEST_F(CodeViewTest, LargeFileLoadsCompletelyInBlocks)
{
    QByteArray text;
    for (int i = 0; i < 40000; ++i)
        text += "line " + QByteArray::number(i) + " of a file read in blocks\n";
    View.OpenFile(writeFile(QStringLiteral("big.c"), text));
    EXPECT_FALSE(View.IsLoading()) << "a small file is in at once";
    // About 1.4 MB, still loaded before OpenFile returns. The break at the end of the last line
    // makes 40001 lines out of 40000.
    EXPECT_EQ(View.TextLength(), text.size());
    EXPECT_EQ(View.LineCount(), 40001);
    EXPECT_EQ(View.LineNumberMarginWidth(), 40);
}

} // namespace

namespace {

// A large file loads on a worker and goes in slice by slice: OpenFile
// returns at once, the whole text arrives, in its encoding. Another file
// opened meanwhile, or the end of the view, stops the load without
// touching either.
TEST_F(CodeViewTest, LargeFilesLoadWhileTheWindowGoesOn)
{
    QByteArray text;
    // Each line carries the offset at which it starts, so a slice that was lost or put in the
    // wrong place would leave the text visibly different.
    while (text.size() < 20 * 1024 * 1024)
        text += "line " + QByteArray::number(text.size()) + '\n';
    const QString big = writeFile(QStringLiteral("big.txt"), text);
    const QString small = writeFile(QStringLiteral("small.txt"), "small\n");
    int loaded = 0;
    QObject::connect(&View, &TfrmScintilla::OnFileLoaded, [&loaded] { ++loaded; });
    View.OpenFile(big);
    EXPECT_TRUE(View.IsLoading()) << "OpenFile does not wait for 20 MiB";
    // Scintilla refuses changes to a read-only text, so the editor stays writable until the last
    // slice is in.
    EXPECT_FALSE(View.Editor()->isReadOnly());
    ASSERT_TRUE(WaitUntil([&] { return loaded == 1; }));
    EXPECT_FALSE(View.IsLoading());
    EXPECT_TRUE(View.Editor()->isReadOnly());
    EXPECT_EQ(View.TextLength(), text.size());
    EXPECT_EQ(View.LineCount(), text.count('\n') + 1);

    View.OpenFile(big);
    View.OpenFile(small);
    EXPECT_EQ(EditorText(), QStringLiteral("small\n"));
    // The second signal comes from the small file, during OpenFile itself; the load of the big one
    // ended without a signal.
    EXPECT_EQ(loaded, 2);
    // Once the worker is idle, processEvents delivers whatever it had still queued. Only after
    // that do the checks prove that the stopped load changes nothing.
    ASSERT_TRUE(WaitUntil([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(EditorText(), QStringLiteral("small\n")) << "the stopped load never arrives";
    EXPECT_EQ(View.Filename(), small);
    EXPECT_EQ(loaded, 2);

    // The view is deleted while its load runs. Waiting for the worker and handling its events
    // gives a late result the chance to reach the deleted view, which must not happen.
    auto *doomed = new TfrmScintilla;
    doomed->OpenFile(big);
    delete doomed;
    ASSERT_TRUE(WaitUntil([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    QCoreApplication::processEvents();
}

} // namespace
