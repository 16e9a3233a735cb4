#pragma once

#include "foundation/uBufferedStreamReader.h"
#include "foundation/uColors.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QPrinter;

// The code view as the viewer frame sees it: which files it colours, and
// what the frame, the search, the status bar and the commands ask of it.
// The view itself runs on its editor component, in a library loaded when
// code is first shown (uViewerModes.h): a viewer that shows no code never
// maps the editor.
namespace viewer {

// A language the code view colours, and the masks of its files
// ("*.py;SConstruct").
struct TCodeLanguage {
    const char *Name;
    const char *Masks;
};
// Language and masks, as an extension map holds them.
using TCodeExtensionMap = QList<QPair<QString, QString>>;

// The languages with their built-in masks, in map order.
const QList<TCodeLanguage> &CodeLanguages();
QStringList CodeLanguageNames();
TCodeExtensionMap BuiltInCodeExtensionMap();
// Every language of AMap whose masks match the file's name (any case), in
// map order.
QStringList CodeLanguagesOfFile(const TCodeExtensionMap &AMap, const QString &AFileName);

// How a search in the code view compares.
struct TCodeFindOptions {
    bool WholeWord = false;
    bool CaseSensitive = false;
};

// Positions are byte offsets in the view's text, which is UTF-8 whatever
// the file's encoding; lines count from 0.
class TCodeView : public QWidget {
    Q_OBJECT

public:
    // The language of a text shown without colours.
    static constexpr char NullLanguage[] = "null";

    using QWidget::QWidget;

    // Loads a file in the given encoding, or the detected one. A missing
    // file leaves the previous text. A small file is in the view on return;
    // a larger one is read on a worker and goes in slice by slice
    // (IsLoading meanwhile); OnFileLoaded tells when the whole text is in.
    virtual void OpenFile(const QString &AFileName, std::optional<foundation::TStreamCharSet> AEncoding) = 0;
    virtual bool IsLoading() const = 0;
    // Stops a load and empties the view.
    virtual void Clear() = 0;
    virtual foundation::TStreamCharSet CodePage() const = 0;
    // The code page the text was converted from (65001 for UTF-8 and as-is
    // text, 1200/1201 for UTF-16, else the page of an ANSI text).
    virtual int SourceCodepage() const = 0;

    virtual QString CurrentLanguage() const = 0;
    // A language CodeLanguages names (any case); any other name shows the
    // text without colours.
    virtual void SetCurrentLanguage(const QString &AValue) = 0;
    // The masks of the current language.
    virtual QString CurrentExtensions() const = 0;
    // Reads a style file (colours per language, the extension map) once
    // until ClearStyles; a missing or unreadable file changes nothing.
    virtual void SetStyles(const QString &AFileName) = 0;
    virtual void ClearStyles() = 0;
    // The languages of the view's extension map that match the file.
    virtual QStringList getAllHighlighterByFileName(const QString &AFilename) const = 0;

    virtual void SetShowNonPrintable(bool AValue) = 0;
    virtual void SetWordWrap(bool AValue) = 0;
    // Colours, as the settings store them.
    virtual foundation::TColor ColorBackGround() const = 0;
    virtual void SetColorBackGround(foundation::TColor AValue) = 0;
    virtual void SetColorForeGround(foundation::TColor AValue) = 0;
    virtual void SetColorBackGroundFoc(foundation::TColor AValue) = 0;
    virtual void SetColorForeGroundFoc(foundation::TColor AValue) = 0;
    virtual void SetColorBackGroundSel(foundation::TColor AValue) = 0;
    virtual void SetColorForeGroundSel(foundation::TColor AValue) = 0;
    // Inverts style colours when the background is dark.
    virtual void EvaluateIfColorsNeedInversion() = 0;

    // The caret: line, offset and percent of the text.
    virtual qint64 PosLine() const = 0;
    virtual void SetPosLine(qint64 AValue) = 0;
    virtual qint64 PosOffset() const = 0;
    virtual void SetPosOffset(qint64 AValue) = 0;
    virtual int PosPercent() const = 0;
    virtual void SetPosPercent(int AValue) = 0;
    // The caret's column in its line, from 0.
    virtual qint64 PosColumn() const = 0;
    virtual qint64 TextLength() const = 0;

    virtual qint64 SelectionStart() const = 0;
    virtual qint64 SelectionEnd() const = 0;
    virtual QString SelectedText() const = 0;
    // Selects from AAnchor to ACaret and scrolls the caret into view.
    virtual void SetSelection(qint64 AAnchor, qint64 ACaret) = 0;
    virtual void SelectAll() = 0;
    // The caret's line without its line break.
    virtual void SelectLine() = 0;
    // With nothing selected, the word at the caret.
    virtual void SelectWordAtCaret() = 0;
    virtual void Copy() = 0;

    // The start of the first line shown, and showing the line of a position
    // first.
    virtual qint64 FirstVisiblePosition() const = 0;
    virtual void SetFirstVisiblePosition(qint64 APosition) = 0;

    // The first match of AText between AFrom and ATo: its start, with its
    // end in AEnd; -1 when there is none.
    virtual qint64 FindInRange(const QByteArray &AText, TCodeFindOptions AOptions, qint64 AFrom, qint64 ATo,
                               qint64 &AEnd) = 0;
    // The next match from ACaret on (before it when ABackward), selected
    // without scrolling: its start; -1 with the caret at ACaret when there
    // is none.
    virtual qint64 FindFromCaret(const QByteArray &AText, TCodeFindOptions AOptions, qint64 ACaret,
                                 bool ABackward) = 0;
    // The positions of the characters after and before APosition.
    virtual qint64 PositionAfter(qint64 APosition) const = 0;
    virtual qint64 PositionBefore(qint64 APosition) const = 0;
    // Selects the range, unfolding and scrolling to it.
    virtual void ShowRange(qint64 AStart, qint64 AEnd) = 0;
    // Marks every match of AText in AColor; ClearHighlight removes them.
    virtual void HighlightAll(const QByteArray &AText, TCodeFindOptions AOptions, const QColor &AColor) = 0;
    virtual void ClearHighlight() = 0;

    // The text as an HTML page, in runs of the language's colours.
    virtual QByteArray ColouredHtml(const QString &ATitle) = 0;
    // A printer for Print, to be set up by the user first.
    virtual std::unique_ptr<QPrinter> NewPrinter() const = 0;
    // Prints the text on a printer of NewPrinter; false when nothing was
    // printed.
    virtual bool Print(QPrinter &APrinter) = 0;

Q_SIGNALS:
    // The text of OpenFile is in the view.
    void OnFileLoaded();
    // The caret moved or the selection changed.
    void OnPositionChanged();
};

} // namespace viewer
