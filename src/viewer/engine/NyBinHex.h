#pragma once

#include "viewer/engine/NyStrPositions.h"
#include "viewer/engine/NyStreamSearch.h"
#include "viewer/engine/NyxCodepages.h"
#include "viewer/engine/NyxFProc.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QActionGroup;
class QIODevice;
class QMenu;
class QPainter;
class QPrinter;
class QScrollBar;

namespace viewer {

class TNyFileNotification;
class TNyFileNotificationSimple;

enum TNyBinHexMode { vbmodeText, vbmodeBinary, vbmodeHex, vbmodeUnicode, vbmodeUHex };
constexpr int NyBinHexModeCount = 5;

enum TNyUnicodeFormat { vbUnicodeFmtUnknown, vbUnicodeFmtLE, vbUnicodeFmtBE };

enum TNyFileSource { vfSrcNone, vfSrcFile, vfSrcStream };

enum TNyPopupCommand { vpCmdCopy, vpCmdCopyHex, vpCmdCopyLink, vpCmdSelectLine, vpCmdSelectAll, vpCmdEncMenu };
// A set of popup commands, one bit per command.
using TNyPopupCommands = quint32;
constexpr TNyPopupCommands NyPopupCommand(TNyPopupCommand ACommand) { return 1u << ACommand; }
constexpr TNyPopupCommands NyPopupCommandsAll = (1u << (vpCmdEncMenu + 1)) - 1;

// The kind of span selected around a position.
enum TNyLineType { vbLineAll, vbLineWord, vbLineURL };

enum TNyPrintRange { prAllPages, prSelection, prPageNums };

enum TNyMouseRelativePosition { vmPosInner, vmPosUpper, vmPosLower, vmPosLefter, vmPosRighter };

// A hit marked by highlight-all; the length counts characters.
struct TNyFindRecord {
    qint64 FPos = 0;
    qint64 FLen = 0;
};
constexpr int NyFindArrayMax = 1000;

// Colours are stored values: 0x00BBGGRR.
using TNyColor = qint32;

class TNyBinHex;

using TNyBinHexDrawLine =
    std::function<void(TNyBinHex *ASender, QPainter &ACanvas, const QString &AStr, const QString &AStrAll,
                       const QRect &ARect, const QPoint &APnt, bool &ADone)>;
using TNyBinHexDrawLine2 = std::function<void(TNyBinHex *ASender, QPainter &ACanvas, const QString &AStr,
                                              const QPoint &APnt, const TNyBinHexOutputOptions &AOptions)>;

// The values of a scroll bar as the view computes them: range Min .. Max,
// thumb size Page (0 for the smallest thumb) and position Pos. A bar whose
// Max is 0 is hidden.
struct TNyScrollInfo {
    int Min = 0;
    int Max = 0;
    int Page = 0;
    int Pos = 0;
    friend bool operator==(const TNyScrollInfo &, const TNyScrollInfo &) = default;
};

// A line of the source decoded for the screen, with the byte offset of each
// UTF-16 unit when the units do not take one character size each.
struct TNyLineText {
    QString Str;
    QList<qint32> Offsets;
};

// The text view: shows one file or stream of any size as text, binary dump,
// hex dump, UTF-16 text or UTF-16 hex dump. It keeps a bounded read buffer
// that slides over the source and paints one page at a time into an
// off-screen image.
class TNyBinHex : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int MaxLinesOnPage = 150;

    explicit TNyBinHex(QWidget *AOwner = nullptr);
    ~TNyBinHex() override;

    // Source.
    bool Open(const QString &AFileName, bool ARedraw = true);
    bool OpenStream(QIODevice *AStream, bool ARedraw = true);
    void Reload();
    QString FileName() const { return FFileName; }
    qint64 FileSize() const { return FFileSize; }
    bool FileReadOK() const { return FFileOK; }
    TNyUnicodeFormat FileUnicodeFormat() const { return FFileUnicodeFmt; }
    void SetFileUnicodeFormat(TNyUnicodeFormat AValue);
    QByteArray TextEncodingName() const;

