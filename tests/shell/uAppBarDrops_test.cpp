/*
 * Checks how a drop onto the bar is planned from plain rectangles, a point and the Shift key,
 * without a window. One bar layout serves a table of points, and each row states the expected kind
 * of drop, the position in the list and the effect offered to the drag source. A last check covers
 * the lookup used while dragging.
 */
#include "shell/uAppBarDrops.h"

#include <gtest/gtest.h>

using namespace shell;

// A bar of three 20-pixel buttons from x = 10 to 70, a separator in the
// middle, and an item of another kind after them.
TEST(AppBarDropsTest, DropsGoWhereTheBarsGeometrySays)
{
    const QList<TAppBarItemGeometry> bar = {
        {QRect(10, 0, 20, 20)},
        {QRect(30, 0, 6, 20), 1, true},
        {QRect(36, 0, 20, 20)},
        {QRect(56, 0, 20, 20), 0},
    };
    const struct {
        const char *Name;
        QPoint Point;
        bool Shift;
        TAppBarDropKind Kind;
        int Index;
        int Effect;
    } cases[] = {
        {"right of the last item: appended", {120, 10}, false, adkAppend, -1, DROPEFFECT_LINK},
        {"a few pixels left of the first: before it", {6, 10}, false, adkInsert, 0, DROPEFFECT_LINK},
        {"just above the row left of the first", {4, 2}, false, adkInsert, 0, DROPEFFECT_LINK},
        {"far left of the first: appended", {1, 10}, false, adkAppend, -1, DROPEFFECT_LINK},
        {"below the first, right of nothing", {12, 25}, false, adkAppend, -1, DROPEFFECT_LINK},
        {"on a separator: inserted there", {32, 10}, false, adkInsert, 1, DROPEFFECT_COPY},
        {"on an entry: into it, copied", {40, 10}, false, adkIntoEntry, 2, DROPEFFECT_COPY},
        {"on an entry with Shift: moved", {40, 10}, true, adkIntoEntry, 2, DROPEFFECT_MOVE},
        {"on an item of another kind: nothing", {60, 10}, false, adkNone, -1, DROPEFFECT_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TAppBarDropPlan plan = PlanAppBarDrop(bar, c.Point, c.Shift);
        EXPECT_EQ(plan.Kind, c.Kind);
        EXPECT_EQ(plan.Effect, c.Effect);
        // A refused drop leaves the index uncompared, so the -1 in that row is mere filler.
        if (c.Kind != adkNone)
            EXPECT_EQ(plan.Index, c.Index);
    }
    // Hovering still finds the item spanning x 56 to 75, though a drop on it is refused.
    EXPECT_EQ(DragOverAppBarPoint(bar, {60, 10}, false).Index, 3);
}
