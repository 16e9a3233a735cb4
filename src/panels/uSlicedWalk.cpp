#include "panels/uSlicedWalk.h"

#include <QTimer>

#include <algorithm>

namespace panels {

TSlicedWalk::TSlicedWalk(qsizetype Count, qsizetype SliceRows, std::function<void(qsizetype Row)> Visit,
                         std::function<void()> Done)
    : FCount(Count)
    , FSliceRows(std::max<qsizetype>(1, SliceRows))
    , FVisit(std::move(Visit))
    , FDone(std::move(Done))
{
    QTimer::singleShot(0, this, [this] { WalkSlice(); });
}

void TSlicedWalk::WalkSlice()
{
    const qsizetype end = std::min(FCount, FNext + FSliceRows);
    for (; FNext < end; ++FNext)
        FVisit(FNext);
    if (FNext < FCount) {
        QTimer::singleShot(0, this, [this] { WalkSlice(); });
        return;
    }
    // Done may let the object go (later, not at once: it runs from here).
    const std::function<void()> done = std::move(FDone);
    FDone = nullptr;
    if (done)
        done();
}

} // namespace panels
