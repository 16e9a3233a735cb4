#include "viewer/NyxImageProc.h"

#include "viewer/engine/NyxAssert.h"

#include <QPainter>
#include <QTransform>

namespace viewer {

namespace {

// Calls AChange on every pixel's three bytes, row by row.
template <typename TChange>
QImage ChangePixels(const QImage &ABitmap, TChange AChange)
{
    QImage result = ABitmap.copy();
    for (int y = 0; y < result.height(); ++y) {
        uchar *pixel = result.scanLine(y);
        for (int x = 0; x < result.width(); ++x, pixel += 3)
            AChange(pixel[0], pixel[1], pixel[2]);
    }
    return result;
}

QImage Rotated(const QImage &ABitmap, int ADegrees)
{
    return ABitmap.transformed(QTransform().rotate(ADegrees)).convertToFormat(QImage::Format_RGB888);
}

} // namespace

QImage CorrectImageToBitmap(const QImage &APicture, const QColor &AFill)
{
    NyAssert(!APicture.isNull(), "CorrectImageToBitmap: bitmap not assigned.");
    if (!APicture.hasAlphaChannel())
        return APicture.convertToFormat(QImage::Format_RGB888);
    QImage result(APicture.size(), QImage::Format_RGB888);
    result.fill(AFill);
    QPainter painter(&result);
    painter.drawImage(0, 0, APicture);
    return result;
}

int GrayscaleOf(int ARed, int AGreen, int ABlue)
{
    return (77 * ARed + 151 * AGreen + 28 * ABlue) / 256;
}

QImage ApplyImageEffect(const QImage &ABitmap, TNyViewerImageEffect AEffect)
{
    NyAssert(ABitmap.format() == QImage::Format_RGB888, "Invalid pixel format");
    switch (AEffect) {
    case vieNone: return ABitmap;
    case vieRotate90: return Rotated(ABitmap, 90);
    case vieRotate270: return Rotated(ABitmap, 270);
    case vieRotate180: return Rotated(ABitmap, 180);
    case vieGrayscale:
        return ChangePixels(ABitmap, [](uchar &r, uchar &g, uchar &b) { r = g = b = GrayscaleOf(r, g, b); });
    case vieSepia:
        return ChangePixels(ABitmap, [](uchar &r, uchar &g, uchar &b) {
            const int gray = GrayscaleOf(r, g, b);
            r = qMin(gray + 50, 255);
            g = qMin(gray + 25, 255);
            b = gray;
        });
    case vieNegative:
        return ChangePixels(ABitmap, [](uchar &r, uchar &g, uchar &b) {
            r = 255 - r;
            g = 255 - g;
            b = 255 - b;
        });
    case vieFlipVertical: return ABitmap.mirrored(false, true);
    case vieFlipHorizontal: return ABitmap.mirrored(true, false);
    }
    return ABitmap;
}

} // namespace viewer
