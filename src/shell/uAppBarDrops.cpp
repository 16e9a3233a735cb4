/*
 * Turns a mouse point and the bar's item rectangles into a drop decision, without touching a
 * widget. Planning starts from the drag-over answer, so the effect shown while dragging and the
 * planned one follow the same rule. Only a point outside the items goes on to the search for an
 * insertion place.
 */
#include "shell/uAppBarDrops.h"

namespace shell {

namespace {

int ItemAt(const QList<TAppBarItemGeometry> &Items, const QPoint &Point)
{
    for (int i = 0; i < Items.size(); ++i)
        if (Items[i].Rect.contains(Point))
            return i;
    return -1;
}

// The place in the bar for items dropped on empty space; -1 for the end.
int InsertionIndex(const QList<TAppBarItemGeometry> &Items, const QPoint &Point)
{
    // Walks left one pixel at a time, so a gap of any width is bridged. With two items, a hit on
    // item 0 gives 1, and a hit on item 1, the last, gives -1.
    for (int x = Point.x() - 1; x >= 0; --x)
        if (const int found = ItemAt(Items, QPoint(x, Point.y())); found >= 0)
            return found == Items.size() - 1 ? -1 : found + 1;
    for (int dx = 0; dx <= 5; ++dx)
        if (const int found = ItemAt(Items, Point + QPoint(dx, 0)); found >= 0)
            return found;
    return ItemAt(Items, Point + QPoint(6, -2));
}

} // namespace

TAppBarDragOver DragOverAppBarPoint(const QList<TAppBarItemGeometry> &Items, const QPoint &Point, bool ShiftHeld)
{
    TAppBarDragOver over;
    over.Index = ItemAt(Items, Point);
    if (over.Index < 0)
        over.Effect = DROPEFFECT_LINK;
    else if (Items[over.Index].Tag == 1)
        over.Effect = ShiftHeld ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return over;
}

TAppBarDropPlan PlanAppBarDrop(const QList<TAppBarItemGeometry> &Items, const QPoint &Point, bool ShiftHeld)
{
    const TAppBarDragOver over = DragOverAppBarPoint(Items, Point, ShiftHeld);
    TAppBarDropPlan plan;
    plan.Effect = over.Effect;
    if (over.Effect == DROPEFFECT_NONE)
        return plan;
    if (over.Index < 0) {
        plan.Index = InsertionIndex(Items, Point);
        plan.Kind = plan.Index < 0 ? adkAppend : adkInsert;
    } else {
        plan.Index = over.Index;
        plan.Kind = Items[over.Index].Separator ? adkInsert : adkIntoEntry;
    }
    return plan;
}

} // namespace shell
