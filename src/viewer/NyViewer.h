#pragma once

#include "viewer/NyViewerDetect.h"
#include "viewer/NyxImageProc.h"
#include "viewer/NyxREProc.h"
#include "viewer/WLXProc.h"
#include "viewer/engine/NyBinHex.h"
#include "viewer/engine/NyViewerMsg.h"

#include <QDateTime>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QIODevice;
class QPrinter;
class QTimer;

namespace viewer {

class TNyTextPanel;
class TRichEditURL;
class TNyWebView;
class TNyImageBox;
class TNyMediaControl;

namespace media {
class TMediaPlayback;
}

enum TNyViewerMediaMode { vmmodeNone, vmmodeMCI, vmmodeWMP64, vmmodeWMP9 };

// The frame drawn around the controls of the modes.
enum TNyBorderStyle { bsNone, bsSingle };

// The control that shows a file in one of the modes the viewer does not draw
// itself (rich text, media, web). The viewer asks its factory for one the
// first time a file needs that mode, adopts Widget() as a child of its
// content area (Qt ownership: the control object must not delete it) and
// shows or hides it. The control object is deleted before the widgets.
class TNyViewerModeControl {
public:
    virtual ~TNyViewerModeControl() = default;
    virtual QWidget *Widget() = 0;
    // Shows the file; false when it could not, after saying why.
    virtual bool LoadFile(const QString &AFileName) = 0;
    // Shows the stream (not owned, kept by the caller while shown).
    virtual bool LoadStream(QIODevice *AStream) = 0;
    // Lets go of the content.
    virtual void Unload() = 0;
    // Why the last load failed, unless the control said so itself.
    virtual QString LastError() const { return {}; }
};

// Makes the control for vmodeRTF, vmodeMedia or vmodeWeb; null while that
// mode has none, in which case the viewer shows the file in its text view
// and says so.
using TNyViewerModeControlFactory =
    std::function<std::unique_ptr<TNyViewerModeControl>(TNyViewerMode AMode, QWidget *AParent)>;
// The factory of viewers that have none of their own (GUI thread only).
extern TNyViewerModeControlFactory NyViewerModeControls;

// The multi-mode viewer: opens a file (or stream), finds its mode and shows
// it in the text view, a mode control or a lister plug-in, or shows the
// strips of unknown and empty files. The events fire only while a file is
// open.
class TNyViewer : public QWidget {
    Q_OBJECT

public:
    explicit TNyViewer(QWidget *AOwner = nullptr);
    ~TNyViewer() override;

    bool Open(const QString &AFileName);
    bool OpenStream(QIODevice *AStream, TNyViewerMode AMode, TNyViewerMediaMode AMediaMode);
    bool OpenFolder(const QString &AFolderName);
    void Reload();
    void DetectMode();
    void DetectMode(const QString &AFileName);
    void FocusActiveControl();
    // Replaces the engine message text Id (other ids are ignored).
    static void SetMessageText(int AId, const QString &AText);

    TNyViewerMode Mode() const { return FMode; }
    void SetMode(TNyViewerMode AValue);
    TNyViewerMediaMode MediaMode() const { return FMediaMode; }
    void SetMediaMode(TNyViewerMediaMode AValue);

    QString FileName() const { return FFileName; }
    qint64 FileSize() const { return FFileSize; }
    QDateTime FileTime() const { return FFileTime; }
    TNyFileSource SourceType() const { return FSourceType; }
    // The text of the last error box, also when boxes are switched off.
    QString LastErrorMessage() const { return FLastErrorMessage; }

    TNyBinHex *BinHex() const { return FBinHex; }
    TWlxPlugins &Plugins() { return FPlugins; }
    TNyTextPanel *TextPanel() const { return FTextPanel; }
    TNyTextPanel *TextPanel0() const { return FTextPanel0; }
    TNyTextPanel *TextPanelErr() const { return FTextPanelErr; }
    // Says which mode has no control yet while the text view stands in.
    TNyTextPanel *TextPanelStandIn() const { return FTextPanelStandIn; }
    // The control of a mode, once made.
    TNyViewerModeControl *ModeControl(TNyViewerMode AMode) const;
    // The control of a mode, made on first use; null without one.
    TNyViewerModeControl *ControlFor(TNyViewerMode AMode);
    // The red strip over the content with a reason, for a few seconds, or
    // until the owner hides it.
    void ShowErrorStrip(const QString &AMessage, bool AUntilHidden = false);
    void SetModeControlFactory(TNyViewerModeControlFactory AValue) { FModeControlFactory = std::move(AValue); }

