/*
 * Makes thumbnails of files, sharing the desktop's thumbnail cache, and blends them into views.
 * GetShellThumbnail makes the path absolute, and PictureThumbnail looks for a cache entry that
 * matches the file's URI and modification time; failing that, it decodes the file, stores the
 * result at a cache folder's size and shrinks it to the requested box. The file's icon stands in
 * when no picture comes out and the request allows one. The request object carries the box in and
 * the picture with its size out, so it is written only once a picture exists.
 */
#include "foundation/uThumbRequestFormats.h"

#include "foundation/clsQMImageList.h"
#include "foundation/libQMPIDLFcts.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

#include <cmath>
#include <memory>

#include <fcntl.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

struct TCacheClass {
    const char *Folder;
    int Size;
};

// The size folders of the freedesktop thumbnail cache, smallest first.
constexpr TCacheClass CacheClasses[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

constexpr qreal GhostedOpacity = 127 / 255.0;

// The smallest folder whose pictures need no enlarging: an edge of 200 gives "large" (256), while
// 1025 gives null, and such a request bypasses the cache.
const TCacheClass *CacheClassFor(int Edge)
{
    for (const TCacheClass &cls : CacheClasses) {
        if (cls.Size >= Edge)
            return &cls;
    }
    return nullptr;
}

// The cache name is a hash of the URI, so the path must be absolute. It is not normalised: a path
// containing ".." gets an entry of its own.
QByteArray AbsoluteRawPath(const QByteArray &RawPath)
{
    if (RawPath.startsWith('/'))
        return RawPath;
    return QFile::encodeName(QDir::currentPath()) + '/' + RawPath;
}

// Links are followed. Folders, pipes and devices are refused here, before anything opens them;
// opening a pipe could block.
bool StatRegularFile(const QByteArray &RawPath, struct stat &St)
{
    return ::stat(RawPath.constData(), &St) == 0 && S_ISREG(St.st_mode);
}

// Thumbnails of the cache's own files are not stored, or showing that folder would keep adding
// files to it. The "/" keeps a sibling folder whose name merely begins the same from matching.
bool IsInsideThumbnailCache(const QByteArray &RawPath)
{
    return RawPath.startsWith(QByteArray(QFile::encodeName(ThumbnailCacheFolder()) + '/'));
}

// Converted first: Qt shrinks a 1-bit picture into a 1-bit one, its colours
// lost to black and grey.
QImage FitIntoBox(const QImage &Picture, const QSize &Box)
{
    const QSize fitted = FitThumbnailSize(Picture.size(), Box);
    const QImage colours = Picture.convertToFormat(QImage::Format_ARGB32);
    // The fitted size already has the right proportions, so the scaling need not keep them again.
    return fitted == Picture.size() ? colours
                                    : colours.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A cache entry counts only while it names this file and its modification
// time; anything else is another file's or an outdated picture. The keys are
// read from the decoded picture: QImageReader::text() splits keys at their
// first colon, and every key of the cache has one.
QImage ReadCachedThumbnail(const QByteArray &RawPath, const struct stat &St, int Edge)
{
    const QString uri = QString::fromLatin1(ThumbnailUriOfPath(RawPath));
    for (const TCacheClass &cls : CacheClasses) {
        // Smaller entries would have to be enlarged. An edge of 200 tries 256, then 512, then
        // 1024; a missing or foreign entry just moves the search on.
        if (cls.Size < Edge)
            continue;
        const QImage picture = QImageReader(ThumbnailCacheFileOf(RawPath, cls.Size), "png").read();
        if (picture.isNull() || picture.text(QStringLiteral("Thumb::URI")) != uri)
            continue;
        bool ok = false;
        const qint64 mtime = picture.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok);
        // Without ok, a missing or unreadable time would count as 0 and match a file dated at the
        // epoch.
        if (ok && mtime == qint64(St.st_mtime))
            return picture;
    }
    return {};
}

QImage DecodePicture(const QByteArray &RawPath, int Edge, QSize &Original)
{
    // The reader only borrows the file, so the file is declared first and outlives it.
    const std::unique_ptr<QFile> file = platform::OpenRawFileForReading(RawPath);
    if (!file)
        return {};
    QImageReader reader(file.get());
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    Original = reader.size();
    // The size is the one before the reader's rotation, which a square box makes harmless:
    // 4000x3000 with an edge of 256 is read at 256x192 and may then turn into 192x256. A format
    // that can't tell its size is read whole.
    if (Original.isValid())
        ReadShrunkWherePossible(reader, FitThumbnailSize(Original, QSize(Edge, Edge)));
    const QImage picture = reader.read();
    if (picture.isNull())
        return {};
    // Pictures that could not be shrunk while reading are shrunk here; the others only change
    // format.
    return FitIntoBox(picture, QSize(Edge, Edge));
}

// Every folder of the cache that does not exist yet is made private to the
// user, as the cache's rules ask.
bool MakePrivateFolder(const QString &Folder)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QString path;
    for (const QString &part : Folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        // Folders that exist keep their permissions; only new ones get the private ones.
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path, ownerOnly))
            return false;
    }
    return true;
}

