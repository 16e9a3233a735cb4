/*
 * Converts bytes to and from text codes (hexadecimal, Base32, Base64 and its variants, UU, XX,
 * escapes) and swaps the byte order of words. Each format supplies a character table plus encode,
 * decode and validity methods that the public functions of TDECFormat call. Tables list the code
 * symbols first, in value order, and then characters that decoding may skip, so a position in the
 * table tells a digit from a separator. Derived formats such as HEXL and XX reuse the base
 * algorithm and change just the table through the virtual CharTableBinary. FormatClassRegistry
 * makes the formats available for lookup by name or identity.
 */
#include "tools/DECFormat.h"

#include "tools/DECCRC.h"
#include "tools/DECTypes.h"

#include <QtEndian>

#include <stdexcept>

namespace tools {

namespace {

const char *const HexSeparators = "()[]{},;:-_/\\*+\"'\t\n\r";
const char *const Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Yields the 63 characters from code 33 to 95; TFormat_UU puts a backquote in front to make 64.
QByteArray uuTail()
{
    QByteArray t;
    for (int c = '!'; c <= '_'; ++c)
        t.append(char(c));
    return t;
}

// Takes both letter cases, so HEX and HEXL decode each other's output; -1 marks a character that
// is no digit.
int hexValue(quint8 c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Bytes to 6-bit groups from the most significant bit; a partial group of
// 1 or 2 bytes gives 2 or 3 characters.
void encodeSixBit(const quint8 *src, int size, const char *alphabet, QByteArray &dest)
{
    // Appends to dest and writes no padding, which is left to the caller. The reserve rounds up to
    // whole groups of four.
    dest.reserve(dest.size() + (size + 2) / 3 * 4);
    int i = 0;
    for (; i + 3 <= size; i += 3) {
        const quint32 v = (quint32(src[i]) << 16) | (quint32(src[i + 1]) << 8) | src[i + 2];
        dest.append(alphabet[(v >> 18) & 63]).append(alphabet[(v >> 12) & 63])
            .append(alphabet[(v >> 6) & 63]).append(alphabet[v & 63]);
    }
    if (i < size) {
        // Missing bytes count as zero bits. The single byte 0x4D gives the values 19 and 16, "TQ"
        // in the Base64 alphabet.
        const quint32 v = (quint32(src[i]) << 16) | (i + 1 < size ? quint32(src[i + 1]) << 8 : 0);
        dest.append(alphabet[(v >> 18) & 63]).append(alphabet[(v >> 12) & 63]);
        if (i + 1 < size)
            dest.append(alphabet[(v >> 6) & 63]);
    }
}

// Collects 6-bit values into bytes, most significant bit first; leftover
// bits that do not make a whole byte are dropped.
class SixBitCollector {
public:
    // Expects a value from 0 to 63. Between calls FCount is 0, 2, 4 or 6, so one call completes at
    // most one byte. After 19 and 16, FBits is 1232 and FCount 12; shifting right by 4 gives 0x4D
    // and four bits stay pending. Bits already written remain above FCount and are masked off.
    void add(int value)
    {
        FBits = (FBits << 6) | quint32(value);
        FCount += 6;
        if (FCount >= 8) {
            FCount -= 8;
            FOut.append(char((FBits >> FCount) & 0xFF));
        }
    }
    QByteArray result() const { return FOut; }

private:
    quint32 FBits = 0;
    int FCount = 0;
    QByteArray FOut;
};

// Tests membership only, not length, order or padding; empty input passes.
bool allInTable(const quint8 *data, int size, const QByteArray &table)
{
    for (int i = 0; i < size; ++i)
        if (!table.contains(char(data[i])))
            return false;
    return true;
}

template<int WordSize>
void swapWords(const quint8 *src, int size, QByteArray &dest)
{
    // Input that is not a whole number of words leaves dest as it was, so a call through Encode or
    // Decode then returns an empty array.
    if (size % WordSize != 0)
        return;
    dest.resize(size);
    for (int i = 0; i < size; i += WordSize)
        for (int k = 0; k < WordSize; ++k)
            dest[i + k] = char(src[i + WordSize - 1 - k]);
}

// One plain int for all Radix64 encoding in the process, so change it while no other thread is
// encoding.
int radix64CharsPerLine = 76;

} // namespace

// ---- HEX and HEXL ----

QByteArray TFormat_HEX::CharTableBinary() const
{
    // The 16 digits must stay in front, because EncodeData takes the first 16 characters as its
    // digits. Both letter cases appear so that validation accepts either.
    return QByteArray("0123456789ABCDEFX$ abcdefhHx") + HexSeparators;
}

void TFormat_HEX::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    // The call is virtual: for a TFormat_HEXL object it returns the lower-case digits.
    const QByteArray digits = CharTableBinary().left(16);
    Dest.resize(qsizetype(Size) * 2);
    for (int i = 0; i < Size; ++i) {
        Dest[2 * i] = digits[Source[i] >> 4];
        Dest[2 * i + 1] = digits[Source[i] & 0x0F];
    }
}

// Separators and markers of the table are skipped; the digits must pair up.
void TFormat_HEX::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    const QByteArray table = CharTableBinary();
    QByteArray out;
    out.reserve(Size / 2);
    // Holds the first digit of a pair, or -1 when none is waiting. It survives skipped characters,
    // so "4:1" decodes to 0x41.
    int high = -1;
    for (int i = 0; i < Size; ++i) {
        const int v = hexValue(Source[i]);
        if (v < 0) {
            if (!table.contains(char(Source[i])))
                RaiseInvalidInput();
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            out.append(char((high << 4) | v));
            high = -1;
        }
    }
    // A digit without a partner is an error.
    if (high >= 0)
        RaiseInvalidInput();
    // Assigned last, so Dest keeps its old content when the input is refused.
    Dest = out;
}