    // Drawing.
    virtual void Redraw();
    void DrawTo(QImage &ABitmap, int AWidth, int AHeight, TStrPositions *AStrings, bool APrintMode,
                qint64 AFinalPos, int &ATextWidth, int &ATextWidthHex, int &ATextWidthUHex,
                qint64 &AViewPageSize, bool &AViewAtEnd);
    bool IncreaseFontSize(bool AIncrement);
    // The client point of a file position; APoint stays as it is when the
    // position is not on the page.
    void PosToClientPoint(qint64 APos, QPoint &APoint) const;
    bool IsPosOnPage(qint64 APos) const;
    void ScrollHorizontally(int ADelta);
    int LeftTextX() const;
    const QImage &Bitmap() const { return FBitmap; }
    const TStrPositions &Strings() const { return FStrings; }
    TNyScrollInfo VertScrollInfo() const;
    TNyScrollInfo HorzScrollInfo() const;
    TNyBinHexOutputOptions OutputOptions() const;
    TNyCanvas Canvas() const;
    int HexOffsetLen() const { return FHexOffsetLen; }
    int FontWidthDigits() const { return FFontWidthDigits; }
    int FontHeight() const { return FFontHeight; }
    int GutterWidth() const { return FTextGutterWidth; }

    // Position.
    qint64 PosOffset() const { return FViewPos; }
    void SetPosOffset(qint64 AValue);
    int PosPercent() const;
    void SetPosPercent(int AValue);
    int PosLine();
    void SetPosLine(int AValue);
    void PosBegin();
    void PosEnd();
    void PosLineUp(int ALines = 1);
    void PosLineDown(int ALines = 1);
    void PosPageUp();
    void PosPageDown();
    int LinesPerPage() const;
    bool ViewAtEnd() const { return FViewAtEnd; }
    qint64 ViewPageSize() const { return FViewPageSize; }
    int HViewPos() const { return FHViewPos; }
    void SetHViewPos(int AValue, bool ARedraw = true);
    // Line numbers: of a line start (0 when it is not indexed), and of the
    // line that holds a position (past the index, counted in the source).
    int LineNumberOfLineStart(qint64 APos) const;
    int LineNumberOfPos(qint64 APos);
    // The start of a 1-based line, counted in the source past the index;
    // the last line's start when the text has fewer lines.
    qint64 LineStartInSource(int ALine);

    // Selection.
    qint64 SelStart() const { return FSelStart; }
    qint64 SelLength() const { return FSelLength; }
    void SetSelection(qint64 AStart, qint64 ALength, bool AScroll, bool AFireEvent, bool ARedraw);
    void Scroll(qint64 APos, int AIndentVert, int AIndentHorz, bool ARedraw);
    virtual void SelectAll();
    void SelectNone(bool AFireEvent);
    // Texts of the selection: 8-bit in the system's code page (8-bit modes
    // only) or wide (Unicode modes only); the short forms stop at 256
    // characters, the others at the copy limit.
    QByteArray SelText();
    QByteArray SelTextShort();
    QString SelTextW();
    QString SelTextShortW();
    void CopyToClipboard(bool AAsHex = false);
    // The selection around a position: the characters between the nearest
    // delimiters of the span type on both sides.
    void SelectSpan(TNyLineType ALineType, qint64 APos);
    qint64 FindSpanEdge(TNyLineType ALineType, bool AForward, qint64 APos) const;

    // Menus.
    QByteArray GetTextPopupCaption(int ACommand) const;
    void SetTextPopupCaption(int ACommand, const QByteArray &AValue);
    // The context menu as it shows for a request at the client point.
    QMenu *PreparedPopupMenu(QPoint AClientPos);
    // The encodings menu of the current mode, filled and checked.
    QMenu *PreparedEncodingsMenu();
    void TextEncodingsMenu(int AX, int AY);

