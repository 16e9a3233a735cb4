#include "tools/DiffTextLines.h"

#include "tools/Diff.h"

#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tools {

using namespace foundation;

namespace {

QStringConverter::Encoding DecoderEncoding(TStreamCharSet charSet)
{
    return charSet == csUtf8 ? QStringConverter::Utf8 : QStringConverter::System;
}

} // namespace

// All bytes or'ed together, a loop the compiler turns into vector code;
// a large text is looked at in blocks, so that one early byte ends it.
bool IsAsciiLine(QByteArrayView Line)
{
    constexpr qsizetype Block = 4096;
    const auto *bytes = reinterpret_cast<const unsigned char *>(Line.data());
    for (qsizetype at = 0; at < Line.size(); at += Block) {
        const qsizetype end = std::min(Line.size(), at + Block);
        unsigned char any = 0;
        for (qsizetype i = at; i < end; ++i)
            any |= bytes[i];
        if (any >= 0x80)
            return false;
    }
    return true;
}

QString DecodeDiffTxtLine(QByteArrayView Line, TStreamCharSet CharSet, bool *Lossy)
{
    if (IsAsciiLine(Line))
        return QString::fromLatin1(Line);
    QStringDecoder decoder(DecoderEncoding(CharSet), QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(Line);
    if (Lossy && (decoder.hasError() || Line.startsWith("\xEF\xBB\xBF")))
        *Lossy = true;
    return text;
}

TDiffTxtLines::TDiffTxtLines(const QStringList &Lines)
    : FStrings(Lines)
{
}

TDiffTxtLines::TDiffTxtLines(TStreamCharSet CharSet)
    : FEncoded(true)
    , FCharSet(CharSet)
    , FStarts{0}
{
}

void TDiffTxtLines::ReserveEncoded(qsizetype Lines, qsizetype Bytes)
{
    FStarts.reserve(Lines + 1);
    AskForLargePages(FStarts.constData(), FStarts.capacity() * qsizetype(sizeof(quint32)));
    // Exactly that size: a block rounded up beyond what the allocator
    // keeps for reuse would come fresh from the system every time.
    if (Bytes > FBytes.size()) {
        QByteArray bytes(Bytes, Qt::Uninitialized);
        AskForLargePages(bytes.constData(), bytes.size());
        std::memcpy(bytes.data(), FBytes.constData(), size_t(FBlockEnd));
        FBytes = bytes;
    }
}

bool TDiffTxtLines::AppendBlock(QByteArrayView Bytes)
{
    char *const room = BlockRoom(Bytes.size());
    if (!room)
        return false;
    if (!Bytes.isEmpty())
        std::memcpy(room, Bytes.data(), size_t(Bytes.size()));
    TakeRoom(Bytes.size());
    return true;
}

char *TDiffTxtLines::BlockRoom(qsizetype Size)
{
    const qint64 end = qint64(FBlockEnd) + Size;
    if (!FEncoded || end > std::numeric_limits<quint32>::max())
        return nullptr;
    if (end > FBytes.size())
        FBytes.resize(std::max(end, 2 * FBytes.size() + 4096));
    return FBytes.data() + FBlockEnd;
}

QByteArrayView TDiffTxtLines::TakeRoom(qsizetype Count)
{
    const QByteArrayView taken(FBytes.constData() + FBlockEnd, Count);
    FBlockEnd += Count;
    return taken;
}

// The entry past the last start is the end of the last line; it becomes
// the start of the new line, and the line's end the entry past it.
void TDiffTxtLines::AddBlockLine(qsizetype Begin, qsizetype End, bool Ascii)
{
    FStarts.last() = quint32(Begin);
    FStarts.append(quint32(End));
    FAllAscii = FAllAscii && Ascii;
}

// The block is sized ahead (its bytes past the last line unused and, until
// written, not even in memory), so a line costs a copy, not an insertion.
bool TDiffTxtLines::AppendEncoded(QByteArrayView Line)
{
    const bool ascii = IsAsciiLine(Line);
    const qint64 start = FEncoded ? qint64(FStarts.constLast()) : 0;
    const qint64 end = start + Line.size();
    // Starts are 32-bit; lines beyond 4 GiB of text are kept as strings.
    if (!FEncoded || end > std::numeric_limits<quint32>::max()) {
        MakeStrings();
        FStrings.append(DecodeDiffTxtLine(Line, FCharSet));
        return ascii;
    }
    if (end > FBytes.size())
        FBytes.resize(std::max(end, 2 * FBytes.size() + 4096));
    if (!Line.isEmpty())
        std::memcpy(FBytes.data() + start, Line.data(), size_t(Line.size()));
    FStarts.append(quint32(end));
    FBlockEnd = end;
    FAllAscii = FAllAscii && ascii;
    return ascii;
}

qsizetype TDiffTxtLines::size() const
{
    return FEncoded ? FStarts.size() - 1 : FStrings.size();
}

QByteArrayView TDiffTxtLines::Bytes(qsizetype Index) const
{
    const qint64 start = FStarts[Index];
    qint64 end = FStarts[Index + 1];
    const char *const bytes = FBytes.constData();
    if (Index + 2 < FStarts.size()) {
        while (end > start && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
            --end;
    }
    return QByteArrayView(bytes + start, end - start);
}

QString TDiffTxtLines::value(qsizetype Index) const
{
    if (Index < 0 || Index >= size())
        return {};
    return FEncoded ? DecodeDiffTxtLine(Bytes(Index), FCharSet) : FStrings[Index];
}

QStringList TDiffTxtLines::toStringList() const
{
    if (!FEncoded)
        return FStrings;
    QStringList strings;
    strings.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        strings.append(value(i));
    return strings;
}

void TDiffTxtLines::MakeStrings()
{
    if (!FEncoded)
        return;
    FStrings = toStringList();
    FEncoded = false;
    FBytes = {};
    FStarts = {};
    FBlockEnd = 0;
}

void TDiffTxtLines::append(const QString &Line)
{
    MakeStrings();
    FStrings.append(Line);
}

void TDiffTxtLines::insert(qsizetype Index, const QString &Line)
{
    MakeStrings();
    FStrings.insert(Index, Line);
}

void TDiffTxtLines::replace(qsizetype Index, const QString &Line)
{
    MakeStrings();
    FStrings.replace(Index, Line);
}

void TDiffTxtLines::removeAt(qsizetype Index)
{
    MakeStrings();
    FStrings.removeAt(Index);
}

void TDiffTxtLines::clear()
{
    *this = TDiffTxtLines();
}

// An ASCII line without normalization hashes as its characters widened to
// UTF-16, which needs no string of its own.
QList<quint32> TDiffTxtLines::Hashes(bool IgnoreCase, bool IgnoreBlanks) const
{
    QList<quint32> hashes;
    hashes.reserve(size());
    AskForLargePages(hashes.constData(), hashes.capacity() * qsizetype(sizeof(quint32)));
    const bool plain = FEncoded && !IgnoreCase && !IgnoreBlanks;
    QVarLengthArray<char16_t, 1024> widened;
    for (qsizetype i = 0; i < size(); ++i) {
        const QByteArrayView bytes = plain ? Bytes(i) : QByteArrayView();
        if (plain && (FAllAscii || IsAsciiLine(bytes))) {
            // Widened in one reused buffer, a copy the compiler vectorises.
            widened.resize(bytes.size());
            std::copy(reinterpret_cast<const unsigned char *>(bytes.data()),
                      reinterpret_cast<const unsigned char *>(bytes.data()) + bytes.size(), widened.data());
            hashes.append(HashUtf16(QStringView(widened.data(), widened.size())));
        } else {
            hashes.append(HashLine(value(i), IgnoreCase, IgnoreBlanks));
        }
    }
    return hashes;
}

// Equal bytes of one character set decode alike; different ones differ
// unless decoding made them alike (invalid bytes, a dropped mark).
bool TDiffTxtLines::SameLine(qsizetype Index, const TDiffTxtLines &Other, qsizetype OtherIndex, bool IgnoreCase,
                             bool IgnoreBlanks) const
{
    if (FEncoded && Other.FEncoded && FCharSet == Other.FCharSet && !IgnoreCase && !IgnoreBlanks) {
        const QByteArrayView bytes = Bytes(Index);
        const QByteArrayView otherBytes = Other.Bytes(OtherIndex);
        if (bytes == otherBytes)
            return true;
        if ((FAllAscii || IsAsciiLine(bytes)) && (Other.FAllAscii || IsAsciiLine(otherBytes)))
            return false;
    }
    return tools::SameLine(value(Index), Other.value(OtherIndex), IgnoreCase, IgnoreBlanks);
}

bool TDiffTxtLines::operator==(const TDiffTxtLines &Other) const
{
    if (size() != Other.size())
        return false;
    for (qsizetype i = 0; i < size(); ++i) {
        if (!SameLine(i, Other, i, false, false))
            return false;
    }
    return true;
}

bool operator==(const TDiffTxtLines &Lines, const QStringList &Strings)
{
    if (Lines.size() != Strings.size())
        return false;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        if (Lines.value(i) != Strings[i])
            return false;
    }
    return true;
}

} // namespace tools
