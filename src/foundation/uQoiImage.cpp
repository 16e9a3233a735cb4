// The image plug-in below is linked into this library rather than loaded
// from a plug-in folder; this must precede every Qt header so that the
// plug-in's generated code takes its static form.
#define QT_STATICPLUGIN

#include "foundation/uQoiImage.h"

#include <QIODevice>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QMimeData>
#include <QPainter>
#include <QRect>
#include <QSaveFile>
#include <QString>
#include <QtEndian>
#include <QtPlugin>

#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace foundation {

namespace {

constexpr char QoiMagic[4] = {'q', 'o', 'i', 'f'};
// The first four tags occupy the top two bits of a byte and leave six for data. The last two are
// whole bytes taken from the top of the run tag's range.
constexpr quint8 QoiOpIndex = 0x00;
constexpr quint8 QoiOpDiff = 0x40;
constexpr quint8 QoiOpLuma = 0x80;
constexpr quint8 QoiOpRun = 0xC0;
constexpr quint8 QoiOpRgb = 0xFE;
constexpr quint8 QoiOpRgba = 0xFF;
constexpr quint8 QoiTagMask = 0xC0;
// A run is stored as its length minus one. Lengths 63 and 64 would give 0xFE and 0xFF, which are
// the RGB and RGBA tags, so the longest run is 62, written as 0xFD.
constexpr int QoiMaxRun = 62;
constexpr quint8 QoiEndMarker[QoiEndMarkerSize] = {0, 0, 0, 0, 0, 0, 0, 1};

int QoiHash(const TARGB &Px)
{
    // The slot of a colour in the 64-entry table of recent pixels. Encoder and decoder must
    // compute it alike or index chunks would fetch other colours. Opaque black gives 255 * 11 =
    // 2805, and 2805 % 64 = slot 53.
    return (Px.R * 3 + Px.G * 5 + Px.B * 7 + Px.A * 11) % 64;
}

bool QoiReadHeader(const QByteArray &Data, TQoiHeader &Header)
{
    // Even a picture without pixels has a header and an end marker, so 22 bytes are the minimum.
    // This also covers the fixed offsets read below.
    if (Data.size() < QoiHeaderSize + QoiEndMarkerSize)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(Data.constData());
    std::memcpy(Header.Magic, p, 4);
    if (std::memcmp(Header.Magic, QoiMagic, 4) != 0)
        return false;
    Header.Width = qFromBigEndian<quint32>(p + 4);
    Header.Height = qFromBigEndian<quint32>(p + 8);
    Header.Channels = p[12];
    Header.Colorspace = p[13];
    return true;
}

// Sizes the decoder accepts: each side a signed 32-bit value, the pixel count
// within the format's limit and within what the data could describe.
bool QoiSizeIsPlausible(const TQoiHeader &Header, qint64 DataSize)
{
    constexpr quint32 maxSide = std::numeric_limits<qint32>::max();
    if (Header.Width > maxSide || Header.Height > maxSide)
        return false;
    const quint64 count = quint64(Header.Width) * Header.Height;
    // The data must already be known to hold a header, or the subtraction would go negative and
    // turn into a huge unsigned value. A 30-byte file leaves 16 bytes after the header and so may
    // claim at most 16 * 62 = 992 pixels.
    const quint64 describable = quint64(QoiMaxPixelsPerByte) * quint64(DataSize - QoiHeaderSize);
    return count <= quint64(QoiMaxPixels) && count <= describable;
}

// Bytes a chunk takes, its tag byte included.
int QoiChunkSize(quint8 Tag)
{
    // The two whole-byte tags are tested before the mask is applied: 0xFE & 0xC0 is 0xC0, which
    // would pass for a one-byte run.
    if (Tag == QoiOpRgb)
        return 4;
    if (Tag == QoiOpRgba)
        return 5;
    return (Tag & QoiTagMask) == QoiOpLuma ? 2 : 1;
}

// Reads chunks up to the end of the data; pixels left over when the data
// runs out (or ends inside a chunk) repeat the last decoded pixel.
void QoiDecodeChunks(const QByteArray &Data, TArrayOfARGB &Pixels, bool &SawAlpha)
{
    const auto *p = reinterpret_cast<const uchar *>(Data.constData());
    const qsizetype end = Data.size();
    qsizetype pos = QoiHeaderSize;
    // The format starts from opaque black and an all-zero table. QoiEncode starts from the same
    // state, and the two have to stay in step pixel by pixel.
    TARGB px{0, 0, 0, 255};
    TARGB index[64] = {};
    int run = 0;
    SawAlpha = false;
    for (TARGB &out : Pixels) {
        if (run > 0) {
            // A chunk is entered only when all of its bytes are present, which is why the reads
            // inside the branches carry no bounds checks.
            --run;
        } else if (pos < end && pos + QoiChunkSize(p[pos]) <= end) {
            const quint8 b1 = p[pos++];
            if (b1 == QoiOpRgb) {
                px.R = p[pos++];
                px.G = p[pos++];
                px.B = p[pos++];
            } else if (b1 == QoiOpRgba) {
                px.R = p[pos++];
                px.G = p[pos++];
                px.B = p[pos++];
                px.A = p[pos++];
                SawAlpha = SawAlpha || px.A < 255;
            } else if ((b1 & QoiTagMask) == QoiOpIndex) {
                // The index tag is zero in its top bits, so the byte is itself the slot number, 0
                // to 63.
                px = index[b1];
            } else if ((b1 & QoiTagMask) == QoiOpDiff) {
                // Each two-bit field holds a change of -2 to 1 with 2 added. 0x76 is 01 11 01 10
                // in binary: red +1, green -1, blue unchanged. The cast wraps modulo 256, so 255 +
                // 1 becomes 0.
                px.R = quint8(px.R + ((b1 >> 4) & 0x03) - 2);
                px.G = quint8(px.G + ((b1 >> 2) & 0x03) - 2);
                px.B = quint8(px.B + (b1 & 0x03) - 2);
            } else if ((b1 & QoiTagMask) == QoiOpLuma) {
                const quint8 b2 = p[pos++];
                // Green changes by -32 to 31, while red and blue are stored relative to that
                // change, each with 8 added. Bytes 0xA5 0x97 give green 37 - 32 = 5, red 5 - 8 + 9
                // = 6 and blue 5 - 8 + 7 = 4.
                const int dg = (b1 & 0x3F) - 32;
                px.R = quint8(px.R + dg - 8 + ((b2 >> 4) & 0x0F));
                px.G = quint8(px.G + dg);
                px.B = quint8(px.B + dg - 8 + (b2 & 0x0F));
            } else {
                // This pixel is the first of the run, so the stored value is the number still to
                // come: 0xC4 covers this one and four more.
                run = b1 & 0x3F;
            }
            index[QoiHash(px)] = px;
        } else {
            // After a cut-off chunk nothing further is parsed; otherwise its remaining bytes would
            // be tried again for the next pixel.
            pos = end;
        }
        out = px;
    }
}

bool InRange(int Value, int Low, int High)
{
    return Value >= Low && Value <= High;
}

// Copies the record's pixels into an image of its size and the given 32-bit
// format; false when the sizes do not agree.
bool CopyPixelsToImage(const TQoiImageRec &Rec, QImage &Image)
{
    // The source pointer below advances without checks, so the pixel count has to match the image
    // exactly.
    if (Image.width() != Rec.Width || Image.height() != Rec.Height
        || Rec.Pixels.size() != qsizetype(Rec.Width) * Rec.Height)
        return false;
    const TARGB *src = Rec.Pixels.constData();
    for (int y = 0; y < Rec.Height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(Image.scanLine(y));
        for (int x = 0; x < Rec.Width; ++x, ++src)
            line[x] = qRgba(src->R, src->G, src->B, src->A);
    }
    return true;
}

std::runtime_error WriteError(const QString &Text)
{
    return std::runtime_error(Text.toStdString());
}

} // namespace