bool TFormat_HEX::IsValidData(const quint8 *Data, int Size) const
{
    return Size % 2 == 0 && allInTable(Data, Size, CharTableBinary());
}

QByteArray TFormat_HEXL::CharTableBinary() const
{
    return QByteArray("0123456789abcdefhX$ ABCDEFHx") + HexSeparators;
}

void TFormat_HEXL::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    // The base method does the work and finds the lower-case digits through the virtual table.
    TFormat_HEX::EncodeData(Source, Size, Dest);
}

void TFormat_HEXL::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    TFormat_HEX::DecodeData(Source, Size, Dest);
}

bool TFormat_HEXL::IsValidData(const quint8 *Data, int Size) const
{
    return TFormat_HEX::IsValidData(Data, Size);
}

// ---- DECMIME32 ----

QByteArray TFormat_DECMIME32::CharTableBinary() const
{
    // Positions 0 to 31 are the code symbols, without m, o, v and 0; from position 32 on come
    // characters that decoding skips.
    return QByteArray("abcdefghijklnpqrstuwxyz123456789 =$()[]{},;:-_\\*\"'\t\n\r");
}

void TFormat_DECMIME32::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    const QByteArray table = CharTableBinary();
    const qint64 bitCount = qint64(Size) * 8;
    Dest.reserve((bitCount + 4) / 5);
    // Takes five bits at a time starting from the least significant bit of each byte, the reverse
    // of Base32. Byte 0x41 gives 1 from its low five bits and 2 from the remaining three, so it
    // becomes "bc".
    for (qint64 bit = 0; bit < bitCount; bit += 5) {
        int value = 0;
        for (int k = 0; k < 5 && bit + k < bitCount; ++k)
            value |= ((Source[(bit + k) / 8] >> ((bit + k) % 8)) & 1) << k;
        Dest.append(table[value]);
    }
}

