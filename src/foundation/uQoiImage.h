#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QtGlobal>

#include <functional>

class QIODevice;
class QMimeData;
class QPainter;
class QRect;
class QString;

namespace foundation {

// One pixel as it lies in memory: blue, green, red, alpha (0xAARRGGBB read
// as a little-endian 32-bit value).
struct TARGB {
    quint8 B = 0;
    quint8 G = 0;
    quint8 R = 0;
    quint8 A = 0;
    friend bool operator==(const TARGB &, const TARGB &) = default;
};
static_assert(sizeof(TARGB) == 4);

// Pixels row by row, top row first.
using TArrayOfARGB = QList<TARGB>;

struct TQoiImageRec {
    int Width = 0;
    int Height = 0;
    bool HasTransparency = false;
    TArrayOfARGB Pixels;
};

// The 14-byte file header, sizes already in host order.
struct TQoiHeader {
    char Magic[4] = {0, 0, 0, 0};
    quint32 Width = 0;
    quint32 Height = 0;
    quint8 Channels = 0;
    quint8 Colorspace = 0;
};

constexpr int QoiHeaderSize = 14;
constexpr int QoiEndMarkerSize = 8;
// The format's own reference limit; larger pictures are refused before any
// buffer is made.
constexpr qint64 QoiMaxPixels = 400000000;
// Densest encoding the format has: one run byte stands for 62 pixels. A
// header claiming more pixels than its data could ever describe is refused,
// so a tiny file cannot make the decoder allocate gigabytes.
constexpr qint64 QoiMaxPixelsPerByte = 62;

// Decodes a whole QOI file. Bad data never raises: it yields an empty result
// (header sizes 0) or, for an unsupported channel count or colour space, a
// transparent black picture of the header's size. Header.Channels receives 4
// when some chunk carried an alpha below 255, else 3.
TArrayOfARGB QoiDecode(const QByteArray &Data, TQoiHeader &Header);
// Encodes Pixels (Header.Width x Header.Height of them) behind the header.
// Raises std::range_error when the pixel count does not match the size.
QByteArray QoiEncode(const TArrayOfARGB &Pixels, const TQoiHeader &Header);

TQoiImageRec QoiBytesToImageRec(const QByteArray &Data);
// Reads from the device's current position to its end. A null device gives
// an empty record.
TQoiImageRec QoiStreamToImageRec(QIODevice *Stream);
// Raises std::range_error for a negative width or height.
QByteArray QoiImageRecToBytes(const TQoiImageRec &Rec);
// Raises std::runtime_error when the device does not take every byte.
void QoiImageRecToStream(const TQoiImageRec &Rec, QIODevice *Stream);
TQoiImageRec BitmapToQoiImageRec(const QImage &Bitmap);
QImage QoiImageRecToBitmap(const TQoiImageRec &Rec);

// A QOI picture held in memory, with the operations every picture class of
// the program offers. OnChange is called whenever the picture is replaced.
class TQoiImage {
public:
    std::function<void()> OnChange;

    void Assign(const TQoiImage &Source);
    void Assign(const QImage &Source);
    QImage AssignTo() const;
    // Opaque pictures are stretched into Rect; transparent ones are blended
    // unscaled at its top-left corner, clipped to it.
    void Draw(QPainter &ACanvas, const QRect &Rect) const;
    bool GetEmpty() const;
    int GetWidth() const { return FQoi.Width; }
    int GetHeight() const { return FQoi.Height; }
    bool GetTransparent() const { return FQoi.HasTransparency; }
    void SetWidth(int Value);
    void SetHeight(int Value);
    // Raises std::range_error for a negative size.
    void SetSize(int AWidth, int AHeight);
    // Written atomically: on failure (std::runtime_error) the target is untouched.
    void SaveToFile(const QString &FileName) const;
    static bool CanLoadFromStream(QIODevice *Stream);
    void LoadFromStream(QIODevice *Stream);
    void SaveToStream(QIODevice *Stream) const;
    void LoadFromClipboardFormat(const QMimeData &Data);
    void SaveToClipboardFormat(QMimeData &Data) const;

    const TQoiImageRec &ImageRec() const { return FQoi; }
    void SetImageRec(const TQoiImageRec &Value);

private:
    void Changed() const;

    TQoiImageRec FQoi;
};

// Makes every QImageReader and QImageWriter of the process handle "qoi".
// Safe to call more than once.
void RegisterQoiImageFormat();

} // namespace foundation
