#pragma once

#include "platform/ShellFolder.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>

class QIcon;
class QImageReader;
class QPainter;

namespace foundation {

// Asks the reader for the picture already shrunk to Size where that reads
// right: Qt's reader shrinks a palette picture (1-bit ones, as drawing
// programs write for a picture of one or two colours) to black and grey.
// Such a picture is read whole and shrunk after.
void ReadShrunkWherePossible(QImageReader &Reader, const QSize &Size);

// Entry Alpha * 256 + Value holds Alpha * Value / 255, rounded down.
using TPremultTable = std::array<quint8, 256 * 256>;

constexpr TPremultTable MakePremultTable()
{
    TPremultTable table{};
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            table[a * 256 + c] = quint8(a * c / 255);
    return table;
}

inline constexpr TPremultTable PremultTable = MakePremultTable();

// The thumbnail of one item on its way from a producer to the views. The
// requester sets the box (Width x Height) and whether the file's icon is an
// acceptable answer; a producer stores the picture in Bitmap and replaces
// the box by the picture's size.
class TThumbRequestFormats {
public:
    QImage Bitmap;
    bool AllowIcon = true;
    int Height = 0;
    int Width = 0;

    // A premultiplied copy of a 32-bit Bitmap, made on first demand and kept;
    // null for other bitmaps.
    QImage BitmapPremult();
    bool HasBitmap() const { return !Bitmap.isNull(); }
    bool HasBitmapPremult() const { return !BmpPremult.isNull(); }
    // 32-bit bitmaps are blended into the rectangle (half transparent when
    // Ghosted); other bitmaps are drawn unscaled at Left, Top.
    void DrawWithTransparency(QPainter &aCanvas, int Left, int Top, int Width, int Height, bool Ghosted);
    // GUI thread only.
    QIcon ConvertBmpToIcon() const;

private:
    QImage BmpPremult;
};

// Size of a picture shrunk to fit the box with its proportions kept (rounded
// to the nearest pixel, ties to even); pictures that fit are never enlarged.
QSize FitThumbnailSize(const QSize &Picture, const QSize &Box);

// The freedesktop thumbnail cache shared with other desktop programs.
QString ThumbnailCacheFolder();
// "file://" and the path's bytes, escaped as the desktop's own libraries do,
// so that the cache names agree with theirs.
QByteArray ThumbnailUriOfPath(const QByteArray &RawPath);
// The cache file for a path in the folder of the given size (128, 256, 512
// or 1024); empty for any other size.
QString ThumbnailCacheFileOf(const QByteArray &RawPath, int CacheSize);

// The thumbnail of a file: a current one from the thumbnail cache, else one
// made by our own picture readers (and stored in the cache), else, when
// thumb.AllowIcon, the file's icon at the box size. False leaves thumb as it
// was. Any thread.
bool GetShellThumbnail(const QByteArray &RawPath, TThumbRequestFormats &thumb);
bool GetShellThumbnail(const QString &Path, TThumbRequestFormats &thumb);
// The thumbnail of a shell item (a child of Folder): GetShellThumbnail of
// its path; an item without a file-system place (the trash, the computer)
// has only its icon, given when thumb.AllowIcon. Any thread.
bool ExtractShellThumbnail(const platform::PShellFolder &Folder, PCItemIDList Child, TThumbRequestFormats &thumb);

} // namespace foundation
