/*
 * Runs one search over either of two targets, the engine's text view or the code view. Init takes
 * the value and start position from the target and must come before the first step, since Step
 * does nothing until then. Each step then prepares the text or bytes to find and hands over to the
 * engine or code view branch. FSearchIsStarted links the steps: while it is set, a step goes on
 * from the last match, and clearing it makes the next step a first search.
 */
#include "viewer/QMViewerSearch.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uColors.h"
#include "foundation/uLanguageManager.h"
#include "foundation/NyxSHex.h"
#include "viewer/engine/QMNyBinHex.h"
#include "viewer/uCodeView.h"

#include <stdexcept>

namespace viewer {

namespace {

constexpr int CodepageUtf8 = 65001;

// Only the first line of a selection is searched; line breaks before it
// are skipped.
QString FirstLineOf(QString AText)
{
    while (AText.startsWith(u'\r') || AText.startsWith(u'\n'))
        AText.remove(0, 1);
    // Cutting at the first CR and then at the first LF of what is left ends at whichever came
    // first: "\r\nab\ncd" gives "ab".
    for (QChar stop : {QChar(u'\r'), QChar(u'\n')})
        if (const qsizetype at = AText.indexOf(stop); at >= 0)
            AText.truncate(at);
    return AText;
}

bool IsUnicodeMode(const TQMNyBinHex &AView)
{
    return AView.Mode() == vbmodeUnicode || AView.Mode() == vbmodeUHex;
}

void ShowHexValueError(const QString &AValue)
{
    foundation::TTaskDialog dialog;
    dialog.Title = HexValueErrorTitle();
    dialog.Content = HexValueErrorText(AValue);
    dialog.Execute(foundation::cbOK, foundation::mrOk, {}, foundation::tdiError);
}

} // namespace

// A result equal to the key, in whatever case, is taken to mean that there is no translation. The
// default is read as UTF-8.
QString LangConstOr(const char *Key, const char *Default)
{
    const QString text = foundation::LangConst(Key);
    return text.compare(QLatin1String(Key), Qt::CaseInsensitive) == 0 ? QString::fromUtf8(Default) : text;
}

QString HexValueErrorText(const QString &Value)
{
    return LangConstOr("QMListFindErrHexaCaption",
                       "%s is not a valid hexadecimal expression.\r\nHexadecimal expression can contain numbers "
                       "from 0 to 9, letters from a to f and from A to F")
        .replace(QLatin1String("%s"), Value);
}

QString HexValueErrorTitle()
{
    return LangConstOr("QMListFindErrHexaTitle", "Hexadecimal value error");
}

std::optional<QByteArray> HexSearchBytes(const QString &Value)
{
    QByteArray digits = Value.toLatin1();
    // Characters outside Latin-1 do not survive the round trip, so a value holding one is refused
    // here.
    if (QString::fromLatin1(digits) != Value)
        return std::nullopt;
    // Blanks go before the padding, so they do not separate bytes: "1 2" becomes "12" and yields
    // the single byte 12, not 01 02.
    digits.replace(' ', QByteArray());
    if (digits.size() % 2 != 0)
        digits.prepend('0');
    QByteArray bytes;
    if (!foundation::HexTextToBytes(digits, bytes))
        return std::nullopt;
    return bytes;
}

TQMViewerSearch::TQMViewerSearch() = default;
TQMViewerSearch::~TQMViewerSearch() = default;

// Both pointers are QPointers, so a destroyed view reads as no target.
QObject *TQMViewerSearch::ViewerObject() const
{
    if (FVwrNyViewer)
        return FVwrNyViewer.data();
    return FVwrDSci.data();
}

void TQMViewerSearch::SetViewerObject(QObject *AValue)
{
    if (AValue == ViewerObject())
        return;
    auto *engine = qobject_cast<TQMNyBinHex *>(AValue);
    auto *codeView = qobject_cast<TCodeView *>(AValue);
    // The check comes before any member changes, so a refused object leaves the old target and its
    // search in place. Null passes and clears the target.
    if (AValue && !engine && !codeView)
        throw std::invalid_argument("Unsupported viewer object!");
    FVwrNyViewer = engine;
    FVwrDSci = codeView;
    FHexSearch.reset();
    EndSearch();
}

void TQMViewerSearch::SetSearchValue(const QString &AValue)
{
    // A new value ends the running search, so the next step does not continue from a match of the
    // old value.
    if (AValue != FSearchValue)
        EndSearch();
    FSearchValue = AValue;
}

void TQMViewerSearch::SetCaseSensitive(bool AValue)
{
    if (AValue == FCaseSensitive)
        return;
    FCaseSensitive = AValue;
    // Searches again at once, as the other option setters do. Before Init this finds nothing,
    // because Step returns early.
    RefreshResults();
}

void TQMViewerSearch::SetWholeWordOnly(bool AValue)
{
    if (AValue == FWholeWordOnly)
        return;
    FWholeWordOnly = AValue;
    RefreshResults();
}

void TQMViewerSearch::SetValueIsHexa(bool AValue)
{
    if (AValue == FValueIsHexa)
        return;
    FValueIsHexa = AValue;
    RefreshResults();
}

void TQMViewerSearch::SetHighlightAll(bool AValue)
{
    if (AValue == FHighlightAll)
        return;
    FHighlightAll = AValue;
    RefreshResults();
}

void TQMViewerSearch::Init()
{
    EndSearch();
    if (!ViewerObject())
        throw std::logic_error("TQMViewerSearch.Init: Error in code. ViewerObject cannot be nil");
    if (FVwrNyViewer)
        InitEngine();
    else
        InitSci();
    FIsInitialized = true;
}

void TQMViewerSearch::InitEngine()
{
    TQMNyBinHex &view = *FVwrNyViewer;
    // With nothing selected, the word at the caret is selected and scrolled into view, and the
    // code below reads it like a selection made by the user. An empty file skips this.
    if (view.FileSize() > 0 && view.SelLength() == 0) {
        view.SelectLineAtPos(view.CaretTextPosition(), vbLineWord);
        view.Scroll(view.SelStart(), view.TextSearchIndentVert(), view.TextSearchIndentHorz(), true);
    }
    if (view.SelLength() > 0)
        FSearchValue =
            FirstLineOf(IsUnicodeMode(view) ? view.SelTextShortW() : QString::fromLocal8Bit(view.SelTextShort()));
    // A value from an earlier search survives an empty selection, so the last used value, which is
    // set only from outside, is the second choice.
    if (FSearchValue.isEmpty())
        FSearchValue = FLastSearchValueUsed;
    // Starting at the selection's start, not its end, lets the first search find the selected text
    // itself.
    FViewerObjectCurrentPosition = view.SelLength() > 0 ? view.SelStart() : view.PosOffset();
}

void TQMViewerSearch::InitSci()
{
    FVwrDSci->SelectWordAtCaret();
    if (const QString selected = FVwrDSci->SelectedText(); !selected.isEmpty())
        FSearchValue = FirstLineOf(selected);
    if (FSearchValue.isEmpty())
        FSearchValue = FLastSearchValueUsed;
    FViewerObjectCurrentPosition = FVwrDSci->PosOffset();
}

// Ending the running search first is the whole difference from SearchNext.
bool TQMViewerSearch::Search()
{
    EndSearch();
    return SearchNext();
}

bool TQMViewerSearch::SearchNext()
{
    return Step(false);
}

bool TQMViewerSearch::SearchPrev()
{
    return Step(true);
}

void TQMViewerSearch::RefreshResults()
{
    if (!ViewerObject())
        return;
    EndSearch();
    // The start goes back to the current hit, so a hit that still matches under the new options is
    // found again. The code view's first search covers its whole text and does not use this
    // position.
    if (FVwrNyViewer)
        FViewerObjectCurrentPosition = FVwrNyViewer->SelStart();
    else
        FViewerObjectCurrentPosition = FVwrDSci->SelectionStart();
    Search();
}

// Drops the prepared text and the stream search but keeps the value, options and target, so a
// later step can prepare them again.
void TQMViewerSearch::CloseSearch()
{
    EndSearch();
    FFinalSearchExpr.clear();
    FFinalSearchBytes.clear();
    FHexSearch.reset();
}

bool TQMViewerSearch::Step(bool ABackward)
{
    // Returns true before Init although nothing was searched, and the feedback is not called.
    if (!FIsInitialized)
        return true;
    if (!ViewerObject())
        return false;
    if (FVwrDSci && !FHighlightAll)
        SciClearHighlight();
    // Must run before either branch, as both read the prepared text or bytes. A refused value also
    // ends the step without feedback.
    if (!PrepareSearchText())
        return false;
    bool wrapped = false;
    const bool found = FVwrNyViewer ? EngineStep(ABackward, wrapped) : SciSearch(ABackward, wrapped);
    // A miss clears the flag, so the following step is a first search again.
    FSearchIsStarted = found;
    if (FFindResultFeedback)
        FFindResultFeedback(found, wrapped);
    return found;
}

// False, with nothing searched, for an empty or invalid value; an invalid
// hexadecimal value is shown.
bool TQMViewerSearch::PrepareSearchText()
{
    if (!FValueIsHexa) {
        FFinalSearchExpr = FSearchValue;
        FFinalSearchBytes.clear();
        return !FFinalSearchExpr.isEmpty();
    }
    const std::optional<QByteArray> bytes = HexSearchBytes(FSearchValue);
    if (!bytes) {
        EndSearch();
        ShowHexValueError(FSearchValue);
        return false;
    }
    FFinalSearchBytes = *bytes;
    // Latin-1 maps each byte to the character of the same number, E9 to U+00E9, so the bytes can
    // travel as a string.
    FFinalSearchExpr = QString::fromLatin1(*bytes);
    return !bytes->isEmpty();
}

TNyStreamSearchOptions TQMViewerSearch::BuildSearchOptions() const
{
    TNyStreamSearchOptions options = asoFromPos;
    if (FWholeWordOnly)
        options |= asoWholeWords;
    if (FCaseSensitive)
        options |= asoCaseSens;
    if (FHighlightAll)
        options |= asoShowAll;
    return options;
}

bool TQMViewerSearch::EngineStep(bool ABackward, bool &AWrapped)
{
    // FOptions still holds the direction of the last first search, so a difference means the user
    // turned round.
    if (FOptions.testFlag(asoBackward) != ABackward) {
        // The other way goes on from the hit shown, not from where the
        // search began: backward to hits that end before it does, forward
        // to hits that start after it does.
        TQMNyBinHex &view = *FVwrNyViewer;
        if (FSearchIsStarted && view.SelLength() > 0) {
            // A hit at 100 of length 6 goes on from 104 backward and from 101 forward. In a
            // Unicode mode, where a character takes two bytes, both come to 102.
            const qint64 charSize = !FValueIsHexa && IsUnicodeMode(view) ? 2 : 1;
            FViewerObjectCurrentPosition =
                ABackward ? view.SelStart() + view.SelLength() - 2 * charSize : view.SelStart() + charSize;
        }
        // Ending the search forces a new FindFirst, which is where the direction is set.
        EndSearch();
    }
    // The byte search reads the file by name, so without a name the value goes through the view's
    // own search.
    if (FValueIsHexa && !FVwrNyViewer->FileName().isEmpty())
        return EngineHexStep(ABackward, AWrapped);
    return EngineTextStep(ABackward, AWrapped);
}

bool TQMViewerSearch::EngineTextStep(bool ABackward, bool &AWrapped)
{
    TQMNyBinHex &view = *FVwrNyViewer;
    if (FSearchIsStarted) {
        // False keeps the direction given to FindFirst, also when that was backward.
        if (view.FindNext(false)) {
            SelectEngineMatch(view.SearchResultStart(), view.SearchResultLength());
            return true;
        }
        // Out of matches: the search starts over from the opposite end, by the FindFirst below.
        // Only a running search wraps; a first search that misses just returns false.
        EndSearch();
        AWrapped = true;
        FViewerObjectCurrentPosition = ABackward ? view.FileSize() : 0;
    }
    FOptions = BuildSearchOptions();
    FOptions.setFlag(asoBackward, ABackward);
    // Set only ahead of FindFirst, so a changed colour reaches the view with the next first
    // search, not with a FindNext.
    view.SetTextColorHi(foundation::QColorToColor(FHighlightColor));
    if (!view.FindFirst(FFinalSearchExpr, FOptions, FViewerObjectCurrentPosition))
        return false;
    SelectEngineMatch(view.SearchResultStart(), view.SearchResultLength());
    return true;
}

// The bytes of a hexadecimal value, searched as ISO-8859-1 text
// case-sensitively, match byte for byte in the file.
bool TQMViewerSearch::EngineHexStep(bool ABackward, bool &AWrapped)
{
    TQMNyBinHex &view = *FVwrNyViewer;
    try {
        // The stream search keeps its place between steps, so it is reused until the view shows
        // another file.
        if (!FHexSearch || FHexSearch->FileName() != view.FileName()) {
            FHexSearch = std::make_unique<TNyStreamSearch>();
            FHexSearch->SetFileName(view.FileName());
        }
        if (FSearchIsStarted) {
            if (FHexSearch->FindNext(false)) {
                SelectEngineMatch(FHexSearch->FoundStart(), FHexSearch->FoundLength());
                return true;
            }
            EndSearch();
            AWrapped = true;
            FViewerObjectCurrentPosition = ABackward ? view.FileSize() : 0;
        }
        // The case, whole word and highlight-all options are left out on purpose of an exact
        // match: ignoring case would let 41 match 61 as well.
        FOptions = asoCaseSens;
        FOptions.setFlag(asoBackward, ABackward);
        if (!FHexSearch->FindFirst(FFinalSearchExpr, FViewerObjectCurrentPosition, CodepageIndexLatin1, FOptions))
            return false;
        SelectEngineMatch(FHexSearch->FoundStart(), FHexSearch->FoundLength());
        return true;
    } catch (const std::exception &error) {
        // The failed object is dropped so that the next step makes a new one. The error is logged
        // and the step counts as not found.
        FHexSearch.reset();
        qWarning("%s", error.what());
        return false;
    }
}

void TQMViewerSearch::SelectEngineMatch(qint64 AStart, qint64 ALength)
{
    FVwrNyViewer->SelectHit(AStart, ALength);
}

TCodeFindOptions TQMViewerSearch::SciOptions() const
{
    return {FWholeWordOnly, FCaseSensitive};
}

// The code view holds UTF-8: a hexadecimal value's bytes are taken in the
// code page the file was read in.
QByteArray TQMViewerSearch::SciSearchBytes() const
{
    if (!FValueIsHexa)
        return FFinalSearchExpr.toUtf8();
    const int codepage = FVwrDSci->SourceCodepage();
    if (codepage == CodepageUtf8)
        return FFinalSearchBytes;
    TNyCodepageConverter converter(codepage);
    if (!converter.IsValid())
        return FFinalSearchBytes;
    // For example, byte E9 in code page 1252 is U+00E9, which the editor holds as C3 A9. An
    // unknown code page falls back to the raw bytes above.
    return converter.ToUnicode(FFinalSearchBytes, true).toUtf8();
}

bool TQMViewerSearch::SciSearch(bool ABackward, bool &AWrapped)
{
    // Marks are renewed on each step, before the search, and so appear even if the step finds
    // nothing.
    if (FHighlightAll)
        SciHighlightAll();
    if (!FSearchIsStarted)
        return SciFirstSearch();
    // The start is -1 after a failed SciSearchFrom; it is raised to 0 to give a usable position.
    const qint64 last = std::max<qint64>(FSciLastValidSearchStart, 0);
    bool found = false;
    if (!ABackward) {
        // Goes on one position after the last match's start, not after its end, so an overlapping
        // match can be found: after "aa" at 0 in "aaa" the search resumes at 1.
        found = SciSearchFrom(FVwrDSci->PositionAfter(last), false);
        if (!found) {
            found = SciSearchFrom(0, false);
            AWrapped = true;
        }
    } else {
        // Nothing lies before a match at 0, so that case goes straight to the end of the text. The
        // wrap is reported even if the second search fails too.
        found = FSciLastValidSearchStart > 0 && SciSearchFrom(FVwrDSci->PositionBefore(last), true);
        if (!found) {
            found = SciSearchFrom(FVwrDSci->TextLength(), true);
            AWrapped = true;
        }
    }
    return found;
}

// The first step finds the first match of the whole text, wherever the
// caret is.
bool TQMViewerSearch::SciFirstSearch()
{
    qint64 end = 0;
    const qint64 at = FVwrDSci->FindInRange(SciSearchBytes(), SciOptions(), 0, FVwrDSci->TextLength(), end);
    if (at < 0)
        return false;
    // Must be set before SciSelectMatch, which uses it to find the end of the range. Later steps
    // reuse this length and do not measure their own matches.
    FSciLastValidSearchLength = end - at;
    SciSelectMatch(at);
    return true;
}

bool TQMViewerSearch::SciSearchFrom(qint64 ACaret, bool ABackward)
{
    const qint64 at = FVwrDSci->FindFromCaret(SciSearchBytes(), SciOptions(), ACaret, ABackward);
    // Reset before the result is checked, so a miss leaves no stale start; SciSelectMatch sets it
    // again on a hit.
    FSciLastValidSearchStart = -1;
    if (at < 0)
        return false;
    SciSelectMatch(at);
    return true;
}

void TQMViewerSearch::SciSelectMatch(qint64 AStart)
{
    FSciLastValidSearchStart = AStart;
    FVwrDSci->ShowRange(AStart, AStart + FSciLastValidSearchLength);
}

void TQMViewerSearch::SciClearHighlight()
{
    FVwrDSci->ClearHighlight();
}

void TQMViewerSearch::SciHighlightAll()
{
    FVwrDSci->HighlightAll(SciSearchBytes(), SciOptions(), FHighlightColor);
}

TQMViewerSearch &GetViewerSearch()
{
    // Made on the first call and kept until the process ends, so callers share its options, value
    // and target.
    static TQMViewerSearch search;
    return search;
}

} // namespace viewer