    bool ModeDetect() const { return FModeDetect; }
    void SetModeDetect(bool AValue) { FModeDetect = AValue; }
    TNyViewerDetectSettings &DetectSettings() { return FDetect; }
    TNyEncoding TextEncoding() const { return FTextEncoding; }
    void SetTextEncoding(TNyEncoding AValue) { FTextEncoding = AValue; }
    bool TextWrap() const { return FTextWrap; }
    // Word wrap of the text view and the rich view.
    void SetTextWrap(bool AValue);
    bool MediaFit() const { return FMediaFit; }
    void SetMediaFit(bool AValue) { FMediaFit = AValue; }
    bool MediaFitOnlyBig() const { return FMediaFitOnlyBig; }
    void SetMediaFitOnlyBig(bool AValue) { FMediaFitOnlyBig = AValue; }
    bool MediaCenter() const { return FMediaCenter; }
    void SetMediaCenter(bool AValue) { FMediaCenter = AValue; }
    bool IsFocused() const { return FFocused; }
    void SetIsFocused(bool AValue) { FFocused = AValue; }

    // Settings of the text view; the font, its colour and the background
    // go to the rich view as well. Colours are stored values (0x00BBGGRR or
    // system colours).
    QFont TextFont() const;
    void SetTextFont(const QFont &AValue);
    TNyColor TextFontColor() const { return FTextFontColor; }
    void SetTextFontColor(TNyColor AValue);
    QFont TextFontOEM() const;
    void SetTextFontOEM(const QFont &AValue);
    QFont TextFontGutter() const;
    void SetTextFontGutter(const QFont &AValue);
    QFont TextFontFooter() const;
    void SetTextFontFooter(const QFont &AValue);
    TNyColor TextColor() const { return FTextColor; }
    void SetTextColor(TNyColor AValue);
    // The colour of the strip of a file of unknown format.
    void SetTextColorBin(TNyColor AValue);
    TNyColor TextColorHex() const;
    void SetTextColorHex(TNyColor AValue);
    TNyColor TextColorHex2() const;
    void SetTextColorHex2(TNyColor AValue);
    TNyColor TextColorHexBack() const;
    void SetTextColorHexBack(TNyColor AValue);
    int TextWidth() const;
    void SetTextWidth(int AValue);
    int TextWidthHex() const;
    void SetTextWidthHex(int AValue);
    bool TextWidthFit() const;
    void SetTextWidthFit(bool AValue);
    bool TextWidthFitHex() const;
    void SetTextWidthFitHex(bool AValue);
    bool TextWidthFitUHex() const;
    void SetTextWidthFitUHex(bool AValue);
    bool TextOemSpecial() const;
    void SetTextOemSpecial(bool AValue);
    bool TextNonPrintable() const;
    void SetTextNonPrintable(bool AValue);
    // The longest line of a mode of the text view.
    int TextMaxLengths(TNyBinHexMode AMode) const;
    void SetTextMaxLengths(TNyBinHexMode AMode, int AValue);
    // A selection made in the text or rich view goes to the clipboard.
    bool TextAutoCopy() const { return FTextAutoCopy; }
    void SetTextAutoCopy(bool AValue) { FTextAutoCopy = AValue; }
    // The text view follows changes of its file (OnTextFileReload).
    bool TextAutoReload() const;
    void SetTextAutoReload(bool AValue);
    bool TextAutoReloadBeep() const;
    void SetTextAutoReloadBeep(bool AValue);
    bool TextAutoReloadFollowTail() const;
    void SetTextAutoReloadFollowTail(bool AValue);
    // Web pages reach nothing outside their file while set.
    bool WebOffline() const { return FWebOffline; }
    void SetWebOffline(bool AValue);
    TNyBorderStyle BorderStyleInner() const { return FBorderStyleInner; }
    void SetBorderStyleInner(TNyBorderStyle AValue);

    // The operations below go to the control of the current mode; a mode
    // without the operation does nothing and returns 0 or an empty value.
    void CopyToClipboard(bool AAsHex = false);
    void SelectAll();
    void SelectNone();
    // 0..100, values outside are clamped on writing.
    int PosPercent() const;
    void SetPosPercent(int AValue);
    // One step of font size (text, rich text, web) or zoom (pictures).
    void IncreaseScale(bool AIncrement);
    QString TextEncodingName() const;

    // Text modes: the text view's offset; rich text: the selection start;
    // web: the page's scroll top (not for PDF files).
    qint64 PosOffset() const;
    void SetPosOffset(qint64 AValue);
    // Text modes: the text view's line; rich text: the first visible line + 1.
    int PosLine() const;
    void SetPosLine(int AValue);

