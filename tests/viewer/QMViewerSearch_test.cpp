/*
 * Runs one search object against two kinds of target, the hex and text engine view and the
 * Scintilla code view, and checks hits, wrapping and the feedback callback. A test sets the
 * target, calls Init, then gives the value and options; searching before Init does nothing. Hits
 * are read from the target's own selection, while the callback's reports pile up in Feedback for
 * comparison. The hexadecimal parser is tested on its own, without a target.
 */
#include "viewer/QMViewerSearch.h"

#include "foundation/SynTaskDialogVNX.h"
#include "support/BinHexTestView.h"
#include "support/TempDir.h"
#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/QMNyBinHex.h"
#include "viewer/frmDSci.h"

#include "viewer/QsciIncludes.h"
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace viewer;

namespace {

constexpr int CodepageIndexUtf8 = 129;

// Every step's feedback, in order.
struct TFeedback {
    bool Found;
    // Set when the step had to pass the end of the text, or its start when going backward, to
    // reach the hit.
    bool Wrapped;
    // Lets whole feedback lists be compared with EXPECT_EQ.
    friend bool operator==(const TFeedback &, const TFeedback &) = default;
};

class ViewerSearchTest : public TempDirTest {
protected:
    void SetUp() override
    {
        ViewerMessagesEnabled = false;
        // The callback appends to the fixture's list, so a test that wants the reports of one step
        // clears Feedback just before it.
        Search.SetOnFindResultFeedback([this](bool Found, bool Wrapped) { Feedback.push_back({Found, Wrapped}); });
    }
    void TearDown() override { ViewerMessagesEnabled = true; }

    // Builds a shown engine view on a temporary file holding Text. The caller owns the view, and
    // has to keep it alive for as long as it searches in it.
    std::unique_ptr<TQMNyBinHex> EngineView(const QByteArray &Text)
    {
        auto view = NewBinHexTestView<TQMNyBinHex>();
        view->SetTextEncoding(CodepageIndexUtf8);
        view->resize(500, 200);
        view->show();
        EXPECT_TRUE(view->Open(writeFile(QStringLiteral("engine.txt"), Text)));
        return view;
    }

    // Name matters through its extension: the XML test passes one so that the encoding named in
    // the text's first line goes with a fitting file.
    void OpenCodeView(const QByteArray &Text, const QString &Name = QStringLiteral("code.txt"))
    {
        CodeView.resize(500, 200);
        CodeView.OpenFile(writeFile(Name, Text));
    }
    // Scintilla counts positions in bytes of its UTF-8 text, so expected values with non-ASCII
    // text before them have to be byte offsets too.
    qint64 CodeSelStart() const
    {
        return CodeView.Editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    }
    qint64 CodeSelEnd() const { return CodeView.Editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND); }

    // Init on the target, then the given value.
    void Start(QObject *Target, const QString &Value)
    {
        // The order counts: Init takes the value and the position from the target's selection or
        // caret, so both are set after it to replace what it found.
        Search.SetViewerObject(Target);
        Search.Init();
        Search.SetSearchValue(Value);
        Search.SetViewerObjectCurrentPosition(0);
    }

    TQMViewerSearch Search;
    TfrmScintilla CodeView;
    std::vector<TFeedback> Feedback;
};

