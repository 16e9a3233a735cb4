/*
 * Reads bytes and text lines from a QIODevice through one fixed buffer, and works out the
 * character set and line-break style of text on the way. FBufp is the next unread byte in the
 * buffer and FBytesLeft the number of unread bytes after it; the buffered reads refill through
 * FillBuffer when these run out. The device itself stands ahead of the caller by FBytesLeft bytes,
 * so a direct read or a seek has to drop the buffer first. The wide reader detects the character
 * set during construction, then GetWideLine skips the byte-order mark and runs a shared line loop
 * over bytes or UTF-16 units.
 */
#include "foundation/uBufferedStreamReader.h"

#include <QIODevice>
#include <QStringDecoder>

#include <cstring>
#include <new>

namespace foundation {

namespace {

constexpr char16_t LineFeed = 10;
constexpr char16_t CarriageReturn = 13;
constexpr char16_t ReplacementCharacter = 0xFFFD;

// Being noreturn lets Write, which has a result type, consist of this call alone.
[[noreturn]] void refuse(const char *operation)
{
    throw EBufferedStreamReader(std::string(operation) + ": illegal operation on a buffered reader");
}

[[noreturn]] void raiseReadError(const QIODevice *stream)
{
    throw EBufferedStreamReader("Cannot read the file: " + stream->errorString().toStdString());
}

bool looksBinary(const QByteArray &head)
{
    for (const char c : head) {
        // Compared unsigned, because where char is signed a byte such as 0xE9 would be -23 and
        // count as a control character.
        const auto byte = static_cast<unsigned char>(c);
        // Tab, LF and CR are the control characters text may hold; bytes from 128 up pass as text,
        // and so does an empty head.
        if (byte < 32 && byte != 9 && byte != 10 && byte != 13)
            return true;
    }
    return false;
}

QString decodeAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::System);
    return decoder.decode(bytes);
}

QString decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder converts lazily, so the result must become a QString here, before hasError is
    // asked. One invalid sequence sends the whole of these bytes to the locale's decoder.
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? decodeAnsi(bytes) : text;
}

} // namespace

TBufferedStreamReader::TBufferedStreamReader(QIODevice *AStream, bool AOwned, qint32 ABufSize)
    : FStream(AStream)
    , FOwnStream(AOwned)
    // Two bytes at least, so that one UTF-16 unit always fits.
    , FBufSize(qMax<qint32>(ABufSize, 2))
{
    if (!AStream)
        throw EBufferedStreamReader("TBufferedStreamReader.Create: need a valid TFileStream");
    FBuffer.reset(new (std::nothrow) char[size_t(FBufSize)]);
    // The destructor does not run when its own constructor throws, so an owned stream has to be
    // deleted here.
    if (!FBuffer) {
        if (FOwnStream)
            delete FStream;
        throw EBufferedStreamReader("TBufferedStreamReader.Create: AllocBuffer out of memory");
    }
}

TBufferedStreamReader::~TBufferedStreamReader()
{
    if (FOwnStream)
        delete FStream;
}

void TBufferedStreamReader::FillBuffer()
{
    // The ranges may overlap, hence memmove. With a buffer of 8 and one unread byte at index 7,
    // that byte moves to 0 and up to 7 new ones follow it.
    if (FBytesLeft > 0 && FBufp > 0)
        std::memmove(FBuffer.get(), FBuffer.get() + FBufp, size_t(FBytesLeft));
    FBufp = 0;
    const qint64 got = FStream->read(FBuffer.get() + FBytesLeft, FBufSize - FBytesLeft);
    if (got < 0)
        raiseReadError(FStream);
    // A read of zero bytes leaves FBytesLeft as it was, which callers take as the end of the
    // stream.
    FBytesLeft += qint32(got);
}

// Valid only for bytes still in the buffer: a refill overwrites what was consumed before it, so
// callers give back just the unit they took last.
void TBufferedStreamReader::UngetBytes(qint32 ACount)
{
    FBufp -= ACount;
    FBytesLeft += ACount;
}

QByteArray TBufferedStreamReader::ReadStreamDirect(qint64 ACount)
{
    QByteArray bytes(ACount, Qt::Uninitialized);
    const qint64 got = FStream->read(bytes.data(), ACount);
    if (got < 0)
        raiseReadError(FStream);
    bytes.truncate(got);
    return bytes;
}

qint32 TBufferedStreamReader::GetChar()
{
    if (FBytesLeft == 0)
        FillBuffer();
    if (FBytesLeft == 0)
        return -1;
    --FBytesLeft;
    return static_cast<unsigned char>(FBuffer[FBufp++]);
}

