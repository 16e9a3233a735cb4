#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QtEndian>

// Small drawing files with preview bitmaps, laid out as drawing programs
// write them: the version code, at 13 the offset of the preview area (here
// always AreaOffset), then a 16-byte sentinel, the area size, the entry
// count and 9-byte entries (code, data offset, data size); the entries'
// data follows the table.
namespace drawingfixtures {

constexpr int PreviewOffsetAt = 13;
constexpr int AreaOffset = 32;

struct TEntry {
    char Code;
    QByteArray Data;
};

constexpr int EntryRecordAt(int Index)
{
    return AreaOffset + 21 + 9 * Index;
}

inline void SetInt32(QByteArray &Data, int Offset, qint32 Value)
{
    qToLittleEndian(Value, Data.data() + Offset);
}

inline QByteArray Drawing(const char *Version, const QList<TEntry> &Entries)
{
    QByteArray file(EntryRecordAt(int(Entries.size())), '\0');
    file.replace(0, 6, QByteArray(Version, 6));
    SetInt32(file, PreviewOffsetAt, AreaOffset);
    file.replace(AreaOffset, 16, QByteArray(16, char(0x55)));
    file[AreaOffset + 20] = char(Entries.size());
    for (int i = 0; i < Entries.size(); ++i) {
        file[EntryRecordAt(i)] = Entries[i].Code;
        SetInt32(file, EntryRecordAt(i) + 1, qint32(file.size()));
        SetInt32(file, EntryRecordAt(i) + 5, qint32(Entries[i].Data.size()));
        file.append(Entries[i].Data);
    }
    SetInt32(file, AreaOffset + 16, qint32(file.size() - AreaOffset));
    return file;
}

// A bitmap entry: the 40-byte information header, the colour table and the
// pixel rows (bottom row first).
inline QByteArray Dib(qint32 Width, qint32 Height, quint16 BitCount, const QList<QRgb> &Palette,
                      const QByteArray &Pixels, quint32 ClrUsed)
{
    QByteArray dib(40, '\0');
    qToLittleEndian<quint32>(40, dib.data());
    qToLittleEndian<qint32>(Width, dib.data() + 4);
    qToLittleEndian<qint32>(Height, dib.data() + 8);
    qToLittleEndian<quint16>(1, dib.data() + 12);
    qToLittleEndian<quint16>(BitCount, dib.data() + 14);
    qToLittleEndian<quint32>(quint32(Pixels.size()), dib.data() + 20);
    qToLittleEndian<quint32>(ClrUsed, dib.data() + 32);
    for (QRgb colour : Palette) {
        const char entry[4] = {char(qBlue(colour)), char(qGreen(colour)), char(qRed(colour)), 0};
        dib.append(entry, 4);
    }
    return dib + Pixels;
}

inline QByteArray WithHeaderField(QByteArray Dib, int Offset, quint32 Value)
{
    qToLittleEndian(Value, Dib.data() + Offset);
    return Dib;
}

// 4 x 2, 8 bits: bottom row red, green, red, green; top row white, white,
// blue, white.
inline QByteArray PalettedDib4x2()
{
    const QList<QRgb> palette = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    return Dib(4, 2, 8, palette, QByteArray::fromHex("00010001" "03030203"), 4);
}

// 2 x 2, 24 bits, no colour table: bottom row (10,20,30) (40,50,60), top
// row (70,80,90) (100,110,120); rows padded to 8 bytes.
inline QByteArray TrueColourDib2x2()
{
    return Dib(2, 2, 24, {}, QByteArray::fromHex("1e140a" "3c3228" "0000" "5a5046" "786e64" "0000"), 0);
}

} // namespace drawingfixtures