    // Printing.
    void Print(QPrinter &APrinter, TNyPrintRange ARange, int AFromPage, int AToPage, int ACopies,
               const QString &ACaption);
    void PrintPreview() {}
    QString PrinterCaption() const;
    QString PrinterFooter(int APageNumber) const;
    QRect MarginsRectPx(int AWidth, int AHeight, int AResX, int AResY) const;
    QRect MarginsRectRealPx(QPrinter &APrinter) const;
    double MarginLeft() const { return FMarginLeft; }
    void SetMarginLeft(double AValue) { FMarginLeft = AValue; }
    double MarginTop() const { return FMarginTop; }
    void SetMarginTop(double AValue) { FMarginTop = AValue; }
    double MarginRight() const { return FMarginRight; }
    void SetMarginRight(double AValue) { FMarginRight = AValue; }
    double MarginBottom() const { return FMarginBottom; }
    void SetMarginBottom(double AValue) { FMarginBottom = AValue; }
    bool PrintFooter() const { return FPrintFooter; }
    void SetPrintFooter(bool AValue) { FPrintFooter = AValue; }

    // Search.
    bool FindFirst(const QString &AText, TNyStreamSearchOptions AOptions, qint64 AFromPos);
    bool FindNext(bool AFindPrevious);
    qint64 SearchResultStart() const { return FSearch.FoundStart(); }
    qint64 SearchResultLength() const { return FSearch.FoundLength(); }
    QString SearchString() const { return FSearch.SavedText(); }
    bool SearchStarted() const { return FSearchStarted; }
    void SetOnSearchProgress(TNyStreamSearchProgress AValue) { FSearch.SetOnProgress(std::move(AValue)); }
    const std::vector<TNyFindRecord> &FindArray() const { return FFindArray; }

    // Automatic reload.
    bool AutoReload() const { return FAutoReload; }
    void SetAutoReload(bool AValue);
    bool AutoReloadBeep() const { return FAutoReloadBeep; }
    void SetAutoReloadBeep(bool AValue) { FAutoReloadBeep = AValue; }
    bool AutoReloadFollowTail() const { return FAutoReloadFollowTail; }
    void SetAutoReloadFollowTail(bool AValue) { FAutoReloadFollowTail = AValue; }
    bool AutoReloadSimple() const { return FAutoReloadSimple; }
    void SetAutoReloadSimple(bool AValue) { FAutoReloadSimple = AValue; }
    int AutoReloadSimpleTime() const { return FAutoReloadSimpleTime; }
    void SetAutoReloadSimpleTime(int AValue) { FAutoReloadSimpleTime = AValue; }
    void FileChanged();
    // A notification its owner runs on the file the view shows: automatic
    // reload then follows it and arms no watch of its own, so one file is
    // watched once. Not owned.
    void SetSharedNotification(TNyFileNotification *AValue);