TArrayOfARGB QoiDecode(const QByteArray &Data, TQoiHeader &Header)
{
    // Cleared first so that a refused file leaves zero sizes instead of the caller's old values.
    Header = TQoiHeader();
    TQoiHeader read;
    if (!QoiReadHeader(Data, read) || !QoiSizeIsPlausible(read, Data.size()))
        return {};
    // The list starts out zeroed, and the early return for unsupported headers relies on that for
    // its blank picture.
    TArrayOfARGB pixels(qsizetype(quint64(read.Width) * read.Height));
    Header = read;
    if (read.Width == 0 || read.Height == 0 || (read.Channels != 3 && read.Channels != 4)
        || read.Colorspace > 1)
        return pixels;
    bool sawAlpha = false;
    QoiDecodeChunks(Data, pixels, sawAlpha);
    Header.Channels = sawAlpha ? 4 : 3;
    return pixels;
}

// Tries the cheapest chunk first for each pixel: a run, then a table slot, a small difference, a
// green-based difference, and finally the full colour, with alpha only if it changed. The output
// is written through a raw pointer, so the buffer is sized for the worst case beforehand.
QByteArray QoiEncode(const TArrayOfARGB &Pixels, const TQoiHeader &Header)
{
    const quint64 count = quint64(Header.Width) * Header.Height;
    if (count != quint64(Pixels.size()))
        throw std::range_error("QOI picture size does not match its pixel count");
    // No pixel costs more than the five bytes of an RGBA chunk, and a run byte is paid for by the
    // pixels it covers. For 100 pixels that is 500 + 14 + 8 = 522 bytes.
    const quint64 worstCase = count * 5 + QoiHeaderSize + QoiEndMarkerSize;
    if (worstCase > quint64(std::numeric_limits<qsizetype>::max()))
        throw std::range_error("QOI picture too large to encode");
    QByteArray out(qsizetype(worstCase), Qt::Uninitialized);
    auto *o = reinterpret_cast<uchar *>(out.data());
    qsizetype n = 0;
    std::memcpy(o, QoiMagic, 4);
    qToBigEndian<quint32>(Header.Width, o + 4);
    qToBigEndian<quint32>(Header.Height, o + 8);
    o[12] = Header.Channels;
    o[13] = Header.Colorspace;
    n = QoiHeaderSize;

    TARGB prev{0, 0, 0, 255};
    TARGB index[64] = {};
    int run = 0;
    for (const TARGB &px : Pixels) {
        if (px == prev) {
            // A full run is written at once and counting restarts. 100 equal pixels after a
            // different one give that pixel's chunk, then 99 repeats: 0xFD for 62 and 0xE4 for 37.
            if (++run == QoiMaxRun) {
                o[n++] = quint8(QoiOpRun + run - 1);
                run = 0;
            }
            continue;
        }
        // The pending run belongs to earlier pixels, so it has to go out before this pixel's
        // chunk.
        if (run > 0) {
            o[n++] = quint8(QoiOpRun + run - 1);
            run = 0;
        }
        const int hash = QoiHash(px);
        // Unused slots hold transparent black, as they do in the decoder. Such a pixel hashes to
        // slot 0 and can therefore be written as an index even at its first appearance.
        if (index[hash] == px) {
            o[n++] = quint8(QoiOpIndex + hash);
        } else {
            index[hash] = px;
            // Only the RGBA chunk carries alpha; the shorter ones make the decoder keep the
            // previous value.
            if (px.A == prev.A) {
                // These differences are not wrapped: going from 255 to 0 counts as -255 and takes
                // a full RGB chunk, although the decoder would also accept a wrapped +1.
                const int dr = px.R - prev.R;
                const int dg = px.G - prev.G;
                const int db = px.B - prev.B;
                const int drDg = dr - dg;
                const int dbDg = db - dg;
                if (InRange(dr, -2, 1) && InRange(dg, -2, 1) && InRange(db, -2, 1)) {
                    // Red +1, green -1, blue 0 gives 64 + 3 * 16 + 1 * 4 + 2 = 118, which is 0x76.
                    o[n++] = quint8(QoiOpDiff + (dr + 2) * 16 + (dg + 2) * 4 + (db + 2));
                } else if (InRange(drDg, -8, 7) && InRange(dbDg, -8, 7) && InRange(dg, -32, 31)) {
                    // Changes of red 6, green 5, blue 4 give 128 + 5 + 32 = 0xA5, then (1 + 8) *
                    // 16 + (-1 + 8) = 0x97.
                    o[n++] = quint8(QoiOpLuma + dg + 32);
                    o[n++] = quint8((drDg + 8) * 16 + (dbDg + 8));
                } else {
                    o[n++] = QoiOpRgb;
                    o[n++] = px.R;
                    o[n++] = px.G;
                    o[n++] = px.B;
                }
            } else {
                o[n++] = QoiOpRgba;
                o[n++] = px.R;
                o[n++] = px.G;
                o[n++] = px.B;
                o[n++] = px.A;
            }
        }
        prev = px;
    }
    // A picture that ends in repeated pixels still has its last run pending here.
    if (run > 0)
        o[n++] = quint8(QoiOpRun + run - 1);
    std::memcpy(o + n, QoiEndMarker, QoiEndMarkerSize);
    n += QoiEndMarkerSize;
    out.truncate(n);
    return out;
}

