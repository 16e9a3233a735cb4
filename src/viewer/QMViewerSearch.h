#pragma once

#include "viewer/engine/NyStreamSearch.h"

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace viewer {

class TCodeView;
class TQMNyBinHex;
struct TCodeFindOptions;

// Value: the step found a match; Wrapped: it ran past the end (past the
// start when searching backward) and started over.
using TOnFindResultFeedback = std::function<void(bool Value, bool Wrapped)>;

// A user text by its language key; the English default while no language
// file gives it.
QString LangConstOr(const char *Key, const char *Default);
// "%s is not a valid hexadecimal expression." with the value, and the help
// line that follows it.
QString HexValueErrorText(const QString &Value);
QString HexValueErrorTitle();
// The bytes a hexadecimal search value stands for: blanks are dropped and an
// odd number of digits gets a leading 0 ("141" is 01 41). Nothing when a
// character is no hexadecimal digit.
std::optional<QByteArray> HexSearchBytes(const QString &Value);

// The viewer's search: one object that finds text in the engine's text view
// (the file on disk, through the stream search) or in the code view (the
// text its editor holds), with wrap-around, case, whole words, hexadecimal
// values and highlight-all.
class TQMViewerSearch {
public:
    static constexpr quint32 DefaultHighlightColor = 0x00FFFF; // yellow, as 0xRRGGBB

    TQMViewerSearch();
    ~TQMViewerSearch();
    TQMViewerSearch(const TQMViewerSearch &) = delete;
    TQMViewerSearch &operator=(const TQMViewerSearch &) = delete;

    // The target: nothing, an engine text view or a code view. Any other
    // object raises std::invalid_argument "Unsupported viewer object!".
    QObject *ViewerObject() const;
    void SetViewerObject(QObject *AValue);

    QString SearchValue() const { return FSearchValue; }
    void SetSearchValue(const QString &AValue);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool AValue);
    bool WholeWordOnly() const { return FWholeWordOnly; }
    void SetWholeWordOnly(bool AValue);
    bool ValueIsHexa() const { return FValueIsHexa; }
    void SetValueIsHexa(bool AValue);
    bool HighlightAll() const { return FHighlightAll; }
    void SetHighlightAll(bool AValue);
    QColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(const QColor &AValue) { FHighlightColor = AValue; }
    qint64 ViewerObjectCurrentPosition() const { return FViewerObjectCurrentPosition; }
    void SetViewerObjectCurrentPosition(qint64 AValue) { FViewerObjectCurrentPosition = AValue; }
    QString LastSearchValueUsed() const { return FLastSearchValueUsed; }
    void SetLastSearchValueUsed(const QString &AValue) { FLastSearchValueUsed = AValue; }
    bool SearchIsStarted() const { return FSearchIsStarted; }
    bool IsInitialized() const { return FIsInitialized; }
    void SetOnFindResultFeedback(TOnFindResultFeedback AValue) { FFindResultFeedback = std::move(AValue); }

    // Takes the search value from the target's selection (the word at the
    // caret when nothing is selected; its first line only). Raises
    // std::logic_error without a target.
    void Init();
    // A new search from the start position.
    bool Search();
    bool SearchNext();
    bool SearchPrev();
    // Searches again from the selection start, after an option changed.
    void RefreshResults();
    void CloseSearch();

private:
    bool Step(bool ABackward);
    bool PrepareSearchText();
    bool EngineStep(bool ABackward, bool &AWrapped);
    bool EngineHexStep(bool ABackward, bool &AWrapped);
    bool EngineTextStep(bool ABackward, bool &AWrapped);
    void SelectEngineMatch(qint64 AStart, qint64 ALength);
    TNyStreamSearchOptions BuildSearchOptions() const;
    bool SciSearch(bool ABackward, bool &AWrapped);
    bool SciFirstSearch();
    bool SciSearchFrom(qint64 ACaret, bool ABackward);
    void SciSelectMatch(qint64 AStart);
    void SciHighlightAll();
    void SciClearHighlight();
    TCodeFindOptions SciOptions() const;
    QByteArray SciSearchBytes() const;
    void InitEngine();
    void InitSci();
    void EndSearch() { FSearchIsStarted = false; }

    bool FCaseSensitive = false;
    QString FSearchValue;
    bool FHighlightAll = false;
    bool FWholeWordOnly = false;
    qint64 FViewerObjectCurrentPosition = 0;
    QPointer<TQMNyBinHex> FVwrNyViewer;
    QPointer<TCodeView> FVwrDSci;
    QString FLastSearchValueUsed;
    bool FSearchIsStarted = false;
    qint64 FSciLastValidSearchStart = -1;
    qint64 FSciLastValidSearchLength = 0;
    QColor FHighlightColor{QRgb(DefaultHighlightColor)};
    TNyStreamSearchOptions FOptions;
    bool FValueIsHexa = false;
    // What the running search looks for: the value, or a hexadecimal
    // value's bytes.
    QString FFinalSearchExpr;
    QByteArray FFinalSearchBytes;
    TOnFindResultFeedback FFindResultFeedback;
    bool FIsInitialized = false;
    // Hexadecimal values are searched in the file's bytes, whatever the
    // view's encoding.
    std::unique_ptr<TNyStreamSearch> FHexSearch;
};

// The one search object of the process, made on first use.
TQMViewerSearch &GetViewerSearch();

} // namespace viewer
