/*
 * Takes the version code and the preview bitmap out of a drawing file and shows them on the labels
 * that are set. SetDWGFile drops the old result, ReadFile walks the entry table through a
 * TBoundedReader, and DWGBitmapOfEntry makes an image of an entry by putting a BMP file header in
 * front of it. A table that leaves the file ends the load with EDWGReadError, while a single
 * unusable entry is skipped. The labels are filled during the load, so they have to be set before
 * SetDWGFile.
 */
#include "foundation/uDWGView.h"

#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QtEndian>

#include <memory>


namespace foundation {

namespace {

constexpr qint64 VersionCodeSize = 6;
constexpr qint64 PreviewOffsetAt = 13;
constexpr qint64 SentinelSize = 16;
// 16 + 4 + 1 = 21: entry i starts at area + 21 + 9 * i, and the one-byte count sits just before
// the table at area + 20.
constexpr qint64 EntryTableAt = SentinelSize + 4 + 1; // after the sentinel, the size and the count
// One code byte, a 32-bit start and a 32-bit size.
constexpr qint64 EntrySize = 9;
constexpr char BitmapEntryCode = 2;
constexpr qint64 InfoHeaderSize = 40;
constexpr qint64 FileHeaderSize = 14;
constexpr quint32 BI_RGB = 0;
constexpr qint64 MaxPaletteEntries = 256;

struct TReleaseName {
    const char *Code;
    const char *Name;
};

constexpr TReleaseName ReleaseNames[] = {
    {"AC1009", "AutoCAD R12"},   {"AC1012", "AutoCAD R13 - > R2000"}, {"AC1014", "AutoCAD R14 - > R2000"},
    {"AC1015", "AutoCAD R2000"}, {"AC1018", "AutoCAD R2004"},         {"AC1021", "AutoCAD R2007"},
    {"AC1024", "AutoCAD R2010"}, {"AC1027", "AutoCAD R2013"},         {"AC1032", "AutoCAD R2018"},
};

// Reads pieces of the file, refusing any that does not lie wholly inside it.
class TBoundedReader {
public:
    explicit TBoundedReader(QFile &File)
        : FFile(File)
        , FSize(File.size())
    {
    }

    qint64 Size() const { return FSize; }
    bool Holds(qint64 Offset, qint64 Length) const
    {
        // Subtracts instead of adding, so that huge values cannot overflow; the Offset test before
        // it keeps the difference from going negative. In a file of 100 bytes, offset 90 holds a
        // length of 10 but not of 11.
        return Offset >= 0 && Length >= 0 && Offset <= FSize && Length <= FSize - Offset;
    }
    QByteArray ReadAt(qint64 Offset, qint64 Length)
    {
        if (!Holds(Offset, Length) || !FFile.seek(Offset))
            throw EDWGReadError("read past the end of the drawing file");
        QByteArray data = FFile.read(Length);
        // The size was taken once, so a file that has shrunk since then passes Holds and still
        // comes back short.
        if (data.size() != Length)
            throw EDWGReadError("short read in the drawing file");
        return data;
    }
    qint32 ReadInt32At(qint64 Offset) { return qFromLittleEndian<qint32>(ReadAt(Offset, 4).constData()); }

private:
    QFile &FFile;
    qint64 FSize;
};

template <typename T>
T LittleEndianAt(const QByteArray &Data, qint64 Offset)
{
    // Does no bounds check of its own; callers make sure that Data reaches past Offset.
    return qFromLittleEndian<T>(Data.constData() + Offset);
}

template <typename T>
void AppendLittleEndian(QByteArray &Data, T Value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(Value, bytes);
    Data.append(bytes, sizeof(T));
}

// The colour-table length of a header, or -1 when the header needs one the
// format does not allow. Colour-mapped depths default to a full table; true
// colour has none unless the header counts one.
qint64 PaletteEntries(quint16 BitCount, quint32 ClrUsed)
{
    if (BitCount <= 8) {
        const qint64 full = qint64(1) << BitCount;
        // With 4 bits the full table has 16 entries: a count of 0 gives 16, 10 gives 10, and 17 is
        // refused.
        const qint64 entries = ClrUsed ? qint64(ClrUsed) : full;
        return entries <= full ? entries : -1;
    }
    return ClrUsed <= MaxPaletteEntries ? qint64(ClrUsed) : -1;
}

bool IsSupportedDepth(quint16 BitCount)
{
    return BitCount == 1 || BitCount == 4 || BitCount == 8 || BitCount == 16 || BitCount == 24 || BitCount == 32;
}

} // namespace

void TDWGView::SetDWGFile(const QString &Value)
{
    FDWGFile = Value;
    FDWGVersion.clear();
    FPicture = QImage();
    try {
        ReadFile();
    } catch (const EDWGReadError &) {
        // An earlier entry may already have given a picture before a later one failed; a failed
        // load shows none. The labels keep what they had.
        FPicture = QImage();
        if (OnFileError)
            OnFileError(*this, FDWGFile);
        throw;
    }
    if (FVersionLable)
        FVersionLable->setText(DWGReleaseName(FDWGVersion));
    if (FImageCtrl)
        FImageCtrl->setPixmap(QPixmap::fromImage(FPicture));
    if (FPicture.isNull() && OnNoPreview)
        OnNoPreview(*this);
}

QLabel *TDWGView::VersionLable() const
{
    return FVersionLable;
}

void TDWGView::SetVersionLable(QLabel *Value)
{
    FVersionLable = Value;
}

QLabel *TDWGView::ImageCtrl() const
{
    return FImageCtrl;
}

void TDWGView::SetImageCtrl(QLabel *Value)
{
    FImageCtrl = Value;
}

void TDWGView::ReadFile()
{
    const std::unique_ptr<QFile> file = platform::OpenRawFileForReading(platform::TextToFileName(FDWGFile));
    if (!file)
        throw EDWGReadError("cannot open the drawing file");
    TBoundedReader reader(*file);
    FDWGVersion = QString::fromLatin1(reader.ReadAt(0, VersionCodeSize));
    const qint64 area = reader.ReadInt32At(PreviewOffsetAt);
    // A count above 127 reads as negative: no entries.
    const auto count = qint8(reader.ReadAt(area + EntryTableAt - 1, 1).at(0));
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray entry = reader.ReadAt(area + EntryTableAt + EntrySize * i, EntrySize);
        if (entry.at(0) != BitmapEntryCode)
            continue;
        // Counted from the beginning of the file, unlike the table's own position, which is
        // relative to the preview area.
        const qint64 start = LittleEndianAt<qint32>(entry, 1);
        const qint64 size = LittleEndianAt<qint32>(entry, 5);
        if (size < InfoHeaderSize || !reader.Holds(start, size))
            continue;
        const QImage bitmap = DWGBitmapOfEntry(reader.ReadAt(start, size));
        // No early exit: with several usable bitmaps the last one wins.
        if (!bitmap.isNull())
            FPicture = bitmap;
    }
}

