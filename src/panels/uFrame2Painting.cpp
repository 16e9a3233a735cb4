/*
 * Builds the panel's status texts and draws its cloud-sync icons and thumbnail cells. The captions
 * pick a language text by count and let FormatS fill in the numbers. For a sync icon, the item's
 * status is first turned into an image index, the index into a drawn image, and the view mode
 * decides which column and which spot in the cell gets it. The functions keep no state between
 * calls; they share only the replaceable language texts.
 */
#include "panels/uFrame2Painting.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/uOnlineStorageStatus.h"
#include "foundation/uThumbRequestFormats.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace panels {

// FormatS fills the places by position, so a replaced text must keep this order: items, folders,
// files, size. The selection texts below differ: items, files, folders, virtuals, size, size in
// bytes.
QString QMListStats = QStringLiteral("%s items (folders: %s, files: %s [%s])");
QString QMListStatsOne = QStringLiteral("%s item (folders: %s, files: %s [%s])");
QString QMListReading = QStringLiteral("Reading the folder... (Esc stops)");
QString QMListReadingCount = QStringLiteral("Reading the folder: %s items so far... (Esc stops)");
QString QMListStatsHint = QStringLiteral(
    "Displays the number of items contained in the folder, by item types, with the total size of the files");
QString QMListStatsSelection =
    QStringLiteral("%s items selected (Files: %s, folders: %s, virtuals: %s) \u2022 %s (%s) in selection");
QString QMListStatsSelectionOne =
    QStringLiteral("%s item selected (Files: %s, folders: %s, virtuals: %s) \u2022 %s (%s) in selection");
QString QMListCurPath = QStringLiteral("Current path");

namespace {

constexpr int AutomaticUnit = 5;
constexpr int ByteUnit = 0;

// Fills the "%s" places of a language text in order; a text with fewer
// places simply drops the rest, one with more keeps them.
QString FormatS(const QString &Format, const QStringList &Values)
{
    // Goes through the format once, so a value that itself contains "%s" is not filled again. "%s
    // of %s" with 3 and 10 gives "3 of 10"; a lone "%" at the end is copied as it is.
    QString result;
    int next = 0;
    for (int i = 0; i < Format.size(); ++i) {
        if (Format[i] == u'%' && i + 1 < Format.size() && Format[i + 1] == u's' && next < Values.size()) {
            result += Values[next++];
            ++i;
        } else {
            result += Format[i];
        }
    }
    return result;
}

// In the order of the icon list: the state images name these indexes.
enum TOnlineIconShape { oisCheck, oisCloud, oisCross, oisSolidCheck, oisArrows, oisWarning };

QColor ShapeColor(TOnlineIconShape Shape)
{
    switch (Shape) {
    case oisCloud:
        return QColor(0x1e, 0x6f, 0xd9);
    case oisCross:
        return QColor(0xc6, 0x28, 0x28);
    case oisArrows:
        return QColor(0x1e, 0x6f, 0xd9);
    case oisWarning:
        return QColor(0xe6, 0x9b, 0x00);
    case oisCheck:
    case oisSolidCheck:
        return QColor(0x2e, 0x7d, 0x32);
    }
    // Reached only by a value outside the enumeration; OnlineStatusImage checks the index before
    // converting it.
    return Qt::black;
}

} // namespace

QString ListStatsCaption(qint64 Items, qint64 Folders, qint64 Files, qint64 FilesSize)
{
    // Only exactly 1 takes the singular, so an empty folder reads "0 items".
    return FormatS(Items == 1 ? QMListStatsOne : QMListStats, {QString::number(Items), QString::number(Folders), QString::number(Files),
                                 foundation::FormatFileSize(AutomaticUnit, double(FilesSize))});
}

QString ListReadingCaption(qint64 EntriesRead)
{
    return EntriesRead > 0 ? FormatS(QMListReadingCount, {QString::number(EntriesRead)}) : QMListReading;
}

QString ListStatsHint(const QString &Caption)
{
    return Caption + u'\n' + QMListStatsHint;
}

QString SelectionStatsCaption(qint64 Items, qint64 Files, qint64 Folders, qint64 Virtuals, qint64 Size)
{
    // The same size is passed twice, first in the automatic unit and then in bytes, for the last
    // two places of the text.
    return FormatS(Items == 1 ? QMListStatsSelectionOne : QMListStatsSelection,
                   {QString::number(Items), QString::number(Files), QString::number(Folders), QString::number(Virtuals),
                    foundation::FormatFileSize(AutomaticUnit, double(Size)),
                    foundation::FormatFileSize(ByteUnit, double(Size))});
}

QString PathHint(const QString &VirtualAddress, const QString &Location)
{
    return QMListCurPath + u'\n' + VirtualAddress + u'[' + Location + u']';
}