void TFormat_DECMIME32::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    const QByteArray table = CharTableBinary();
    QByteArray out;
    quint32 bits = 0;
    int count = 0;
    for (int i = 0; i < Size; ++i) {
        // The search is case-sensitive and the table has no capitals, so upper-case input is
        // refused.
        const int index = TableFindBinary(Source[i], table, int(table.size()) - 1);
        if (index < 0)
            RaiseInvalidInput();
        if (index >= 32)
            continue;
        // New bits go in above those still waiting, mirroring the encoder: "bc" gives 1 | 2 << 5 =
        // 0x41 with two zero bits left over, which are dropped at the end.
        bits |= quint32(index) << count;
        count += 5;
        if (count >= 8) {
            out.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    Dest = out;
}

bool TFormat_DECMIME32::IsValidData(const quint8 *Data, int Size) const
{
    return allInTable(Data, Size, CharTableBinary());
}

// ---- Base32 ----

QByteArray TFormat_Base32::CharTableBinary() const
{
    return QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567=");
}

void TFormat_Base32::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    // Same symbols as the table but without "=", which serves validation only.
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    quint64 bits = 0;
    int count = 0;
    for (int i = 0; i < Size; ++i) {
        // Old bits are never cleared; they drift upwards and the & 31 below hides them.
        bits = (bits << 8) | Source[i];
        count += 8;
        while (count >= 5) {
            count -= 5;
            Dest.append(alphabet[(bits >> count) & 31]);
        }
    }
    // Fills the last group with zero bits on the right. Byte 0x41 gives 8 and then 4, "IE", which
    // is padded to "IE======".
    if (count > 0)
        Dest.append(alphabet[(bits << (5 - count)) & 31]);
    // Counts the whole of Dest, so the padding is right only if Dest was empty at the start, as it
    // is when Encode calls.
    while (Dest.size() % 8 != 0)
        Dest.append('=');
}

void TFormat_Base32::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    QByteArray out;
    quint32 bits = 0;
    int count = 0;
    for (int i = 0; i < Size; ++i) {
        const quint8 c = Source[i];
        int value;
        // Padding ends the data: whatever follows is not looked at, and leftover bits are dropped.
        if (c == '=')
            break;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a';
        else if (c >= '2' && c <= '7')
            value = c - '2' + 26;
        else if (c == '0')
            value = 14; // read as the letter O
        else
            throw EDECFormatException(QStringLiteral("Invalid character (#%1) in input").arg(int(c)));
        bits = (bits << 5) | quint32(value);
        count += 5;
        if (count >= 8) {
            count -= 8;
            out.append(char((bits >> count) & 0xFF));
        }
    }
    Dest = out;
}

bool TFormat_Base32::IsValidData(const quint8 *Data, int Size) const
{
    // Narrower than DecodeData, which also reads lower-case letters and the digit 0.
    return allInTable(Data, Size, CharTableBinary());
}

// ---- Base64 ----

QByteArray TFormat_Base64::CharTableBinary() const
{
    // "=" must directly follow the 64 symbols, since DecodeData recognizes the end of data by
    // position 64.
    return QByteArray(Base64Alphabet) + "= $()[]{},;:-_\\*\"'\t\n\r";
}

void TFormat_Base64::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    encodeSixBit(Source, Size, Base64Alphabet, Dest);
    // Like Base32, this needs Dest to be empty at the start; one input byte ends in "==", two in
    // "=".
    while (Dest.size() % 4 != 0)
        Dest.append('=');
}

// Characters of the table outside the alphabet are skipped; "=" ends the data.
void TFormat_Base64::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    const QByteArray table = TFormat_Base64::CharTableBinary();
    SixBitCollector collector;
    for (int i = 0; i < Size; ++i) {
        const int index = TableFindBinary(Source[i], table, int(table.size()) - 1);
        if (index < 0)
            RaiseInvalidInput();
        if (index == 64)
            break;
        if (index < 64)
            collector.add(index);
    }
    Dest = collector.result();
}

bool TFormat_Base64::IsValidData(const quint8 *Data, int Size) const
{
    // Narrower than DecodeData: of the skipped characters, only CR and LF pass here.
    return allInTable(Data, Size, QByteArray(Base64Alphabet) + "=\r\n");
}

// ---- Radix64 ----

int TFormat_Radix64::GetCharsPerLine()
{
    return radix64CharsPerLine;
}

void TFormat_Radix64::SetCharsPerLine(int Value)
{
    // Zero would keep the line loop in EncodeData from advancing. Negative values are stored and
    // mean one single line.
    if (Value == 0)
        throw std::out_of_range(QStringLiteral("Invalid number of chars per line: %1").arg(Value).toStdString());
    radix64CharsPerLine = Value;
}