TQoiImageRec QoiBytesToImageRec(const QByteArray &Data)
{
    TQoiImageRec rec;
    TQoiHeader header;
    rec.Pixels = QoiDecode(Data, header);
    // The casts cannot overflow, because QoiDecode refuses sides above the signed 32-bit range and
    // reports zero sizes for such files.
    rec.Width = int(header.Width);
    rec.Height = int(header.Height);
    rec.HasTransparency = header.Channels == 4;
    return rec;
}

TQoiImageRec QoiStreamToImageRec(QIODevice *Stream)
{
    if (!Stream)
        return {};
    return QoiBytesToImageRec(Stream->readAll());
}

QByteArray QoiImageRecToBytes(const TQoiImageRec &Rec)
{
    // Has to precede the unsigned casts, which would turn -1 into 4294967295.
    if (Rec.Width < 0 || Rec.Height < 0)
        throw std::range_error("QOI picture with a negative size");
    TQoiHeader header;
    std::memcpy(header.Magic, QoiMagic, 4);
    header.Width = quint32(Rec.Width);
    header.Height = quint32(Rec.Height);
    header.Channels = Rec.HasTransparency ? 4 : 3;
    header.Colorspace = 0;
    return QoiEncode(Rec.Pixels, header);
}

void QoiImageRecToStream(const TQoiImageRec &Rec, QIODevice *Stream)
{
    const QByteArray bytes = QoiImageRecToBytes(Rec);
    // A short write counts as a failure too, not just an error result of -1.
    if (!Stream || Stream->write(bytes) != bytes.size())
        throw WriteError(QStringLiteral("The QOI picture could not be written: %1")
                             .arg(Stream ? Stream->errorString() : QStringLiteral("no stream")));
}