    // Modes and display.
    TNyBinHexMode Mode() const { return FMode; }
    void SetMode(TNyBinHexMode AValue);
    TNyEncoding TextEncoding() const { return FEncoding; }
    void SetTextEncoding(TNyEncoding AValue);
    int GetMaxLengths(TNyBinHexMode AMode) const { return FMaxLengths[AMode]; }
    void SetMaxLengths(TNyBinHexMode AMode, int AValue);
    int TextWidth() const { return FTextWidth; }
    void SetTextWidth(int AValue);
    int TextWidthHex() const { return FTextWidthHex; }
    void SetTextWidthHex(int AValue);
    int TextWidthUHex() const { return FTextWidthUHex; }
    void SetTextWidthUHex(int AValue);
    bool TextWidthFit() const { return FTextWidthFit; }
    void SetTextWidthFit(bool AValue) { FTextWidthFit = AValue; }
    bool TextWidthFitHex() const { return FTextWidthFitHex; }
    void SetTextWidthFitHex(bool AValue);
    bool TextWidthFitUHex() const { return FTextWidthFitUHex; }
    void SetTextWidthFitUHex(bool AValue);
    bool TextWrap() const { return FTextWrap; }
    void SetTextWrap(bool AValue);
    bool TextNonPrintable() const { return FTextNonPrintable; }
    void SetTextNonPrintable(bool AValue);
    bool TextOemSpecial() const { return FTextOemSpecial; }
    void SetTextOemSpecial(bool AValue);
    // Links are never collected in this system, so the switch only redraws.
    bool TextUrlHilight() const { return FUrlShow; }
    void SetTextUrlHilight(bool AValue);
    int TextLineSpacing() const { return FLineSp; }
    void SetTextLineSpacing(int AValue) { FLineSp = AValue; }
    bool TextEnableSel() const { return FEnableSel; }
    void SetTextEnableSel(bool AValue) { FEnableSel = AValue; }
    int TextTabSize() const { return FTabSize; }
    void SetTextTabSize(int AValue);
    int TextSearchIndentVert() const { return FSearchIndentVert; }
    void SetTextSearchIndentVert(int AValue);
    int TextSearchIndentHorz() const { return FSearchIndentHorz; }
    void SetTextSearchIndentHorz(int AValue);
    TNyPopupCommands TextPopupCommands() const { return FPopupCommands; }
    void SetTextPopupCommands(TNyPopupCommands AValue) { FPopupCommands = AValue; }
    int MaxClipboardDataSizeMb() const { return FMaxClipboardDataSizeMb; }
    void SetMaxClipboardDataSizeMb(int AValue);
    bool Enabled2() const { return FEnabled2; }
    void SetEnabled2(bool AValue);

    // Gutter.
    bool TextGutter() const { return FTextGutter; }
    void SetTextGutter(bool AValue) { FTextGutter = AValue; }
    bool TextGutterLines() const { return FLinesShow; }
    void SetTextGutterLines(bool AValue) { FLinesShow = AValue; }
    int TextGutterLinesStep() const { return FLinesStep; }
    void SetTextGutterLinesStep(int AValue);
    int TextGutterLinesCount() const { return FLinesCount; }
    void SetTextGutterLinesCount(int AValue);
    int TextGutterLinesBufSize() const { return FLinesBufSize; }
    void SetTextGutterLinesBufSize(int AValue);
    bool TextGutterLinesExtUse() const { return FLinesExtUse; }
    void SetTextGutterLinesExtUse(bool AValue) { FLinesExtUse = AValue; }
    QByteArray TextGutterLinesExtList() const { return FLinesExtList; }
    void SetTextGutterLinesExtList(const QByteArray &AValue) { FLinesExtList = AValue; }

    // Colours.
    TNyColor TextColorHex() const { return FTextColorHex; }
    void SetTextColorHex(TNyColor AValue) { FTextColorHex = AValue; }
    TNyColor TextColorHex2() const { return FTextColorHex2; }
    void SetTextColorHex2(TNyColor AValue) { FTextColorHex2 = AValue; }
    TNyColor TextColorHexBack() const { return FTextColorHexBack; }
    void SetTextColorHexBack(TNyColor AValue) { FTextColorHexBack = AValue; }
    TNyColor TextColorLines() const { return FTextColorLines; }
    void SetTextColorLines(TNyColor AValue) { FTextColorLines = AValue; }
    TNyColor TextColorError() const { return FTextColorError; }
    void SetTextColorError(TNyColor AValue) { FTextColorError = AValue; }
    TNyColor TextColorGutter() const { return FTextColorGutter; }
    void SetTextColorGutter(TNyColor AValue) { FTextColorGutter = AValue; }
    TNyColor TextColorURL() const { return FTextColorURL; }
    void SetTextColorURL(TNyColor AValue) { FTextColorURL = AValue; }
    TNyColor TextColorHi() const { return FTextColorHi; }
    void SetTextColorHi(TNyColor AValue) { FTextColorHi = AValue; }

