#pragma once

#include <QList>
#include <QString>

// A video filmed with the camera turned carries the turn that shows it
// upright; only some media back-ends apply it.
namespace viewer::media {

// The turn in degrees clockwise (0, 90, 180 or 270) a video asks for, as
// ExifTool reads it; 0 when it asks for none or cannot be read. It starts
// ExifTool and waits for it: for a worker.
int VideoRotationOf(const QString &FilePath);

// Whether the back-end of this slot (TMMSelection) shows a rotated video
// upright.
bool MMBackEndRotates(int Slot);

// The order of back-ends for a video that needs turning: those of Order
// that rotate first, then the others, each keeping its place among its
// kind. An order with none that rotates stays as it is.
QList<int> OrderForRotatedVideo(const QList<int> &Order);

} // namespace viewer::media
