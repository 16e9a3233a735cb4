#include "tools/DiffTextFile.h"

#include <QStringEncoder>
#include <QStringView>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace tools {

using namespace foundation;

namespace {

constexpr char16_t LineFeed = u'\n';
constexpr char16_t CarriageReturn = u'\r';

QByteArray ByteOrderMark(TStreamCharSet charSet)
{
    switch (charSet) {
    case csUnicode:
        return QByteArrayLiteral("\xFF\xFE");
    case csUnicodeSwapped:
        return QByteArrayLiteral("\xFE\xFF");
    case csUtf8:
        return QByteArrayLiteral("\xEF\xBB\xBF");
    case csAnsi:
        break;
    }
    return {};
}

QStringConverter::Encoding EncodingOf(TStreamCharSet charSet)
{
    switch (charSet) {
    case csUnicode:
        return QStringConverter::Utf16LE;
    case csUnicodeSwapped:
        return QStringConverter::Utf16BE;
    case csUtf8:
        return QStringConverter::Utf8;
    case csAnsi:
        break;
    }
    return QStringConverter::System;
}

TStreamCharSet CharSetOf(const QByteArray &bytes)
{
    for (const TStreamCharSet charSet : {csUnicode, csUnicodeSwapped, csUtf8}) {
        if (bytes.startsWith(ByteOrderMark(charSet)))
            return charSet;
    }
    return csAnsi;
}

// The next CR or LF from a position on. Line feeds are searched one by one,
// carriage returns (rare in most files) only again once passed, each with
// the library's vectorised search.
template <class Unit>
class TBreakFinder {
public:
    TBreakFinder(const Unit *begin, const Unit *end)
        : FEnd(end)
        , FLineFeed(Find(begin, LineFeed))
        , FCarriageReturn(Find(begin, CarriageReturn))
    {
    }

    const Unit *Next(const Unit *from)
    {
        if (FLineFeed < from)
            FLineFeed = Find(from, LineFeed);
        if (FCarriageReturn < from)
            FCarriageReturn = Find(from, CarriageReturn);
        return std::min(FLineFeed, FCarriageReturn);
    }

private:
    const Unit *Find(const Unit *from, char16_t unit) const
    {
        if constexpr (sizeof(Unit) == 1) {
            const void *found = std::memchr(from, unit, size_t(FEnd - from));
            return found ? static_cast<const Unit *>(found) : FEnd;
        } else {
            const qsizetype at = QStringView(from, FEnd).indexOf(QChar(unit));
            return at < 0 ? FEnd : from + at;
        }
    }

    const Unit *FEnd;
    const Unit *FLineFeed;
    const Unit *FCarriageReturn;
};

void RecordEOLStyle(TDiffTxtFileFormat &format, TEOLStyle style)
{
    if (format.EOLStyle == esUnknown)
        format.EOLStyle = style;
    else if (format.EOLStyle != style)
        format.EOLStyle = esMixed;
}

// How far one split got: the units it consumed, and how many of those left
// are known to hold no break.
struct TSplit {
    qsizetype Consumed = 0;
    qsizetype BreakFree = 0;
};

// Calls onLine(begin, end) for each line of the units whose end is known:
// one ended by a break that is not the last unit (what follows tells its
// kind), or any line at the end of the file. A break is CR LF, LF (taking
// one CR right after it along) or a lone CR; a break that ends the file
// tells no style. The first breakFree units hold no break. Tallies the
// breaks, and clears FinalLineBreak when the file ends inside a line.
template <class Unit, class OnLine>
TSplit SplitLines(const Unit *begin, const Unit *end, qsizetype breakFree, bool atEnd, TDiffTxtFileFormat &format,
                  TDiffTxtFileReader::TBreaks &breaks, OnLine onLine)
{
    TBreakFinder<Unit> finder(begin + breakFree, end);
    const Unit *line = begin;
    while (line < end) {
        const Unit *at = finder.Next(line);
        if (at == end || (at + 1 == end && !atEnd)) {
            if (!atEnd)
                return {line - begin, at - line};
            onLine(line, end);
            format.FinalLineBreak = false;
            break;
        }
        onLine(line, at);
        qsizetype length = 1;
        if (at + 1 < end) {
            if (at[0] == LineFeed) {
                RecordEOLStyle(format, esUnix);
                length = at[1] == CarriageReturn ? 2 : 1;
            } else if (at[1] == LineFeed) {
                RecordEOLStyle(format, esDos);
                length = 2;
            } else {
                RecordEOLStyle(format, esMac);
            }
        }
        const auto sameBreak = [&] {
            return length == breaks.First.size() && std::equal(at, at + length, breaks.First.utf16());
        };
        if (breaks.First.isEmpty()) {
            for (const Unit *unit = at; unit < at + length; ++unit)
                breaks.First += QChar(char16_t(*unit));
        } else if (!sameBreak()) {
            breaks.Alike = false;
        }
        line = at + length;
    }
    return {end - begin, 0};
}

// The UTF-16 code units of the bytes; half a unit at the end of the file
// reads as U+FFFD.
QString Utf16Units(const QByteArray &bytes, TStreamCharSet charSet, bool atEnd)
{
    const qsizetype whole = bytes.size() / 2;
    const bool half = atEnd && bytes.size() % 2 != 0;
    QString units(whole + (half ? 1 : 0), Qt::Uninitialized);
    if (charSet == csUnicode)
        qFromLittleEndian<char16_t>(bytes.constData(), whole, units.data());
    else
        qFromBigEndian<char16_t>(bytes.constData(), whole, units.data());
    if (half)
        units[whole] = QChar::ReplacementCharacter;
    return units;
}

} // namespace