    // The selection of the text view or the rich view; 0 in other modes.
    qint64 TextSelStart() const;
    void SetTextSelStart(qint64 AValue);
    qint64 TextSelLength() const;
    void SetTextSelLength(qint64 AValue);
    // 8-bit selection texts: not in the Unicode mode (an assertion).
    QByteArray TextSelText() const;
    QByteArray TextSelTextShort() const;
    // Wide selection texts: only in the Unicode mode (an assertion).
    QString TextSelTextW() const;
    QString TextSelTextShortW() const;

    // Searches the text view (from AFromPos), the rich view (from 0 or the
    // first visible line with asoFromPage) or the plug-in; true on a hit,
    // which is selected.
    bool FindFirst(const QString &AText, TNyStreamSearchOptions AOptions, qint64 AFromPos);
    // The options as bits: 0 whole words, 1 case, 2 backward, 4 from the
    // page, 5 show all; the others are ignored.
    bool FindFirst_(const QString &AText, int AOptions);
    // False, and the search finished, before any FindFirst.
    bool FindNext(bool AFindPrevious);
    QString FindText() const { return FFindText; }
    TNyStreamSearchOptions FindOptions() const { return FFindOptions; }
    bool SearchStarted() const;
    bool SearchFinished() const { return FSearchFinished; }
    // The background of every match of a show-all search in rich text.
    QColor TextColorHi() const { return FTextColorHi; }
    void SetTextColorHi(const QColor &AValue) { FTextColorHi = AValue; }
    // Clamped to 0..80 and passed to the text view.
    void SetTextSearchIndent(int AVert, int AHorz);

    // Asks for the printer and prints the current mode's content; false
    // when the dialog was cancelled or the mode has nothing to print.
    bool PrintDialog();
    // Prints on APrinter without asking. Text: the range of pages or the
    // selection; rich text: the whole text or (prSelection) the selection;
    // web: the page, asynchronously; plug-in: its own printing. False when
    // the mode has nothing that prints.
    bool Print(QPrinter &APrinter, TNyPrintRange ARange, int AFromPage, int AToPage, int ACopies);
    // Whether the current mode can print at all.
    bool CanPrint() const;
    // The print preview of the text modes, drawn as printing draws; false
    // in the other modes.
    bool PrintPreview();
    // The paper and the margins the text modes print with; false when
    // cancelled.
    bool PrintSetup();
    // The plug-in's own search dialog in the plug-in mode; the other modes
    // have none (their owner's find bar searches them) and answer false.
    bool FindDialog(bool AFindNext);
    // Scrolls the text view, or the rich view, so that the offset APos
    // shows with the indents (lines, characters) around it.
    void TextScroll(qint64 APos, int AIndentVert, int AIndentHorz);
    // The text view's context menu and encodings menu at a point of the
    // screen; nothing in the other modes.
    void TextPopupMenu(QPoint AScreenPos);
    void TextEncodingsMenu(QPoint AScreenPos);
    // The web page's history and loading state; nothing (false) in the
    // other modes. There is no wait for a page: its end is told by
    // OnWebDocumentComplete.
    bool WebBusy();
    void WebGoBack();
    void WebGoForward();

    // The picture shown: its size and zoom in percent (0, 0 and 100
    // without one); a zoom step up or down.
    int ImageWidth() const;
    int ImageHeight() const;
    int ImageScale() const;
    void SetImageScale(int AValue);
    void ImageScaleInc();
    void ImageScaleDec();

    // The lister plug-ins: the host's settings, its list, and the active
    // plug-in's window and name (empty outside the plug-in mode).
    void InitPluginsParams(QWidget *AParent, const QString &AIniFileName);
    bool AddPlugin(const QString &AFileName, const QString &ADetectStr);
    bool GetPlugin(int AIndex, QString &AFileName, QString &ADetectStr) const;
    void RemovePlugins();
    void ResizeActivePlugin(const QRect &ARect);
    QString ActivePluginName() const;

    // The player of the media mode: pause toggles between playing and
    // pausing; the volume is a step from 0 (silent) to 10. Volume and mute
    // are kept while no player plays and given to the next one.
    static constexpr int MediaVolumeMax = 10;
    void MediaPause();
    int MediaVolume() const;
    void SetMediaVolume(int AStep);
    bool MediaMute() const;
    void SetMediaMute(bool AValue);
    // Turns, mirrors or recolours the picture shown; false without one (and
    // for animations).
    bool ImageEffect(TNyViewerImageEffect AEffect);

