#pragma once

#include "foundation/uBufferedStreamReader.h"
#include "foundation/uColors.h"
#include "viewer/SciPropertyLoader.h"
#include "viewer/uCodeView.h"

#include <QColor>
#include <QFutureWatcher>
#include <QHash>
#include <QPair>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QsciLexer;
class QsciScintilla;

namespace viewer {

// The read-only code view on QScintilla: a file in its encoding, coloured
// by the lexer its name selects, with fold markers and line numbers. It
// lives in a library of its own, loaded when code is first shown
// (uViewerModes.h); nothing outside that library sees the editor.
//
// Every text reaches the editor as UTF-8: UTF-16 files and files in a
// single- or multi-byte code page are converted while they load, so the
// editor always works in its UTF-8 code page.
class TfrmScintilla : public TCodeView {
    Q_OBJECT

public:
    explicit TfrmScintilla(QWidget *AOwner = nullptr);
    ~TfrmScintilla() override;

    QsciScintilla *Editor() const { return FEditor; }

    // A read error ends the loading with what was read; a new OpenFile or
    // the end of the view ends a load on the worker.
    void OpenFile(const QString &AValue, std::optional<foundation::TStreamCharSet> AEncoding = std::nullopt) override;
    bool IsLoading() const override;
    void Clear() override;
    QString Filename() const { return FFilename; }
    void SetFilename(const QString &AValue);
    foundation::TStreamCharSet CodePage() const override { return FCharSet; }
    void SetCodePage(foundation::TStreamCharSet AValue) { FCharSet = AValue; }
    int SourceCodepage() const override { return FSourceCodepage; }

    // Languages, the extension map and the lexer in use.
    QString CurrentLanguage() const override { return FCurrentLanguage; }
    void SetCurrentLanguage(const QString &AValue) override;
    QString CurrentExtensions() const override { return FCurrentExtensions; }
    QStringList LexerForMask() const { return FLexerForMask; }
    // Every language whose masks match the file's name, in map order.
    QStringList getAllHighlighterByFileName(const QString &AFilename) const override;
    // The extension map: language and masks, built-in entries first, then
    // those of the style files (a language listed again gets the new masks).
    const TCodeExtensionMap &ExtensionMap() const { return FExtensionMap; }

    // Style files: each is read once until ClearStyles.
    QString Styles() const { return FStyles; }
    void SetStyles(const QString &AFileName) override;
    void ClearStyles() override;

    bool ShowNonPrintable() const { return FShowNonPrintable; }
    void SetShowNonPrintable(bool AValue) override;
    bool WordWrap() const;
    void SetWordWrap(bool AValue) override;

    // Colours, as the settings store them.
    foundation::TColor ColorBackGround() const override { return FColorBackGround; }
    void SetColorBackGround(foundation::TColor AValue) override;
    foundation::TColor ColorForeGround() const { return FColorForeGround; }
    void SetColorForeGround(foundation::TColor AValue) override;
    foundation::TColor ColorBackGroundFoc() const { return FColorBackGroundFoc; }
    void SetColorBackGroundFoc(foundation::TColor AValue) override;
    foundation::TColor ColorForeGroundFoc() const { return FColorForeGroundFoc; }
    void SetColorForeGroundFoc(foundation::TColor AValue) override;
    foundation::TColor ColorBackGroundSel() const { return FColorBackGroundSel; }
    void SetColorBackGroundSel(foundation::TColor AValue) override;
    foundation::TColor ColorForeGroundSel() const { return FColorForeGroundSel; }
    void SetColorForeGroundSel(foundation::TColor AValue) override;

    // Inverts style colours when the background is dark (brightness <= 128).
    void EvaluateIfColorsNeedInversion() override;
    bool ColorsAreInverted() const { return FColorsAreInverted; }
    static int Brightness(const QColor &AColor);
    QColor InvertColorIfNeeded(const QColor &AColor) const;
    // The hook every style item passes on its way into the editor: colours
    // of "style" and fold-margin items are inverted when needed.
    void SciPropertyLoader1LoadItem(const QString &ACategory, const QString &AName, int ANumber, QString &AValue,
                                    bool &AHandled) const;

    // The code page an XML text's declaration names (65001 for the UTF-16
    // and UTF-8 names); 0 when there is none or the name is unknown.
    static int XmlDeclaredCharset(const QByteArray &AText);

    // Caret position: line (0-based), offset (bytes of the editor's UTF-8
    // text) and percent of the text.
    qint64 PosLine() const override;
    void SetPosLine(qint64 AValue) override;
    qint64 PosOffset() const override;
    void SetPosOffset(qint64 AValue) override;
    int PosPercent() const override;
    void SetPosPercent(int AValue) override;
    qint64 PosColumn() const override;
    qint64 TextLength() const override;
    qint64 LineCount() const;

