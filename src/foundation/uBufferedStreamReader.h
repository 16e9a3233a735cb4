#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <stdexcept>

class QIODevice;

namespace foundation {

// Raised by the readers: construction on no stream, a refused writing call,
// or a stream that fails to read.
class EBufferedStreamReader : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A stream read (or written) through a large buffer, line by line or byte by
// byte. The readers below implement the reading half.
class TBufferedStream {
public:
    virtual ~TBufferedStream() = default;

    virtual QByteArray ReadString(qint32 ACount) = 0;
    virtual void WriteString(const QByteArray &AString) = 0;
    virtual qint32 GetChar() = 0;
    virtual qint64 GetLine(QByteArray &VString, bool AStripDelimiter) = 0;
    virtual void PutChar(char AChar) = 0;
    virtual void PutLine(const QByteArray &AString) = 0;
    virtual void Flush() = 0;
    virtual QByteArray DataString() = 0;
    virtual QByteArray LineDelimiter() const = 0;
    virtual void SetLineDelimiter(const QByteArray &ADelimiter) = 0;

    virtual qint64 Read(char *VBuffer, qint64 ACount) = 0;
    virtual qint64 Write(const char *ABuffer, qint64 ACount) = 0;
    virtual qint64 Seek(qint64 AOffset, TSeekOrigin AOrigin) = 0;
    virtual void SetSize(qint64 ANewSize) = 0;
};

// Single-byte lines and bytes from a stream, through one buffer of the
// caller's size. Reading past the end never raises: GetChar and GetLine
// answer -1, Read delivers fewer bytes.
class TBufferedStreamReader : public TBufferedStream {
public:
    // AOwned: the reader deletes the stream when it is destroyed.
    TBufferedStreamReader(QIODevice *AStream, bool AOwned, qint32 ABufSize);
    ~TBufferedStreamReader() override;

    TBufferedStreamReader(const TBufferedStreamReader &) = delete;
    TBufferedStreamReader &operator=(const TBufferedStreamReader &) = delete;

    // The next byte (0..255), or -1 at the end of the stream.
    qint32 GetChar() override;
    // The next line up to and including LineDelimiter (CR LF unless set),
    // without it when AStripDelimiter; the result is its length in bytes, or
    // -1 at the end of the stream. Lines have no length limit, so their
    // length is a 64-bit count.
    qint64 GetLine(QByteArray &VString, bool AStripDelimiter) override;
    qint64 Read(char *VBuffer, qint64 ACount) override;
    QByteArray ReadString(qint32 ACount) override;
    // Positions relative to the logical position (what has been read so far),
    // from the start or from the end; discards the buffer.
    qint64 Seek(qint64 AOffset, TSeekOrigin AOrigin) override;
    // The whole stream from its start; afterwards the reader stands at the end.
    QByteArray DataString() override;
    QByteArray LineDelimiter() const override { return FLineDelimiter; }
    void SetLineDelimiter(const QByteArray &ADelimiter) override { FLineDelimiter = ADelimiter; }

    qint64 Size() const;
    qint64 Position() const;
    void SetPosition(qint64 APosition);

    // A reader writes nothing: each of these raises EBufferedStreamReader.
    void Flush() override;
    void FlushBuffer();
    void PutChar(char AChar) override;
    void PutLine(const QByteArray &AString) override;
    void SetSize(qint64 ANewSize) override;
    qint64 Write(const char *ABuffer, qint64 ACount) override;
    void WriteString(const QByteArray &AString) override;

protected:
    // Keeps the unread bytes, moved to the front, and appends what the
    // stream gives; raises when the stream fails.
    void FillBuffer();
    // Gives back the last ACount bytes taken from the buffer.
    void UngetBytes(qint32 ACount);
    // Raw bytes of the stream read without the buffer; raises on failure.
    QByteArray ReadStreamDirect(qint64 ACount);
    // Moves the buffered bytes up to the next last byte of the delimiter (or
    // all of them) to the line; true when the line now ends with the delimiter.
    bool TakeLineSpan(QByteArray &VString);

    QIODevice *FStream;
    bool FOwnStream;
    qint32 FBufSize;
    std::unique_ptr<char[]> FBuffer;
    qint32 FBufp = 0;
    qint32 FBytesLeft = 0;
    QByteArray FLineDelimiter = QByteArrayLiteral("\r\n");
};

enum TStreamCharSet { csAnsi, csUnicode, csUnicodeSwapped, csUtf8 };
enum TEOLStyle { esUnknown, esDos, esUnix, esMac, esMixed };
enum TFileTypeFamily { ftfBinary, ftfText };

// Text lines as UTF-16 from a stream whose character set is told by its
// byte-order mark: FF FE UTF-16 little-endian, FE FF big-endian, EF BB BF
// UTF-8, none the locale's ANSI code page (UTF-8 on a UTF-8 locale). Lines
// end at CR LF, LF, LF CR or a lone CR; a break at the end of the stream
// starts no further line, so the lines read are exactly the lines of the
// text and a line holding only a break comes back empty.
class TWideBufferedStreamReader : public TBufferedStreamReader {
public:
    static constexpr quint16 MaxLineLengthLimit = 2048;

    // Detects the character set and, for ANSI streams, text or binary; the
    // stream's position is kept.
    TWideBufferedStreamReader(QIODevice *AStream, bool AOwned, qint32 ABufSize);

    // The next line without its break (the byte-order mark skipped); the
    // result is its length in UTF-16 characters, or -1 at the end.
    qint64 GetWideLine(QString &VString);
    // The next line as raw bytes, split at the same breaks.
    using TBufferedStreamReader::GetLine;
    qint64 GetLine(QByteArray &VString);
    // The next UTF-16 code unit (big-endian when bSwapBytes), nothing at the
    // end; a lone last byte of the stream comes back as U+FFFD.
    std::optional<char16_t> GetWideChar(bool bSwapBytes);

    TStreamCharSet Charset() const { return FCharSet; }
    // Final only once the last line has been read.
    TEOLStyle EOLStyle() const { return FEOLStyle; }
    TFileTypeFamily FileTypeFamily() const { return FFileTypeFamily; }
    void SetFileTypeFamily(TFileTypeFamily AFamily) { FFileTypeFamily = AFamily; }
    // The size of the head of an ANSI stream that the text-or-binary test
    // looks at, and the line buffer's first size. Above 2048 raises
    // std::runtime_error.
    quint16 MaxLineLength() const { return FMaxLineLength; }
    void SetMaxLineLength(quint16 AValue);

private:
    void DetectCharSet();
    void SkipByteOrderMark();
    void RecordEOLStyle(TEOLStyle AStyle);
    template <typename Line, typename GetUnit, typename UngetUnit>
    qint64 ReadLineOfUnits(Line &VLine, GetUnit getUnit, UngetUnit ungetUnit);

    TStreamCharSet FCharSet = csAnsi;
    quint16 FMaxLineLength = MaxLineLengthLimit;
    TEOLStyle FEOLStyle = esUnknown;
    TFileTypeFamily FFileTypeFamily = ftfText;
    qint32 FLastUnitBytes = 0;
};

} // namespace foundation