TQoiImageRec BitmapToQoiImageRec(const QImage &Bitmap)
{
    if (Bitmap.isNull() || Bitmap.width() == 0 || Bitmap.height() == 0)
        return {};
    // Alpha is considered for 32-bit sources alone; a bitmap of another depth, even one with an
    // alpha channel, becomes opaque.
    const bool hasAlphaBits = Bitmap.depth() == 32;
    const QImage src = Bitmap.convertToFormat(hasAlphaBits ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    TQoiImageRec rec;
    rec.Width = src.width();
    rec.Height = src.height();
    rec.Pixels.resize(qsizetype(rec.Width) * rec.Height);
    bool sawZero = false;
    bool sawFull = false;
    bool sawPartial = false;
    TARGB *dst = rec.Pixels.data();
    for (int y = 0; y < rec.Height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < rec.Width; ++x, ++dst) {
            const QRgb c = line[x];
            *dst = TARGB{quint8(qBlue(c)), quint8(qGreen(c)), quint8(qRed(c)), quint8(qAlpha(c))};
            sawZero = sawZero || dst->A == 0;
            sawFull = sawFull || dst->A == 255;
            sawPartial = sawPartial || (dst->A != 0 && dst->A != 255);
        }
    }
    // Many 32-bit bitmaps leave the alpha byte 0 everywhere; such a bitmap
    // is opaque, not invisible.
    rec.HasTransparency = hasAlphaBits && (sawPartial || (sawZero && sawFull));
    // Brings the pixels in line with the flag, since the encoder writes the alpha it finds. One
    // partial alpha, or a mix of 0 and 255, makes a picture transparent; 0 everywhere or 255
    // everywhere does not.
    if (!rec.HasTransparency) {
        for (TARGB &px : rec.Pixels)
            px.A = 255;
    }
    return rec;
}