    qint64 SelectionStart() const override;
    qint64 SelectionEnd() const override;
    QString SelectedText() const override;
    void SetSelection(qint64 AAnchor, qint64 ACaret) override;
    void SelectAll() override;
    void SelectLine() override;
    void SelectWordAtCaret() override;
    void Copy() override;
    qint64 FirstVisiblePosition() const override;
    void SetFirstVisiblePosition(qint64 APosition) override;

    qint64 FindInRange(const QByteArray &AText, TCodeFindOptions AOptions, qint64 AFrom, qint64 ATo,
                       qint64 &AEnd) override;
    qint64 FindFromCaret(const QByteArray &AText, TCodeFindOptions AOptions, qint64 ACaret, bool ABackward) override;
    qint64 PositionAfter(qint64 APosition) const override;
    qint64 PositionBefore(qint64 APosition) const override;
    void ShowRange(qint64 AStart, qint64 AEnd) override;
    void HighlightAll(const QByteArray &AText, TCodeFindOptions AOptions, const QColor &AColor) override;
    void ClearHighlight() override;
    // The indicator highlight-all marks with.
    static constexpr int HighlightIndicator = 0;

    QByteArray ColouredHtml(const QString &ATitle) override;
    std::unique_ptr<QPrinter> NewPrinter() const override;
    bool Print(QPrinter &APrinter) override;

    int LineNumberMarginWidth() const;
    void ApplyFoldMarkers(bool AFolding);

protected:
    void focusInEvent(QFocusEvent *AEvent) override;

private:

    // Where the text of a file starts and how it is encoded.
    struct TTextSource {
        int Codepage = 65001;
        qint64 Skip = 0;
    };
    // The file's text from its position on, as UTF-8, handed to AEmit in
    // pieces (a small first one); it stops once cancelled. Runs on any
    // thread.
    static void DecodeText(QIODevice &AFile, int ACodepage, const std::atomic<bool> *ACancelled,
                           const std::function<void(QByteArray)> &AEmit);
    void StopLoading();
    void AppendChunk();
    void AppendPending();
    void FinishLoad();
    void FrameEnter();
    int AnsiCodepageOf(QIODevice &AFile) const;
    void UpdateLineNumberMargin();
    void ApplyEditorColours();
    void ApplyLanguageStyles(QsciLexer *ALexer);
    void ApplyStyleValue(QsciLexer *ALexer, int AStyle, const QString &AValue, bool &APaperSet) const;
    QString DefaultStyleValue(QsciLexer *ALexer, int AStyle) const;
    void ApplyFoldMarginItems();
    void SetExtensionMasks(const QString &ALanguage, const QString &AMasks);

    QString FCurrentLanguage = QLatin1String(NullLanguage);
    QString FCurrentExtensions;
    QString FFilename;
    foundation::TStreamCharSet FCharSet = foundation::csAnsi;
    int FSourceCodepage = 65001;
    QString FStyles;
    QStringList FLexerForMask;
    bool FShowNonPrintable = false;
    QStringList FLoadedStyles;
    foundation::TColor FColorForeGroundSel = foundation::clHighlightText;
    foundation::TColor FColorBackGroundSel = foundation::clHighlight;
    foundation::TColor FColorForeGroundFoc = foundation::clWindowText;
    foundation::TColor FColorBackGroundFoc = foundation::clWindow;
    foundation::TColor FColorForeGround = foundation::clWindowText;
    foundation::TColor FColorBackGround = foundation::clWindow;
    bool FColorsAreInverted = false;
    QsciScintilla *FEditor = nullptr;
    QsciLexer *FLexer = nullptr;
    TCodeExtensionMap FExtensionMap;
    // Style items of the loaded files per language (lower case), after the
    // hook; fold-margin items under the empty name apply to every language.
    QHash<QString, QList<TSciPropertyItem>> FStyleItems;
    long FModEventMask = 0;
    QFutureWatcher<QByteArray> *FLoad = nullptr;
    std::shared_ptr<std::atomic<bool>> FLoadCancel;
    QList<QByteArray> FPendingChunks;
    // The worker has read the whole file.
    bool FLoadRead = false;
    QTimer FAppendTimer;
};

} // namespace viewer

// The entry the viewer finds this library by (uViewerModes.h), with C
// linkage.
extern "C" viewer::TCodeView *qm_viewer_make_code_view(QWidget *AParent);
