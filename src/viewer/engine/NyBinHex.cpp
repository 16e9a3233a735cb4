/*
 * Shows a file or a stream as text, binary or hex in a scrolling widget. A part of the source
 * around the view position is held in a buffer, from which lines are found, decoded and drawn into
 * an off-screen image that paintEvent copies. Keys, mouse, wheel and scroll bars change the view
 * position or the selection and call Redraw, which also records where strings were drawn, so that
 * a point can be turned back into a source offset. Positions are byte offsets, and code that reads
 * characters needs ReadBuffer to have loaded that place first.
 */
#include "viewer/engine/NyBinHex.h"

#include "viewer/engine/NyFileNotification.h"
#include "viewer/engine/NyFileNotificationSimple.h"
#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/NyxAssert.h"
#include "viewer/engine/NyxClipboard.h"
#include "viewer/engine/NyxColors.h"
#include "viewer/engine/NyxFProc.h"
#include "foundation/NyxSHex.h"
#include "viewer/engine/NyxSProc.h"
#include "viewer/engine/NyxUTF8Detect.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIODevice>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScopeGuard>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace viewer {

namespace {

// The vertical bar's largest range: a source with more lines than this is scaled onto it, so one
// step of the slider may then stand for several lines.
constexpr int MaxScrollRange = 32767;
constexpr int HScrollStep = 200;
constexpr quint16 CharCR = 13;
constexpr quint16 CharLF = 10;
constexpr quint16 CharTab = 9;
constexpr quint16 CharDot = '.';

// The lower bound wins when the bounds cross, which std::clamp does not allow: a value of 5
// between 2 and 1 gives 2.
int ClampRange(int AValue, int ALow, int AHigh)
{
    return std::max(ALow, std::min(AValue, AHigh));
}

// The lowest byte is red, the next green, the third blue: 0x0000FF is pure red.
QColor ColorOf(TNyColor AColor)
{
    return QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF);
}

// A colour setting may name one of the desktop's (high byte 0xFF): it is
// the widget's own, so it follows a dark theme; 8 is the window's text.
QColor ColorOf(TNyColor AColor, const QPalette &APalette)
{
    constexpr quint32 SystemColorBits = 0xFF000000u;
    constexpr quint32 WindowTextIndex = 8;
    if ((quint32(AColor) & SystemColorBits) != SystemColorBits)
        return ColorOf(AColor);
    // Index 8 gives the palette's text colour; any other desktop index gives the background of the
    // view.
    return APalette.color((quint32(AColor) & 0xFF) == WindowTextIndex ? QPalette::Text : QPalette::Base);
}

QFont MonospacedFont(const QString &AFamily, int APointSize)
{
    // The style hint makes Qt choose another typewriter face where the named family is not
    // installed; the hex columns are laid out by the width of a single digit.
    QFont font(AFamily, APointSize);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// The size in widget coordinates. With a pixel ratio of 2, an image of 400 x 300 pixels has the
// logical size 200 x 150, and all layout here is done in the latter.
QSize LogicalSize(const QImage &AImage)
{
    return AImage.deviceIndependentSize().toSize();
}

// Gives the image the logical size, keeping its resolution and pixel ratio.
void SizeBitmap(QImage &ABitmap, int AWidth, int AHeight, qreal APixelRatio, int ADotsPerMeter)
{
    // At least 1 x 1, since a QImage without pixels is null and cannot be painted on.
    const QSize size(std::max(AWidth, 1), std::max(AHeight, 1));
    if (!ABitmap.isNull() && LogicalSize(ABitmap) == size)
        return;
    // An image that exists passes its own ratio and resolution on; the parameters count just for a
    // null one. PrintPages relies on this by clearing the image first, so that its page is not
    // made with the screen's ratio.
    const qreal ratio = ABitmap.isNull() ? APixelRatio : ABitmap.devicePixelRatio();
    const int dotsPerMeter = ABitmap.isNull() ? ADotsPerMeter : ABitmap.dotsPerMeterX();
    ABitmap = QImage(size * ratio, QImage::Format_RGB32);
    ABitmap.setDevicePixelRatio(ratio);
    ABitmap.setDotsPerMeterX(dotsPerMeter);
    ABitmap.setDotsPerMeterY(dotsPerMeter);
}

// Pads with zeros but does not cut: 0x1A with 8 digits gives 0000001A, and a value of nine digits
// keeps all nine.
QString HexDigits(quint64 AValue, int ADigits)
{
    return QString::number(AValue, 16).toUpper().rightJustified(ADigits, u'0');
}

// An exclusive or with white flips each colour bit, so the text stays readable under the selection
// whatever its colours. Inverting the same area twice would bring the old pixels back, so an area
// must be inverted once per drawing.
void InvertRect(QPainter &APainter, const QRect &ARect)
{
    APainter.save();
    APainter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    APainter.fillRect(ARect, Qt::white);
    APainter.restore();
}

bool IsWrapBreak(QChar AChar)
{
    return AChar == u' ' || AChar == u'\t' || AChar == u'\\';
}

// Byte (or unit) count of the first ACount characters of a decoded line.
int UnitsOf(const TNyLineText &AText, int ACount)
{
    // An empty offset table means that each character takes one unit, so the two counts are the
    // same.
    return AText.Offsets.isEmpty() ? ACount : AText.Offsets[ACount];
}

void KeepFirstChars(TNyLineText &AText, int ACount)
{
    // The table has one entry more than there are characters, the last being the end of the line,
    // so it is cut to ACount + 1.
    AText.Str.truncate(ACount);
    if (!AText.Offsets.isEmpty())
        AText.Offsets.resize(ACount + 1);
}

// The colours of one page.
struct TNyPageColors {
    QColor Back;
    QColor HexBack;
    QColor Text;
    QColor Hex;
    QColor Hex2;
    QColor Lines;
    QColor Error;
};

} // namespace

TNyBinHex::TNyBinHex(QWidget *AOwner)
    : QAbstractScrollArea(AOwner)
{
    FFontOEM = MonospacedFont(QStringLiteral("Terminal"), 9);
    FFontFooter = QFont(QStringLiteral("Arial"), 9);
    FFontGutter = MonospacedFont(QStringLiteral("Courier New"), 9);
    setFont(MonospacedFont(QStringLiteral("Courier New"), 10));
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole viewport itself, so Qt need not erase it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    resize(200, 150);
    SizeBitmap(FBitmap, viewport()->width(), viewport()->height(), devicePixelRatioF(),
               qRound(logicalDpiX() / 0.0254));
    // These signals come from the user's actions on a bar and not from setValue, so
    // ApplyScrollInfo can move the bars without being called back.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &TNyBinHex::VScrollAction);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, &TNyBinHex::HScrollAction);
    // The order is that of the popup commands: the command number is the index here and in
    // FMenuItems.
    FPopupCaptions = {"Copy", "Copy as hex", "Copy link", "Select line", "Select all", "Encoding..."};
    FTimerAutoScroll.setInterval(50);
    FTimerNiceScroll.setInterval(100);
    connect(&FTimerAutoScroll, &QTimer::timeout, this, [this] { AutoScrollTick(); });
    connect(&FTimerNiceScroll, &QTimer::timeout, this, [this] {
        // MiddleScrollTick lets exceptions through, and none may leave a slot called by Qt's event
        // loop; AutoScrollTick catches its own.
        try {
            MiddleScrollTick();
        } catch (const std::exception &error) {
            qWarning("%s", error.what());
        }
    });
    FNotif = new TNyFileNotification(this);
    FNotif->SetOptions({foNotifyFilename, foNotifySize, foNotifyLastWrite});
    FNotif2 = new TNyFileNotificationSimple(this);
    connect(FNotif, &TNyFileNotification::OnChanged, this, &TNyBinHex::FileChanged);
    connect(FNotif2, &TNyFileNotificationSimple::OnChanged, this, &TNyBinHex::FileChanged);
}

// The watches stop first, so that no change of the file can start a reload while the source is
// being closed.
TNyBinHex::~TNyBinHex()
{
    StopWatches();
    CloseSource();
}

// ---------------------------------------------------------------- source

bool TNyBinHex::Open(const QString &AFileName, bool ARedraw)
{
    // Only an open file counts as already shown: a name whose open failed
    // is tried again.
    if (FFileSourceType == vfSrcFile && AFileName == FFileName)
        return true;
    FFileName = AFileName;
    // A view has one source at a time: opening a file gives up the stream, and OpenStream clears
    // the file name.
    FStream = nullptr;
    // A fresh open starts at the top without a selection. An empty name closes the old source and
    // counts as success.
    const bool result = OpenSourceFile(true);
    if (ARedraw)
        Redraw();
    return result;
}

bool TNyBinHex::OpenStream(QIODevice *AStream, bool ARedraw)
{
    if (AStream && AStream == FStream && FFileSourceType == vfSrcStream)
        return true;
    FStream = AStream;
    FFileName.clear();
    const bool result = OpenSourceStream(AStream);
    if (ARedraw)
        Redraw();
    return result;
}

// Setting the mode again reopens the source, since SetMode does not skip an unchanged value. For a
// file the position and the selection are kept, for a stream they start anew.
void TNyBinHex::Reload()
{
    NyAssert(SourceAssigned(), "Source not assigned: Reload");
    SetMode(FMode);
}

// A file needs both its name and a valid handle. For a stream the guarded pointer becomes null
// when the stream is deleted, so a stream that has gone counts as no source.
bool TNyBinHex::SourceAssigned() const
{
    switch (FFileSourceType) {
    case vfSrcFile:
        return !FFileName.isEmpty() && FFileHandle.IsValid();
    case vfSrcStream:
        return !FStream.isNull();
    case vfSrcNone:
        break;
    }
    return false;
}

// Ends what depends on the source: scrolling, the search with its hits, and the buffer and
// positions through ResetState. FindNext is refused until a new FindFirst. The file name and
// FStream stay, because a reload reads them after this call.
void TNyBinHex::CloseSource()
{
    FFileHandle.Close();
    StopMiddleScroll();
    FSearch.CloseSource();
    FSearchStarted = false;
    FFindArray.clear();
    ResetState();
}

void TNyBinHex::ResetState()
{
    FFileHandle.Close();
    FFileSize = 0;
    FFileOK = true;
    FFileUnicodeFmt = vbUnicodeFmtUnknown;
    FFileSourceType = vfSrcNone;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<char>().swap(FBuffer);
    FBufferPos = 0;
    std::vector<qint32>().swap(FLinesData);
    FLinesCoveredTo = 0;
    FLineMarks.clear();
    FViewPos = 0;
    FViewAtEnd = false;
    FViewPageSize = 0;
    FHViewPos = 0;
    FHViewWidth = 0;
    FSelStart = 0;
    FSelLength = 0;
    FClientHeight = 0;
}

// Opens FFileName, either as a new file (AFresh) or again after a change of the mode or of the
// file's contents. In the second case the old position and selection are put back as far as the
// file still reaches, or the view goes to the end when it was there and is to follow the tail.
bool TNyBinHex::OpenSourceFile(bool AFresh)
{
    if (AFresh || !FAutoReload)
        StopWatches();
    // Taken now because CloseSource sets them all to zero.
    const qint64 oldViewPos = FViewPos;
    const int oldHViewPos = FHViewPos;
    const bool oldViewAtEnd = FViewAtEnd;
    const qint64 oldSelStart = FSelStart;
    const qint64 oldSelLength = FSelLength;
    CloseSource();
    if (FFileName.isEmpty())
        return true;

    FFileHandle = OpenFileForRead(FFileName);
    if (!FFileHandle.IsValid()) {
        ShowErrorBox(FormatWide(ViewerMessageText(ViewerMsgCannotOpenFile), {FFileName}), nullptr);
        return false;
    }
    FFileSize = GetFileSizeByHandle(FFileHandle);
    if (FFileSize < 0) {
        FFileHandle.Close();
        FFileSize = 0;
        return false;
    }
    FFileSourceType = vfSrcFile;
    InitBuffer();
    // A position of -1 lies before any buffer, so this forces a read from the start. The first
    // read also finds the byte order, on which the line functions depend.
    ReadBuffer(-1);
    UpdateHexOffsetLen();
    // Restored before the position is, so that the redraws below show it already. SetSelection
    // clips it to a shorter file and ignores a start that lies past the new end.
    if (!AFresh)
        SetSelection(oldSelStart, oldSelLength, false, false, false);
    bool followedTail = false;
    if (FAutoReload) {
        if (!AFresh && oldViewAtEnd && FAutoReloadFollowTail) {
            PosEnd();
            followedTail = true;
        }
        // Armed after the file is open; with automatic reload on, a reload leaves the old watch
        // running until here.
        ArmWatch();
    }
    if (!AFresh && !followedTail) {
        // The vertical position goes first: it redraws the page, and the horizontal one is limited
        // by the width of the lines on the page last drawn.
        SetPosOffset(oldViewPos);
        SetHViewPos(oldHViewPos, true);
    }
    return true;
}

// Unlike a file, a stream keeps neither position nor selection when it is opened again, and it is
// not watched for changes.
bool TNyBinHex::OpenSourceStream(QIODevice *AStream)
{
    CloseSource();
    if (!AStream)
        return true;
    FFileSize = AStream->size();
    FFileSourceType = vfSrcStream;
    InitBuffer();
    ReadBuffer(-1);
    UpdateHexOffsetLen();
    return true;
}

// Sizes the buffer for the current mode, so it has to run after any change of the mode.
// FBufferMaxOffset is the most bytes that a full page of the longest lines can take; three such
// pages fit, one for moving up, one for the page and one for moving down.
void TNyBinHex::InitBuffer()
{
    FMaxLength = FMaxLengths[FMode];
    FBufferMaxOffset = CharSize() * FMaxLength * MaxLinesOnPage;
    FBufferAllocSize = 3 * FBufferMaxOffset;
    FBuffer.assign(FBufferAllocSize, 0);
}

// Makes sure that the buffer holds APos with room on both sides. With FBufferMaxOffset at 1000, a
// read for 5000 loads 4000 to 6999; positions from 4000 to 5999 are then served without reading,
// and the last third is left as room for a page that starts before it.
void TNyBinHex::ReadBuffer(qint64 APos)
{
    if (!SourceAssigned())
        return;
    if (APos >= FBufferPos && APos < FBufferPos + 2 * qint64(FBufferMaxOffset))
        return;
    FBufferPos = AlignPos(std::max<qint64>(0, APos - FBufferMaxOffset));
    for (;;) {
        qint64 readCount = 0;
        // Reads a full buffer even near the end of the source: ReadSource leaves the part beyond
        // it as zeros, and IsOutOfBuffer keeps such positions from being used.
        FFileOK = ReadSource(FBuffer.data(), FBufferAllocSize, readCount, FBufferPos);
        if (FFileOK) {
            DetectUnicodeFormat();
            // The line index covers the source from its start to the end of this buffer, but no
            // more than FLinesBufSize bytes; a buffer that begins past that limit leaves the index
            // as it is.
            if (LinesNumbersShown() && FLinesBufSize >= FBufferPos)
                CountLines(std::min<qint64>(FBufferPos + FBufferAllocSize, FLinesBufSize));
            return;
        }
        // Giving up leaves FFileOK false, and DrawTo then shows the error in place of the page.
        if (!AskReadRetry())
            return;
    }
}

bool TNyBinHex::AskReadRetry()
{
    const QString text = FFileSourceType == vfSrcFile
        ? FormatWide(ViewerMessageText(ViewerMsgCannotReadFile), {FFileName})
        : ViewerMessageText(ViewerMsgCannotReadStream);
    return ShowMessageBox(text, ViewerMessageText(ViewerMsgCaption), MB_RETRYCANCEL | MB_ICONERROR, nullptr)
        == IDRETRY;
}