void TFormat_Radix64::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    // Encoded into a separate buffer so that the Base64 padding is settled before line breaks
    // change the length.
    QByteArray text;
    TFormat_Base64::EncodeData(Source, Size, text);
    // With a negative setting the whole text forms one line, which still ends in CR LF.
    const int perLine = radix64CharsPerLine > 0 ? radix64CharsPerLine : int(text.size());
    for (qsizetype pos = 0; pos < text.size(); pos += perLine)
        Dest.append(text.mid(pos, perLine)).append("\r\n");
    // The checksum covers the raw bytes, not the text. Its three bytes always make four characters
    // without padding, so with the leading "=" it takes exactly five.
    const quint32 crc = CrcOfBuffer(CrcRowCRC24, Source, Size);
    const quint8 checksum[3] = {quint8(crc >> 16), quint8(crc >> 8), quint8(crc)};
    QByteArray checksumText;
    TFormat_Base64::EncodeData(checksum, 3, checksumText);
    Dest.append('=').append(checksumText);
}

void TFormat_Radix64::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    int dataEnd = Size;
    QByteArray checksum;
    // Searches the last five characters from the end, matching the length of the checksum that
    // EncodeData writes. Text with no "=" there is decoded without a checksum test.
    for (int i = Size - 1; i >= 0 && i >= Size - 5; --i) {
        if (Source[i] == '=') {
            TFormat_Base64::DecodeData(Source + i + 1, Size - i - 1, checksum);
            dataEnd = i;
            break;
        }
    }
    QByteArray data;
    TFormat_Base64::DecodeData(Source, dataEnd, data);
    if (dataEnd < Size) {
        const quint32 crc = CrcOfBuffer(CrcRowCRC24, data.constData(), int(data.size()));
        QByteArray expected(3, Qt::Uninitialized);
        // Lays out the 24 bits high byte first: 0xB704CE becomes B7 04 from the 16-bit store and
        // CE from the next line.
        qToBigEndian(quint16(crc >> 8), expected.data());
        expected[2] = char(crc);
        if (checksum != expected)
            RaiseInvalidInput();
    }
    Dest = data;
}

bool TFormat_Radix64::IsValidData(const quint8 *Data, int Size) const
{
    if (!TFormat_Base64::IsValidData(Data, Size))
        return false;
    // The character test cannot see a wrong checksum, so the text is decoded in full and the
    // format exception becomes false.
    try {
        QByteArray ignored;
        DecodeData(Data, Size, ignored);
        return true;
    } catch (const EDECFormatException &) {
        return false;
    }
}

// ---- BCryptBSD ----

QByteArray TFormat_BCryptBSD::CharTableBinary() const
{
    // Exactly 64 symbols and nothing to skip, so white space or "=" makes the input invalid.
    return QByteArray("./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

void TFormat_BCryptBSD::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    // The temporary table lives until the call returns, which keeps the pointer valid.
    encodeSixBit(Source, Size, CharTableBinary().constData(), Dest);
}

void TFormat_BCryptBSD::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    const QByteArray table = CharTableBinary();
    SixBitCollector collector;
    for (int i = 0; i < Size; ++i) {
        const int index = TableFindBinary(Source[i], table, 63);
        if (index < 0)
            RaiseInvalidInput();
        collector.add(index);
    }
    Dest = collector.result();
}

bool TFormat_BCryptBSD::IsValidData(const quint8 *Data, int Size) const
{
    return allInTable(Data, Size, CharTableBinary());
}

// ---- UU and XX ----

QByteArray TFormat_UU::CharTableBinary() const
{
    // Zero is written as a backquote, not a blank, so blanks can sit behind the 64 symbols and be
    // skipped.
    return QByteArray("`") + uuTail() + " \t\n\r";
}

// Lines of at most 45 bytes: a length character, then 4 characters for each
// 3 bytes (a last partial group padded with zero bytes).
void TFormat_UU::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    const QByteArray table = CharTableBinary();
    // No line end is written between lines; the length character alone tells the decoder where the
    // next one begins. The byte 0x41 becomes "!", the count 1, followed by "00``".
    for (int pos = 0; pos < Size; pos += 45) {
        const int count = qMin(45, Size - pos);
        Dest.append(table[count]);
        for (int i = 0; i < count; i += 3) {
            quint32 v = 0;
            for (int k = 0; k < 3; ++k)
                v = (v << 8) | (i + k < count ? Source[pos + i + k] : 0);
            for (int shift = 18; shift >= 0; shift -= 6)
                Dest.append(table[(v >> shift) & 63]);
        }
    }
}