// Blanks have to go before the digits are counted. "4142 43" is seven characters but six digits;
// padding it first would give 04 14 24 and a digit left over instead of "ABC". "141" is really odd
// and becomes 01 41.
TEST(HexSearchBytesTest, BlanksGoBeforeAnOddCountIsPadded)
{
    struct Case {
        const char *Value;
        std::optional<QByteArray> Bytes;
    };
    // Expected bytes that start with a zero need their length, or the array would be empty. A "0x"
    // prefix and a non-ASCII letter make the whole value invalid, not just that character.
    const Case cases[] = {
        {"414243", QByteArray("ABC")},       {"4142 43", QByteArray("ABC")}, {"141", QByteArray("\x01\x41", 2)},
        {"4A 4b", QByteArray("JK")},         {" 1 ", QByteArray("\x01")},    {"00ff", QByteArray("\x00\xFF", 2)},
        {"G1", std::nullopt},                {"0x1F", std::nullopt},         {"41\u00E9", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HexSearchBytes(QString::fromUtf8(c.Value)), c.Bytes) << c.Value;
}

TEST_F(ViewerSearchTest, TargetsAreCheckedAndNothingRunsBeforeInit)
{
    QObject other;
    // Caught by hand because the message is checked as well as the type.
    try {
        Search.SetViewerObject(&other);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Unsupported viewer object!");
    }
    EXPECT_THROW(Search.Init(), std::logic_error);
    Search.SetViewerObject(&CodeView);
    EXPECT_EQ(Search.ViewerObject(), &CodeView);
    // True here does not mean found: before Init the call returns at once, and the empty Feedback
    // shows that no step was reported.
    EXPECT_TRUE(Search.SearchNext());
    EXPECT_TRUE(Search.SearchPrev());
    EXPECT_TRUE(Feedback.empty());
}

TEST_F(ViewerSearchTest, InvalidHexValueIsShownAndNotSearched)
{
    // Has to exist before the search, as it stands in for the user and records the questions
    // asked.
    foundation::TScriptedTaskDialogAnswers answers;
    // The text holds "G1" literally, so a fallback to a plain text search would find it and fail
    // the test.
    OpenCodeView("A G1 B\n");
    Start(&CodeView, QStringLiteral("G1"));
    Search.SetValueIsHexa(true);
    Feedback.clear();
    EXPECT_FALSE(Search.SearchNext());
    EXPECT_TRUE(Feedback.empty());
    EXPECT_FALSE(Search.SearchIsStarted());
    ASSERT_FALSE(answers.Questions().isEmpty());
    EXPECT_EQ(answers.Questions().last().Dialog.Content,
              QStringLiteral("G1 is not a valid hexadecimal expression.\r\nHexadecimal expression can contain "
                             "numbers from 0 to 9, letters from a to f and from A to F"));
    EXPECT_EQ(answers.Questions().last().Dialog.Title, QStringLiteral("Hexadecimal value error"));
}

TEST_F(ViewerSearchTest, SelectionGivesItsFirstLine)
{
    struct Case {
        long From;
        long To;
        const char *Value;
    };
    // "one two\nthree four\n": 0..7 "one two", 8..18 "three four".
    const Case cases[] = {{0, 3, "one"}, {4, 13, "two"}, {7, 13, "three"}, {2, 2, "one"}, {10, 10, "three"}};
    OpenCodeView("one two\nthree four\n");
    for (const Case &c : cases) {
        CodeView.Editor()->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(c.From), c.To);
        // Null is accepted as "no target". Dropping the target and emptying the value keeps one
        // case's result from passing for the next one's.
        Search.SetViewerObject(nullptr);
        Search.SetViewerObject(&CodeView);
        Search.SetSearchValue(QString());
        Search.Init();
        EXPECT_EQ(Search.SearchValue(), QLatin1String(c.Value)) << c.From << ".." << c.To;
    }

    auto view = EngineView("alpha beta\ngamma\n");
    // Offsets 6 to 13 are "beta", the break and "gam"; the value stops at the break, and the
    // position is the selection's start.
    view->SetSelection(6, 8, false, false, true);
    Search.SetViewerObject(view.get());
    Search.Init();
    EXPECT_EQ(Search.SearchValue(), QStringLiteral("beta"));
    EXPECT_EQ(Search.ViewerObjectCurrentPosition(), 6);
    // Begins on the line break at 10, so the value comes from the line after it.
    view->SetSelection(10, 4, false, false, true);
    Search.Init();
    EXPECT_EQ(Search.SearchValue(), QStringLiteral("gam"));
}

TEST_F(ViewerSearchTest, EngineWrapsForwardAndBackward)
{
    // Matches of "foo" at 6, 15 and 25.
    auto view = EngineView("alpha foo beta foo gamma foo\n");
    Start(view.get(), QStringLiteral("foo"));
    std::vector<qint64> starts;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Search.SearchNext());
        starts.push_back(view->SelStart());
    }
    // The fourth step passes the last match and comes back to 6, the one step reported as wrapped.
    EXPECT_EQ(starts, (std::vector<qint64>{6, 15, 25, 6}));
    EXPECT_EQ(view->SelLength(), 3);
    EXPECT_EQ(Feedback, (std::vector<TFeedback>{{true, false}, {true, false}, {true, false}, {true, true}}));

    // Previous straight after Next starts a backward search from the given
    // position instead of going on forward.
    EXPECT_TRUE(Search.SearchNext());
    ASSERT_EQ(view->SelStart(), 15);
    // Going backward from 15 finds the match at 6, not the one already selected; the next step
    // back has nothing before it and wraps to 25.
    Search.SetViewerObjectCurrentPosition(view->SelStart());
    EXPECT_TRUE(Search.SearchPrev());
    EXPECT_EQ(view->SelStart(), 6);
    Feedback.clear();
    EXPECT_TRUE(Search.SearchPrev());
    EXPECT_EQ(view->SelStart(), 25);
    EXPECT_EQ(Feedback, (std::vector<TFeedback>{{true, true}}));

    // A search that fails ends the run, so the object no longer counts as started.
    Search.SetSearchValue(QStringLiteral("absent"));
    EXPECT_FALSE(Search.SearchNext());
    EXPECT_FALSE(Search.SearchIsStarted());
}

