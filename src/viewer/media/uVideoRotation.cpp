#include "viewer/media/uVideoRotation.h"

#include "viewer/media/ExifTool.h"
#include "viewer/media/uMMTypes.h"

#include <algorithm>

namespace viewer::media {

int VideoRotationOf(const QString &FilePath)
{
    TExifToolStayOpen tool;
    if (!tool.GetExifInfo(FilePath))
        return 0;
    const TDescValNum rotation = tool.Reply().Record(CatVideo, QStringLiteral("Rotation"));
    bool isNumber = false;
    const int degrees = (rotation.HasNumericValue ? rotation.NumericValue : rotation.Value).toInt(&isNumber);
    tool.CloseExifTool();
    return isNumber ? ((degrees % 360) + 360) % 360 : 0;
}

bool MMBackEndRotates(int Slot)
{
    // The GStreamer pipeline turns the picture by the stream's orientation
    // tag; Qt Multimedia and libvlc's picture callbacks hand frames over as
    // stored.
    return Slot == mmselDS;
}

QList<int> OrderForRotatedVideo(const QList<int> &Order)
{
    QList<int> order = Order;
    std::stable_partition(order.begin(), order.end(), MMBackEndRotates);
    return order;
}

} // namespace viewer::media
