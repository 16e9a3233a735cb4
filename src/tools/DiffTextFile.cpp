#include "tools/DiffTextFile.h"

#include <QStringDecoder>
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

// Calls onLine(begin, end) for each line of the units. A break is CR LF,
// LF (taking one CR right after it along) or a lone CR; a break that ends
// the text tells no style, as nothing follows to tell its kind. Fills in
// the style, the first break and whether the text ends with a break; false
// when the breaks are not all the same.
template <class Unit, class OnLine>
bool SplitLines(const Unit *begin, const Unit *end, TDiffTxtFileFormat &format, OnLine onLine)
{
    TBreakFinder<Unit> finder(begin, end);
    const Unit *firstBreak = nullptr;
    qsizetype firstBreakLength = 0;
    bool breaksAlike = true;
    format.FinalLineBreak = true;
    for (const Unit *line = begin; line < end;) {
        const Unit *at = finder.Next(line);
        onLine(line, at);
        if (at == end) {
            format.FinalLineBreak = false;
            break;
        }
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
        if (!firstBreak) {
            firstBreak = at;
            firstBreakLength = length;
        } else if (length != firstBreakLength || !std::equal(at, at + length, firstBreak)) {
            breaksAlike = false;
        }
        line = at + length;
    }
    if (firstBreak) {
        format.LineBreak.clear();
        for (const Unit *unit = firstBreak; unit < firstBreak + firstBreakLength; ++unit)
            format.LineBreak += QChar(char16_t(*unit));
    }
    return breaksAlike;
}

bool IsAscii(const char *begin, const char *end)
{
    unsigned char any = 0;
    for (const char *byte = begin; byte < end; ++byte)
        any |= static_cast<unsigned char>(*byte);
    return any < 0x80;
}

// A line of an 8-bit text as a fresh decoder reads it: a byte-order mark at
// its start is dropped and invalid bytes become U+FFFD, so either makes the
// line lossy.
QString DecodeLine(const char *begin, const char *end, TStreamCharSet charSet, bool &lossy)
{
    const QByteArrayView bytes(begin, end - begin);
    QStringDecoder decoder(EncodingOf(charSet), QStringDecoder::Flag::Stateless);
    QString line = decoder.decode(bytes);
    lossy = lossy || decoder.hasError() || bytes.startsWith("\xEF\xBB\xBF");
    return line;
}

// The UTF-16 code units after the byte-order mark; half a unit at the end
// reads as U+FFFD.
QString Utf16Units(const QByteArray &bytes, TStreamCharSet charSet, bool &lossy)
{
    const qsizetype byteCount = bytes.size() - 2;
    const qsizetype whole = byteCount / 2;
    QString units(whole + byteCount % 2, Qt::Uninitialized);
    if (charSet == csUnicode)
        qFromLittleEndian<char16_t>(bytes.constData() + 2, whole, units.data());
    else
        qFromBigEndian<char16_t>(bytes.constData() + 2, whole, units.data());
    lossy = byteCount % 2 != 0;
    if (lossy)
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

TDiffTxtFileText ReadDiffTxtFile(const QByteArray &Bytes)
{
    TDiffTxtFileText text;
    TDiffTxtFileFormat &format = text.Format;
    format.CharSet = CharSetOf(Bytes);
    qsizetype longestLength = -1;
    const auto keep = [&](QString &&line) {
        if (line.size() > longestLength) {
            longestLength = line.size();
            text.Longest = text.Lines.size();
        }
        text.Lines.append(std::move(line));
    };
    bool lossy = false;
    bool breaksAlike = true;
    if (format.CharSet == csUnicode || format.CharSet == csUnicodeSwapped) {
        const QString units = Utf16Units(Bytes, format.CharSet, lossy);
        text.Lines.reserve(units.count(QChar(LineFeed)) + 1);
        const QStringView view(units);
        breaksAlike = SplitLines(view.utf16(), view.utf16() + view.size(), format,
                                 [&](const char16_t *begin, const char16_t *end) {
                                     keep(QString(reinterpret_cast<const QChar *>(begin), end - begin));
                                 });
    } else {
        const char *begin = Bytes.constData() + ByteOrderMark(format.CharSet).size();
        const char *end = Bytes.constData() + Bytes.size();
        const bool ascii = IsAscii(begin, end);
        text.Lines.reserve(std::count(begin, end, '\n') + 1);
        breaksAlike = SplitLines(begin, end, format, [&](const char *lineBegin, const char *lineEnd) {
            keep(ascii ? QString::fromLatin1(lineBegin, lineEnd - lineBegin)
                       : DecodeLine(lineBegin, lineEnd, format.CharSet, lossy));
        });
    }
    format.RoundTrips = breaksAlike && !lossy;
    return text;
}

} // namespace tools
