#pragma once

#include <QImage>
#include <QList>

class QPainter;

// The cover-flow scene drawn with QPainter on the widget's own surface: no
// OpenGL context, so neither its libraries nor a switch of the window's
// surface when the strip first shows.
namespace panels {

class TFlyingCow;
struct TCoverDrawing;

// The frame's covers in drawing order: each picture mapped onto its face
// and its mirror image as seen in perspective (a projective transform maps
// a flat picture exactly), darkened to their levels.
void PaintCovers(QPainter &Painter, const TFlyingCow &Scene, const QList<TCoverDrawing> &Drawings);
// The picture's colours scaled by Level (clamped to 0..1), its alpha kept:
// a dimmed cover stays transparent where its picture is.
QImage Darkened(const QImage &Picture, float Level);

} // namespace panels