using TPngTexts = QList<std::pair<QByteArray, QByteArray>>;

// A PNG chunk: length, type and data, and the CRC of type and data.
QByteArray PngChunk(const QByteArray &TypeAndData)
{
    QByteArray chunk(4, '\0');
    // The length leaves out the 4 type bytes, which the CRC includes. "Thumb::Size" with the text
    // "1234" makes 20 bytes of type and data, a length of 16 and a chunk of 28 bytes.
    qToBigEndian(quint32(TypeAndData.size() - 4), chunk.data());
    chunk += TypeAndData;
    const auto crc = quint32(
        crc32(0, reinterpret_cast<const Bytef *>(TypeAndData.constData()), uInt(TypeAndData.size())));
    QByteArray crcBytes(4, '\0');
    qToBigEndian(crc, crcBytes.data());
    return chunk + crcBytes;
}

// The PNG with every text as a plain tEXt chunk right after the header
// chunk. Qt's writer compresses texts of 40 characters or more (zTXt), and
// the cache's readers in other programs read only plain ones: a long
// Thumb::URI would make them reject the thumbnail.
QByteArray WithPlainTexts(const QByteArray &Png, const TPngTexts &Texts)
{
    // 33 bytes. The header chunk must stay first in a PNG, so the texts can't go in any earlier.
    constexpr qsizetype headerEnd = 8 + 4 + 4 + 13 + 4; // signature, then IHDR
    QByteArray chunks;
    // A zero byte separates the key from its text.
    for (const auto &[key, text] : Texts)
        chunks += PngChunk("tEXt" + key + '\0' + text);
    QByteArray result = Png;
    return result.insert(headerEnd, chunks);
}

// The Thumb:: keys of the cache (all ASCII: the URI is percent-encoded).
TPngTexts CacheTexts(const QByteArray &RawPath, const struct stat &St, const QSize &Original)
{
    // Time and size come from the stat made before decoding. If the file changes meanwhile and its
    // time with it, the entry no longer matches and is made again.
    TPngTexts texts{{"Thumb::URI", ThumbnailUriOfPath(RawPath)},
                    {"Thumb::MTime", QByteArray::number(qint64(St.st_mtime))},
                    {"Thumb::Size", QByteArray::number(qint64(St.st_size))}};
    if (Original.isValid()) {
        texts.emplaceBack("Thumb::Image::Width", QByteArray::number(Original.width()));
        texts.emplaceBack("Thumb::Image::Height", QByteArray::number(Original.height()));
    }
    texts.emplaceBack("Software", "Quillenmark");
    return texts;
}