QImage QoiImageRecToBitmap(const TQoiImageRec &Rec)
{
    if (Rec.Width <= 0 || Rec.Height <= 0)
        return {};
    QImage image(Rec.Width, Rec.Height, QImage::Format_ARGB32);
    if (image.isNull() || !CopyPixelsToImage(Rec, image))
        return {};
    return image;
}

void TQoiImage::Assign(const TQoiImage &Source)
{
    FQoi = Source.FQoi;
    Changed();
}

void TQoiImage::Assign(const QImage &Source)
{
    FQoi = BitmapToQoiImageRec(Source);
    Changed();
}

QImage TQoiImage::AssignTo() const
{
    return QoiImageRecToBitmap(FQoi);
}

void TQoiImage::Draw(QPainter &ACanvas, const QRect &Rect) const
{
    const QImage bitmap = QoiImageRecToBitmap(FQoi);
    if (bitmap.isNull())
        return;
    if (!FQoi.HasTransparency) {
        ACanvas.drawImage(Rect, bitmap);
        return;
    }
    // Limits the source to the part that fits, so that nothing is scaled. A 100 x 50 picture in a
    // 60 x 80 Rect draws its left 60 x 50 pixels.
    const QRect source(0, 0, qMin(bitmap.width(), Rect.width()), qMin(bitmap.height(), Rect.height()));
    ACanvas.drawImage(Rect.topLeft(), bitmap, source);
}

bool TQoiImage::GetEmpty() const
{
    // Multiplied in 64 bits because two valid sides can exceed an int: 50000 * 50000 is
    // 2500000000.
    return qint64(FQoi.Width) * FQoi.Height == 0;
}

void TQoiImage::SetWidth(int Value)
{
    SetSize(Value, FQoi.Height);
}

void TQoiImage::SetHeight(int Value)
{
    SetSize(FQoi.Width, Value);
}

void TQoiImage::SetSize(int AWidth, int AHeight)
{
    if (AWidth < 0 || AHeight < 0)
        throw std::range_error("QOI picture with a negative size");
    FQoi.Width = AWidth;
    FQoi.Height = AHeight;
    FQoi.HasTransparency = false;
    // Pixels keep their position in the list, not their row and column, so a new width lays them
    // out differently. Added ones are zeroed.
    FQoi.Pixels.resize(qsizetype(AWidth) * AHeight);
    Changed();
}

void TQoiImage::SaveToFile(const QString &FileName) const
{
    // QSaveFile writes to a temporary file and replaces the target on commit. If SaveToStream
    // throws, the object is destroyed uncommitted and the old file stays.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw WriteError(QStringLiteral("Cannot create the file \"%1\": %2").arg(FileName, file.errorString()));
    SaveToStream(&file);
    if (!file.commit())
        throw WriteError(QStringLiteral("Cannot write the file \"%1\": %2").arg(FileName, file.errorString()));
}

bool TQoiImage::CanLoadFromStream(QIODevice *Stream)
{
    // Peeking leaves the device position alone, so a following load still sees the signature.
    return Stream && Stream->peek(4) == QByteArray(QoiMagic, 4);
}

void TQoiImage::LoadFromStream(QIODevice *Stream)
{
    // Unreadable data raises nothing: the old picture is replaced by an empty one and OnChange is
    // still called.
    FQoi = QoiStreamToImageRec(Stream);
    Changed();
}

void TQoiImage::SaveToStream(QIODevice *Stream) const
{
    QoiImageRecToStream(FQoi, Stream);
}

void TQoiImage::LoadFromClipboardFormat(const QMimeData &Data)
{
    FQoi = BitmapToQoiImageRec(qvariant_cast<QImage>(Data.imageData()));
}

void TQoiImage::SaveToClipboardFormat(QMimeData &Data) const
{
    Data.setImageData(QoiImageRecToBitmap(FQoi));
}

void TQoiImage::SetImageRec(const TQoiImageRec &Value)
{
    FQoi = Value;
    Changed();
}