    // The controls of the modes while they show a file, else null.
    TRichEditURL *NyRichEdit() const;
    TNyWebView *NyBrowser() const;
    TNyImageBox *ImageBox() const;

Q_SIGNALS:
    void OnModeDetected();
    void OnFileLoad();
    void OnFileUnload();
    void OnOptionsChange();
    // The text view reloaded its file after a change (TextAutoReload).
    void OnTextFileReload();
    // A left click on the picture, and the context-menu request on it.
    void OnImageLClick();
    void OnImageRClick();
    // The media ended (after the playlist pause).
    void OnMediaPlaybackEnd();

protected:
    using TTextViewMaker = TNyBinHex *(*)(QWidget *AParent);
    // For viewers with a text view of another kind.
    TNyViewer(QWidget *AOwner, TTextViewMaker AMakeTextView);
    // Whether the text view shows the file (the four text modes and the
    // modes it stands in for).
    bool TextViewShown() const;

    void focusInEvent(QFocusEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    // Emits the signal while a file is open; false when a receiver deleted
    // the viewer.
    bool Fire(void (TNyViewer::*ASignal)());
    bool Fail(TNyViewerMessage AMessage, const QString &AReason);
    void FreeData();
    void HideControls();
    void LoadByMode(bool AAfterDetection);
    void ShowStrips(qint64 AFileSize);
    void StripClicked();
    void LoadText();
    void LoadTextStream();
    void LoadByControl(TNyViewerMode AMode);
    void ShowInControl(TNyViewerMode AMode);
    // Whether the library of the mode's control is there; if not, it is
    // loaded on a worker, and the file shows in the mode when it is there,
    // unless another file or mode came first.
    bool ModeLibraryReady(TNyViewerMode AMode);
    bool LoadStreamByControl(TNyViewerMode AMode);
    void LoadPlugin();
    bool OpenByPlugins(bool ANewFile);
    // The mode the text view shows a file of AMode in.
    TNyViewerMode TextViewModeOf(TNyViewerMode AMode) const;
    void ApplyTextSettings(TNyViewerMode AMode, bool AKeptFile);
    void FocusIfWanted();
    // Gives a mode's control the settings it shares with the text view.
    void ApplySharedSettings(TNyViewerModeControl &AControl);
    void ListenToMedia(TNyMediaControl &AControl);
    void ShowLoadFailure(const QString &AReason);
    media::TMediaPlayback *MediaPlayback() const;
    void ApplyMediaSettings();
    void TextSelectionChanged();
    bool RichFindFirst(TRichEditURL &AEdit, TNyStreamSearchOptions AOptions);
    QPrinter &Printer();

    QString FFileName;
    qint64 FFileSize = 0;
    QDateTime FFileTime;
    QPointer<QIODevice> FStream;
    TNyTextPanel *FTextPanel;
    TNyTextPanel *FTextPanel0;
    TNyTextPanel *FTextPanelErr;
    TNyTextPanel *FTextPanelStandIn;
    QWidget *FClient;
    TNyBinHex *FBinHex;
    QTimer *FErrTimer;
    TWlxPlugins FPlugins;
    std::map<TNyViewerMode, std::unique_ptr<TNyViewerModeControl>> FControls;
    TNyViewerModeControlFactory FModeControlFactory;
    TNyViewerMode FMode = vmodeNone;
    bool FModeDetect = true;
    TNyViewerDetectSettings FDetect;
    TNyViewerMediaMode FMediaMode = vmmodeWMP64;
    TNyFileSource FSourceType = vfSrcNone;
    TNyEncoding FTextEncoding = CodepageIndexAnsi;
    bool FTextWrap = false;
    bool FMediaFit = true;
    bool FMediaFitOnlyBig = true;
    bool FMediaCenter = true;
    int FMediaVolume = MediaVolumeMax;
    bool FMediaMute = false;
    bool FFocused = false;
    QString FLastErrorMessage;
    QString FFindText;
    TNyStreamSearchOptions FFindOptions;
    bool FSearchFinished = false;
    bool FEditShowAll = false;
    TRELastSearch FRichSearch;
    QColor FTextColorHi = Qt::yellow;
    TNyColor FTextColor;
    TNyColor FTextFontColor;
    bool FTextAutoCopy = false;
    bool FWebOffline = true;
    TNyBorderStyle FBorderStyleInner = bsSingle;
    int FSearchIndentVert = 5;
    int FSearchIndentHorz = 5;
    std::unique_ptr<QPrinter> FPrinter;
};

} // namespace viewer