// Written under a temporary name and renamed, so that readers in other
// programs never see half a file.
void StoreThumbnail(const QByteArray &RawPath, const struct stat &St, const QImage &Picture, const QSize &Original,
                    int CacheSize)
{
    const QString fileName = ThumbnailCacheFileOf(RawPath, CacheSize);
    if (!MakePrivateFolder(QFileInfo(fileName).path()))
        return;
    // Encoded in memory first, because the text chunks have to be inserted before anything reaches
    // the disk.
    QByteArray png;
    QBuffer encoded(&png);
    encoded.open(QIODevice::WriteOnly);
    if (!Picture.save(&encoded, "png"))
        return;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Set before the write, so the content is not exposed under wider permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray content = WithPlainTexts(png, CacheTexts(RawPath, St, Original));
    if (file.write(content) != content.size()) {
        // After a short write the temporary file is dropped and an earlier entry stays as it was.
        file.cancelWriting();
        return;
    }
    file.commit();
}

// Decodes at the cache folder's size rather than the box's, so that one stored entry serves later
// requests up to that size. A 4000x3000 picture for a 200x100 box has an edge of 200, is stored at
// 256x192 and is returned at 133x100.
QImage PictureThumbnail(const QByteArray &RawPath, const QSize &Box)
{
    struct stat st {};
    if (!StatRegularFile(RawPath, st))
        return {};
    const int edge = qMax(Box.width(), Box.height());
    const TCacheClass *cls = CacheClassFor(edge);
    const bool cacheable = cls && !IsInsideThumbnailCache(RawPath);
    if (cacheable) {
        const QImage cached = ReadCachedThumbnail(RawPath, st, edge);
        if (!cached.isNull())
            return FitIntoBox(cached, Box);
    }
    QSize original;
    // Beyond the largest folder there is no class, and the box's longer side is used directly.
    const QImage picture = DecodePicture(RawPath, cls ? cls->Size : edge, original);
    if (picture.isNull())
        return {};
    if (cacheable)
        StoreThumbnail(RawPath, st, picture, original, cls->Size);
    return FitIntoBox(picture, Box);
}

QImage IconThumbnail(int IconIndex, const QSize &Box)
{
    // The shorter side, so that a square icon fits the box.
    const int size = qMin(Box.width(), Box.height());
    return SystemImageOfIndex(IconIndex, size).convertToFormat(QImage::Format_ARGB32);
}

// Copies the picture and its size into the request, or leaves the request untouched when the
// picture is null.
bool TakePicture(const QImage &Picture, TThumbRequestFormats &thumb)
{
    if (Picture.isNull())
        return false;
    thumb.Bitmap = Picture;
    thumb.Width = Picture.width();
    thumb.Height = Picture.height();
    return true;
}

} // namespace

void ReadShrunkWherePossible(QImageReader &Reader, const QSize &Size)
{
    // The format is known before decoding, while the scaled size can still be set; it has no
    // effect on a picture already read.
    switch (Reader.imageFormat()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return;
    default:
        Reader.setScaledSize(Size);
    }
}

QImage TThumbRequestFormats::BitmapPremult()
{
    // Null here tells DrawWithTransparency to draw the bitmap unblended.
    if (Bitmap.isNull() || Bitmap.depth() != 32)
        return {};
    if (!BmpPremult.isNull())
        return BmpPremult;
    if (Bitmap.format() == QImage::Format_ARGB32_Premultiplied) {
        BmpPremult = Bitmap;
        return BmpPremult;
    }
    // The loop reads pixels as QRgb, so other 32-bit layouts, such as those with red first in
    // memory, are converted before it.
    const QImage source = Bitmap.format() == QImage::Format_ARGB32 || Bitmap.format() == QImage::Format_RGB32
                              ? Bitmap
                              : Bitmap.convertToFormat(QImage::Format_ARGB32);
    QImage premult(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(premult.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int a = qAlpha(in[x]);
            // The 256 table entries for this alpha. Alpha 128 and value 200 read entry 32968,
            // which holds 100 (25600 / 255 rounded down).
            const quint8 *row = PremultTable.data() + a * 256;
            out[x] = qRgba(row[qRed(in[x])], row[qGreen(in[x])], row[qBlue(in[x])], a);
        }
    }
    BmpPremult = premult;
    return BmpPremult;
}