QByteArray EncodeDiffTxtLines(const QStringList &Lines, const TDiffTxtFileFormat &Format)
{
    QString text = Lines.join(Format.LineBreak);
    if (Format.FinalLineBreak && !Lines.isEmpty())
        text += Format.LineBreak;
    QStringEncoder encoder(EncodingOf(Format.CharSet), QStringEncoder::Flag::Stateless);
    return ByteOrderMark(Format.CharSet) + QByteArray(encoder.encode(text));
}

TDiffTxtFileReader::TDiffTxtFileReader(qint64 ExpectedSize)
    : FExpectedSize(ExpectedSize)
{
}

void TDiffTxtFileReader::Add(QByteArrayView Bytes)
{
    if (FInBlock) {
        if (MoveIntoBlock(Bytes)) {
            SplitBlock(false);
            return;
        }
        FInBlock = false;
        FPending = FText.Lines.Block().sliced(FBlockSplit).toByteArray();
    }
    FPending.append(Bytes);
    // Every byte-order mark is known by its first three bytes.
    if (!FCharSetKnown && FPending.size() < 3)
        return;
    if (!FCharSetKnown)
        DetectCharSet();
    SplitPending(false);
}

char *TDiffTxtFileReader::Room(qsizetype Size)
{
    return FInBlock ? FText.Lines.BlockRoom(Size) : nullptr;
}

void TDiffTxtFileReader::Added(qsizetype Count)
{
    const QByteArrayView added = FText.Lines.TakeRoom(Count);
    FBlockPendingAscii = FBlockPendingAscii && IsAsciiLine(added);
    SplitBlock(false);
}

TDiffTxtFileText TDiffTxtFileReader::Finish()
{
    if (!FCharSetKnown)
        DetectCharSet();
    FText.Format.FinalLineBreak = true;
    if (FInBlock)
        SplitBlock(true);
    else
        SplitPending(true);
    if (!FBreaks.First.isEmpty())
        FText.Format.LineBreak = FBreaks.First;
    FText.Format.RoundTrips = FBreaks.Alike && !FLossy;
    return std::move(FText);
}

void TDiffTxtFileReader::DetectCharSet()
{
    const TStreamCharSet charSet = CharSetOf(FPending.first(std::min<qsizetype>(FPending.size(), 3)));
    FText.Format.CharSet = charSet;
    if (charSet == csAnsi || charSet == csUtf8)
        FText.Lines = TDiffTxtLines(charSet);
    DropPending(ByteOrderMark(charSet).size());
    FCharSetKnown = true;
    ReserveLines();
    if ((charSet == csAnsi || charSet == csUtf8) && MoveIntoBlock(FPending)) {
        FInBlock = true;
        FPending.clear();
    }
}

bool TDiffTxtFileReader::MoveIntoBlock(QByteArrayView bytes)
{
    if (!FText.Lines.AppendBlock(bytes))
        return false;
    FBlockPendingAscii = FBlockPendingAscii && IsAsciiLine(bytes);
    return true;
}