namespace {

// Splits UU/XX text into its lines; answers false for text of another shape.
// Blanks, TAB, CR and LF between characters are not counted.
bool walkUULines(const quint8 *data, int size, const QByteArray &table,
                 const std::function<void(int count, const QList<int> &values)> &onLine)
{
    QList<int> symbols;
    for (int i = 0; i < size; ++i) {
        const int index = TDECFormat::TableFindBinary(data[i], table, int(table.size()) - 1);
        if (index < 0)
            return false;
        // Drops the skipped characters first, so lines are split by their counts and not by where
        // CR or LF stood.
        if (index < 64)
            symbols.append(index);
    }
    for (qsizetype pos = 0; pos < symbols.size();) {
        const int count = symbols[pos++];
        if (count > 45)
            return false;
        // Full groups are expected even for a partial one: a count of 4 needs 8 characters and 45
        // needs 60. A count of 0 is a valid line without data.
        const qsizetype length = (count + 2) / 3 * 4;
        if (pos + length > symbols.size())
            return false;
        // Earlier lines have already been handed over when a later one proves malformed, so a
        // callback's results count only if the function returns true.
        onLine(count, symbols.mid(pos, length));
        pos += length;
    }
    return true;
}

} // namespace

void TFormat_UU::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    QByteArray out;
    const bool valid = walkUULines(Source, Size, CharTableBinary(), [&out](int count, const QList<int> &values) {
        SixBitCollector collector;
        for (int v : values)
            collector.add(v);
        // Cuts off the zero bytes that padded the last group: "!00``" yields three bytes, of which
        // one is kept.
        out.append(collector.result().left(count));
    });
    if (!valid)
        RaiseInvalidInput();
    Dest = out;
}

bool TFormat_UU::IsValidData(const quint8 *Data, int Size) const
{
    // Checks the shape with the same walk as DecodeData and discards the values.
    return walkUULines(Data, Size, CharTableBinary(), [](int, const QList<int> &) {});
}

QByteArray TFormat_XX::CharTableBinary() const
{
    // Here "+" stands for zero, and the characters after the 64 symbols are skipped.
    return QByteArray("+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz \"()[]'\t\n\r");
}

void TFormat_XX::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    // Line layout and grouping come from UU; the virtual table supplies the XX symbols.
    TFormat_UU::EncodeData(Source, Size, Dest);
}

void TFormat_XX::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    TFormat_UU::DecodeData(Source, Size, Dest);
}

bool TFormat_XX::IsValidData(const quint8 *Data, int Size) const
{
    return TFormat_UU::IsValidData(Data, Size);
}

// ---- ESCAPE ----

namespace {

// The order carries the meaning: the index plus 7 is the byte, so "n" at index 3 is 10.
const char EscapeLetters[] = "abtnvfr"; // bytes 7..13

// Accepts capitals as well, so "\N" decodes like "\n".
int escapeLetterIndex(quint8 c)
{
    const char lower = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    for (int i = 0; i < 7; ++i)
        if (EscapeLetters[i] == lower)
            return i;
    return -1;
}

} // namespace

QByteArray TFormat_ESCAPE::CharTableBinary() const
{
    // Borrowed from HEX for callers that ask for a table; the methods below do not consult it.
    return TFormat_HEX::ClassType()->CharTableBinary();
}

void TFormat_ESCAPE::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < Size; ++i) {
        const quint8 b = Source[i];
        // Backslash and quote must be tested before the printable range, which includes both.
        if (b == '\\')
            Dest.append("\\\\");
        else if (b == '"')
            Dest.append("\\\"");
        else if (b >= 32 && b <= 127)
            Dest.append(char(b));
        else if (b >= 7 && b <= 13)
            Dest.append('\\').append(EscapeLetters[b - 7]);
        else
            Dest.append("\\x").append(digits[b >> 4]).append(digits[b & 15]);
    }
}