void TThumbRequestFormats::DrawWithTransparency(QPainter &aCanvas, int Left, int Top, int Width, int Height,
                                                bool Ghosted)
{
    if (Bitmap.isNull())
        return;
    const QImage premult = BitmapPremult();
    if (premult.isNull()) {
        aCanvas.drawImage(QPoint(Left, Top), Bitmap);
        return;
    }
    // Saved and restored so that the opacity and blending mode don't leak into the caller's later
    // drawing.
    aCanvas.save();
    aCanvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    aCanvas.setOpacity(Ghosted ? GhostedOpacity : 1.0);
    aCanvas.drawImage(QRect(Left, Top, Width, Height), premult);
    aCanvas.restore();
}

QIcon TThumbRequestFormats::ConvertBmpToIcon() const
{
    return QIcon(QPixmap::fromImage(Bitmap));
}

QSize FitThumbnailSize(const QSize &Picture, const QSize &Box)
{
    // Nothing to divide by or to fit: the picture's size comes back unchanged.
    if (Picture.isEmpty() || Box.isEmpty())
        return Picture;
    double ratio = 1.0;
    if (Box.width() < Picture.width())
        ratio = double(Picture.width()) / Box.width();
    // The height is tested after the width's ratio is applied, so the stricter side wins. For
    // 300x400 in 128x128 the width gives 2.34, leaving a height of about 171; the ratio becomes
    // 3.125 and the result 96x128.
    if (Picture.height() / ratio > Box.height())
        ratio = double(Picture.height()) / Box.height();
    return QSize(int(std::nearbyint(Picture.width() / ratio)), int(std::nearbyint(Picture.height() / ratio)));
}

QString ThumbnailCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1String("/thumbnails");
}

QByteArray ThumbnailUriOfPath(const QByteArray &RawPath)
{
    return "file://" + AbsoluteRawPath(RawPath).toPercentEncoding("!$&'()*+,/:=@");
}

QString ThumbnailCacheFileOf(const QByteArray &RawPath, int CacheSize)
{
    for (const TCacheClass &cls : CacheClasses) {
        if (cls.Size != CacheSize)
            continue;
        const QByteArray hash = QCryptographicHash::hash(ThumbnailUriOfPath(RawPath), QCryptographicHash::Md5);
        return ThumbnailCacheFolder() + QLatin1Char('/') + QLatin1String(cls.Folder) + QLatin1Char('/')
               + QString::fromLatin1(hash.toHex()) + QLatin1String(".png");
    }
    return {};
}

bool GetShellThumbnail(const QByteArray &RawPath, TThumbRequestFormats &thumb)
{
    if (RawPath.isEmpty() || thumb.Width <= 0 || thumb.Height <= 0)
        return false;
    const QByteArray path = AbsoluteRawPath(RawPath);
    // Copied now, because TakePicture replaces the request's width and height.
    const QSize box(thumb.Width, thumb.Height);
    QImage picture = PictureThumbnail(path, box);
    if (picture.isNull() && thumb.AllowIcon)
        picture = IconThumbnail(SystemImageIndexOfPath(path), box);
    return TakePicture(picture, thumb);
}

bool GetShellThumbnail(const QString &Path, TThumbRequestFormats &thumb)
{
    return GetShellThumbnail(platform::TextToFileName(Path), thumb);
}

bool ExtractShellThumbnail(const platform::PShellFolder &Folder, PCItemIDList Child, TThumbRequestFormats &thumb)
{
    if (!Folder || !Child)
        return false;
    const QByteArray path = Folder->GetPathOf(Child);
    // An item with a path is treated as a file, and its result is final: a failure there does not
    // go on to the icon below.
    if (!path.isEmpty())
        return GetShellThumbnail(path, thumb);
    if (!thumb.AllowIcon || thumb.Width <= 0 || thumb.Height <= 0)
        return false;
    const int index = GetShellIconIndex(Folder, Child, nullptr);
    return TakePicture(IconThumbnail(index, QSize(thumb.Width, thumb.Height)), thumb);
}

} // namespace foundation