TEST_F(ViewerSearchTest, EngineHexValueSearchesTheFileBytes)
{
    // The pair FF 41 lies at 2 and 8. FF cannot occur in valid UTF-8, so a hit shows that the raw
    // bytes are compared, not the decoded text.
    auto view = EngineView(QByteArray("ab\xFF\x41 cd \xFF\x41", 10));
    Start(view.get(), QStringLiteral("ff41"));
    Search.SetValueIsHexa(true);
    Search.SetViewerObjectCurrentPosition(0);
    EXPECT_TRUE(Search.Search());
    EXPECT_EQ(view->SelStart(), 2);
    EXPECT_EQ(view->SelLength(), 2);
    EXPECT_TRUE(Search.SearchNext());
    EXPECT_EQ(view->SelStart(), 8);
    EXPECT_TRUE(Search.SearchNext());
    EXPECT_EQ(view->SelStart(), 2);
    EXPECT_EQ(Feedback.back(), (TFeedback{true, true}));
}

TEST_F(ViewerSearchTest, CodeViewFirstSearchStartsAtTheTopAndWraps)
{
    // "foo" at 0, 8 and 16.
    OpenCodeView("foo bar\nfoo baz\nfoo end\n");
    // Offset 20 is behind the last match, which ends at 19; a search from this caret would wrap at
    // once instead of reporting 0 as a plain hit.
    CodeView.SetPosOffset(20);
    Start(&CodeView, QStringLiteral("foo"));
    std::vector<qint64> starts;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Search.SearchNext());
        starts.push_back(CodeSelStart());
    }
    EXPECT_EQ(starts, (std::vector<qint64>{0, 8, 16, 0}));
    EXPECT_EQ(CodeSelEnd() - CodeSelStart(), 3);
    EXPECT_EQ(Feedback.back(), (TFeedback{true, true}));

    // The selection is back on the first match, so going backward wraps straight to the last one
    // at 16.
    EXPECT_TRUE(Search.SearchPrev());
    EXPECT_EQ(CodeSelStart(), 16);
    EXPECT_EQ(Feedback.back(), (TFeedback{true, true}));
    EXPECT_TRUE(Search.SearchPrev());
    EXPECT_EQ(CodeSelStart(), 8);

    Search.SetSearchValue(QStringLiteral("FOO BAZ"));
    // The text has "foo baz" in small letters, so the same value fails with case on and is found
    // at 8 with case off.
    Search.SetCaseSensitive(true);
    EXPECT_FALSE(Search.Search());
    Search.SetCaseSensitive(false);
    EXPECT_TRUE(Search.Search());
    EXPECT_EQ(CodeSelStart(), 8);
}

TEST_F(ViewerSearchTest, CodeViewWholeWordsHighlightAllAndHex)
{
    OpenCodeView("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>cat \xC0 concat cat</a>\n",
                 QStringLiteral("x.xml"));
    Start(&CodeView, QStringLiteral("cat"));
    Search.SetWholeWordOnly(true);
    Search.SetHighlightAll(true);
    const QString text = CodeView.Editor()->text();
    // Offsets are looked up in UTF-8 because the letter after the first "cat" takes two bytes
    // there; indexes into the QString would be one short from that point on.
    const QByteArray utf8 = text.toUtf8();
    QsciScintilla &editor = *CodeView.Editor();
    editor.SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, 0UL);
    std::vector<qint64> marked;
    // Visits the "cat" inside "concat" too, so a mark on it would show up in the list and break
    // the whole-word check.
    for (qint64 at = utf8.indexOf("cat"); at >= 0; at = utf8.indexOf("cat", at + 1))
        if (editor.SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 0UL, long(at)) != 0)
            marked.push_back(at);
    const qint64 first = utf8.indexOf("cat ");
    const qint64 last = utf8.lastIndexOf("cat<");
    EXPECT_EQ(marked, (std::vector<qint64>{first, last}));
    EXPECT_EQ(CodeSelStart(), first);

    Search.SetHighlightAll(false);
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 0UL, long(first)), 0);

    // The hexadecimal value is read in the file's code page: C0 is "А".
    Search.SetWholeWordOnly(false);
    Search.SetSearchValue(QStringLiteral("C0"));
    Search.SetValueIsHexa(true);
    EXPECT_TRUE(Search.Search());
    EXPECT_EQ(CodeSelStart(), utf8.indexOf("\xD0\x90"));
    // One byte in the value, two in the selection: the hit is measured in the editor's UTF-8.
    EXPECT_EQ(CodeSelEnd() - CodeSelStart(), 2);
}

} // namespace