QString DWGReleaseName(const QString &VersionCode)
{
    for (const TReleaseName &release : ReleaseNames) {
        if (VersionCode == QLatin1String(release.Code))
            return QString::fromLatin1(release.Name);
    }
    return QStringLiteral("AutoCAD");
}

QImage DWGBitmapOfEntry(const QByteArray &Data)
{
    if (Data.size() < InfoHeaderSize || LittleEndianAt<quint32>(Data, 0) != InfoHeaderSize)
        return {};
    const qint64 width = LittleEndianAt<qint32>(Data, 4);
    const qint64 height = LittleEndianAt<qint32>(Data, 8);
    const quint16 bitCount = LittleEndianAt<quint16>(Data, 14);
    const quint32 compression = LittleEndianAt<quint32>(Data, 16);
    const quint32 clrUsed = LittleEndianAt<quint32>(Data, 32);
    // A negative height is allowed: it marks rows stored from the top down, which is why the size
    // test below uses qAbs.
    if (width <= 0 || height == 0 || compression != BI_RGB || !IsSupportedDepth(bitCount))
        return {};
    const qint64 palette = PaletteEntries(bitCount, clrUsed);
    if (palette < 0)
        return {};
    // Compared by division: stride times height can pass the 64-bit range.
    const qint64 stride = (width * bitCount + 31) / 32 * 4;
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, so (240 + 31) / 32 * 4 =
    // 32 bytes. The stride is at least 4 because width is positive, so the division below is
    // defined.
    const qint64 pixelBytes = Data.size() - InfoHeaderSize - 4 * palette;
    if (pixelBytes < 0 || qAbs(height) > pixelBytes / stride)
        return {};
    QByteArray bmp;
    bmp.reserve(FileHeaderSize + Data.size());
    bmp.append("BM", 2);
    AppendLittleEndian(bmp, quint32(FileHeaderSize + Data.size()));
    AppendLittleEndian(bmp, quint32(0));
    // Where the pixels start: 14 + 40 + 4 * 256 = 1078 for a full 8-bit table.
    AppendLittleEndian(bmp, quint32(FileHeaderSize + InfoHeaderSize + 4 * palette));
    bmp.append(Data);
    return QImage::fromData(bmp, "BMP");
}

} // namespace foundation
