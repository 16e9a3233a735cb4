#pragma once

#include "foundation/uBufferedStreamReader.h"
#include "foundation/uColors.h"
#include "viewer/SciPropertyLoader.h"

#include <QColor>
#include <QHash>
#include <QPair>
#include <QStringList>
#include <QWidget>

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
    // Files above this size go to the text engine, which opens any size at
    // once: loading and colouring costs the code view about a tenth of a
    // second of processor time per MiB (bench/bench_viewer_open).
    static constexpr qint64 DefaultMaxFileSize = 2 * 1024 * 1024;
    static constexpr char NullLanguage[] = "null";

    explicit TfrmScintilla(QWidget *AOwner = nullptr);
    ~TfrmScintilla() override;

    QsciScintilla *Editor() const { return FEditor; }

    // Whether the code view takes a file of this size; the viewer frame
    // shows larger ones in the text engine.
    static bool TakesFileSize(qint64 ASize, qint64 AMaxFileSize = DefaultMaxFileSize);
    static bool TakesFile(const QString &AFileName, qint64 AMaxFileSize = DefaultMaxFileSize);

    // Loads a file in the given encoding, or the detected one. A missing
    // file leaves the previous text. A read error ends the loading with
    // what was read. Pending events are handled every 102,400 bytes; a new
    // OpenFile or the end of the view meanwhile ends this one.
    void OpenFile(const QString &AValue, std::optional<foundation::TStreamCharSet> AEncoding = std::nullopt);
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

    void FrameEnter();
    bool LoadText(QIODevice &AFile, int ACodepage, quint64 ALoadId);
    bool LoadUtf16(QIODevice &AFile, bool ABigEndian, quint64 ALoadId);
    bool KeepLoading(quint64 ALoadId, qint64 ALoaded);
    void AppendUtf8(const QByteArray &AText);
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
    quint64 FLoadId = 0;
    long FModEventMask = 0;
};

} // namespace viewer