// Reads up to ACount bytes from APos. Reaching the end of the source is no failure: the result is
// true, AReadCount tells how many bytes came, and the rest of the buffer is zero. False means a
// read or seek error.
bool TNyBinHex::ReadSource(char *ABuffer, qint64 ACount, qint64 &AReadCount, qint64 APos)
{
    AReadCount = 0;
    if (ABuffer && ACount > 0)
        std::memset(ABuffer, 0, size_t(ACount));
    NyAssert(ABuffer != nullptr, "Buffer not allocated: ReadSource");
    NyAssert(SourceAssigned(), "Source not assigned: ReadSource");

    if (FFileSourceType == vfSrcFile) {
        // One call may deliver less than was asked, so it goes on until the count is full or
        // nothing more comes. A call broken off by a signal is made again. pread leaves the file's
        // own position alone.
        while (AReadCount < ACount) {
            const ssize_t done = ::pread(FFileHandle.Descriptor(), ABuffer + AReadCount,
                                         size_t(ACount - AReadCount), off_t(APos + AReadCount));
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0)
                return false;
            if (done == 0)
                break;
            AReadCount += done;
        }
        return true;
    }

    try {
        if (!FStream->seek(APos))
            return false;
        while (AReadCount < ACount) {
            const qint64 done = FStream->read(ABuffer + AReadCount, ACount - AReadCount);
            if (done < 0)
                return false;
            if (done == 0)
                break;
            AReadCount += done;
        }
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

// Finds the byte order once per opening: ResetState sets it to unknown, and a value the user has
// chosen is not overwritten here. Without the mark FE FF at the start the source counts as
// little-endian.
void TNyBinHex::DetectUnicodeFormat()
{
    if (FFileUnicodeFmt != vbUnicodeFmtUnknown)
        return;
    FFileUnicodeFmt = vbUnicodeFmtLE;
    if (!SourceAssigned() || FFileSize < 2)
        return;
    char mark[2];
    qint64 readCount = 0;
    if (ReadSource(mark, 2, readCount, 0) && readCount == 2 && quint8(mark[0]) == 0xFE && quint8(mark[1]) == 0xFF)
        FFileUnicodeFmt = vbUnicodeFmtBE;
}

void TNyBinHex::UpdateHexOffsetLen()
{
    if (IsSourceEmpty()) {
        FHexOffsetLen = 0;
        return;
    }
    // Counted in whole digits: a size of exactly 16^8 needs the ninth.
    int digits = 0;
    for (quint64 rest = quint64(FFileSize); rest != 0; rest >>= 4)
        ++digits;
    // At least 8 digits and an even number of them: a nine-digit size gives 10.
    digits = std::max(digits, 8);
    FHexOffsetLen = digits + digits % 2;
}

QByteArray TNyBinHex::TextEncodingName() const
{
    if (IsModeUnicode())
        return CodepageName(FFileUnicodeFmt == vbUnicodeFmtBE ? NyEncodingUtf16BE : NyEncodingUtf16LE);
    // The locale's page is named for what it is here.
    if (FEncoding == CodepageIndexAnsi && ResolvedCodepageNumber(CodepageIndexAnsi) == CodepageNumberUtf8)
        return "ANSI (UTF-8)";
    return CodepageName(FEncoding);
}

// Holds until the source is opened again, when DetectUnicodeFormat decides anew.
void TNyBinHex::SetFileUnicodeFormat(TNyUnicodeFormat AValue)
{
    FFileUnicodeFmt = AValue;
    if (IsModeUnicode())
        Redraw();
}

// ---------------------------------------------------------------- characters

int TNyBinHex::CharSize() const
{
    return IsModeUnicode() ? 2 : 1;
}

// Rounds down to the start of a 16-bit unit in the Unicode modes, so 7 becomes 6; in the others a
// position stays as it is.
qint64 TNyBinHex::AlignPos(qint64 APos) const
{
    return IsModeUnicode() ? APos & ~qint64(1) : APos;
}

// The start of the last whole character. In a Unicode mode a source of 5 bytes has units at 0 and
// 2, so this is 2 and the odd byte at the end belongs to no character. An empty source gives 0 as
// well.
qint64 TNyBinHex::LastPos() const
{
    return std::max<qint64>(0, AlignPos(FFileSize) - CharSize());
}

// Tells whether a character can be read at APos: it must lie in the source and in the loaded part.
// The line functions use this as their end condition, so for them the edge of the buffer looks
// like the edge of the source; that is why callers load the buffer well around the place first.
bool TNyBinHex::IsOutOfBuffer(qint64 APos) const
{
    return FBuffer.empty() || APos < 0 || APos > LastPos() || APos < FBufferPos
        || APos >= FBufferPos + FBufferAllocSize;
}

// The character as it is to be shown, not the raw value: control characters become dots, which
// keeps one character per cell. In the text modes tab, CR and LF stay themselves, because line
// breaking and tab stops depend on them. Copying and searching do not go through here.
quint16 TNyBinHex::GetChar(qint64 APos) const
{
    if (IsSourceEmpty())
        return 0;
    quint16 raw = 0;
    if (APos >= 0 && APos <= LastPos()) {
        NyAssert(!IsOutOfBuffer(APos), "Buffer position out of range: GetChar");
        const auto *bytes = reinterpret_cast<const quint8 *>(FBuffer.data()) + (APos - FBufferPos);
        if (!IsModeUnicode())
            raw = bytes[0];
        else if (FFileUnicodeFmt == vbUnicodeFmtBE)
            raw = quint16(bytes[0] << 8 | bytes[1]);
        else
            raw = quint16(bytes[1] << 8 | bytes[0]);
    }
    if (!IsModeText() && raw == CharTab)
        return CharDot;
    const bool lineChar = IsModeText() && (raw == CharTab || raw == CharLF || raw == CharCR);
    const bool nonPrintable = (raw < FFontFirstChar && !lineChar) || raw == 30 || raw == 31;
    return nonPrintable ? CharDot : raw;
}

// The digits of one cell. In a Unicode mode the second byte is put in front of the first, so the
// bytes 41 00 read as 0041. A position outside the source gives an empty string.
QString TNyBinHex::GetHex(qint64 APos) const
{
    if (APos < 0 || APos > LastPos())
        return {};
    NyAssert(!IsOutOfBuffer(APos), "Buffer position out of range: GetHex");
    const auto byteAt = [this](qint64 pos) { return quint8(FBuffer[size_t(pos - FBufferPos)]); };
    QString result = HexDigits(byteAt(APos), 2);
    // The high byte of the last unit lies past LastPos but is still data.
    const qint64 next = APos + 1;
    if (IsModeUnicode() && next < FFileSize && next - FBufferPos < FBufferAllocSize)
        result.prepend(HexDigits(byteAt(next), 2));
    return result;
}

// The step from one line to the next in the binary and hex modes; the width for two-byte cells
// counts units, hence the factor 2. Text lines have no fixed length, so there this is the size of
// a character, and code that rounds to a multiple of it merely aligns the position.
int TNyBinHex::BytesPerLine() const
{
    switch (FMode) {
    case vbmodeBinary:
        return FTextWidth;
    case vbmodeHex:
        return FTextWidthHex;
    case vbmodeUHex:
        return 2 * FTextWidthUHex;
    case vbmodeText:
    case vbmodeUnicode:
        break;
    }
    return CharSize();
}

QFont TNyBinHex::CurrentFont() const
{
    if (!IsModeUnicode() && FEncoding == CodepageIndexOem && FTextOemSpecial)
        return FFontOEM;
    return font();
}

// The converter for the current encoding, made anew when the encoding has changed. The view owns
// it, so the pointer is good until the encoding changes and this is called again. Null means an
// encoding that is out of range or not supported here.
TNyCodepageConverter *TNyBinHex::Converter()
{
    if (FEncoding < 0 || FEncoding >= CodepageCount)
        return nullptr;
    if (!FConverter || FConverterEncoding != FEncoding) {
        FConverter = std::make_unique<TNyCodepageConverter>(ResolvedCodepageNumber(FEncoding));
        FConverterEncoding = FEncoding;
    }
    return FConverter->IsValid() ? FConverter.get() : nullptr;
}

// The characters of the 8-bit modes are byte values; they are decoded with
// the encoding, and a character of several bytes keeps the offset of its
// first byte. With AHeldBack, an incomplete character at the end is left out
// and its byte count reported.
TNyLineText TNyBinHex::DecodeChars(const QString &AChars, int *AHeldBack)
{
    if (AHeldBack)
        *AHeldBack = 0;
    TNyLineText result;
    if (IsModeUnicode() || AChars.isEmpty()) {
        result.Str = AChars;
        return result;
    }
    // In the 8-bit modes each character stands for one byte from 0 to 255, and Latin-1 maps these
    // back without loss.
    QByteArray bytes = AChars.toLatin1();
    TNyCodepageConverter *converter = Converter();
    if (!converter) {
        // With no converter the whole line becomes a single question mark that stands for all its
        // bytes, so positions and selection still add up.
        result.Str = QStringLiteral("?");
        result.Offsets = {0, qint32(bytes.size())};
        return result;
    }
    // The converter is shared between calls; a character left unfinished by the last line must not
    // run into this one.
    converter->Reset();
    const bool holdBack = AHeldBack && converter->Kind() != TNyCodepageKind::SingleByte;
    result.Str = converter->ToUnicode(bytes, !holdBack, &result.Offsets);
    if (holdBack) {
        const qsizetype pending = converter->Pending();
        // When the incomplete character is all there is, it is decoded as it stands: holding back
        // all bytes would leave a line of length 0, and the caller would not move on.
        if (pending >= bytes.size()) {
            converter->Reset();
            result.Str = converter->ToUnicode(bytes, true, &result.Offsets);
        } else if (pending > 0) {
            *AHeldBack = int(pending);
            bytes.chop(pending);
        }
    }
    // The closing entry is the end of the line. The UTF-8 bytes 61 C3 A9 62 give three characters
    // with the offsets 0, 1, 3 and 4.
    result.Offsets.append(qint32(bytes.size()));
    bool oneBytePerUnit = result.Offsets.size() == bytes.size() + 1;
    for (qsizetype i = 0; oneBytePerUnit && i < result.Offsets.size(); ++i)
        oneBytePerUnit = result.Offsets[i] == i;
    // The table is dropped when it says nothing new; an empty one is read as one unit per
    // character by UnitsOf and KeepFirstChars.
    if (oneBytePerUnit)
        result.Offsets.clear();
    return result;
}

// ---------------------------------------------------------------- lines

bool TNyBinHex::IsLineBreakAt(qint64 APos) const
{
    if (IsOutOfBuffer(APos))
        return false;
    const quint16 c = GetChar(APos);
    return c == CharCR || c == CharLF;
}

// The number of characters in the line from APos on, or back to its start with APos included; line
// breaks are not counted, so 0 means that APos is on a break or outside the buffer. Text is
// delivered just in the forward direction.
int TNyBinHex::ReadLine(bool AForward, TNyLineText *AStr, qint64 APos)
{
    if (!AForward && FTextWrap)
        return ReadWrappedLineBack(APos);
    return ReadLineChars(AForward, AStr, APos, FTextWrap);
}

// Backwards, wrapped lines are found by wrapping the line forwards from its
// start, so that moving up gives the same screen lines as moving down.
int TNyBinHex::ReadWrappedLineBack(qint64 APos)
{
    // The result is again a count back from APos. A line of 25 characters from 0 to 24 that wraps
    // after each 10 has screen lines at 0, 10 and 20; asked from 24, the walk stops at 20 and the
    // result is 5.
    const int charSize = CharSize();
    const int unwrapped = ReadLineChars(false, nullptr, APos, false);
    if (unwrapped == 0)
        return 0;
    const qint64 last = std::min(AlignPos(APos), LastPos());
    qint64 start = last - qint64(unwrapped - 1) * charSize;
    for (;;) {
        const int count = ReadLineChars(true, nullptr, start, true);
        if (count <= 0 || start + qint64(count) * charSize > last)
            return int((last - start) / charSize) + 1;
        start += qint64(count) * charSize;
    }
}

int TNyBinHex::ReadLineChars(bool AForward, TNyLineText *AStr, qint64 APos, bool AWrap)
{
    if (AStr)
        *AStr = TNyLineText();
    // The walk collects characters until a break, the edge of the buffer or FMaxLength. A line
    // longer than that is cut, and the next one starts right behind the cut even without a break.
    if (APos < 0)
        return 0;
    const int charSize = CharSize();
    qint64 pos = AlignPos(APos);
    if (!AForward) {
        // Backwards from the end of the source the last character counts as the starting point, so
        // that callers may pass the size itself.
        pos = std::min(pos, LastPos());
        if (IsOutOfBuffer(pos))
            return 0;
    }
    QString chars;
    int count = 0;
    while (count < FMaxLength && !IsOutOfBuffer(pos)) {
        const quint16 c = GetChar(pos);
        if (c == CharCR || c == CharLF)
            break;
        chars += QChar(c);
        ++count;
        pos += AForward ? charSize : -charSize;
    }
    // Going back collected the characters in the wrong order; decoding needs them as they stand in
    // the source.
    if (!AForward)
        std::reverse(chars.begin(), chars.end());

    // A line cut at the maximal length must not split a character of a
    // multi-byte code page: the next line starts where that character does.
    TNyLineText text;
    bool decoded = false;
    const bool cut = count > 0 && count == FMaxLength && !IsModeUnicode() && Converter()
        && Converter()->Kind() != TNyCodepageKind::SingleByte;
    if (cut && AForward) {
        // Bytes of a character that the cut would split are taken off the count, so a line cut at
        // 256 bytes in the middle of a two-byte character has 255.
        int heldBack = 0;
        text = DecodeChars(chars, &heldBack);
        count -= heldBack;
        decoded = true;
    } else if (cut && Converter()->Kind() == TNyCodepageKind::Utf8) {
        // Going back, the cut falls on the line's start. Leading UTF-8 continuation bytes belong
        // to a character that begins further up, so they are left to the line above; at least one
        // byte stays.
        int continuation = 0;
        while (continuation < count - 1 && IsUtf8Continuation(quint8(chars[continuation].unicode())))
            ++continuation;
        chars.remove(0, continuation);
        count -= continuation;
    }

    // Decoding and measuring are costly, so a caller that needs just the unwrapped count gets it
    // here.
    if (!AWrap && !(AStr && AForward))
        return count;
    if (!decoded)
        text = DecodeChars(chars);
    if (AWrap && count > 0)
        WrapLine(text, count);
    if (AStr && AForward)
        *AStr = std::move(text);
    return count;
}

// Cuts a line that is wider than the page after its last space, tab or
// backslash that fits.
void TNyBinHex::WrapLine(TNyLineText &AText, int &ACount)
{
    const TNyCanvas canvas = Canvas();
    const TNyBinHexOutputOptions options = OutputOptions();
    const int available = LogicalSize(FBitmap).width() - LeftTextX();
    if (AText.Str.isEmpty() || NyStringWidth(canvas, AText.Str, options) <= available)
        return;
    // The edges hold one value more than there are characters, the last being the full width, so
    // fit is the number of characters that end inside the page.
    const QList<int> edges = NyCharEdges(canvas, AText.Str, options);
    const int length = int(edges.size()) - 1;
    int fit = length;
    while (fit > 0 && edges[fit] > available)
        --fit;
    int keep = 0;
    // The character just past the edge is looked at too, since a blank there is not drawn. For
    // "hello world" with room for 5 characters, the blank at index 5 makes keep 6: the line shows
    // "hello" and the next starts at "world".
    for (int i = 0; i < std::min(fit + 1, length); ++i)
        if (IsWrapBreak(AText.Str[i]))
            keep = i + 1;
    // At least one character, so that a page narrower than a character
    // still moves on.
    keep = std::max(keep == 0 ? fit : keep, 1);
    // The count is taken before the trailing blank is cut from the text: the blank is not drawn
    // but still belongs to this line, so the next one starts behind it.
    ACount = UnitsOf(AText, keep);
    KeepFirstChars(AText, keep);
    if (AText.Str.endsWith(u' ') || AText.Str.endsWith(u'\t'))
        KeepFirstChars(AText, keep - 1);
}

// The start of the next line, or with AForward false of the line before; -1 when there is none.
// Going back from inside a line gives that line's own start, and from its first character the
// start of the one above. With ALineStartMode a position that is already a line start stays.
// ACount gets the characters read, as ReadLine counts them.
qint64 TNyBinHex::NextLinePos(bool AForward, TNyLineText *AStr, bool ALineStartMode, qint64 APos, int *ACount)
{
    if (ACount)
        *ACount = 0;
    if (APos < 0)
        return -1;
    const int charSize = CharSize();
    const auto isChar = [this](qint64 pos, quint16 c) { return !IsOutOfBuffer(pos) && GetChar(pos) == c; };
    qint64 pos = AlignPos(APos);
    // A position on the LF of a CR LF pair is moved to the CR, so the pair counts as a single
    // break.
    if (isChar(pos, CharLF) && isChar(pos - charSize, CharCR))
        pos -= charSize;

    const int count = ReadLine(AForward, AStr, pos);
    if (ACount)
        *ACount = count;
    if (AForward) {
        // The break is stepped over whether it is LF, CR or both. In "ab", CR, LF, "cd" the count
        // from 0 is 2, and the result is 4. A line cut or wrapped without a break continues right
        // where it ended.
        pos += qint64(count) * charSize;
        if (isChar(pos, CharLF)) {
            pos += charSize;
        } else if (isChar(pos, CharCR)) {
            pos += charSize;
            if (isChar(pos, CharLF))
                pos += charSize;
        }
    } else if (pos > LastPos() && count > 0) {
        // From the end of the source: the last line starts where the
        // characters counted back from the last one end.
        pos = LastPos() + charSize - qint64(count) * charSize;
    } else if (ALineStartMode && count <= 1) {
        // A single character means that the position is a line start and stays. On a break it
        // moves to the start of the line which that break ends; for an empty line that is the
        // break itself.
        if (count == 0)
            StepLineBack(pos);
    } else if (count >= 2) {
        // The count includes the character at the position, hence one less to go back.
        pos -= qint64(count - 1) * charSize;
    } else if (count == 1) {
        // At a line's first character: step onto what stands before it, then to the start of that
        // line. With nothing before it there is no earlier line.
        pos -= charSize;
        if (IsOutOfBuffer(pos))
            return -1;
        StepLineBack(pos);
    } else if (!StepLineBack(pos)) {
        // StepLineBack fails when another break stands directly before this one, which is an empty
        // line; so go onto that break and find the start of its line.
        pos -= charSize;
        StepLineBack(pos);
    }
    return IsOutOfBuffer(pos) ? -1 : pos;
}

// Moves to the start of the line before the position; the position changes
// only on success.
bool TNyBinHex::StepLineBack(qint64 &APos)
{
    const int charSize = CharSize();
    qint64 pos = APos;
    // From an LF that follows a CR, the line before the pair is wanted, so the search starts at
    // the CR.
    if (!IsOutOfBuffer(pos) && GetChar(pos) == CharLF && !IsOutOfBuffer(pos - charSize)
        && GetChar(pos - charSize) == CharCR)
        pos -= charSize;
    // Nothing stands before the position, so it is the start of the first line already.
    if (IsOutOfBuffer(pos - charSize)) {
        APos = pos;
        return true;
    }
    const int count = ReadLine(false, nullptr, pos - charSize);
    if (count <= 0)
        return false;
    APos = pos - qint64(count) * charSize;
    return true;
}

// Moves the view by ACount lines, counted from APos and not from the present view. Going past the
// end stops at the last line, going past the start at 0.
void TNyBinHex::MoveLines(int ACount, bool AForward, bool ARedraw, bool ALineStartMode, qint64 APos)
{
    qint64 pos = AlignPos(APos);
    // The farthest point the move can reach if each line has the maximal length. A fresh buffer
    // around it begins FBufferMaxOffset bytes before and goes on twice as far behind, so a move of
    // up to MaxLinesOnPage lines finds its whole way loaded.
    const qint64 reach = qint64(ACount) * FMaxLength * CharSize();
    ReadBuffer(std::clamp<qint64>(AForward ? pos + reach : pos - reach, 0, LastPos()));
    for (int i = 0; i < ACount && pos >= 0; ++i)
        pos = NextLinePos(AForward, nullptr, ALineStartMode, pos);
    if (pos < 0)
        pos = AForward ? NextLinePos(false, nullptr, false, FFileSize) : 0;
    if (pos >= 0) {
        FViewPos = pos;
        // The buffer was loaded for the far end of the move; DrawTo needs it to lie properly
        // around the new view position.
        ReadBuffer(pos);
    }
    if (ARedraw)
        Redraw();
}

// The whole line between two breaks, regardless of wrapping and of the maximal length, but no
// further than the buffer reaches. DrawTo gives it to the drawing hook along with the piece shown
// on the screen.
QString TNyBinHex::LogicalLineAround(qint64 APos)
{
    const int charSize = CharSize();
    qint64 start = AlignPos(APos);
    while (!IsOutOfBuffer(start - charSize) && !IsLineBreakAt(start - charSize))
        start -= charSize;
    QString chars;
    for (qint64 pos = start; !IsOutOfBuffer(pos) && !IsLineBreakAt(pos); pos += charSize)
        chars += QChar(GetChar(pos));
    return DecodeChars(chars).Str;
}

// ---------------------------------------------------------------- position

int TNyBinHex::LinesPerPage() const
{
    return ClampRange((LogicalSize(FBitmap).height() - 2) / std::max(FFontHeight, 1), 0, MaxLinesOnPage);
}

// Where the last page starts in the modes with fixed lines. For 100 bytes at 16 per line the last
// line starts at 96; with 4 lines on the page the view starts at 96 - 48 = 48. For 96 bytes the
// division would give an empty line at 96, so the last line is the one at 80.
qint64 TNyBinHex::EndViewPos() const
{
    const qint64 bytesPerLine = BytesPerLine();
    qint64 result = (FFileSize / bytesPerLine) * bytesPerLine;
    if (result == FFileSize)
        result -= bytesPerLine;
    result -= qint64(std::max(LinesPerPage(), 1) - 1) * bytesPerLine;
    return std::max<qint64>(result, 0);
}

// Sets the position, rounded down to a whole line counted from 0. An unchanged position returns
// without drawing, so callers that need a redraw in any case have to ask for it themselves, as
// PosBegin and GoToEnd do.
void TNyBinHex::SetViewPos(qint64 APos, bool ARedraw)
{
    if (APos == FViewPos || APos < 0)
        return;
    const qint64 bytesPerLine = BytesPerLine();
    FViewPos = (std::min(APos, LastPos()) / bytesPerLine) * bytesPerLine;
    ReadBuffer(FViewPos);
    if (ARedraw)
        Redraw();
}

void TNyBinHex::PosBegin()
{
    // Without a redraw here, so that the change of both directions is drawn once.
    SetHViewPos(0, false);
    if (FViewPos == 0)
        Redraw();
    else
        SetViewPos(0, true);
}

void TNyBinHex::GoToEnd()
{
    SetHViewPos(0, false);
    if (IsModeText()) {
        // Counting a page of lines back from the end of the source finds the last page, since text
        // lines differ in length.
        MoveLines(std::max(LinesPerPage(), 1), false, true, false, FFileSize);
        return;
    }
    const qint64 endPos = EndViewPos();
    if (endPos == FViewPos)
        Redraw();
    else
        SetViewPos(endPos, true);
}

// The first pass uses the line height and widths of the previous drawing. Its redraw may change
// them, for instance when the width follows the window, and then the view may miss the end; the
// second pass works with the new values.
void TNyBinHex::PosEnd()
{
    GoToEnd();
    if (!FViewAtEnd)
        GoToEnd();
}

// In the modes with fixed lines, a move that would pass the start goes through PosBegin, which
// sets the horizontal position to 0 too.
void TNyBinHex::PosLineUp(int ALines)
{
    if (IsModeText()) {
        MoveLines(ALines, false, true, false, FViewPos);
        return;
    }
    const qint64 delta = qint64(ALines) * BytesPerLine();
    if (FViewPos - delta < 0)
        PosBegin();
    else
        SetViewPos(FViewPos - delta, true);
}

// Stops at the last page. Text relies on FViewAtEnd from the last drawing, because the start of
// its last page cannot be computed; the other modes compare with EndViewPos.
void TNyBinHex::PosLineDown(int ALines)
{
    if (IsModeText()) {
        if (!FViewAtEnd)
            MoveLines(ALines, true, true, false, FViewPos);
        return;
    }
    if (FViewPos < EndViewPos())
        SetViewPos(FViewPos + qint64(ALines) * BytesPerLine(), true);
}

void TNyBinHex::PosPageUp()
{
    PosLineUp(std::max(LinesPerPage(), 1));
}

void TNyBinHex::PosPageDown()
{
    PosLineDown(std::max(LinesPerPage(), 1));
}

// Goes to the line that holds the offset. For text this is one step back in line start mode, so an
// offset in the middle of a line shows that line from its beginning, and one at a line start stays
// there.
void TNyBinHex::SetPosOffset(qint64 AValue)
{
    if (AValue <= 0)
        PosBegin();
    else if (AValue >= LastPos())
        PosEnd();
    else if (IsModeText())
        MoveLines(1, false, true, true, AValue);
    else
        SetViewPos(AValue, true);
}

int TNyBinHex::PosPercent() const
{
    if (IsSourceEmpty())
        return 0;
    return int(FViewPos * 100 / FFileSize);
}

void TNyBinHex::SetPosPercent(int AValue)
{
    if (AValue <= 0)
        PosBegin();
    else if (AValue < 100)
        SetPosOffset(FFileSize * AValue / 100);
    else
        PosEnd();
}

// ---------------------------------------------------------------- line index

bool TNyBinHex::LinesNumbersShown() const
{
    return IsModeText() && FTextGutter && FLinesShow
        && (!FLinesExtUse || IsExtensionInList(FFileName, FLinesExtList));
}

void TNyBinHex::CountLines(qint64 AByteCount)
{
    FLinesData.clear();
    FLinesCoveredTo = 0;
    FLineMarks.clear();
    if (AByteCount <= 0 || !SourceAssigned())
        return;
    std::vector<char> bytes(static_cast<size_t>(AByteCount));
    qint64 readCount = 0;
    if (!ReadSource(bytes.data(), AByteCount, readCount, 0))
        return;
    FLinesData.reserve(size_t(std::min<qint64>(FLinesCount, readCount / 8 + 16)));

    const int charSize = CharSize();
    const bool bigEndian = FFileUnicodeFmt == vbUnicodeFmtBE;
    const auto charAt = [&](qint64 pos) -> int {
        const auto *b = reinterpret_cast<const quint8 *>(bytes.data()) + pos;
        if (charSize == 1)
            return b[0];
        const int high = bigEndian ? b[0] : b[1];
        const int low = bigEndian ? b[1] : b[0];
        // A unit with a high byte is no line break, whatever its low byte: U+010A must not be
        // taken for LF.
        return high == 0 ? low : 0;
    };
    // In "ab", LF, "cd", LF the last character is at 5. The search stores 3 for the second line,
    // then reaches 5, steps to 6 and ends there: a break at the very end starts no line.
    const qint64 end1 = AlignPos(readCount - charSize);
    const qint64 end2 = AlignPos(readCount - 2 * charSize);
    qint64 pos = 0;
    for (;;) {
        while (pos < end1 && charAt(pos) != CharLF && charAt(pos) != CharCR)
            pos += charSize;
        if (pos < end2 && charAt(pos) == CharCR && charAt(pos + charSize) == CharLF)
            pos += charSize;
        // For CR LF the step above has moved onto the LF already, so this one leads to the next
        // line's first character in each case.
        pos += charSize;
        if (pos > end1) {
            FLinesCoveredTo = readCount;
            return;
        }
        if (qsizetype(FLinesData.size()) >= FLinesCount - 1) {
            // Line starts past the last entry are unknown.
            FLinesCoveredTo = FLinesData.empty() ? 1 : FLinesData.back() + 1;
            return;
        }
        FLinesData.push_back(qint32(pos));
    }
}

int TNyBinHex::PosLine()
{
    if (FLinesData.empty() && FLinesCoveredTo == 0)
        CountLines(FLinesBufSize);
    const auto greater = std::upper_bound(FLinesData.cbegin(), FLinesData.cend(), FViewPos);
    if (greater != FLinesData.cend())
        return int(greater - FLinesData.cbegin()) + 1;
    // Past the last entry: the last line when the index reaches that far.
    return FViewPos < FLinesCoveredTo ? int(FLinesData.size()) + 1 : 0;
}

void TNyBinHex::SetPosLine(int AValue)
{
    // Counted anew up to the full limit, because ReadBuffer may have indexed just the part up to
    // its own end.
    CountLines(FLinesBufSize);
    if (!LineIndexEmpty())
        SetPosOffset(LineStartInSource(AValue));
}

// The start of any line: from the index where it reaches or covers the whole source, otherwise by
// reading on from the nearest known line start.
qint64 TNyBinHex::LineStartInSource(int ALine)
{
    if (ALine <= int(FLinesData.size()) + 1 || FLinesCoveredTo >= FFileSize)
        return LineStart(ALine);
    return WalkLines(NearestLineMark(FFileSize, ALine), ALine, FFileSize).Pos;
}

// The best place to start a walk: the last known line start that is not past APos and has a lower
// number than ALine. The marks are in rising order, since WalkLines adds one just when it lies
// behind the last, so the search may stop at the first that goes too far.
TNyBinHex::TNyLineMark TNyBinHex::NearestLineMark(qint64 APos, qint64 ALine) const
{
    TNyLineMark mark;
    if (!FLinesData.empty())
        mark = {FLinesData.back(), qint64(FLinesData.size()) + 1};
    for (const TNyLineMark &walked : FLineMarks) {
        if (walked.Pos > APos || walked.Line >= ALine)
            break;
        mark = walked;
    }
    return mark;
}

// Counts lines by reading the source in blocks of 1 MiB, without touching the view's buffer. It
// stops at the target line, at the last line start not past the target position, or at the end of
// the source, and returns the line start reached. A caller with one target passes a value for the
// other that cannot be met first.
TNyBinHex::TNyLineMark TNyBinHex::WalkLines(TNyLineMark AFrom, qint64 ATargetLine, qint64 ATargetPos)
{
    constexpr qint64 BlockSize = 1024 * 1024;
    const int charSize = CharSize();
    const bool bigEndian = FFileUnicodeFmt == vbUnicodeFmtBE;
    std::vector<char> bytes(size_t(BlockSize + charSize));
    const auto charAt = [&](qint64 pos) -> int {
        const auto *b = reinterpret_cast<const quint8 *>(bytes.data()) + pos;
        if (charSize == 1)
            return b[0];
        const int high = bigEndian ? b[0] : b[1];
        const int low = bigEndian ? b[1] : b[0];
        return high == 0 ? low : 0;
    };
    TNyLineMark at = AFrom;
    qint64 blockPos = AFrom.Pos;
    while (at.Line < ATargetLine && blockPos < FFileSize) {
        // A failed read ends the walk, and the last line start found so far is returned.
        qint64 readCount = 0;
        // One character more than the block: a CR at its end sees its LF.
        if (!ReadSource(bytes.data(), BlockSize + charSize, readCount, blockPos))
            break;
        const qint64 blockEnd = AlignPos(std::min(readCount, BlockSize));
        if (blockEnd <= 0)
            break;
        qint64 i = 0;
        for (; i < blockEnd; i += charSize) {
            const int c = charAt(i);
            if (c != CharLF && c != CharCR)
                continue;
            // A CR LF pair starts one line, so its LF is skipped; the test on readCount keeps the
            // look ahead inside the bytes that were read.
            if (c == CharCR && i + 2 * charSize <= readCount && charAt(i + charSize) == CharLF)
                i += charSize;
            const qint64 start = blockPos + i + charSize;
            // A line break at the very end starts no line.
            if (start >= FFileSize || start > ATargetPos)
                return at;
            at = {start, at.Line + 1};
            if (at.Line == ATargetLine)
                return at;
        }
        // Remembers how far this block led, so that a later walk into the same region starts here
        // and not at the end of the index.
        if (FLineMarks.empty() || at.Pos > FLineMarks.back().Pos)
            FLineMarks.push_back(at);
        // Moves by i and not by the block size: after a CR LF pair across the border, i has gone
        // one character past the block, and the LF must not be counted again as a break of its
        // own.
        blockPos += i;
    }
    return at;
}

qint64 TNyBinHex::LineStart(int ALine) const
{
    if (ALine <= 1 || FLinesData.empty())
        return 0;
    if (ALine > int(FLinesData.size()) + 1)
        return FLinesData.back();
    return FLinesData[size_t(ALine - 2)];
}

// Needs an exact match with a line start and otherwise returns 0, which makes DrawTo put a dot in
// the gutter where a number would go.
int TNyBinHex::LineNumberOfLineStart(qint64 APos) const
{
    if (APos == 0)
        return 1;
    const auto found = std::lower_bound(FLinesData.cbegin(), FLinesData.cend(), APos);
    if (found != FLinesData.cend() && *found == APos)
        return int(found - FLinesData.cbegin()) + 2;
    return 0;
}

// The line that contains APos. Inside the indexed part this is a binary search; behind it the
// source is read on from the nearest mark, with no limit on the line number. The result is 0
// without any index.
int TNyBinHex::LineNumberOfPos(qint64 APos)
{
    if (FLinesData.empty() && FLinesCoveredTo == 0 && SourceAssigned())
        CountLines(FLinesBufSize);
    if (FLinesData.empty() && FLinesCoveredTo == 0)
        return 0;
    if (APos == 0)
        return 1;
    if (APos >= FLinesCoveredTo && FLinesCoveredTo < FFileSize && SourceAssigned())
        return int(WalkLines(NearestLineMark(APos, std::numeric_limits<qint64>::max()),
                             std::numeric_limits<qint64>::max(), APos)
                       .Line);
    const auto greater = std::upper_bound(FLinesData.cbegin(), FLinesData.cend(), APos);
    return int(greater - FLinesData.cbegin()) + 1;
}

// ---------------------------------------------------------------- selection

void TNyBinHex::SetSelection(qint64 AStart, qint64 ALength, bool AScroll, bool AFireEvent, bool ARedraw)
{
    // With selecting turned off the request clears the selection's length and nothing else
    // happens.
    if (!FEnableSel) {
        FSelLength = 0;
        return;
    }
    if (AStart < 0 || AStart > LastPos() || ALength < 0)
        return;
    // Compared with the values as they were asked for, before aligning and clipping.
    const bool changed = AStart != FSelStart || ALength != FSelLength;
    if (changed) {
        FSelStart = AlignPos(AStart);
        // The end is limited to the end of the last whole character: in a source of 100 single
        // bytes, a start of 90 with a length of 50 becomes a length of 10.
        FSelLength = std::min(AlignPos(ALength), LastPos() + CharSize() - FSelStart);
    }
    if (AScroll)
        Scroll(AStart, FSearchIndentVert, FSearchIndentHorz, false);
    if (ARedraw)
        Redraw();
    if (changed && AFireEvent)
        Q_EMIT OnSelectionChange();
}

// Brings APos onto the page with AIndentVert lines above it. Sideways it moves just when the
// position lies left of the text or in the last 8 pixels, and then leaves AIndentHorz digits
// before it. This part asks the map of drawn strings, so it acts when APos is on the page last
// drawn.
void TNyBinHex::Scroll(qint64 APos, int AIndentVert, int AIndentHorz, bool ARedraw)
{
    if (IsModeText()) {
        MoveLines(AIndentVert + 1, false, ARedraw, false, APos);
    } else {
        const qint64 bytesPerLine = BytesPerLine();
        SetViewPos(std::max<qint64>(0, (APos / bytesPerLine - AIndentVert) * bytesPerLine), ARedraw);
    }
    QPoint point(-1, -1);
    if (!IsPosOnPage(APos))
        return;
    PosToClientPoint(APos, point);
    if (point.x() < LeftTextX() || point.x() >= viewport()->width() - 8)
        SetHViewPos(point.x() + FHViewPos - LeftTextX() - AIndentHorz * FFontWidthDigits, ARedraw);
}

// ---------------------------------------------------------------- properties

void TNyBinHex::SetMode(TNyBinHexMode AValue)
{
    StopMiddleScroll();
    FMode = AValue;
    if (FFileSourceType == vfSrcFile)
        OpenSourceFile(false);
    else if (FFileSourceType == vfSrcStream)
        OpenSourceStream(FStream);
    if (SourceAssigned())
        Redraw();
}

void TNyBinHex::SetTextEncoding(TNyEncoding AValue)
{
    if (AValue == FEncoding)
        return;
    FEncoding = AValue;
    Redraw();
}

void TNyBinHex::SetMaxLengths(TNyBinHexMode AMode, int AValue)
{
    // The three widths are limited by these maxima, so each is set again to its own value to be
    // clamped anew. FMaxLength and the buffer follow when InitBuffer runs next, on the next
    // opening.
    FMaxLengths[AMode] = ClampRange(AValue, 2, 2048);
    SetTextWidth(FTextWidth);
    SetTextWidthHex(FTextWidthHex);
    SetTextWidthUHex(FTextWidthUHex);
}

void TNyBinHex::SetTextWidth(int AValue)
{
    FTextWidth = ClampRange(AValue, 2, FMaxLengths[vbmodeBinary]);
}

namespace {

// 2 .. the maximum, then down to a multiple of 4, then at least 2.
int QuadWidth(int AValue, int AMaximum)
{
    // The division rounds down to whole groups of four: 18 gives 16. A value of 3 would become 0,
    // so the outer bound makes it 2.
    return std::max(2, ClampRange(AValue, 2, AMaximum) / 4 * 4);
}

} // namespace

void TNyBinHex::SetTextWidthHex(int AValue)
{
    FTextWidthHex = QuadWidth(AValue, FMaxLengths[vbmodeHex]);
}

void TNyBinHex::SetTextWidthUHex(int AValue)
{
    FTextWidthUHex = QuadWidth(AValue, FMaxLengths[vbmodeUHex]);
}

// While fitting is on, each drawing computes the width from the window; turning it off goes back
// to the usual 16 bytes, and not to the width from before.
void TNyBinHex::SetTextWidthFitHex(bool AValue)
{
    FTextWidthFitHex = AValue;
    if (!AValue)
        SetTextWidthHex(16);
}

void TNyBinHex::SetTextWidthFitUHex(bool AValue)
{
    FTextWidthFitUHex = AValue;
    if (!AValue)
        SetTextWidthUHex(8);
}

void TNyBinHex::SetTextWrap(bool AValue)
{
    if (AValue == FTextWrap)
        return;
    FTextWrap = AValue;
    // Wrapped lines fit the page, so there is nothing to scroll to sideways; the position is reset
    // before the one redraw below.
    if (AValue)
        SetHViewPos(0, false);
    Redraw();
}

void TNyBinHex::SetTextNonPrintable(bool AValue)
{
    if (AValue == FTextNonPrintable)
        return;
    FTextNonPrintable = AValue;
    Redraw();
}

void TNyBinHex::SetTextOemSpecial(bool AValue)
{
    if (AValue == FTextOemSpecial)
        return;
    FTextOemSpecial = AValue;
    Redraw();
}

void TNyBinHex::SetTextUrlHilight(bool AValue)
{
    if (AValue == FUrlShow)
        return;
    FUrlShow = AValue;
    Redraw();
}

void TNyBinHex::SetTextTabSize(int AValue)
{
    FTabSize = ClampRange(AValue, 2, 16);
}

void TNyBinHex::SetTextSearchIndentVert(int AValue)
{
    FSearchIndentVert = ClampRange(AValue, 0, 80);
}

void TNyBinHex::SetTextSearchIndentHorz(int AValue)
{
    FSearchIndentHorz = ClampRange(AValue, 0, 80);
}

void TNyBinHex::SetMaxClipboardDataSizeMb(int AValue)
{
    FMaxClipboardDataSizeMb = ClampRange(AValue, 8, 256);
}

void TNyBinHex::SetTextGutterLinesStep(int AValue)
{
    FLinesStep = ClampRange(AValue, 1, 10);
}

void TNyBinHex::SetTextGutterLinesCount(int AValue)
{
    FLinesCount = ClampRange(AValue, 10, 100000);
}

void TNyBinHex::SetTextGutterLinesBufSize(int AValue)
{
    // This is also the memory CountLines takes for reading, which is why it has an upper bound.
    FLinesBufSize = ClampRange(AValue, 1024, 20971520);
}

void TNyBinHex::SetEnabled2(bool AValue)
{
    // Disabling draws the disabled state once before drawing stops.
    if (AValue) {
        // Set before enabling: setEnabled leads to changeEvent and its redraw, which Redraw would
        // skip with the flag still off.
        FEnabled2 = true;
        setEnabled(true);
    } else {
        setEnabled(false);
        FEnabled2 = false;
    }
}

// ---------------------------------------------------------------- drawing

int TNyBinHex::LeftTextX() const
{
    return FTextGutter ? FTextGutterWidth + 2 : 2;
}

// The options used both for drawing and for measuring. Wrapping, the map of positions and the
// selection agree with the drawn text because they all start from these.
TNyBinHexOutputOptions TNyBinHex::OutputOptions() const
{
    TNyBinHexOutputOptions options;
    options.ShowNonPrintable = FTextNonPrintable;
    options.IsFontOem = !IsModeUnicode() && FEncoding == CodepageIndexOem && FTextOemSpecial;
    options.IsFontFixed = FFontMonospaced;
    options.TabSize = FTabSize;
    return options;
}

// Font and device for measuring. The image is the device because widths depend on its resolution;
// measuring for another one would shift wrapping and hit testing against the drawn text.
TNyCanvas TNyBinHex::Canvas() const
{
    return TNyCanvas{CurrentFont(), &FBitmap};
}

// Wide enough for the highest number in the index, which has one line more than it has entries.
// The text's left edge depends on this width, so it is set before a line is laid out.
void TNyBinHex::UpdateGutterWidth(const QPaintDevice *ADevice)
{
    FTextGutterWidth = 10;
    if (LinesNumbersShown()) {
        const int numberWidth = QFontMetrics(FFontGutter, ADevice)
                                    .horizontalAdvance(QString::number(FLinesData.size() + 1));
        FTextGutterWidth = std::max(10, numberWidth + 2);
    }
}

void TNyBinHex::Redraw()
{
    if (!FEnabled2)
        return;
    if (FInRedraw) {
        // A resize while the scroll bars change: draw once more afterwards.
        FRedrawAgain = true;
        return;
    }
    FInRedraw = true;
    // While this is above 0, FileChanged does not reload, so the buffer cannot be replaced in the
    // middle of a drawing. The struct below takes both marks back even when drawing throws.
    ++FLockCount;
    struct TRelease {
        TNyBinHex *View;
        ~TRelease()
        {
            --View->FLockCount;
            View->FInRedraw = false;
        }
    } release{this};

    // Changing the scroll bars may show or hide one, which resizes the viewport and asks for
    // another drawing. Three rounds are the limit, so a bar that comes and goes cannot keep this
    // running forever.
    for (int round = 0; round < 3; ++round) {
        FRedrawAgain = false;
        if (!SourceAssigned() || IsSourceEmpty()) {
            // Nothing to show is a page that shows the end: paging down stops.
            FViewPageSize = 0;
            FViewAtEnd = SourceAssigned();
            DrawEmptyPage();
        } else {
            // Runs before drawing, because DrawTo paints these hits under the text.
            RefreshFindArray();
            // The widths and the page state go in by reference: where a width follows the window,
            // DrawTo stores the new value in the member.
            DrawTo(FBitmap, viewport()->width(), viewport()->height(), &FStrings, false, -1, FTextWidth,
                   FTextWidthHex, FTextWidthUHex, FViewPageSize, FViewAtEnd);
            UpdateScrollBars();
        }
        if (!FRedrawAgain)
            break;
    }
    viewport()->update();
}

void TNyBinHex::DrawEmptyPage()
{
    ApplyScrollInfo(verticalScrollBar(), TNyScrollInfo());
    ApplyScrollInfo(horizontalScrollBar(), TNyScrollInfo());
    FStrings.Clear(CharSize(), FFontHeight);
    SizeBitmap(FBitmap, viewport()->width(), viewport()->height(), devicePixelRatioF(),
               qRound(logicalDpiX() / 0.0254));
    UpdateGutterWidth(&FBitmap);
    QPainter painter(&FBitmap);
    const QSize size = LogicalSize(FBitmap);
    painter.fillRect(QRect(QPoint(0, 0), size), palette().color(QPalette::Base));
    if (FTextGutter)
        painter.fillRect(0, 0, FTextGutterWidth, size.height(), ColorOf(FTextColorGutter));
}

void TNyBinHex::DrawTo(QImage &ABitmap, int AWidth, int AHeight, TStrPositions *AStrings, bool APrintMode,
                       qint64 AFinalPos, int &ATextWidth, int &ATextWidthHex, int &ATextWidthUHex,
                       qint64 &AViewPageSize, bool &AViewAtEnd)
{
    // The view position must lie in the first two thirds of the buffer, as ReadBuffer leaves it;
    // otherwise the lines of the page could run out of the loaded part.
    if (!(FViewPos >= FBufferPos && FViewPos <= FBufferPos + 2 * qint64(FBufferMaxOffset) && FBufferPos <= LastPos()))
        throw EAssertionFailed(QStringLiteral("Positions out of range: DrawTo\rBufferPos: %1, ViewPos: %2, "
                                              "BufMaxOffset: %3")
                                   .arg(FBufferPos)
                                   .arg(FViewPos)
                                   .arg(FBufferMaxOffset));
    AViewPageSize = 0;
    AViewAtEnd = false;

    TNyPageColors colors;
    if (APrintMode) {
        // Paper gets fixed black and grey on white, whatever the desktop's theme or the colour
        // settings.
        colors = {Qt::white, Qt::white, Qt::black, Qt::black, Qt::black, ColorOf(0x808080), Qt::black};
    } else {
        const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
        const auto screen = [&](const QColor &AColor) { return isEnabled() ? AColor : grey; };
        // The digits' colours were chosen for a light window: on a dark
        // one they are made readable against what they are drawn on.
        const QColor hexBack = ColorOf(FTextColorHexBack, palette());
        colors = {palette().color(QPalette::Base), hexBack,
                  screen(palette().color(QPalette::Text)), screen(ReadableInk(ColorOf(FTextColorHex), hexBack)),
                  screen(ReadableInk(ColorOf(FTextColorHex2), hexBack)), screen(ColorOf(FTextColorLines)),
                  screen(ColorOf(FTextColorError))};
    }

    SizeBitmap(ABitmap, AWidth, AHeight, devicePixelRatioF(), qRound(logicalDpiX() / 0.0254));
    UpdateGutterWidth(&ABitmap);
    QPainter painter(&ABitmap);
    painter.fillRect(0, 0, AWidth, AHeight, colors.Back);
    const auto drawGutter = [&] {
        if (FTextGutter)
            painter.fillRect(0, 0, FTextGutterWidth, AHeight, ColorOf(FTextColorGutter));
    };
    drawGutter();

    const QFont font = CurrentFont();
    painter.setFont(font);
    painter.setPen(colors.Text);
    const QFontMetrics metrics(font, &ABitmap);
    // These members are the measures that paging, scrolling and hit testing use until the next
    // drawing. They describe the page image while printing and are set again by the next drawing
    // on the screen.
    FFontHeight = std::max(1, metrics.height() + FLineSp);
    FFontFirstChar = 32;
    FFontMonospaced = metrics.horizontalAdvance(u'W') == metrics.horizontalAdvance(u'.');
    FFontWidthDigits = std::max(1, metrics.horizontalAdvance(u'0'));
    const int ascent = metrics.ascent();
    const int digit = FFontWidthDigits;
    const int lineHeight = FFontHeight;
    const int charSize = CharSize();
    if (AStrings)
        AStrings->Clear(charSize, lineHeight);

    // A hex line takes the offset, 5 columns of separators, and 4 columns for each byte: two
    // digits, a gap and the character. With room for 85 columns and 8 offset digits, (85 - 13) / 4
    // = 18, which QuadWidth makes 16. Two-byte cells take 6 columns each, so the same room gives
    // 12.
    const int charsThatFit = (AWidth - LeftTextX()) / digit;
    if (FTextWidthFit)
        ATextWidth = ClampRange(ClampRange(charsThatFit, 2, FMaxLength), 2, FMaxLengths[vbmodeBinary]);
    if (FTextWidthFitHex)
        ATextWidthHex = QuadWidth(ClampRange((charsThatFit - FHexOffsetLen - 5) / 4, 2, FMaxLength),
                                  FMaxLengths[vbmodeHex]);
    if (FTextWidthFitUHex)
        ATextWidthUHex = QuadWidth(ClampRange((charsThatFit - FHexOffsetLen - 5) / 6, 2, FMaxLength),
                                   FMaxLengths[vbmodeUHex]);

    int bytesPerLine = charSize;
    if (FMode == vbmodeBinary)
        bytesPerLine = ATextWidth;
    else if (FMode == vbmodeHex)
        bytesPerLine = ATextWidthHex;
    else if (FMode == vbmodeUHex)
        bytesPerLine = 2 * ATextWidthUHex;
    const int pageLines = ClampRange((AHeight - 2) / lineHeight, 0, MaxLinesOnPage);
    // Right for the fixed modes; for text it is replaced line by line in the loop below.
    AViewPageSize = qint64(pageLines) * bytesPerLine;

    if (!FFileOK) {
        const QString text = FormatWide(ViewerMessageText(ViewerMsgReadErrorAtOffset),
                                        {HexDigits(quint64(FViewPos), FHexOffsetLen)});
        painter.setPen(colors.Error);
        const int x = std::max(LeftTextX(), (AWidth - metrics.horizontalAdvance(text)) / 2);
        const int y = std::max(0, (AHeight - lineHeight) / 2);
        painter.drawText(x, y + ascent, text);
        return;
    }

    const TNyCanvas canvas{font, &ABitmap};
    TNyBinHexOutputOptions options = OutputOptions();
    const qint64 selEnd = FSelStart + FSelLength;

    // Inverts the selected part of a string drawn at (AX, AY).
    const auto drawSelection = [&](const TStrPosRecord &ARecord) {
        const int length = int(ARecord.Str.length());
        if (FSelLength <= 0 || length == 0 || ARecord.Pnt.x() >= AWidth || ARecord.Pnt.y() >= AHeight)
            return;
        // Nothing of this string is selected when the selection starts at or behind its end, or
        // ends at or before its start.
        if (FSelStart >= ARecord.EndPos(charSize) || selEnd <= ARecord.Pos)
            return;
        const int first = FSelStart <= ARecord.Pos ? 0 : ARecord.CharOfPos(FSelStart, charSize);
        int last = ARecord.CharOfPos(selEnd, charSize);
        // When the selection ends inside a character of several bytes, the whole character is
        // inverted.
        if (last < length && ARecord.PosOfChar(last, charSize) < selEnd)
            ++last;
        const QList<int> edges = NyCharEdges(canvas, ARecord.Str, options);
        const int from = edges[std::min<int>(first, int(edges.size()) - 1)];
        const int to = edges[std::min<int>(last, int(edges.size()) - 1)];
        if (to > from)
            InvertRect(painter, QRect(ARecord.Pnt.x() + from, ARecord.Pnt.y(), to - from, lineHeight));
    };
    // Hits of highlight-all: a background under the characters they cover.
    const auto drawHighlights = [&](const TStrPosRecord &ARecord) {
        const int length = int(ARecord.Str.length());
        if (FFindArray.empty() || length == 0)
            return;
        const qint64 end = ARecord.EndPos(charSize);
        QList<int> edges;
        for (const TNyFindRecord &hit : FFindArray) {
            // The length of a hit counts characters, so it is scaled to bytes before it is
            // compared with positions.
            const qint64 hitEnd = hit.FPos + hit.FLen * charSize;
            if (hitEnd <= ARecord.Pos || hit.FPos >= end)
                continue;
            // Measured just once per string, and not at all when no hit touches it.
            if (edges.isEmpty())
                edges = NyCharEdges(canvas, ARecord.Str, options);
            const int first = hit.FPos <= ARecord.Pos ? 0 : ARecord.CharOfPos(hit.FPos, charSize);
            int last = ARecord.CharOfPos(std::min(hitEnd, end), charSize);
            if (last < length && ARecord.PosOfChar(last, charSize) < hitEnd)
                ++last;
            const int from = edges[std::min<int>(first, int(edges.size()) - 1)];
            const int to = edges[std::min<int>(last, int(edges.size()) - 1)];
            if (to > from)
                painter.fillRect(ARecord.Pnt.x() + from, ARecord.Pnt.y(), to - from, lineHeight,
                                 ColorOf(FTextColorHi));
        }
    };
    const auto drawString = [&](const TStrPosRecord &ARecord) {
        // The order matters: the highlight lies under the text, and the inversion has to cover
        // both. The string is then recorded at its place for turning points into positions.
        drawHighlights(ARecord);
        painter.drawText(ARecord.Pnt.x(), ARecord.Pnt.y() + ascent, NyDrawnString(ARecord.Str, options));
        drawSelection(ARecord);
        if (AStrings)
            AStrings->Add(ARecord.Str, ARecord.Pnt.x(), ARecord.Pnt.y(), ARecord.Pos, ARecord.Offsets);
    };
    // The display characters of ACount bytes from APos, those below the size.
    // A width raised after the buffer was sized may reach past the buffer;
    // those bytes are left out rather than read out of range.
    const auto fixedChars = [&](qint64 APos, qint64 ACount) {
        QString chars;
        for (qint64 pos = APos; pos < APos + ACount && pos + charSize <= FFileSize && !IsOutOfBuffer(pos);
             pos += charSize)
            chars += QChar(GetChar(pos));
        return DecodeChars(chars);
    };

    // One line more than fits, so that the strip below the last whole line shows the upper part of
    // the next one.
    const int lineCount = std::min(pageLines + 1, int(MaxLinesOnPage));
    if (!IsModeText()) {
        for (int i = 1; i <= lineCount; ++i) {
            const qint64 pos = FViewPos + qint64(i - 1) * bytesPerLine;
            // AFinalPos ends a printed range; -1 stands for no limit, as on the screen.
            if (pos >= FFileSize || (AFinalPos >= 0 && pos > AFinalPos))
                break;
            const int y = (i - 1) * lineHeight;
            if (FMode == vbmodeBinary) {
                const TNyLineText text = fixedChars(pos, bytesPerLine);
                drawString(TStrPosRecord{text.Str, QPoint(LeftTextX() - FHViewPos, y), pos, text.Offsets});
                continue;
            }

            const int unitSize = FMode == vbmodeUHex ? 2 : 1;
            const int cells = FMode == vbmodeUHex ? ATextWidthUHex : ATextWidthHex;
            // A cell is its digits and a gap: 3 columns for a byte, 5 for a two-byte unit. With 8
            // offset digits and 16 single-byte cells, the background starts at column 10 and the
            // cells at 11; the extra gap in the middle is column 35, the line before the text
            // column 60, and the text starts at 61.
            const int cellDigits = 2 * unitSize + 1;
            const int x0 = LeftTextX() - FHViewPos;
            const QString offsetText = HexDigits(quint64(pos), FHexOffsetLen) + u':';
            painter.setPen(colors.Text);
            painter.drawText(x0, y + ascent, offsetText);
            int x = x0 + (int(offsetText.length()) + 1) * digit;
            painter.fillRect(x, y, digit * (cellDigits * cells + 2), lineHeight + 1, colors.HexBack);
            x += digit;
            for (int j = 0; j < cells; ++j) {
                const qint64 cellPos = pos + qint64(j) * unitSize;
                // A cell has to be whole: an odd last byte gets no two-byte cell, and nothing is
                // read past the buffer.
                if (cellPos + unitSize > FFileSize || IsOutOfBuffer(cellPos))
                    break;
                const QString hex = GetHex(cellPos);
                // The two colours alternate after each second cell, so that the eye can count
                // along the line.
                painter.setPen(j % 4 < 2 ? colors.Hex : colors.Hex2);
                painter.drawText(x, y + ascent, hex);
                if (FSelLength > 0 && cellPos < selEnd && cellPos + unitSize > FSelStart)
                    InvertRect(painter, QRect(x, y, metrics.horizontalAdvance(hex), lineHeight));
                if (AStrings)
                    AStrings->AddHex(j, x, cellDigits * digit, cells);
                x += cellDigits * digit;
                if (j == cells / 2 - 1)
                    x += digit;
            }
            x = x0 + (FHexOffsetLen + cellDigits * cells + 4) * digit;
            if (AStrings)
                AStrings->AddHexMargin(x);
            x += digit;
            painter.setPen(colors.Text);
            const TNyLineText text = fixedChars(pos, qint64(cells) * unitSize);
            drawString(TStrPosRecord{text.Str, QPoint(x, y), pos, text.Offsets});

            painter.setPen(QPen(colors.Lines, 2));
            for (const int column : {FHexOffsetLen + 2, FHexOffsetLen + cellDigits * (cells / 2) + 3,
                                     FHexOffsetLen + cellDigits * cells + 4})
                painter.drawLine(x0 + column * digit, y, x0 + column * digit, y + lineHeight);
            painter.setPen(colors.Text);
        }
        // Drawn a second time because a line scrolled to the left runs over the gutter.
        drawGutter();
        AViewAtEnd = FViewPos >= FFileSize - qint64(pageLines) * bytesPerLine;
        return;
    }

    qint64 pos = FViewPos;
    for (int i = 1; i <= lineCount; ++i) {
        TNyLineText text;
        int count = 0;
        // One call gives the text of this line, its length and the start of the next; next is -1
        // on the last line, which ends the loop.
        const qint64 next = NextLinePos(true, &text, false, pos, &count);
        const qint64 after = pos + qint64(count) * charSize;
        const bool ends = IsLineBreakAt(after);
        // True on the first screen line of a source line. The continuation of a wrapped or cut
        // line has no break before it and gets no mark in the gutter.
        const bool starts = IsOutOfBuffer(pos - charSize) || IsLineBreakAt(pos - charSize);
        const int x = LeftTextX();
        const int y = (i - 1) * lineHeight;

        bool done = false;
        // The hook may draw the line itself and set done. Such a line is not added to the map of
        // strings, so points on it do not lead to its text.
        if (!APrintMode && FOnDrawLine) {
            painter.setPen(colors.Text);
            FOnDrawLine(this, painter, NyDisplayString(text.Str, options), LogicalLineAround(pos),
                        QRect(0, y, AWidth, lineHeight), QPoint(x, y), done);
        }
        if (!done) {
            // Set for this line alone, as the mark for a line end belongs just where a break
            // follows.
            options.ShowCR = ends;
            painter.setPen(colors.Text);
            drawString(TStrPosRecord{text.Str, QPoint(x - FHViewPos, y), pos, text.Offsets});
            if (FOnDrawLine2)
                FOnDrawLine2(this, painter, NyDisplayString(text.Str, options), QPoint(x - FHViewPos, y), options);
            options.ShowCR = false;
        }

        if (FTextGutter) {
            painter.fillRect(0, y, FTextGutterWidth, lineHeight, ColorOf(FTextColorGutter));
            if (starts) {
                // Line starts outside the index have no number and get the small ring, as do
                // numbers that are no multiple of the step.
                const int number = LineNumberOfLineStart(pos);
                if (LinesNumbersShown() && number >= 1 && number % FLinesStep == 0) {
                    const QFontMetrics gutterMetrics(FFontGutter, &ABitmap);
                    const QString numberText = QString::number(number);
                    painter.setFont(FFontGutter);
                    painter.drawText(FTextGutterWidth - gutterMetrics.horizontalAdvance(numberText) - 2,
                                     y + (lineHeight - gutterMetrics.height()) / 2 + gutterMetrics.ascent(),
                                     numberText);
                    painter.setFont(font);
                } else {
                    painter.setPen(QPen(colors.Text, 1));
                    painter.setBrush(colors.Back);
                    painter.drawEllipse(QRect(QPoint(FTextGutterWidth / 2 - 3, y + lineHeight / 2 - 3),
                                              QPoint(FTextGutterWidth / 2 + 3, y + lineHeight / 2 + 3)));
                    painter.setBrush(Qt::NoBrush);
                }
            }
        }

        pos = next;
        // The partly visible extra line does not count: neither the size of the page nor the end
        // of the source may depend on a line that cannot be read in full.
        if (i <= pageLines) {
            AViewPageSize = (next < 0 ? FFileSize : next) - FViewPos;
            AViewAtEnd = next < 0;
        }
        if (next < 0 || (AFinalPos >= 0 && next > AFinalPos))
            break;
    }
}

TNyScrollInfo TNyBinHex::VertScrollInfo() const
{
    TNyScrollInfo info;
    // No range when a text fits the page whole, with the view at the start and the end in sight.
    if (!SourceAssigned() || !FFileOK || IsSourceEmpty() || (IsModeText() && FViewPos == 0 && FViewAtEnd))
        return info;
    const qint64 bytesPerLine = BytesPerLine();
    const qint64 pageBytes = qint64(LinesPerPage()) * bytesPerLine;
    // One unit per line as long as the range allows. 1,600,000 bytes at 16 per line are 100,000
    // lines, so the range is 32767, and a view at byte 800,000 puts the slider at 16383. The
    // products are formed in 128 bits so that large sources cannot overflow them.
    info.Max = int(std::clamp<qint64>(FFileSize / bytesPerLine, 4, MaxScrollRange));
    info.Pos = int(std::min<__int128>(info.Max, __int128(info.Max) * FViewPos / FFileSize));
    // Text lines differ in length, so no page size is computed for them and the thumb stays at its
    // smallest.
    if (!IsModeText()) {
        int page = int(std::max<__int128>(1, __int128(info.Max) * pageBytes / FFileSize));
        if (page >= info.Max)
            page = info.Max + 1;
        info.Page = std::min(page, MaxScrollRange);
    }
    return info;
}

TNyScrollInfo TNyBinHex::HorzScrollInfo() const
{
    TNyScrollInfo info;
    // Nothing to scroll sideways when lines wrap, or when binary lines of equally wide characters
    // are fitted to the window.
    if (!SourceAssigned() || !FFileOK || IsSourceEmpty() || (IsModeText() && FTextWrap)
        || (FMode == vbmodeBinary && FTextWidthFit && FFontMonospaced))
        return info;
    const int clientWidth = viewport()->width();
    // The width is measured on the screen, where the text is already shifted to the left by
    // FHViewPos, so the shift is added back.
    const int contentWidth = FStrings.GetScreenWidth(Canvas(), OutputOptions()) + FHViewPos;
    info.Max = std::max({FHViewWidth, contentWidth, clientWidth + FHViewPos});
    info.Page = clientWidth + 1;
    info.Pos = FHViewPos;
    return info;
}

// Qt's range ends at the last position and not at the last unit: with a content of 1000 pixels and
// a window of 600, the page is 601 and the bar runs to 400, the shift that shows the right edge.
void TNyBinHex::ApplyScrollInfo(QScrollBar *ABar, const TNyScrollInfo &AInfo)
{
    // A page of 0 is the smallest thumb; the last position shows the page.
    ABar->setRange(AInfo.Min, std::max(AInfo.Min, AInfo.Max - std::max(AInfo.Page, 1) + 1));
    ABar->setPageStep(AInfo.Page);
    ABar->setValue(AInfo.Pos);
}

void TNyBinHex::UpdateScrollBars()
{
    ApplyScrollInfo(verticalScrollBar(), VertScrollInfo());
    const TNyScrollInfo horizontal = HorzScrollInfo();
    // Remembers the widest page seen, so that the range does not shrink each time shorter lines
    // come into view. Opening a source resets it.
    FHViewWidth = std::max(FHViewWidth, horizontal.Max);
    ApplyScrollInfo(horizontalScrollBar(), horizontal);
}

int TNyBinHex::LargestHViewPos() const
{
    const int contentWidth = FStrings.GetScreenWidth(Canvas(), OutputOptions()) + FHViewPos;
    return std::max(0, contentWidth - viewport()->width());
}

// The limit comes from the strings drawn last, so the page should have been drawn since the
// vertical position changed.
void TNyBinHex::SetHViewPos(int AValue, bool ARedraw)
{
    const int value = ClampRange(AValue, 0, LargestHViewPos());
    if (value == FHViewPos)
        return;
    FHViewPos = value;
    if (ARedraw)
        Redraw();
}

void TNyBinHex::ScrollHorizontally(int ADelta)
{
    SetHViewPos(FHViewPos + ADelta, true);
}

// Leaves APoint alone when the position is not on the page, so callers pass a start value such as
// (-1, -1).
void TNyBinHex::PosToClientPoint(qint64 APos, QPoint &APoint) const
{
    int x = 0;
    int y = 0;
    if (FStrings.GetCoordFromPos(Canvas(), APos, OutputOptions(), x, y))
        APoint = QPoint(x, y);
}

bool TNyBinHex::IsPosOnPage(qint64 APos) const
{
    return FStrings.GetStrPosRecord(APos).Pos >= 0;
}

// Changes the size by whole points until the height in pixels really changes, since one point may
// make no difference on the screen. It stops between 1 and 72 points and then returns false with
// the font untouched, because the steps work on a copy.
bool TNyBinHex::IncreaseFontSize(bool AIncrement)
{
    const bool oemFont = OutputOptions().IsFontOem;
    QFont changed = CurrentFont();
    const int startHeight = QFontMetrics(changed, &FBitmap).height();
    int size = changed.pointSize() > 0 ? changed.pointSize() : QFontInfo(changed).pointSize();
    do {
        if (AIncrement ? size > 71 : size < 2)
            return false;
        size += AIncrement ? 1 : -1;
        changed.setPointSize(size);
    } while (QFontMetrics(changed, &FBitmap).height() == startHeight);
    if (oemFont)
        FFontOEM = changed;
    else
        setFont(changed);
    Redraw();
    Q_EMIT OnOptionsChange();
    return true;
}

// ---------------------------------------------------------------- events

void TNyBinHex::RedrawSafely()
{
    try {
        Redraw();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

// Copies the finished image and reads nothing from the source, so repainting is cheap. New
// contents come from Redraw alone.
void TNyBinHex::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    painter.drawImage(0, 0, FBitmap);
    if (FMouseNiceScroll) {
        // The mark of middle-button scrolling: a ring with a dot, 32 x 32
        // around the start point.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Text), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(FMouseNiceScrollPos, 14, 14);
        painter.setBrush(palette().color(QPalette::Text));
        painter.drawEllipse(FMouseNiceScrollPos, 3, 3);
    }
}

void TNyBinHex::resizeEvent(QResizeEvent *AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    try {
        const int height = viewport()->height();
        // When a window that shows the end grows, the page would end in empty space; going to the
        // end again moves earlier lines into view. Inside a redraw this is left out, since the
        // resize then comes from the scroll bars.
        if (height > FClientHeight && FViewAtEnd && SourceAssigned() && !FInRedraw)
            PosEnd();
        FClientHeight = height;
        Redraw();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

void TNyBinHex::changeEvent(QEvent *AEvent)
{
    QAbstractScrollArea::changeEvent(AEvent);
    // The image holds the old font and colours, so it has to be drawn again and not merely
    // repainted.
    if (AEvent->type() == QEvent::EnabledChange || AEvent->type() == QEvent::FontChange
        || AEvent->type() == QEvent::PaletteChange)
        RedrawSafely();
}

void TNyBinHex::wheelEvent(QWheelEvent *AEvent)
{
    // Fine wheels and touchpads send parts of a step of 120, which are added up: three turns of 50
    // make one notch and leave 30 for the next event.
    FWheelDelta += AEvent->angleDelta().y();
    const int notches = FWheelDelta / QWheelEvent::DefaultDeltasPerStep;
    FWheelDelta %= QWheelEvent::DefaultDeltasPerStep;
    AEvent->accept();
    if (notches == 0)
        return;
    try {
        const Qt::KeyboardModifiers modifiers = AEvent->modifiers();
        // The modifiers are compared as a whole, so a combination such as Ctrl and Shift scrolls
        // nothing.
        if (modifiers == Qt::ShiftModifier) {
            ScrollHorizontally(-notches * HScrollStep);
        } else if (modifiers == Qt::ControlModifier) {
            IncreaseFontSize(notches > 0);
        } else if (modifiers == Qt::NoModifier) {
            const int lines = std::abs(notches) * QApplication::wheelScrollLines();
            if (notches > 0)
                PosLineUp(lines);
            else
                PosLineDown(lines);
        }
        Q_EMIT OnScroll();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

void TNyBinHex::scrollContentsBy(int, int)
{
    // The page is drawn from the view position, never shifted.
}

void TNyBinHex::VScrollAction(int AAction)
{
    try {
        switch (AAction) {
        case QAbstractSlider::SliderSingleStepAdd:
            PosLineDown();
            break;
        case QAbstractSlider::SliderSingleStepSub:
            PosLineUp();
            break;
        case QAbstractSlider::SliderPageStepAdd:
            PosPageDown();
            break;
        case QAbstractSlider::SliderPageStepSub:
            PosPageUp();
            break;
        case QAbstractSlider::SliderToMinimum:
            PosBegin();
            break;
        case QAbstractSlider::SliderToMaximum:
            PosEnd();
            break;
        case QAbstractSlider::SliderMove: {
            const qint64 steps = std::clamp<qint64>(FFileSize / BytesPerLine(), 1, MaxScrollRange);
            // The reverse of the scaling in VertScrollInfo, again in 128 bits. SetPosOffset then
            // finds the start of the line at that offset.
            const qint64 target = qint64(__int128(FFileSize) * verticalScrollBar()->sliderPosition() / steps);
            // With scaling, the slider's place at the end may stand for an offset above the view.
            // Without this test, pulling it further down would move the text up.
            if (!(FViewAtEnd && target <= FViewPos))
                SetPosOffset(target);
            break;
        }
        default:
            break;
        }
        // Qt has already moved the slider when this runs; it is put where the view really went,
        // which may be elsewhere after rounding to a line or stopping at an end.
        verticalScrollBar()->setSliderPosition(VertScrollInfo().Pos);
        Q_EMIT OnScroll();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

// Works like VScrollAction but in pixels: a single step is HScrollStep, a page the width of the
// viewport.
void TNyBinHex::HScrollAction(int AAction)
{
    try {
        const int clientWidth = viewport()->width();
        switch (AAction) {
        case QAbstractSlider::SliderSingleStepAdd:
            ScrollHorizontally(HScrollStep);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            ScrollHorizontally(-HScrollStep);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            ScrollHorizontally(clientWidth);
            break;
        case QAbstractSlider::SliderPageStepSub:
            ScrollHorizontally(-clientWidth);
            break;
        case QAbstractSlider::SliderToMinimum:
            SetHViewPos(0, true);
            break;
        case QAbstractSlider::SliderToMaximum:
            SetHViewPos(LargestHViewPos(), true);
            break;
        case QAbstractSlider::SliderMove:
            SetHViewPos(horizontalScrollBar()->sliderPosition(), true);
            break;
        default:
            break;
        }
        // SetHViewPos may have limited the move, so the slider is set to the position that was
        // taken.
        horizontalScrollBar()->setSliderPosition(FHViewPos);
        Q_EMIT OnScroll();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

// ---------------------------------------------------------------- selection and clipboard

void TNyBinHex::SelectAll()
{
    // The full size may hold an odd byte at the end; SetSelection clips the length to whole
    // characters.
    SetSelection(0, FFileSize, false, true, true);
}

void TNyBinHex::SelectNone(bool AFireEvent)
{
    SetSelection(0, 0, false, AFireEvent, true);
}

qint64 TNyBinHex::CopyLimit() const
{
    return qint64(FMaxClipboardDataSizeMb) * 1048576;
}

// The selected bytes read straight from the source, at most ALimit of them.
QByteArray TNyBinHex::SelectedBytes(qint64 ALimit)
{
    // Going to the source gives the real bytes even outside the buffer, and without the dots
    // GetChar puts in place of control characters. The selection may be larger than the limit;
    // CopyToClipboard tells the user about it.
    if (FSelLength <= 0 || !SourceAssigned())
        return {};
    QByteArray bytes(std::min(ALimit, FSelLength), Qt::Uninitialized);
    qint64 readCount = 0;
    if (!ReadSource(bytes.data(), bytes.size(), readCount, FSelStart)) {
        ShowErrorBox(FFileSourceType == vfSrcFile
                         ? FormatWide(ViewerMessageText(ViewerMsgCannotReadFile), {FFileName})
                         : ViewerMessageText(ViewerMsgCannotReadStream),
                     this);
        return {};
    }
    bytes.truncate(readCount);
    return bytes;
}

QByteArray TNyBinHex::SelText()
{
    NyAssert(!IsModeUnicode(), "SelText is called in Unicode mode");
    return CodepageToUnicode(SelectedBytes(CopyLimit()), FEncoding).toLocal8Bit();
}

QByteArray TNyBinHex::SelTextShort()
{
    NyAssert(!IsModeUnicode(), "SelText is called in Unicode mode");
    // A sample of at most 256 bytes, for callers that do not need the whole selection.
    // SelTextShortW takes twice as many bytes for the same number of units.
    return CodepageToUnicode(SelectedBytes(256), FEncoding).toLocal8Bit();
}

QString TNyBinHex::SelTextW()
{
    NyAssert(IsModeUnicode(), "SelTextW is called in non-Unicode mode");
    QString text;
    BufferToWideString(SelectedBytes(CopyLimit()), FFileUnicodeFmt == vbUnicodeFmtBE, text);
    return text;
}

QString TNyBinHex::SelTextShortW()
{
    NyAssert(IsModeUnicode(), "SelTextW is called in non-Unicode mode");
    QString text;
    BufferToWideString(SelectedBytes(2 * 256), FFileUnicodeFmt == vbUnicodeFmtBE, text);
    return text;
}

void TNyBinHex::CopyToClipboard(bool AAsHex)
{
    const qint64 limit = CopyLimit();
    // Kept from before the copy, to decide below whether the whole selection was taken.
    const qint64 selected = FSelLength;
    try {
        // In the Unicode modes the selection is copied as text, and AAsHex plays no part.
        if (IsModeUnicode()) {
            QString text = SelTextW();
            ReplaceZerosW(text);
            CopyTextToClipboard(text);
        } else {
            QByteArray bytes = SelectedBytes(limit);
            if (AAsHex) {
                // Hex digits are ASCII whatever the encoding of the view.
                QByteArray hex;
                foundation::BytesToHexText(bytes, hex);
                CopyTextToClipboard(QString::fromLatin1(hex));
            } else {
                // Zero bytes are replaced before the text goes to the clipboard; the hex form
                // needs no such step.
                ReplaceZerosA(bytes);
                CopyAnsiToClipboard(bytes, FEncoding);
            }
        }
    } catch (const std::exception &) {
        ShowErrorBox(ViewerMessageText(ViewerMsgCannotCopyData), this);
        return;
    }
    if (selected <= limit)
        return;
    // A cut copy must not pass for the whole selection.
    const QPointer<TNyBinHex> self(this);
    // A receiver of the signal may delete the view, so the guarded pointer is tested before it is
    // used again.
    Q_EMIT OnCopyLimited(limit, selected);
    if (self)
        ShowInfoBox(QStringLiteral("The selection is larger than %1 MiB: only its first %1 MiB were copied to "
                                   "the Clipboard.")
                        .arg(FMaxClipboardDataSizeMb),
                    this);
}

bool TNyBinHex::IsSpanDelimiter(TNyLineType ALineType, quint16 AChar) const
{
    switch (ALineType) {
    case vbLineAll:
        return AChar == CharCR || AChar == CharLF;
    case vbLineWord:
        return (AChar >= 32 && IsWordSeparator(AChar)) || AChar == CharTab || AChar == CharLF || AChar == CharCR;
    case vbLineURL:
        return AChar < 128 && QByteArrayView(" ()<>{}\"'\r\n\t").contains(char(AChar));
    }
    return false;
}

// The last position in one direction that still belongs to the span; the character at APos itself
// is not tested. It looks at most 8192 characters far and not beyond the buffer, so a very long
// line is selected in part.
qint64 TNyBinHex::FindSpanEdge(TNyLineType ALineType, bool AForward, qint64 APos) const
{
    const int charSize = CharSize();
    qint64 pos = AlignPos(APos);
    for (int i = 0; i < 8192; ++i) {
        const qint64 next = AForward ? pos + charSize : pos - charSize;
        if (IsOutOfBuffer(next) || IsSpanDelimiter(ALineType, GetChar(next)))
            break;
        pos = next;
    }
    return pos;
}

void TNyBinHex::SelectSpan(TNyLineType ALineType, qint64 APos)
{
    const qint64 start = FindSpanEdge(ALineType, false, APos);
    const qint64 end = FindSpanEdge(ALineType, true, APos);
    // Both edges are inside the span, hence one character more: in "foo bar" a click at 5 finds 4
    // and 6, which makes a length of 3.
    SetSelection(start, end - start + CharSize(), false, true, true);
}

// ---------------------------------------------------------------- mouse

qint64 TNyBinHex::PosAtPoint(QPoint APoint, bool AStrict) const
{
    return FStrings.GetPosFromCoord(Canvas(), APoint.x(), APoint.y(), OutputOptions(), AStrict);
}

qint64 TNyBinHex::CharPosAtPoint(QPoint APoint) const
{
    // The map answers the nearest boundary; a point on the right half of a
    // character lies left of that boundary.
    qint64 pos = PosAtPoint(APoint, false);
    if (pos < 0)
        return -1;
    QPoint at(-1, -1);
    PosToClientPoint(pos, at);
    // The row is checked as well, so the step back is made just when the boundary found lies on
    // the line of the point.
    if (pos >= CharSize() && at.y() <= APoint.y() && APoint.y() < at.y() + FFontHeight && APoint.x() < at.x())
        pos -= CharSize();
    return std::min(pos, LastPos());
}

// A third click counts when it follows the double click within the desktop's double click time.
bool TNyBinHex::TriClickArmed() const
{
    return FMouseTriClick && FMouseTriTime.isValid()
        && FMouseTriTime.elapsed() <= QApplication::doubleClickInterval();
}

void TNyBinHex::mousePressEvent(QMouseEvent *AEvent)
{
    try {
        BaseMousePress(AEvent);
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

// Any press ends middle-button scrolling and does nothing else. Otherwise a left press extends the
// selection with Shift, selects the line on a third click, or clears the selection and sets the
// starting points for a drag.
void TNyBinHex::BaseMousePress(QMouseEvent *AEvent)
{
    setFocus(Qt::MouseFocusReason);
    if (FMouseNiceScroll) {
        StopMiddleScroll();
        return;
    }
    const QPoint point = AEvent->position().toPoint();
    if (AEvent->button() == Qt::MiddleButton) {
        StartMiddleScroll(point);
        return;
    }
    if (AEvent->button() != Qt::LeftButton)
        return;
    if (AEvent->modifiers() == Qt::ShiftModifier && FMouseStartShift >= 0) {
        const qint64 pos = PosAtPoint(point, false);
        // The distance has no sign, so the selection grows to either side of the place where the
        // last plain press was made.
        if (pos >= 0)
            SetSelection(std::max<qint64>(0, std::min(FMouseStartShift, pos)), std::abs(pos - FMouseStartShift),
                         false, true, true);
        return;
    }
    if (TriClickArmed()) {
        SelectSpan(vbLineAll, FMouseStartDbl);
        FMouseTriClick = false;
    } else if (FMouseDblClick) {
        // Reached from mouseDoubleClickEvent, which has selected the word already: the selection
        // is left alone and the time for a third click starts.
        FMouseDblClick = false;
        FMouseTriClick = true;
        FMouseTriTime.start();
    } else {
        // No event here: the release that follows reports the selection, and a drag would
        // otherwise send one for the clearing and one for the result.
        SelectNone(false);
    }
    const qint64 pos = PosAtPoint(point, false);
    FMouseDown = true;
    // FMouseStart serves the drag and ends with the release; FMouseStartShift stays for later
    // Shift clicks. FMouseStartDbl is the character under the pointer, where the other two are the
    // nearest boundary.
    FMouseStart = pos;
    FMouseStartShift = pos;
    FMouseStartDbl = CharPosAtPoint(point);
    FMouseDblClick = false;
}

void TNyBinHex::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    try {
        // The word goes first, then the press of this second click.
        if (AEvent->button() == Qt::LeftButton && FMouseStartDbl >= 0 && !FMouseNiceScroll) {
            FMouseDblClick = true;
            // Cleared so that BaseMousePress does not take this click for the third of an earlier
            // series.
            FMouseTriClick = false;
            SelectClickedWord(FMouseStartDbl);
        }
        BaseMousePress(AEvent);
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

// A click on a separator selects that one character, since FindSpanEdge does not test its starting
// point and would join the words on both sides.
void TNyBinHex::SelectClickedWord(qint64 APos)
{
    if (!IsOutOfBuffer(APos) && IsSpanDelimiter(vbLineWord, GetChar(APos)))
        SetSelection(APos, CharSize(), false, true, true);
    else
        SelectSpan(vbLineWord, APos);
}

// Selects between the start of the drag and the boundary nearest to the point. No event is sent
// while dragging; mouseReleaseEvent sends one at the end.
void TNyBinHex::ExtendSelectionTo(QPoint APoint)
{
    if (FMouseStart < 0)
        return;
    const qint64 pos = PosAtPoint(APoint, false);
    if (pos < 0)
        return;
    SetSelection(std::min(FMouseStart, pos), std::abs(pos - FMouseStart), false, false, true);
}

void TNyBinHex::mouseMoveEvent(QMouseEvent *AEvent)
{
    try {
        if (!FMouseNiceScroll)
            viewport()->setCursor(Qt::IBeamCursor);
        if (!FMouseDown || !(AEvent->buttons() & Qt::LeftButton)) {
            FTimerAutoScroll.stop();
            return;
        }
        const QPoint point = AEvent->position().toPoint();
        if (point.y() <= 0)
            FMouseRelativePos = vmPosUpper;
        else if (point.y() >= viewport()->height() - 1)
            FMouseRelativePos = vmPosLower;
        else if (point.x() <= LeftTextX())
            FMouseRelativePos = vmPosLefter;
        else if (point.x() >= viewport()->width() - 1)
            FMouseRelativePos = vmPosRighter;
        else
            FMouseRelativePos = vmPosInner;
        // Inside the text the selection follows the pointer directly. Outside, the mouse may stand
        // still and send no events, so the timer takes over, scrolling and extending in
        // AutoScrollTick.
        if (FMouseRelativePos == vmPosInner) {
            FTimerAutoScroll.stop();
            ExtendSelectionTo(point);
        } else if (!FTimerAutoScroll.isActive()) {
            FTimerAutoScroll.start();
        }
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

// Scrolls one step toward the side where the pointer left the text, then extends the selection to
// a point just beyond that edge. The scroll has to come first, so that the new line is on the page
// when the point is looked up.
void TNyBinHex::AutoScrollTick()
{
    try {
        const int y = viewport()->mapFromGlobal(QCursor::pos()).y();
        const int width = viewport()->width();
        switch (FMouseRelativePos) {
        case vmPosUpper:
            PosLineUp();
            ExtendSelectionTo(QPoint(0, -1));
            break;
        case vmPosLower:
            PosLineDown();
            ExtendSelectionTo(QPoint(0, viewport()->height() + 1));
            break;
        case vmPosLefter:
            ScrollHorizontally(-20);
            ExtendSelectionTo(QPoint(-1, y));
            break;
        case vmPosRighter:
            ScrollHorizontally(20);
            ExtendSelectionTo(QPoint(width + 1, y));
            break;
        case vmPosInner:
            break;
        }
        Q_EMIT OnScroll();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

void TNyBinHex::mouseReleaseEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    FMouseDown = false;
    // Set to -1 so that ExtendSelectionTo does nothing until the next press.
    FMouseStart = -1;
    FTimerAutoScroll.stop();
    const QPointer<TNyBinHex> self(this);
    if (FReloadPending) {
        // The change that came during the drag.
        FReloadPending = false;
        FileChanged();
    }
    // The reload sends signals, and a receiver may have deleted the view.
    if (self)
        Q_EMIT OnSelectionChange();
}

void TNyBinHex::StartMiddleScroll(QPoint APoint)
{
    FMouseNiceScroll = true;
    FMouseNiceScrollPos = APoint;
    FTimerNiceScroll.start();
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->update();
}

void TNyBinHex::StopMiddleScroll()
{
    if (!FMouseNiceScroll)
        return;
    FMouseNiceScroll = false;
    FTimerNiceScroll.stop();
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->update();
}

// Within 16 pixels of the start nothing moves. Outside, the larger of the two distances gives the
// direction, and the speed grows with it: 50 pixels down scroll 3 lines per tick, 50 pixels
// sideways 3 * 8 = 24 pixels.
void TNyBinHex::MiddleScrollTick()
{
    const QPoint delta = viewport()->mapFromGlobal(QCursor::pos()) - FMouseNiceScrollPos;
    const int dx = delta.x();
    const int dy = delta.y();
    if (std::hypot(double(dx), double(dy)) <= 16) {
        viewport()->setCursor(Qt::SizeAllCursor);
        return;
    }
    if (std::abs(dy) >= std::abs(dx)) {
        viewport()->setCursor(dy <= 0 ? Qt::UpArrowCursor : Qt::SizeVerCursor);
        const int lines = std::abs(dy) / 16;
        if (lines > 0 && dy <= 0)
            PosLineUp(lines);
        else if (lines > 0)
            PosLineDown(lines);
    } else {
        viewport()->setCursor(Qt::SizeHorCursor);
        ScrollHorizontally((dx >= 0 ? 1 : -1) * (std::abs(dx) / 16) * 8);
    }
    Q_EMIT OnScroll();
}

// Without the focus the key press that would end the scrolling no longer arrives, so it ends here.
void TNyBinHex::focusOutEvent(QFocusEvent *AEvent)
{
    StopMiddleScroll();
    QAbstractScrollArea::focusOutEvent(AEvent);
}

// ---------------------------------------------------------------- keyboard

bool TNyBinHex::BaseKeyPress(int AKey, Qt::KeyboardModifiers AModifiers)
{
    // Arrow keys may carry the keypad modifier, which must not make them count as modified.
    const Qt::KeyboardModifiers modifiers = AModifiers & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    bool scrolled = true;
    if (plain && AKey == Qt::Key_PageDown)
        PosPageDown();
    else if (plain && AKey == Qt::Key_PageUp)
        PosPageUp();
    else if (plain && AKey == Qt::Key_Down)
        PosLineDown();
    else if (plain && AKey == Qt::Key_Up)
        PosLineUp();
    else if (ctrl && AKey == Qt::Key_Home)
        PosBegin();
    else if (ctrl && AKey == Qt::Key_End)
        PosEnd();
    else if (plain && AKey == Qt::Key_Left)
        ScrollHorizontally(-HScrollStep);
    else if (plain && AKey == Qt::Key_Right)
        ScrollHorizontally(HScrollStep);
    else if (plain && AKey == Qt::Key_Home)
        SetHViewPos(0, true);
    else if (plain && AKey == Qt::Key_End)
        SetHViewPos(LargestHViewPos(), true);
    else
        scrolled = false;
    if (scrolled) {
        Q_EMIT OnScroll();
        return true;
    }
    if (ctrl && AKey == Qt::Key_A) {
        SelectAll();
        return true;
    }
    if (ctrl && (AKey == Qt::Key_C || AKey == Qt::Key_Insert)) {
        CopyToClipboard(false);
        return true;
    }
    // Not one of the view's keys: keyPressEvent hands it to the base class.
    return false;
}

void TNyBinHex::keyPressEvent(QKeyEvent *AEvent)
{
    StopMiddleScroll();
    bool handled = false;
    try {
        handled = BaseKeyPress(AEvent->key(), AEvent->modifiers());
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
        // A key whose action failed counts as used, so that the base class does not act on it a
        // second time.
        handled = true;
    }
    if (handled)
        AEvent->accept();
    else
        QAbstractScrollArea::keyPressEvent(AEvent);
}

// ---------------------------------------------------------------- menus

QByteArray TNyBinHex::GetTextPopupCaption(int ACommand) const
{
    if (ACommand < vpCmdCopy || ACommand > vpCmdEncMenu)
        return {};
    return FPopupCaptions[size_t(ACommand)];
}

void TNyBinHex::SetTextPopupCaption(int ACommand, const QByteArray &AValue)
{
    if (ACommand < vpCmdCopy || ACommand > vpCmdEncMenu)
        return;
    FPopupCaptions[size_t(ACommand)] = AValue;
    // The menu is built once, so an item that exists already gets its new text here.
    if (FMenuItems[size_t(ACommand)])
        FMenuItems[size_t(ACommand)]->setText(QString::fromLocal8Bit(AValue));
}

void TNyBinHex::contextMenuEvent(QContextMenuEvent *AEvent)
{
    PreparedPopupMenu(AEvent->pos())->popup(AEvent->globalPos());
}

// Builds the menu on the first call and keeps it; later calls just bring the states up to date.
// The point is kept because the command for selecting a line needs it after the menu has closed.
QMenu *TNyBinHex::PreparedPopupMenu(QPoint AClientPos)
{
    FMousePopupPos = AClientPos;
    if (!FMenu) {
        FMenu = new QMenu(this);
        for (int command = vpCmdCopy; command <= vpCmdEncMenu; ++command) {
            QAction *item = FMenu->addAction(QString::fromLocal8Bit(FPopupCaptions[size_t(command)]));
            connect(item, &QAction::triggered, this, [this, command] { PopupCommand(command); });
            FMenuItems[size_t(command)] = item;
            if (command == vpCmdCopyLink || command == vpCmdSelectAll)
                FMenu->addSeparator();
        }
    }
    UpdatePopupMenu();
    return FMenu;
}

void TNyBinHex::UpdatePopupMenu()
{
    const bool empty = !SourceAssigned() || IsSourceEmpty();
    const bool selected = !empty && FSelLength > 0;
    // Compared with the aligned size, since a selection cannot contain an odd last byte in a
    // Unicode mode.
    const bool allSelected = FSelStart == 0 && FSelLength >= AlignPos(FFileSize);
    // The link table stays empty in this system: no link lies under any point.
    const std::array<bool, vpCmdEncMenu + 1> enabled{
        selected, selected && FMode == vbmodeHex, false, !empty && FEnableSel,
        !empty && FEnableSel && !allSelected, !empty};
    for (int command = vpCmdCopy; command <= vpCmdEncMenu; ++command) {
        FMenuItems[size_t(command)]->setEnabled(enabled[size_t(command)]);
        // FPopupCommands is a set of bits, one per command; a command left out of it is hidden,
        // even where it could be used.
        FMenuItems[size_t(command)]->setVisible(FPopupCommands & NyPopupCommand(TNyPopupCommand(command)));
    }
}

void TNyBinHex::PopupCommand(int ACommand)
{
    try {
        switch (ACommand) {
        case vpCmdCopy:
            CopyToClipboard(false);
            break;
        case vpCmdCopyHex:
            CopyToClipboard(true);
            break;
        case vpCmdSelectLine:
            // A menu opened from the keyboard may have no point inside the view, and then no line
            // is selected.
            if (FMousePopupPos.x() >= 0 && FMousePopupPos.y() >= 0) {
                const qint64 pos = PosAtPoint(FMousePopupPos, false);
                if (pos >= 0)
                    SelectSpan(vbLineAll, pos);
            }
            break;
        case vpCmdSelectAll:
            SelectAll();
            break;
        case vpCmdEncMenu: {
            const QPoint cursor = QCursor::pos();
            TextEncodingsMenu(cursor.x(), cursor.y());
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

// In a Unicode mode the choice is between the two byte orders, and the menu is made once and just
// checked anew. In the others the code page menu is filled again on each call, because the checked
// entry changes with the encoding.
QMenu *TNyBinHex::PreparedEncodingsMenu()
{
    if (IsModeUnicode()) {
        if (!FMenuCodepagesUn) {
            FMenuCodepagesUn = new QMenu(this);
            auto *group = new QActionGroup(FMenuCodepagesUn);
            for (const TNyUnicodeFormat format : {vbUnicodeFmtBE, vbUnicodeFmtLE}) {
                const TNyEncoding encoding = format == vbUnicodeFmtBE ? NyEncodingUtf16BE : NyEncodingUtf16LE;
                QAction *item = FMenuCodepagesUn->addAction(QString::fromLatin1(CodepageName(encoding)));
                item->setCheckable(true);
                item->setData(int(format));
                group->addAction(item);
                connect(item, &QAction::triggered, this, [this, format] {
                    SetFileUnicodeFormat(format);
                    Q_EMIT OnOptionsChange();
                });
            }
        }
        for (QAction *item : FMenuCodepagesUn->actions())
            item->setChecked(item->data().toInt() == int(FFileUnicodeFmt));
        return FMenuCodepagesUn;
    }

    if (!FMenuCodepages)
        FMenuCodepages = new QMenu(this);
    FMenuCodepages->clear();
    // clear() removes the actions, but the submenus and the group are children of the menu and
    // would pile up with each call. They are deleted later, as one of them may still be in use by
    // the event that led here.
    for (QObject *child : FMenuCodepages->children()) {
        if (qobject_cast<QMenu *>(child) || qobject_cast<QActionGroup *>(child))
            child->deleteLater();
    }
    auto *group = new QActionGroup(FMenuCodepages);
    QMenu *groupMenu = nullptr;
    QByteArray groupName;
    for (int index = 0; index < CodepageCount; ++index) {
        const QByteArray entryGroup = CodepageList[index].Group;
        QMenu *target = FMenuCodepages;
        if (!entryGroup.isEmpty()) {
            if (!groupMenu)
                FMenuCodepages->addSeparator();
            // Entries with the same group name share a submenu as long as they stand next to each
            // other in the list; entries without a group go directly into the menu.
            if (!groupMenu || entryGroup != groupName) {
                if (entryGroup == "Unicode")
                    FMenuCodepages->addSeparator();
                groupMenu = FMenuCodepages->addMenu(QString::fromLatin1(entryGroup));
                groupName = entryGroup;
            }
            target = groupMenu;
        }
        QAction *item = target->addAction(QString::fromLatin1(CodepageList[index].Name).replace(u"&&"_qs, u"&"_qs));
        item->setCheckable(true);
        item->setData(index);
        item->setChecked(index == FEncoding);
        item->setEnabled(entryGroup.isEmpty() || IsCodepageSupported(index));
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, index] { EncodingChosen(index); });
    }
    return FMenuCodepages;
}

void TNyBinHex::EncodingChosen(int AIndex)
{
    SetTextEncoding(AIndex);
    Q_EMIT OnOptionsChange();
}

void TNyBinHex::TextEncodingsMenu(int AX, int AY)
{
    PreparedEncodingsMenu()->popup(QPoint(AX, AY));
}

// ---------------------------------------------------------------- printing

QString TNyBinHex::PrinterCaption() const
{
    const QString caption = ViewerMessageText(ViewerMsgCaption);
    return FFileName.isEmpty() ? caption : caption + QStringLiteral(" - ") + QFileInfo(FFileName).fileName();
}

QString TNyBinHex::PrinterFooter(int APageNumber) const
{
    if (FFileName.isEmpty())
        return QString::number(APageNumber);
    return QFileInfo(FFileName).fileName() + QStringLiteral(" - ") + QString::number(APageNumber);
}

// The margins are in millimetres, hence the division by 25.4: 20 mm at 96 dots per inch are 75
// pixels. It serves the page image with the screen's resolution and the paper with the printer's,
// so both have the same proportions.
QRect TNyBinHex::MarginsRectPx(int AWidth, int AHeight, int AResX, int AResY) const
{
    const int left = int(AResX * FMarginLeft / 25.4);
    const int top = int(AResY * FMarginTop / 25.4);
    const int right = AWidth - int(FMarginRight / 25.4 * AResX);
    const int bottom = AHeight - int(FMarginBottom / 25.4 * AResY);
    return QRect(left, top, right - left, bottom - top);
}

QRect TNyBinHex::MarginsRectRealPx(QPrinter &APrinter) const
{
    const QRect page = APrinter.pageLayout().paintRectPixels(APrinter.resolution());
    return MarginsRectPx(page.width(), page.height(), APrinter.resolution(), APrinter.resolution());
}

int TNyBinHex::FooterHeight() const
{
    return int(1.2 * QFontMetrics(FFontFooter, this).height());
}

void TNyBinHex::DrawFooter(QPainter &APainter, const QRect &ARect, int APageNumber) const
{
    APainter.fillRect(ARect, Qt::white);
    APainter.setFont(FFontFooter);
    APainter.setPen(Qt::black);
    const QString text = PrinterFooter(APageNumber);
    const QFontMetrics metrics = APainter.fontMetrics();
    // Centred, but starting at the left edge when the text is wider than the page.
    const int x = std::max(ARect.left(), (ARect.left() + ARect.right() - metrics.horizontalAdvance(text)) / 2);
    APainter.drawText(x, ARect.top() + metrics.ascent(), text);
}

void TNyBinHex::Print(QPrinter &APrinter, TNyPrintRange ARange, int AFromPage, int AToPage, int ACopies,
                      const QString &ACaption)
{
    APrinter.setCopyCount(ACopies > 0 ? ACopies : 1);
    APrinter.setDocName(ACaption.isEmpty() ? PrinterCaption() : ACaption);
    const QRect page = APrinter.pageLayout().paintRectPixels(APrinter.resolution());
    const double screenRes = logicalDpiX();
    // The page in screen pixels: 4800 dots at 600 per inch on a screen with 96 make 768. Text laid
    // out at this size has its usual proportions on paper.
    const int width = int(page.width() / (APrinter.resolution() / screenRes));
    const int height = int(page.height() / (APrinter.resolution() / screenRes));
    PrintPages(APrinter, width, height, ARange, AFromPage, AToPage);
}

// Draws the pages with the screen's drawing into a page image and stretches
// each wanted one onto the printer; the view is as before afterwards, also
// when drawing fails.
void TNyBinHex::PrintPages(QPrinter &APrinter, int APageWidth, int APageHeight, TNyPrintRange ARange,
                           int AFromPage, int AToPage)
{
    if (!SourceAssigned() || IsSourceEmpty())
        return;
    const int charSize = CharSize();
    qint64 rangeStart = 0;
    // The range ends at the start of its last character, as DrawTo and the loop compare line
    // starts with it.
    qint64 rangeEnd = LastPos();
    if (ARange == prSelection && FSelLength > 0) {
        rangeStart = FSelStart;
        rangeEnd = FSelStart + FSelLength - charSize;
    }
    const int screenRes = logicalDpiY();
    const QRect margins = MarginsRectPx(APageWidth, APageHeight, screenRes, screenRes);
    const int footerHeight = FPrintFooter ? FooterHeight() : 0;
    // The area for text is what the margins and the footer leave, and at least 1 x 1.
    const QSize area(std::max(margins.width(), 1), std::max(margins.height() - footerHeight, 1));

    // Stops Redraw: the moves between pages call it, and it would draw a screen page over the page
    // image. It comes before the state is saved, and the guard turns it on again last, when all is
    // restored and the buffer holds the old view.
    SetEnabled2(false);
    const qint64 oldViewPos = FViewPos;
    const qint64 oldSelStart = FSelStart;
    const qint64 oldSelLength = FSelLength;
    const bool oldWrap = FTextWrap;
    const bool oldNonPrintable = FTextNonPrintable;
    const bool oldGutter = FTextGutter;
    const int oldHViewPos = FHViewPos;
    QImage screenBitmap = FBitmap;
    const auto restore = qScopeGuard([&] {
        FBitmap = screenBitmap;
        FTextWrap = oldWrap;
        FTextNonPrintable = oldNonPrintable;
        FTextGutter = oldGutter;
        FHViewPos = oldHViewPos;
        FSelStart = oldSelStart;
        FSelLength = oldSelLength;
        FViewPos = oldViewPos;
        ReadBuffer(oldViewPos);
        SetEnabled2(true);
    });
    // Paper shows neither selection, gutter nor marks, and lines have to wrap because a page
    // cannot be scrolled.
    FSelStart = 0;
    FSelLength = 0;
    FTextWrap = true;
    FTextNonPrintable = false;
    FTextGutter = false;
    FHViewPos = 0;
    // A null image makes SizeBitmap take the ratio 1.0 and the given resolution. It has to be
    // FBitmap itself, as wrapping and the number of lines on a page are worked out from its size.
    FBitmap = QImage();
    SizeBitmap(FBitmap, area.width(), area.height(), 1.0, qRound(screenRes / 0.0254));
    // For text this goes to the start of the line, so a selection that begins inside a line is
    // printed from that line's beginning.
    SetPosOffset(rangeStart);

    QPainter painter(&APrinter);
    if (!painter.isActive())
        throw ENyException(QStringLiteral("Cannot start printing"));
    const QRect realMargins = MarginsRectRealPx(APrinter);
    const int realFooter = int(APrinter.resolution() / double(screenRes) * footerHeight);
    bool printedAny = false;
    for (int pageNumber = 1;; ++pageNumber) {
        int textWidth = FTextWidth;
        int textWidthHex = FTextWidthHex;
        int textWidthUHex = FTextWidthUHex;
        DrawTo(FBitmap, area.width(), area.height(), nullptr, true, rangeEnd, textWidth, textWidthHex, textWidthUHex,
               FViewPageSize, FViewAtEnd);
        // Pages before the first wanted one are drawn too but not sent: where a page starts is
        // known only from the page before it.
        if (ARange != prPageNums || pageNumber >= AFromPage) {
            // The printer starts with a blank page, so a new one is asked for just between two
            // printed pages.
            if (printedAny)
                APrinter.newPage();
            printedAny = true;
            painter.drawImage(QRect(realMargins.left(), realMargins.top(), realMargins.width(),
                                    realMargins.height() - realFooter),
                              FBitmap);
            if (FPrintFooter)
                DrawFooter(painter,
                           QRect(realMargins.left(), realMargins.bottom() + 1 - realFooter, realMargins.width(),
                                 realFooter),
                           pageNumber);
        }
        if (FViewAtEnd || !FFileOK)
            break;
        const qint64 before = FViewPos;
        PosPageDown();
        // A move that gets no further would print the same page without end.
        if (FViewPos <= before)
            break;
        // Page numbers end the job when the next page is past the last wanted one, the other
        // ranges when the next page starts behind the range.
        if (ARange == prPageNums ? pageNumber + 1 > AToPage : FViewPos > rangeEnd)
            break;
    }
}

// ---------------------------------------------------------------- search

bool TNyBinHex::FindFirst(const QString &AText, TNyStreamSearchOptions AOptions, qint64 AFromPos)
{
    NyAssert(SourceAssigned(), "Source not assigned: FindFirst");
    const TNyEncoding encoding = IsModeUnicode()
        ? (FFileUnicodeFmt == vbUnicodeFmtBE ? NyEncodingUtf16BE : NyEncodingUtf16LE)
        : FEncoding;
    // The given position goes before the page. From the page, a forward search starts at its top
    // and a backward one at its end, so that hits in sight are found first.
    qint64 start = 0;
    if (AOptions.testFlag(asoFromPos) && AFromPos >= 0)
        start = AFromPos;
    else if (AOptions.testFlag(asoFromPage))
        start = AOptions.testFlag(asoBackward) ? FViewPos + FViewPageSize : FViewPos;
    try {
        if (FFileSourceType == vfSrcFile)
            FSearch.SetFileName(FFileName);
        else
            FSearch.SetStream(FStream);
    } catch (const std::exception &) {
        ShowErrorBox(FormatWide(ViewerMessageText(ViewerMsgCannotOpenFile), {FFileName}), this);
        return false;
    }
    FSearchStarted = true;
    bool found = false;
    try {
        found = FSearch.FindFirst(AText, start, encoding, AOptions);
    } catch (const EReadError &) {
        ShowReadError();
    }
    // Turns the marking of all hits on or off; RefreshFindArray looks at it on each drawing.
    FShowHits = found;
    if (!found) {
        FFindArray.clear();
        Redraw();
    }
    return found;
}

// Goes on from the last hit with the text and options of FindFirst. Closing the source, which a
// reload also does, ends that search, and FindFirst has to come first again.
bool TNyBinHex::FindNext(bool AFindPrevious)
{
    NyAssert(SourceAssigned(), "Source not assigned: FindNext");
    NyAssert(FSearchStarted, "Search not started: FindNext");
    try {
        return FSearch.FindNext(AFindPrevious);
    } catch (const EReadError &) {
        ShowReadError();
        return false;
    }
}

void TNyBinHex::ShowReadError()
{
    ShowErrorBox(FFileSourceType == vfSrcFile ? FormatWide(ViewerMessageText(ViewerMsgCannotReadFile), {FFileName})
                                              : ViewerMessageText(ViewerMsgCannotReadStream),
                 this);
}

// Marks the hits of the last search that lie on the page: the part of the
// buffer from 30 bytes above the page to a page of the longest lines below.
void TNyBinHex::RefreshFindArray()
{
    FFindArray.clear();
    const QString text = FSearch.SavedText();
    // Hits are marked just when the last search succeeded and asked for all of them to be shown.
    if (!FShowHits || text.isEmpty() || !FSearch.SavedOptions().testFlag(asoShowAll) || FBuffer.empty())
        return;
    const int charSize = CharSize();
    const qint64 windowStart = AlignPos(std::max<qint64>(0, FViewPos - FBufferPos - 30));
    // Bytes past the end of the source are not data.
    const qint64 bufferData = std::min<qint64>(FBufferAllocSize, FFileSize - FBufferPos);
    // Counted with the longest possible lines, because the page has not been laid out yet at this
    // point; the part is then limited to the data in the buffer.
    const qint64 windowLength = std::min<qint64>(qint64(LinesPerPage()) * FMaxLengths[FMode] * charSize + 60,
                                                 bufferData - windowStart);
    if (windowLength <= 0)
        return;
    QByteArray window(FBuffer.data() + windowStart, windowLength);
    QBuffer stream(&window);
    stream.open(QIODevice::ReadOnly);
    // A second search object, so that the place FSearch has reached for FindNext is not lost.
    FSearch2.SetStream(&stream);
    // The stream is a local: the search must let go of it on each way out of here, also after an
    // exception.
    const auto detach = qScopeGuard([this] { FSearch2.SetStream(nullptr); });
    try {
        bool found = FSearch2.FindFirst(text, 0, FSearch.SavedEncoding(), FSearch.SavedOptions() & ~asoBackward);
        // The limit keeps drawing quick when a short text occurs very often.
        while (found && FFindArray.size() < size_t(NyFindArrayMax)) {
            // The hit counts from the start of the copied part, so the offset of that part in the
            // buffer and of the buffer in the source are added. The length is turned from bytes
            // into characters.
            FFindArray.push_back({FSearch2.FoundStart() + FBufferPos + windowStart, FSearch2.FoundLength() / charSize});
            found = FSearch2.FindNext(false);
        }
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

// ---------------------------------------------------------------- automatic reload

void TNyBinHex::SetAutoReload(bool AValue)
{
    if (AValue == FAutoReload)
        return;
    FAutoReload = AValue;
    if (FFileName.isEmpty() || FFileSourceType != vfSrcFile)
        return;
    if (AValue)
        ArmWatch();
    else
        StopWatches();
}

void TNyBinHex::SetSharedNotification(TNyFileNotification *AValue)
{
    // Done before the pointer changes, so that the view no longer listens to the old one.
    StopWatches();
    FSharedNotif = AValue;
    if (FAutoReload && !FFileName.isEmpty() && FFileSourceType == vfSrcFile)
        ArmWatch();
}

// Starts one of three watches: the shared one if it was given, a timer that checks the file, or
// the view's own notification. They all lead to FileChanged.
void TNyBinHex::ArmWatch()
{
    try {
        if (FSharedNotif) {
            // A shared watch that already follows this file is left running, since others may be
            // listening to it.
            if (FSharedNotif->FileName() != FFileName || !FSharedNotif->Enabled()) {
                FSharedNotif->Stop();
                FSharedNotif->SetFileName(FFileName);
                FSharedNotif->Start();
            }
            // Taken off before it is made again; with two connections each change would reload the
            // file twice.
            disconnect(FSharedConnection);
            FSharedConnection = connect(FSharedNotif, &TNyFileNotification::OnChanged, this, &TNyBinHex::FileChanged);
        } else if (FAutoReloadSimple) {
            FNotif2->Timer()->stop();
            FNotif2->Timer()->setInterval(FAutoReloadSimpleTime);
            FNotif2->SetFileName(FFileName);
            FNotif2->Timer()->start();
        } else {
            // Switched off while the name changes, then on again for the new file.
            FNotif->SetEnabled(false);
            FNotif->SetFileName(FFileName);
            FNotif->SetEnabled(true);
        }
    } catch (const std::exception &error) {
        // The file went between opening and watching: the next open re-arms.
        qWarning("%s", error.what());
    }
}

void TNyBinHex::StopWatches()
{
    // A shared watch is its owner's to stop: the view only stops listening.
    disconnect(FSharedConnection);
    FNotif->SetEnabled(false);
    FNotif2->Timer()->stop();
}

void TNyBinHex::FileChanged()
{
    if (FMouseDown) {
        // Reloading under a drag would move the text away; it waits for the release.
        FReloadPending = true;
        return;
    }
    const QPointer<TNyBinHex> self(this);
    // The count is above 0 during a drawing and during a reload, whose message boxes run an event
    // loop and may let the next change in. Such a change starts no second reload.
    if (FLockCount == 0) {
        ++FLockCount;
        try {
            // A file that has gone empties the view and ends the watch; the name is cleared too,
            // so that opening the same name later counts as new.
            if (!FFileName.isEmpty() && IsExistingFile(FFileName)) {
                OpenSourceFile(false);
            } else {
                StopWatches();
                FFileName.clear();
                CloseSource();
            }
            Redraw();
        } catch (const std::exception &error) {
            qWarning("%s", error.what());
        }
        // A box or a signal during the reload may have led to the view's deletion, and then not
        // even the counter may be touched.
        if (!self)
            return;
        --FLockCount;
        if (FAutoReloadBeep)
            QApplication::beep();
    }
    // Sent for a change that started no reload as well, but not for one that waits for the end of
    // a drag.
    Q_EMIT OnFileReload();
}

} // namespace viewer