void TQoiImage::Changed() const
{
    if (OnChange)
        OnChange();
}

namespace {

// Connects Qt's image reader and writer to the functions above. Headers are checked before
// decoding, and exceptions from encoding are turned into the boolean result Qt expects.
class QoiImageIOHandler : public QImageIOHandler {
public:
    static bool CanRead(QIODevice *Device) { return TQoiImage::CanLoadFromStream(Device); }

    bool canRead() const override
    {
        if (!CanRead(device()))
            return false;
        setFormat("qoi");
        return true;
    }

    bool read(QImage *Image) override
    {
        const QByteArray data = device()->readAll();
        TQoiHeader header;
        // Applies the decoder's own header checks early, because the sizes are needed for the
        // allocation below, and also refuses pictures with an empty side.
        if (!QoiReadHeader(data, header) || !QoiSizeIsPlausible(header, data.size()) || header.Width == 0
            || header.Height == 0)
            return false;
        // The picture must pass the reader's allocation limit before a single
        // pixel is decoded: a few megabytes of runs can describe gigabytes.
        QImage image;
        if (!QImageIOHandler::allocateImage(QSize(int(header.Width), int(header.Height)), QImage::Format_ARGB32,
                                            &image))
            return false;
        const TQoiImageRec rec = QoiBytesToImageRec(data);
        if (!CopyPixelsToImage(rec, image))
            return false;
        // Relabels the buffer as having no alpha without converting any pixels.
        if (!rec.HasTransparency)
            image.reinterpretAsFormat(QImage::Format_RGB32);
        *Image = image;
        return true;
    }

    bool write(const QImage &Image) override
    {
        try {
            QoiImageRecToStream(BitmapToQoiImageRec(Image), device());
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    QVariant option(ImageOption Option) const override
    {
        if (Option != Size)
            return {};
        // Answers from the peeked header alone, so a caller can learn the size without decoding
        // and can still read the picture afterwards.
        const QByteArray head = device()->peek(QoiHeaderSize);
        if (head.size() < QoiHeaderSize || !head.startsWith(QByteArray(QoiMagic, 4)))
            return {};
        const auto *p = reinterpret_cast<const uchar *>(head.constData());
        const quint32 width = qFromBigEndian<quint32>(p + 4);
        const quint32 height = qFromBigEndian<quint32>(p + 8);
        constexpr quint32 maxSide = std::numeric_limits<int>::max();
        // QSize holds signed ints, so larger sides have to be refused before the casts.
        if (width > maxSide || height > maxSide)
            return {};
        return QSize(int(width), int(height));
    }

    bool supportsOption(ImageOption Option) const override { return Option == Size; }
};

} // namespace

class QoiImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "uQoiImage.json")

public:
    Capabilities capabilities(QIODevice *Device, const QByteArray &Format) const override
    {
        // Asked for by name, the format is offered without looking at the device. With no name
        // given, the device's first bytes decide, and only reading is offered.
        if (Format == "qoi")
            return CanRead | CanWrite;
        if (!Format.isEmpty() || !Device || !Device->isOpen())
            return {};
        return QoiImageIOHandler::CanRead(Device) ? Capabilities(CanRead) : Capabilities();
    }

    QImageIOHandler *create(QIODevice *Device, const QByteArray &Format) const override
    {
        // The caller takes ownership of the handler, as Qt's plug-in interface prescribes; the
        // device is merely referenced.
        auto *handler = new QoiImageIOHandler;
        handler->setDevice(Device);
        handler->setFormat(Format.isEmpty() ? QByteArray("qoi") : Format);
        return handler;
    }
};

} // namespace foundation

// Declared outside the namespace because the generated function is global; inside foundation this
// would name a different function.
extern const QStaticPlugin qt_static_plugin_QoiImagePlugin();

namespace foundation {

void RegisterQoiImageFormat()
{
    // Further calls, even simultaneous ones from several threads, find the flag set and do not add
    // the plug-in a second time.
    static std::once_flag registered;
    std::call_once(registered, [] { qRegisterStaticPluginFunction(qt_static_plugin_QoiImagePlugin()); });
}

} // namespace foundation

#include "uQoiImage.moc"
