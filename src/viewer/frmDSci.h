#pragma once

#include "foundation/uBufferedStreamReader.h"
#include "foundation/uColors.h"
#include "viewer/SciPropertyLoader.h"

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

// The read-only code view: a file in its encoding, coloured by the lexer
// its name selects, with fold markers and line numbers.
//
// Every text reaches the editor as UTF-8: UTF-16 files and files in a
// single- or multi-byte code page are converted while they load, so the
// editor always works in its UTF-8 code page.
class TfrmScintilla : public QWidget {
    Q_OBJECT

public:
    static constexpr char NullLanguage[] = "null";

    explicit TfrmScintilla(QWidget *AOwner = nullptr);
    ~TfrmScintilla() override;

    QsciScintilla *Editor() const { return FEditor; }

    // Loads a file in the given encoding, or the detected one. A missing
    // file leaves the previous text. A read error ends the loading with
    // what was read. A small file is in the editor on return; a larger one
    // is read on a worker and goes in slice by slice (the first page shows
    // at once, IsLoading meanwhile); a new OpenFile or the end of the view
    // ends that load. OnFileLoaded tells when the whole text is in.
    void OpenFile(const QString &AValue, std::optional<foundation::TStreamCharSet> AEncoding = std::nullopt);
    bool IsLoading() const;
    // Stops a load and empties the view.
    void Clear();
    QString Filename() const { return FFilename; }
    void SetFilename(const QString &AValue);
    foundation::TStreamCharSet CodePage() const { return FCharSet; }
    void SetCodePage(foundation::TStreamCharSet AValue) { FCharSet = AValue; }
    // The code page the text was converted from (65001 for UTF-8 and as-is
    // text, 1200/1201 for UTF-16, else the page of an ANSI text).
    int SourceCodepage() const { return FSourceCodepage; }

    // Languages, the extension map and the lexer in use.
    QString CurrentLanguage() const { return FCurrentLanguage; }
    void SetCurrentLanguage(const QString &AValue);
    QString CurrentExtensions() const { return FCurrentExtensions; }
    QStringList LexerForMask() const { return FLexerForMask; }
    // Every language whose masks match the file's name, in map order.
    QStringList getAllHighlighterByFileName(const QString &AFilename) const;
    // The languages the view can colour.
    static QStringList AllLanguages();
    // The extension map: language and masks, built-in entries first, then
    // those of the style files (a language listed again gets the new masks).
    const QList<QPair<QString, QString>> &ExtensionMap() const { return FExtensionMap; }

    // Style files: each is read once until ClearStyles.
    QString Styles() const { return FStyles; }
    void SetStyles(const QString &AFileName);
    void ClearStyles();

    bool ShowNonPrintable() const { return FShowNonPrintable; }
    void SetShowNonPrintable(bool AValue);
    bool WordWrap() const;
    void SetWordWrap(bool AValue);

    // Colours, as the settings store them.
    foundation::TColor ColorBackGround() const { return FColorBackGround; }
    void SetColorBackGround(foundation::TColor AValue);
    foundation::TColor ColorForeGround() const { return FColorForeGround; }
    void SetColorForeGround(foundation::TColor AValue);
    foundation::TColor ColorBackGroundFoc() const { return FColorBackGroundFoc; }
    void SetColorBackGroundFoc(foundation::TColor AValue);
    foundation::TColor ColorForeGroundFoc() const { return FColorForeGroundFoc; }
    void SetColorForeGroundFoc(foundation::TColor AValue);
    foundation::TColor ColorBackGroundSel() const { return FColorBackGroundSel; }
    void SetColorBackGroundSel(foundation::TColor AValue);
    foundation::TColor ColorForeGroundSel() const { return FColorForeGroundSel; }
    void SetColorForeGroundSel(foundation::TColor AValue);

    // Inverts style colours when the background is dark (brightness <= 128).
    void EvaluateIfColorsNeedInversion();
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
    qint64 PosLine() const;
    void SetPosLine(qint64 AValue);
    qint64 PosOffset() const;
    void SetPosOffset(qint64 AValue);
    int PosPercent() const;
    void SetPosPercent(int AValue);
    qint64 TextLength() const;
    qint64 LineCount() const;

    int LineNumberMarginWidth() const;
    void ApplyFoldMarkers(bool AFolding);

Q_SIGNALS:
    // The text of OpenFile is in the editor.
    void OnFileLoaded();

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
    QList<QPair<QString, QString>> FExtensionMap;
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