void TFormat_ESCAPE::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    QByteArray out;
    for (int i = 0; i < Size; ++i) {
        // Bytes outside an escape pass through unchanged, even control bytes that IsValidData
        // refuses.
        if (Source[i] != '\\') {
            out.append(char(Source[i]));
            continue;
        }
        if (i + 1 >= Size)
            RaiseInvalidInput();
        const quint8 next = Source[++i];
        if (next == 'x' || next == 'X') {
            // Here i stands on the "x", so both digits must lie at i + 1 and i + 2.
            if (i + 2 >= Size || hexValue(Source[i + 1]) < 0 || hexValue(Source[i + 2]) < 0)
                RaiseInvalidInput();
            out.append(char(hexValue(Source[i + 1]) << 4 | hexValue(Source[i + 2])));
            i += 2;
        } else if (const int letter = escapeLetterIndex(next); letter >= 0) {
            out.append(char(7 + letter));
        } else {
            // Another character stands for itself, which covers the escaped backslash and quote.
            out.append(char(next));
        }
    }
    Dest = out;
}

// Accepts what Encode writes: printable bytes, and a backslash followed by
// "x" and two hex digits, by one of the seven letters, or by a backslash or
// double quote.
bool TFormat_ESCAPE::IsValidData(const quint8 *Data, int Size) const
{
    for (int i = 0; i < Size; ++i) {
        if (Data[i] < 32 || Data[i] > 127)
            return false;
        if (Data[i] != '\\')
            continue;
        if (i + 1 >= Size)
            return false;
        const quint8 next = Data[i + 1];
        if (next == 'x' || next == 'X') {
            // Here i is still on the backslash, so the second digit lies at i + 3.
            if (i + 3 >= Size || hexValue(Data[i + 2]) < 0 || hexValue(Data[i + 3]) < 0)
                return false;
            i += 3;
        } else if (escapeLetterIndex(next) >= 0 || next == '\\' || next == '"') {
            // Stepping over the second character keeps an escaped backslash from opening a new
            // escape.
            i += 1;
        } else {
            return false;
        }
    }
    return true;
}

// ---- byte order ----

QByteArray TFormat_BigEndian16::CharTableBinary() const { return {}; }
// The swap does not depend on the byte order of the machine: 01 02 03 04 becomes 02 01 04 03, and
// a second pass restores it.
void TFormat_BigEndian16::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const { swapWords<2>(Source, Size, Dest); }
void TFormat_BigEndian16::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const { swapWords<2>(Source, Size, Dest); }
bool TFormat_BigEndian16::IsValidData(const quint8 *, int Size) const { return Size % 2 == 0; }

QByteArray TFormat_BigEndian32::CharTableBinary() const { return {}; }
void TFormat_BigEndian32::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const { swapWords<4>(Source, Size, Dest); }
void TFormat_BigEndian32::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const { swapWords<4>(Source, Size, Dest); }
bool TFormat_BigEndian32::IsValidData(const quint8 *, int Size) const { return Size % 4 == 0; }

QByteArray TFormat_BigEndian64::CharTableBinary() const { return {}; }
void TFormat_BigEndian64::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const { swapWords<8>(Source, Size, Dest); }
void TFormat_BigEndian64::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const { swapWords<8>(Source, Size, Dest); }
bool TFormat_BigEndian64::IsValidData(const quint8 *, int Size) const { return Size % 8 == 0; }

// ---- registry ----

TDECClassList &FormatClassRegistry()
{
    // Built on the first call, so the list is ready even when another static initializer asks for
    // it.
    static TDECClassList registry = [] {
        TDECClassList list;
        // A new format has to be added here to be registered by this function; the array order is
        // the order of registration.
        const TDECClass formats[] = {
            TFormat_Copy::ClassType(),      TFormat_HEX::ClassType(),         TFormat_HEXL::ClassType(),
            TFormat_DECMIME32::ClassType(), TFormat_Base32::ClassType(),      TFormat_Base64::ClassType(),
            TFormat_Radix64::ClassType(),   TFormat_BCryptBSD::ClassType(),   TFormat_UU::ClassType(),
            TFormat_XX::ClassType(),        TFormat_ESCAPE::ClassType(),      TFormat_BigEndian16::ClassType(),
            TFormat_BigEndian32::ClassType(), TFormat_BigEndian64::ClassType(),
        };
        for (TDECClass format : formats)
            format->RegisterClass(list);
        return list;
    }();
    return registry;
}

} // namespace tools
