#include "panels/uFlyingCowRenderer.h"

#include "panels/unitFlyingCow.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>

namespace panels {

namespace {

// The picture's corners go to the quad's in order: top left, top right,
// bottom right, bottom left; a mirror image's quad is upside down.
void PaintPicture(QPainter &Painter, const QImage &Picture, const QPolygonF &OnScreen, float Level)
{
    const QRectF picture(Picture.rect());
    const QPolygonF corners{picture.topLeft(), picture.topRight(), picture.bottomRight(), picture.bottomLeft()};
    QTransform placed;
    if (!QTransform::quadToQuad(corners, OnScreen, placed))
        return;
    Painter.setTransform(placed);
    Painter.drawImage(0, 0, Darkened(Picture, Level));
}

} // namespace

void PaintCovers(QPainter &Painter, const TFlyingCow &Scene, const QList<TCoverDrawing> &Drawings)
{
    Painter.save();
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const TCoverDrawing &drawing : Drawings) {
        const QImage &picture = Scene.Cover(drawing.Index).texture;
        PaintPicture(Painter, picture, drawing.MirrorOnScreen, drawing.MirrorLevel);
        PaintPicture(Painter, picture, drawing.FaceOnScreen, drawing.FaceLevel);
    }
    Painter.restore();
}

// Black laid over the picture's own pixels only (source atop): colour times
// Level, alpha unchanged, for opaque and premultiplied pictures alike.
QImage Darkened(const QImage &Picture, float Level)
{
    if (Level >= 1.0f)
        return Picture;
    QImage dark = Picture.convertToFormat(Picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                     : QImage::Format_RGB32);
    QPainter painter(&dark);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(dark.rect(), QColor::fromRgbF(0, 0, 0, 1.0f - std::max(0.0f, Level)));
    return dark;
}

} // namespace panels
