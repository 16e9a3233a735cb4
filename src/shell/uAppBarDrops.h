#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// Where files dropped on the launcher bar go, from the bar's geometry
// alone: the launcher bar itself hands its buttons' rectangles in and
// carries out the answer (insert the dropped items, append them, or give
// them to the entry under the mouse).
namespace shell {

// The drop effects, as the desktop's drag and drop counts them.
constexpr int DROPEFFECT_NONE = 0;
constexpr int DROPEFFECT_COPY = 1;
constexpr int DROPEFFECT_MOVE = 2;
constexpr int DROPEFFECT_LINK = 4;

struct TAppBarItemGeometry {
    QRect Rect;
    // 1 for the entries the bar keeps (programs, documents, folders and
    // separators); other items take no drop.
    int Tag = 1;
    bool Separator = false;
};

struct TAppBarDragOver {
    int Index = -1;
    int Effect = DROPEFFECT_NONE;
};

// An item under the point: its index, and move with Shift or copy for an
// entry of the bar, none for another item; no item: link.
TAppBarDragOver DragOverAppBarPoint(const QList<TAppBarItemGeometry> &Items, const QPoint &Point, bool ShiftHeld);

enum TAppBarDropKind { adkNone, adkInsert, adkAppend, adkIntoEntry };

struct TAppBarDropPlan {
    TAppBarDropKind Kind = adkNone;
    // adkInsert: the first dropped item goes here, the next ones after it;
    // adkIntoEntry: the entry that receives the drop.
    int Index = -1;
    int Effect = DROPEFFECT_NONE;
};

// Dropped on empty space, the items go after the nearest item to the left
// on the same row, or before one found a few pixels to the right (or just
// above that), else at the end; on a separator they are inserted there; on
// another entry that entry receives them.
TAppBarDropPlan PlanAppBarDrop(const QList<TAppBarItemGeometry> &Items, const QPoint &Point, bool ShiftHeld);

} // namespace shell