    // Fonts besides the widget's own.
    QFont FontOEM() const { return FFontOEM; }
    void SetFontOEM(const QFont &AValue) { FFontOEM = AValue; }
    QFont FontFooter() const { return FFontFooter; }
    void SetFontFooter(const QFont &AValue) { FFontFooter = AValue; }
    QFont FontGutter() const { return FFontGutter; }
    void SetFontGutter(const QFont &AValue) { FFontGutter = AValue; }

    void SetOnDrawLine(TNyBinHexDrawLine AValue) { FOnDrawLine = std::move(AValue); }
    void SetOnDrawLine2(TNyBinHexDrawLine2 AValue) { FOnDrawLine2 = std::move(AValue); }

Q_SIGNALS:
    void OnOptionsChange();
    void OnScroll();
    void OnSelectionChange();
    void OnFileReload();
    // A copy stopped at the limit: only ACopied of ASelected bytes went to
    // the clipboard.
    void OnCopyLimited(qint64 ACopied, qint64 ASelected);

protected:
    // Character model and buffer.
    int CharSize() const;
    bool IsModeText() const { return FMode == vbmodeText || FMode == vbmodeUnicode; }
    bool IsModeUnicode() const { return FMode == vbmodeUnicode || FMode == vbmodeUHex; }
    qint64 AlignPos(qint64 APos) const;
    qint64 LastPos() const;
    bool IsSourceEmpty() const { return FFileSize < CharSize(); }
    bool SourceAssigned() const;
    bool IsOutOfBuffer(qint64 APos) const;
    quint16 GetChar(qint64 APos) const;
    QString GetHex(qint64 APos) const;
    int BytesPerLine() const;
    void ReadBuffer(qint64 APos);
    bool ReadSource(char *ABuffer, qint64 ACount, qint64 &AReadCount, qint64 APos);
    QFont CurrentFont() const;

    // Lines of the text modes.
    int ReadLine(bool AForward, TNyLineText *AStr, qint64 APos);
    qint64 NextLinePos(bool AForward, TNyLineText *AStr, bool ALineStartMode, qint64 APos, int *ACount = nullptr);
    void MoveLines(int ACount, bool AForward, bool ARedraw, bool ALineStartMode, qint64 APos);
    void SetViewPos(qint64 APos, bool ARedraw);
    qint64 EndViewPos() const;
    void CountLines(qint64 AByteCount);
    // A line start and its 1-based number.
    struct TNyLineMark {
        qint64 Pos = 0;
        qint64 Line = 1;
    };
    // The last line start the index or an earlier walk knows at or before
    // APos (and before line ALine).
    TNyLineMark NearestLineMark(qint64 APos, qint64 ALine) const;
    // Walks the source from a known line start towards line ATargetLine, or
    // to the line that holds ATargetPos, whichever comes first.
    TNyLineMark WalkLines(TNyLineMark AFrom, qint64 ATargetLine, qint64 ATargetPos);
    bool LineIndexEmpty() const { return FLinesData.empty(); }
    // The start of a 1-based line of the index; the last indexed one past it.
    qint64 LineStart(int ALine) const;
    bool LinesNumbersShown() const;
    int BufferMaxOffset() const { return FBufferMaxOffset; }
    int BufferAllocSize() const { return FBufferAllocSize; }