qint64 TBufferedStreamReader::GetLine(QByteArray &VString, bool AStripDelimiter)
{
    VString.clear();
    bool started = false;
    bool ended = false;
    while (!ended) {
        // The delimiter may be split between two fills: "ab" CR ends one, LF starts the next. The
        // loop keeps appending to the same line until the whole delimiter is at its end.
        if (FBytesLeft == 0)
            FillBuffer();
        if (FBytesLeft == 0)
            break;
        started = true;
        ended = TakeLineSpan(VString);
    }
    if (!started)
        return -1;
    // A last line that simply runs out of data has no delimiter to remove.
    if (ended && AStripDelimiter)
        VString.chop(FLineDelimiter.size());
    return VString.size();
}

bool TBufferedStreamReader::TakeLineSpan(QByteArray &VString)
{
    const char *start = FBuffer.get() + FBufp;
    // An empty delimiter never matches, so the rest of the stream becomes one line.
    const void *last =
        FLineDelimiter.isEmpty() ? nullptr : std::memchr(start, FLineDelimiter.back(), size_t(FBytesLeft));
    const qint32 count = last ? qint32(static_cast<const char *>(last) - start) + 1 : FBytesLeft;
    VString.append(start, count);
    FBufp += count;
    FBytesLeft -= count;
    // Tested on the collected line, not the buffer, so a CR from an earlier fill counts, while a
    // lone LF does not end a CR LF line.
    return last && VString.endsWith(FLineDelimiter);
}

qint64 TBufferedStreamReader::Read(char *VBuffer, qint64 ACount)
{
    qint64 delivered = 0;
    while (delivered < ACount) {
        if (FBytesLeft == 0) {
            FillBuffer();
            if (FBytesLeft == 0)
                break;
        }
        const qint32 chunk = qint32(qMin<qint64>(FBytesLeft, ACount - delivered));
        std::memcpy(VBuffer + delivered, FBuffer.get() + FBufp, size_t(chunk));
        FBufp += chunk;
        FBytesLeft -= chunk;
        delivered += chunk;
    }
    return delivered;
}

QByteArray TBufferedStreamReader::ReadString(qint32 ACount)
{
    QByteArray bytes(qMax(ACount, 0), Qt::Uninitialized);
    // Read may deliver less at the end of the stream; the result shrinks to what came.
    bytes.truncate(Read(bytes.data(), bytes.size()));
    return bytes;
}

qint64 TBufferedStreamReader::Seek(qint64 AOffset, TSeekOrigin AOrigin)
{
    switch (AOrigin) {
    case soBeginning: SetPosition(AOffset); break;
    case soCurrent: SetPosition(Position() + AOffset); break;
    case soEnd: SetPosition(Size() + AOffset); break;
    }
    return Position();
}

QByteArray TBufferedStreamReader::DataString()
{
    // Emptying the buffer first puts the device at 0, so the direct read misses nothing.
    SetPosition(0);
    return ReadStreamDirect(Size());
}

qint64 TBufferedStreamReader::Size() const
{
    return FStream->size();
}

qint64 TBufferedStreamReader::Position() const
{
    // With 100 bytes taken from the device and 30 still unread in the buffer, the logical position
    // is 70.
    return FStream->pos() - FBytesLeft;
}

void TBufferedStreamReader::SetPosition(qint64 APosition)
{
    // Buffered bytes belong to the old place and must go before the device moves. A negative
    // target becomes 0.
    FBufp = 0;
    FBytesLeft = 0;
    FStream->seek(qMax<qint64>(APosition, 0));
}

void TBufferedStreamReader::Flush() { refuse("Flush"); }
void TBufferedStreamReader::FlushBuffer() { refuse("FlushBuffer"); }
void TBufferedStreamReader::PutChar(char) { refuse("PutChar"); }
void TBufferedStreamReader::PutLine(const QByteArray &) { refuse("PutLine"); }
void TBufferedStreamReader::SetSize(qint64) { refuse("SetSize"); }
qint64 TBufferedStreamReader::Write(const char *, qint64) { refuse("Write"); }
void TBufferedStreamReader::WriteString(const QByteArray &) { refuse("WriteString"); }

TWideBufferedStreamReader::TWideBufferedStreamReader(QIODevice *AStream, bool AOwned, qint32 ABufSize)
    : TBufferedStreamReader(AStream, AOwned, ABufSize)
{
    const qint64 startPosition = FStream->pos();
    // The mark is looked for at the very start, wherever the stream stood. Reading past the buffer
    // keeps it empty, so restoring the device position is enough.
    FStream->seek(0);
    DetectCharSet();
    FStream->seek(startPosition);
}

void TWideBufferedStreamReader::DetectCharSet()
{
    const QByteArray head = ReadStreamDirect(qMax<qint64>(FMaxLineLength, 3));
    if (head.startsWith("\xFF\xFE"))
        FCharSet = csUnicode;
    else if (head.startsWith("\xFE\xFF"))
        FCharSet = csUnicodeSwapped;
    else if (head.startsWith("\xEF\xBB\xBF"))
        FCharSet = csUtf8;
    else
        FCharSet = csAnsi;
    // The binary test is confined to streams without a mark, since UTF-16 text normally contains
    // zero bytes.
    FFileTypeFamily = FCharSet == csAnsi && looksBinary(head.left(FMaxLineLength)) ? ftfBinary : ftfText;
}

