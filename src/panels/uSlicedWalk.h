#pragma once

#include <QObject>

#include <functional>

// A walk over the rows of a list in bounded slices from the event loop:
// one over a million records at once would hold the window.
namespace panels {

class TSlicedWalk : public QObject {
public:
    enum class TTurn { More, Finished, Abandoned };

    // Turn runs once per turn of the event loop, never from the
    // constructor, until it answers Finished, then Done runs; Abandoned
    // ends the walk without Done. Both run on the object's thread.
    // Destroying the object stops the walk and drops Done.
    TSlicedWalk(std::function<TTurn()> Turn, std::function<void()> Done);
    // Visit runs for rows 0 to Count - 1 in order, SliceRows of them a turn.
    TSlicedWalk(qsizetype Count, qsizetype SliceRows, std::function<void(qsizetype Row)> Visit,
                std::function<void()> Done);

private:
    void TakeTurn();

    std::function<TTurn()> FTurn;
    std::function<void()> FDone;
};

} // namespace panels
