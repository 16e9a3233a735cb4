#pragma once

#include "panels/uFSItem.h"
#include "panels/uSlicedWalk.h"

#include <QList>
#include <QObject>

#include <functional>
#include <vector>

// Numbers the records of a list just put in another order (each record's
// IndexInList becomes its row) in bounded slices from the event loop: a
// million records numbered at once would hold the window. Until every one
// is numbered, RowOf finds a record's row through the row it had.
namespace panels {

class TListRenumbering : public QObject {
public:
    // Items is the list in its new order; it must not change while the
    // object lives. NewRowOfOld gives, for each row a record had, the row
    // it has now. Done runs on the object's thread once all are numbered;
    // destroying the object first stops the numbering and drops Done.
    TListRenumbering(const QList<PFSItem> &Items, std::vector<int> NewRowOfOld, std::function<void()> Done);

    // The row of a record of the list, numbered or not yet.
    int RowOf(const TFSItem &Item) const;
    // The row now of the record that had Row before; -1 for none.
    int NewRowOf(int Row) const;

    // The most rows a slice numbers; it also ends once its time is up.
    static constexpr qsizetype SliceRows = 50000;

private:
    TSlicedWalk::TTurn NumberSlice();

    const QList<PFSItem> &FItems;
    std::vector<int> FNewRowOfOld;
    qsizetype FNext = 0;
    TSlicedWalk FWalk;
};

} // namespace panels