// As many lines as the share of line feeds in the first bytes promises for
// the whole file, a quarter more to spare: room not used costs nothing.
// Never more than one line a byte. Lines of UTF-16 are strings, which are
// counted as they come.
void TDiffTxtFileReader::ReserveLines()
{
    if (FExpectedSize <= 0 || FPending.isEmpty())
        return;
    const double feedShare = double(FPending.count('\n') + 1) / double(FPending.size());
    const auto lines = qsizetype(std::min(double(FExpectedSize), feedShare * double(FExpectedSize) * 1.25)) + 1;
    if (FText.Format.CharSet == csAnsi || FText.Format.CharSet == csUtf8)
        FText.Lines.ReserveEncoded(lines, FExpectedSize);
}

void TDiffTxtFileReader::SplitPending(bool atEnd)
{
    TDiffTxtFileFormat &format = FText.Format;
    if (format.CharSet == csUnicode || format.CharSet == csUnicodeSwapped) {
        const QString units = Utf16Units(FPending, format.CharSet, atEnd);
        FLossy = FLossy || units.size() * 2 > FPending.size();
        const QStringView view(units);
        const TSplit split = SplitLines(view.utf16(), view.utf16() + view.size(), FPendingBreakFree / 2, atEnd, format,
                                        FBreaks, [this](const char16_t *begin, const char16_t *end) {
                                            Keep(QString(reinterpret_cast<const QChar *>(begin), end - begin));
                                        });
        DropPending(std::min(FPending.size(), split.Consumed * 2));
        FPendingBreakFree = split.BreakFree * 2;
        return;
    }
    if (FInBlock) {
        SplitBlock(atEnd);
        return;
    }
    const TSplit split = SplitLines(FPending.cbegin(), FPending.cend(), FPendingBreakFree, atEnd, format, FBreaks,
                                    [this](const char *begin, const char *end) {
                                        KeepEncoded(QByteArrayView(begin, end - begin));
                                    });
    DropPending(split.Consumed);
    FPendingBreakFree = split.BreakFree;
}

// Pending bytes known to be ASCII make every line split off them ASCII;
// otherwise each line is looked at, and what stays pending again.
void TDiffTxtFileReader::SplitBlock(bool atEnd)
{
    const QByteArrayView block = FText.Lines.Block();
    const char *const base = block.data();
    const bool ascii = FBlockPendingAscii;
    const TSplit split = SplitLines(base + FBlockSplit, base + block.size(), FPendingBreakFree, atEnd, FText.Format,
                                    FBreaks, [&](const char *begin, const char *end) {
                                        KeepBlockLine(begin - base, end - base,
                                                      ascii || IsAsciiLine(QByteArrayView(begin, end - begin)));
                                    });
    FBlockSplit += split.Consumed;
    FPendingBreakFree = split.BreakFree;
    if (!ascii)
        FBlockPendingAscii = IsAsciiLine(block.sliced(FBlockSplit));
}

// Moves what is left to the front of the same buffer, so that the next
// piece reuses its memory rather than growing it.
void TDiffTxtFileReader::DropPending(qsizetype count)
{
    const qsizetype left = FPending.size() - count;
    std::memmove(FPending.data(), FPending.constData() + count, size_t(left));
    FPending.resize(left);
}

// An ASCII line is as long as its bytes; any other is decoded once to
// learn its length and whether it decodes without loss.
void TDiffTxtFileReader::KeepEncoded(QByteArrayView line)
{
    const qsizetype index = FText.Lines.size();
    const bool ascii = FText.Lines.AppendEncoded(line);
    const qsizetype length = ascii ? line.size() : DecodeDiffTxtLine(line, FText.Format.CharSet, &FLossy).size();
    if (length > FLongestLength) {
        FLongestLength = length;
        FText.Longest = index;
    }
}

void TDiffTxtFileReader::KeepBlockLine(qsizetype begin, qsizetype end, bool ascii)
{
    const qsizetype index = FText.Lines.size();
    FText.Lines.AddBlockLine(begin, end, ascii);
    const QByteArrayView line = FText.Lines.Block().sliced(begin, end - begin);
    const qsizetype length = ascii ? line.size() : DecodeDiffTxtLine(line, FText.Format.CharSet, &FLossy).size();
    if (length > FLongestLength) {
        FLongestLength = length;
        FText.Longest = index;
    }
}

void TDiffTxtFileReader::Keep(QString &&line)
{
    if (line.size() > FLongestLength) {
        FLongestLength = line.size();
        FText.Longest = FText.Lines.size();
    }
    FText.Lines.append(line);
}

TDiffTxtFileText ReadDiffTxtFile(QByteArrayView Bytes)
{
    TDiffTxtFileReader reader(Bytes.size());
    reader.Add(Bytes);
    return reader.Finish();
}

} // namespace tools