void TWideBufferedStreamReader::SetMaxLineLength(quint16 AValue)
{
    if (AValue > MaxLineLengthLimit)
        throw std::runtime_error("Please choose a shorter line length value. Maximum autorized : 2048");
    FMaxLineLength = AValue;
}

std::optional<char16_t> TWideBufferedStreamReader::GetWideChar(bool bSwapBytes)
{
    // One leftover byte is kept by the refill and joined with the next, so a unit split between
    // two fills is read whole.
    if (FBytesLeft < 2)
        FillBuffer();
    if (FBytesLeft == 0)
        return std::nullopt;
    if (FBytesLeft == 1) {
        // Half a code unit at the very end of the stream.
        ++FBufp;
        FBytesLeft = 0;
        // Tells GetWideLine how many bytes to give back, as this unit took one byte, not two.
        FLastUnitBytes = 1;
        return ReplacementCharacter;
    }
    const auto first = static_cast<unsigned char>(FBuffer[FBufp]);
    const auto second = static_cast<unsigned char>(FBuffer[FBufp + 1]);
    FBufp += 2;
    FBytesLeft -= 2;
    FLastUnitBytes = 2;
    // Bytes 41 00 give U+0041 unswapped; 00 41 give the same when swapped.
    return bSwapBytes ? char16_t((first << 8) | second) : char16_t((second << 8) | first);
}

void TWideBufferedStreamReader::RecordEOLStyle(TEOLStyle AStyle)
{
    // The first break sets the style and a different one makes it esMixed, which then stays, as no
    // caller passes esMixed.
    if (FEOLStyle == esUnknown)
        FEOLStyle = AStyle;
    else if (FEOLStyle != AStyle)
        FEOLStyle = esMixed;
}

// The line loop shared by byte and UTF-16 lines. A break is CR LF, LF
// (swallowing one CR right after it) or a lone CR; a break that ends the
// stream records no style, as nothing follows to tell its kind.
template <typename Line, typename GetUnit, typename UngetUnit>
qint64 TWideBufferedStreamReader::ReadLineOfUnits(Line &VLine, GetUnit getUnit, UngetUnit ungetUnit)
{
    VLine.clear();
    auto unit = getUnit();
    if (!unit)
        return -1;
    // A starting capacity, not a limit; longer lines grow.
    VLine.reserve(FMaxLineLength);
    while (unit) {
        const char16_t value = char16_t(*unit);
        if (value == LineFeed || value == CarriageReturn) {
            // The kind of break shows only in the unit after it. In "a" CR "b" the "b" is read,
            // given back and starts the next line.
            const auto next = getUnit();
            if (next) {
                const char16_t following = char16_t(*next);
                if (value == LineFeed) {
                    RecordEOLStyle(esUnix);
                    if (following != CarriageReturn)
                        ungetUnit();
                } else if (following == LineFeed) {
                    RecordEOLStyle(esDos);
                } else {
                    ungetUnit();
                    RecordEOLStyle(esMac);
                }
            }
            break;
        }
        VLine.append(*unit);
        unit = getUnit();
    }
    return VLine.size();
}

qint64 TWideBufferedStreamReader::GetLine(QByteArray &VString)
{
    return ReadLineOfUnits(
        VString,
        [this]() -> std::optional<char> {
            const qint32 byte = GetChar();
            // GetChar answers 0 to 255 for data, so a 0xFF byte is not mistaken for the end.
            return byte < 0 ? std::nullopt : std::optional<char>(char(byte));
        },
        [this] { UngetBytes(1); });
}

void TWideBufferedStreamReader::SkipByteOrderMark()
{
    // Runs before each line but moves only while the position is still at the mark.
    if ((FCharSet == csUnicode || FCharSet == csUnicodeSwapped) && Position() == 0)
        SetPosition(2);
    else if (FCharSet == csUtf8 && Position() < 3)
        SetPosition(3);
}

qint64 TWideBufferedStreamReader::GetWideLine(QString &VString)
{
    SkipByteOrderMark();
    if (FCharSet == csAnsi || FCharSet == csUtf8) {
        QByteArray bytes;
        // Splitting before decoding is sound for UTF-8, where bytes 10 and 13 never occur inside a
        // longer sequence, and it hands the decoder whole characters.
        if (GetLine(bytes) < 0) {
            VString.clear();
            return -1;
        }
        VString = FCharSet == csUtf8 ? decodeUtf8(bytes) : decodeAnsi(bytes);
        return VString.size();
    }
    const bool swapBytes = FCharSet == csUnicodeSwapped;
    return ReadLineOfUnits(
        VString, [this, swapBytes] { return GetWideChar(swapBytes); },
        [this] { UngetBytes(FLastUnitBytes); });
}

} // namespace foundation
