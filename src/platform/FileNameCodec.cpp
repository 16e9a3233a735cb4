/*
 * Converts between file names, which are arbitrary bytes, and QString without losing any byte.
 * Valid UTF-8 is decoded as usual; each other byte becomes a lone low surrogate, which valid UTF-8
 * can never produce, and TextToFileName turns it back into that byte. Both decoding functions
 * share one validator, so they agree on where a character ends. The URL and matching helpers start
 * from such text, one restoring the bytes, the other replacing the lone surrogates.
 */
#include "platform/FileNameCodec.h"

#include <algorithm>

namespace platform {

namespace {

// ASCII bytes are always valid, so only 0x80 to 0xFF are escaped, giving U+DC80 to U+DCFF.
constexpr char16_t EscapeBase = 0xDC00;
// Where bytes that are not UTF-8 stand when a name is matched: a plane of
// private characters.
constexpr char32_t PrivateStandInBase = 0xF0000;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence starting at `at`, or 0 when the byte
// there does not start one (overlong forms, encoded surrogates and code
// points above U+10FFFF are not valid).
int validSequenceLength(QByteArrayView bytes, qsizetype at, char32_t &codePoint)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    int length = 0;
    // The smallest code point that needs this length; anything below it is an overlong form. C0 80
    // decodes to 0, less than 0x80, and is rejected.
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, as the byte lambda does not check bounds; a sequence cut off by
    // the end of the name is invalid.
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3, then (3 << 6) | 0x29 gives
        // U+00E9.
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(QByteArray &out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.append(char(codePoint));
    } else if (codePoint < 0x800) {
        out.append(char(0xC0 | (codePoint >> 6)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.append(char(0xE0 | (codePoint >> 12)));
        out.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.append(char(0xF0 | (codePoint >> 18)));
        out.append(char(0x80 | ((codePoint >> 12) & 0x3F)));
        out.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

QString FileNameToText(const QByteArray &name)
{
    QString text;
    // Enough for any name, since no byte yields more than one UTF-16 unit; a four-byte sequence
    // gives two.
    text.reserve(name.size());
    for (qsizetype at = 0; at < name.size();) {
        char32_t codePoint = 0;
        const int length = validSequenceLength(name, at, codePoint);
        if (length == 0) {
            text.append(QChar(char16_t(EscapeBase + static_cast<unsigned char>(name[at]))));
            // Only one byte is passed over, so a valid character right after a bad byte is still
            // recognised.
            ++at;
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            text.append(QChar(QChar::highSurrogate(codePoint)));
            text.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            text.append(QChar(char16_t(codePoint)));
        }
        at += length;
    }
    return text;
}

// The caller must keep at below the size of the name. It moves on by at least one byte, so a loop
// over a name always ends.
char32_t NextFileNameChar(QByteArrayView name, qsizetype &at)
{
    char32_t codePoint = 0;
    const int length = validSequenceLength(name, at, codePoint);
    if (length == 0)
        return EscapeBase + static_cast<unsigned char>(name[at++]);
    at += length;
    return codePoint;
}

QByteArray TextToFileName(const QString &text)
{
    QByteArray name;
    name.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
            name.append(char(unit - EscapeBase));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendUtf8(name, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            // Skips the low half, which could look like an escaped byte: U+1F480 is D83D DC80, and
            // DC80 read by itself would become the byte 0x80.
            ++i;
        } else {
            // A stray surrogate cannot come from a decoded name; it is kept
            // as its three-byte form rather than dropped.
            appendUtf8(name, unit);
        }
    }
    return name;
}

QUrl FileUrlOf(const QString &path)
{
    // Encoding the bytes rather than the text keeps names that are not UTF-8: byte 0xE9 is written
    // %E9. The characters '%', '?' and '#' are encoded too, so they stay part of the path. The
    // path must be absolute, or its first component would be read as a host.
    return QUrl::fromEncoded("file://" + TextToFileName(path).toPercentEncoding("/!$&'()*+,;=:@"), QUrl::StrictMode);
}

QString FileNameTextForMatching(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); }))
        return text;
    QString result;
    result.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Proper pairs are copied whole, so that only unpaired surrogates are replaced.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
        } else if (c.isSurrogate()) {
            // Byte 0xE9, held as U+DCE9, becomes U+FDCE9. Different bytes stay different, but the
            // result is for matching only: TextToFileName would not turn it back into the byte.
            const char32_t standIn = PrivateStandInBase + c.unicode();
            result += QChar(QChar::highSurrogate(standIn));
            result += QChar(QChar::lowSurrogate(standIn));
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace platform
