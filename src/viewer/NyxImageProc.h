#pragma once

#include <QColor>
#include <QImage>

namespace viewer {

enum TNyViewerImageEffect {
    vieNone,
    vieRotate90,
    vieRotate270,
    vieRotate180,
    vieGrayscale,
    vieSepia,
    vieNegative,
    vieFlipVertical,
    vieFlipHorizontal,
};

// The picture as a 24-bit bitmap; transparent parts are drawn on AFill.
// Fails the assertion "CorrectImageToBitmap: bitmap not assigned." for an
// empty picture.
QImage CorrectImageToBitmap(const QImage &APicture, const QColor &AFill);

// (77 x red + 151 x green + 28 x blue) div 256.
int GrayscaleOf(int ARed, int AGreen, int ABlue);

// Applies the effect to a 24-bit bitmap (assertion "Invalid pixel format"
// for any other).
QImage ApplyImageEffect(const QImage &ABitmap, TNyViewerImageEffect AEffect);

} // namespace viewer