    // The character under a client point (not the nearest boundary).
    qint64 CharPosAtPoint(QPoint APoint) const;
    qint64 PosAtPoint(QPoint APoint, bool AStrict) const;
    // Mouse state that a subclass's own handlers share.
    qint64 MouseStartDbl() const { return FMouseStartDbl; }
    void SetMouseStartShift(qint64 AValue) { FMouseStartShift = AValue; }
    bool TriClickArmed() const;
    void DisarmTriClick() { FMouseTriClick = false; }
    void SetDblClickSeen() { FMouseDblClick = true; }
    // The word (or the delimiter alone) under a double click.
    void SelectClickedWord(qint64 APos);
    virtual void MiddleScrollTick();
    void StopMiddleScroll();
    // Whether the key was one of the view's own.
    bool BaseKeyPress(int AKey, Qt::KeyboardModifiers AModifiers);

    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;
    void wheelEvent(QWheelEvent *AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void contextMenuEvent(QContextMenuEvent *AEvent) override;
    void focusOutEvent(QFocusEvent *AEvent) override;

private:
    void CloseSource();
    void ResetState();
    bool OpenSourceFile(bool AFresh);
    bool OpenSourceStream(QIODevice *AStream);
    void InitBuffer();
    void DetectUnicodeFormat();
    void UpdateHexOffsetLen();
    bool AskReadRetry();
    TNyLineText DecodeChars(const QString &AChars, int *AHeldBack = nullptr);
    TNyCodepageConverter *Converter();
    int ReadLineChars(bool AForward, TNyLineText *AStr, qint64 APos, bool AWrap);
    int ReadWrappedLineBack(qint64 APos);
    void WrapLine(TNyLineText &AText, int &ACount);
    QString LogicalLineAround(qint64 APos);
    bool StepLineBack(qint64 &APos);
    bool IsLineBreakAt(qint64 APos) const;
    void GoToEnd();
    void DrawEmptyPage();
    void UpdateGutterWidth(const QPaintDevice *ADevice);
    void UpdateScrollBars();
    void ApplyScrollInfo(QScrollBar *ABar, const TNyScrollInfo &AInfo);
    int LargestHViewPos() const;
    void VScrollAction(int AAction);
    void HScrollAction(int AAction);
    void RedrawSafely();
    void BaseMousePress(QMouseEvent *AEvent);
    qint64 CopyLimit() const;
    QByteArray SelectedBytes(qint64 ALimit);
    void ShowReadError();
    bool IsSpanDelimiter(TNyLineType ALineType, quint16 AChar) const;
    void ExtendSelectionTo(QPoint APoint);
    void AutoScrollTick();
    void StartMiddleScroll(QPoint APoint);
    void UpdatePopupMenu();
    void PopupCommand(int ACommand);
    void EncodingChosen(int AIndex);
    void RefreshFindArray();
    void PrintPages(QPrinter &APrinter, int APageWidth, int APageHeight, TNyPrintRange ARange, int AFromPage,
                    int AToPage);
    int FooterHeight() const;
    void DrawFooter(QPainter &APainter, const QRect &ARect, int APageNumber) const;
    void ArmWatch();
    void StopWatches();

    QString FFileName;
    TNyFileHandle FFileHandle;
    qint64 FFileSize = 0;
    bool FFileOK = true;
    TNyUnicodeFormat FFileUnicodeFmt = vbUnicodeFmtUnknown;
    TNyFileSource FFileSourceType = vfSrcNone;
    int FLineSp = 0;
    QPointer<QIODevice> FStream;
    std::vector<char> FBuffer;
    int FBufferMaxOffset = 0;
    int FBufferAllocSize = 0;
    bool FLinesShow = true;
    int FLinesStep = 5;
    int FLinesBufSize = 307200;
    std::vector<qint32> FLinesData;
    qint64 FLinesCoveredTo = 0; // every line start before it is in the index; 0 before a count
    std::vector<TNyLineMark> FLineMarks; // past the index: one line start per block walked, in order
    int FLinesCount = 2000;
    bool FLinesExtUse = false;
    QByteArray FLinesExtList;
    TStrPositions FStrings;
    int FLockCount = 0;
    bool FInRedraw = false;
    bool FRedrawAgain = false;
    int FWheelDelta = 0;
    qint64 FBufferPos = 0;
    qint64 FViewPos = 0;
    bool FViewAtEnd = false;
    qint64 FViewPageSize = 0;
    int FHViewWidth = 0;
    qint64 FSelStart = 0;
    qint64 FSelLength = 0;
    TNyBinHexMode FMode = vbmodeText;
    TNyEncoding FEncoding = CodepageIndexAnsi;
    std::unique_ptr<TNyCodepageConverter> FConverter;
    TNyEncoding FConverterEncoding = -1;
    bool FUrlShow = true;
    int FTextWidth = 80;
    int FTextWidthHex = 16;
    int FTextWidthUHex = 8;
    bool FTextWidthFit = false;
    bool FTextWidthFitHex = false;
    bool FTextWidthFitUHex = false;
    bool FTextWrap = false;
    bool FTextNonPrintable = false;
    bool FTextOemSpecial = false;
    bool FTextGutter = false;
    int FTextGutterWidth = 10;
    TNyColor FTextColorHex = 0x800000;
    TNyColor FTextColorHex2 = 0xFF0000;
    TNyColor FTextColorHexBack = 0xECECEC;
    TNyColor FTextColorLines = 0x808080;
    TNyColor FTextColorError = 0x0000FF;
    TNyColor FTextColorGutter = 0xC0C0C0;
    TNyColor FTextColorURL = 0xFF0000;
    TNyColor FTextColorHi = 0x00FFFF;
    int FSearchIndentVert = 5;
    int FSearchIndentHorz = 5;
    int FTabSize = 8;
    TNyPopupCommands FPopupCommands = NyPopupCommandsAll;
    bool FEnabled2 = true;
    bool FEnableSel = true;
    int FMaxLength = 0;
    std::array<int, NyBinHexModeCount> FMaxLengths{300, 300, 300, 300, 300};
    int FMaxClipboardDataSizeMb = 16;
    QFont FFontOEM;
    QFont FFontFooter;
    QFont FFontGutter;
    int FHexOffsetLen = 8;
    quint16 FFontFirstChar = 32;
    bool FFontMonospaced = false;
    int FClientHeight = 0;
    TNyBinHexDrawLine FOnDrawLine;
    TNyBinHexDrawLine2 FOnDrawLine2;
    QImage FBitmap;
    int FHViewPos = 0;
    int FFontWidthDigits = 4;
    int FFontHeight = 8;

    bool FMouseDown = false;
    qint64 FMouseStart = -1;
    qint64 FMouseStartShift = -1;
    qint64 FMouseStartDbl = -1;
    bool FMouseDblClick = false;
    bool FMouseTriClick = false;
    QElapsedTimer FMouseTriTime;
    QPoint FMousePopupPos{-1, -1};
    TNyMouseRelativePosition FMouseRelativePos = vmPosInner;
    bool FMouseNiceScroll = false;
    QPoint FMouseNiceScrollPos;
    QTimer FTimerAutoScroll;
    QTimer FTimerNiceScroll;

    std::array<QByteArray, vpCmdEncMenu + 1> FPopupCaptions;
    QMenu *FMenu = nullptr;
    std::array<QAction *, vpCmdEncMenu + 1> FMenuItems{};
    QMenu *FMenuCodepages = nullptr;
    QMenu *FMenuCodepagesUn = nullptr;

    double FMarginLeft = 10.0;
    double FMarginTop = 10.0;
    double FMarginRight = 10.0;
    double FMarginBottom = 10.0;
    bool FPrintFooter = true;

    TNyStreamSearch FSearch;
    TNyStreamSearch FSearch2;
    bool FSearchStarted = false;
    bool FShowHits = false; // the last search found something to mark
    std::vector<TNyFindRecord> FFindArray;

    bool FAutoReload = false;
    bool FAutoReloadBeep = false;
    bool FAutoReloadFollowTail = true;
    bool FAutoReloadSimple = false;
    int FAutoReloadSimpleTime = 1000;
    bool FReloadPending = false;
    TNyFileNotification *FNotif = nullptr;
    TNyFileNotificationSimple *FNotif2 = nullptr;
    QPointer<TNyFileNotification> FSharedNotif;
    QMetaObject::Connection FSharedConnection;
};

} // namespace viewer
