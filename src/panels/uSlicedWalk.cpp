/*
 * Runs a step function once per turn of the event loop, queuing the next turn with a zero timer
 * for as long as the step asks for more. The row walk is built on the same loop, with a step that
 * remembers its next row.
 */
#include "panels/uSlicedWalk.h"

#include <QTimer>

#include <algorithm>

namespace panels {

TSlicedWalk::TSlicedWalk(std::function<TTurn()> Turn, std::function<void()> Done)
    : FTurn(std::move(Turn))
    , FDone(std::move(Done))
{
    QTimer::singleShot(0, this, [this] { TakeTurn(); });
}

TSlicedWalk::TSlicedWalk(qsizetype Count, qsizetype SliceRows, std::function<void(qsizetype Row)> Visit,
                         std::function<void()> Done)
    : TSlicedWalk(
          [Count, SliceRows = std::max<qsizetype>(1, SliceRows), Visit = std::move(Visit), next = qsizetype(0)]() mutable {
              // With 10 rows and slices of 4, the turns visit 0 to 3, 4 to 7, then 8 and 9; no
              // rows at all finish on the first turn.
              for (const qsizetype end = std::min(Count, next + SliceRows); next < end; ++next)
                  Visit(next);
              return next < Count ? TTurn::More : TTurn::Finished;
          },
          std::move(Done))
{
}

void TSlicedWalk::TakeTurn()
{
    switch (FTurn()) {
    case TTurn::More:
        QTimer::singleShot(0, this, [this] { TakeTurn(); });
        return;
    case TTurn::Abandoned:
        return;
    case TTurn::Finished:
        break;
    }
    // Done may let the object go (later, not at once: it runs from here).
    const std::function<void()> done = std::move(FDone);
    FDone = nullptr;
    if (done)
        done();
}

} // namespace panels
