#pragma once

#include <QObject>

#include <functional>

// A walk over the rows of a list in bounded slices from the event loop:
// one over a million records at once would hold the window.
namespace panels {

class TSlicedWalk : public QObject {
public:
    // Visit runs for rows 0 to Count - 1 in order, SliceRows of them per
    // turn of the event loop, then Done; both run on the object's thread and
    // never from the constructor. Destroying the object stops the walk and
    // drops Done.
    TSlicedWalk(qsizetype Count, qsizetype SliceRows, std::function<void(qsizetype Row)> Visit,
                std::function<void()> Done);

private:
    void WalkSlice();

    qsizetype FCount;
    qsizetype FSliceRows;
    qsizetype FNext = 0;
    std::function<void(qsizetype)> FVisit;
    std::function<void()> FDone;
};

} // namespace panels