int OnlineStatusImageIndex(quint8 Status)
{
    // The top bit is masked off, so 0x85 and 0x05 give the same image. The four states of waiting
    // or running transfers share the arrows.
    switch (Status & 0x7F) {
    case foundation::ossiAvailOnline:
        return oisCloud;
    case foundation::ossiAvailOnDevice:
        return oisCheck;
    case foundation::ossiAvailOnDeviceAlways:
        return oisSolidCheck;
    case foundation::ossiSyncPendingUpload:
    case foundation::ossiSyncPeindingDownload:
    case foundation::ossiSyncing:
    case foundation::ossiSynPending:
        return oisArrows;
    case foundation::ossiError:
        return oisCross;
    case foundation::ossiWarning:
        return oisWarning;
    default:
        return -1;
    }
}

QImage OnlineStatusImage(int ImageIndex, int Size)
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything else. An index out of
    // range, such as the -1 of OnlineStatusImageIndex, then yields a fully transparent image of
    // the asked size.
    image.fill(Qt::transparent);
    if (ImageIndex < 0 || ImageIndex >= OnlineStatusImageCount)
        return image;
    const auto shape = TOnlineIconShape(ImageIndex);
    const QColor color = ShapeColor(shape);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All shapes are drawn on a 16 by 16 grid. At Size 32 the factor is 2, and the pen of 1.6
    // becomes 3.2 pixels wide.
    p.scale(Size / 16.0, Size / 16.0);
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (shape) {
    case oisCloud: {
        QPainterPath cloud;
        cloud.addEllipse(QRectF(2, 6, 6, 6));
        cloud.addEllipse(QRectF(5, 3, 7, 7));
        cloud.addEllipse(QRectF(9, 6, 5, 6));
        // simplified() merges the three overlapping ellipses, so that only the outer outline is
        // stroked and not the arcs inside the cloud.
        p.drawPath(cloud.simplified());
        break;
    }
    case oisCheck:
    case oisSolidCheck:
        // The two checks differ in their fill: the plain one is an outlined circle with a tick in
        // the same colour, the solid one a filled circle, whose tick must be white to show.
        p.setBrush(shape == oisSolidCheck ? QBrush(color) : QBrush(Qt::NoBrush));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(shape == oisSolidCheck ? QColor(Qt::white) : color, 1.6, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
        break;
    case oisCross:
        p.setBrush(color);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    case oisArrows:
        // Qt counts arc angles in sixteenths of a degree, hence the 16. The arcs run from 30 to
        // 180 and from 210 to 360 degrees, leaving two gaps of 30; the arrow heads below sit where
        // the arcs start, at 30 and 210.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 150 * 16);
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 150 * 16);
        p.drawPolyline(QPolygonF({QPointF(10.5, 1.5), QPointF(12.8, 5), QPointF(9, 5.5)}));
        p.drawPolyline(QPolygonF({QPointF(5.5, 14.5), QPointF(3.2, 11), QPointF(7, 10.5)}));
        break;
    case oisWarning:
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 14), QPointF(1.5, 14)}));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
        p.drawPoint(QPointF(8, 12));
        break;
    }
    return image;
}

bool CloudIconInColumn(TLVViewMode Mode, int Column)
{
    // Column numbers start at 0, so the details view's 1 is its second column. Modes without a
    // case of their own ignore Column.
    switch (Mode) {
    case vmReport:
        return Column == 1;
    case vmReportLarge:
        return Column == 0;
    default:
        return true;
    }
}

QRect CloudIconRect(TLVViewMode Mode, const QRect &Cell, int IconSize, int Margin)
{
    QRect icon(0, 0, IconSize, IconSize);
    // For a cell starting at (10, 20) and a Margin of 2, the other views put the icon at (12, 22).
    // Margin has no effect in the details view.
    if (Mode == vmReport)
        icon.moveCenter(Cell.center());
    else
        icon.moveTopLeft(Cell.topLeft() + QPoint(Margin, Margin));
    return icon;
}

void PaintThumbnailCell(QPainter &Canvas, const QRect &Cell, foundation::TThumbRequestFormats *Thumb, bool Ghosted,
                        const QColor &FrameColor)
{
    if (Thumb) {
        QRect picture(0, 0, Thumb->Width, Thumb->Height);
        picture.moveCenter(Cell.center());
        // A thumbnail whose bitmap is not there yet draws nothing, and the cell shows just its
        // frame.
        if (Thumb->HasBitmap())
            Thumb->DrawWithTransparency(Canvas, picture.left(), picture.top(), picture.width(), picture.height(),
                                        Ghosted);
    }
    // The frame comes after the picture and so lies on top of it. The empty brush keeps drawRect
    // from filling over the picture, and save and restore keep pen and brush from reaching the
    // caller's later drawing.
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(QPen(FrameColor, 2));
    Canvas.drawRect(Cell);
    Canvas.restore();
}

} // namespace panels
