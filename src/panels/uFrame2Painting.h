#pragma once

#include "panels/uLVSyncsHost.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace foundation {
class TThumbRequestFormats;
}

// The panel's status texts and the two things it paints into the list's
// cells: thumbnails with their frame, and the cloud-sync state of an item.
namespace panels {

// Language texts; the language module replaces them.
extern QString QMListStats;
extern QString QMListReading;
extern QString QMListReadingCount;
extern QString QMListStatsOne;
extern QString QMListStatsHint;
extern QString QMListStatsSelection;
extern QString QMListStatsSelectionOne;
extern QString QMListCurPath;

// "N items (folders: F, files: f [size])", the size in an automatic unit;
// one item is counted in the singular.
QString ListStatsCaption(qint64 Items, qint64 Folders, qint64 Files, qint64 FilesSize);
// What a panel reading its folder shows: that it reads, and how many
// entries so far once there are some.
QString ListReadingCaption(qint64 EntriesRead);
// The caption, a line break and what the numbers mean.
QString ListStatsHint(const QString &Caption);
// The selection's counts, then its size in an automatic unit and in bytes.
QString SelectionStatsCaption(qint64 Items, qint64 Files, qint64 Folders, qint64 Virtuals, qint64 Size);
// "Current path", a line break, the address of a virtual folder (empty
// otherwise), then the location in brackets.
QString PathHint(const QString &VirtualAddress, const QString &Location);

// The image of the cloud-sync icons for an item's state (its low 7 bits);
// -1 for states that show nothing.
int OnlineStatusImageIndex(quint8 Status);
constexpr int OnlineStatusImageCount = 6;
// The cloud-sync icon at that index, Size pixels square.
QImage OnlineStatusImage(int ImageIndex, int Size);
// The details view shows the state in its second column, the large details
// view over the item's picture; the other views in every cell.
bool CloudIconInColumn(TLVViewMode Mode, int Column);
// Where the icon goes: centred in the cell in the details view, else at the
// cell's top-left corner moved in by Margin.
QRect CloudIconRect(TLVViewMode Mode, const QRect &Cell, int IconSize, int Margin);

// A thumbnail cell: the picture (null: none yet) centred in the cell at its
// own size, ghosted items faded, and a 2-pixel frame in FrameColor around
// the cell whether or not there is a picture.
void PaintThumbnailCell(QPainter &Canvas, const QRect &Cell, foundation::TThumbRequestFormats *Thumb, bool Ghosted,
                        const QColor &FrameColor);

} // namespace panels
