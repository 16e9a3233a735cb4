#pragma once

#include "panels/uFSItem.h"
#include "platform/WorkerResult.h"

#include <QByteArray>
#include <QList>

#include <deque>
#include <vector>

// The sort by name that follows a search whose list is too long to sort on
// the GUI thread without holding the window: made on a worker from copies
// of the names, gathered as the results came, so the records are never
// read there, and handed back as the list in its new order. The order is a list model's by its name column:
// groups first (folders before files), then the names' logical or
// collated order.
namespace panels {

// What the sort knows of one item: the bytes of its name column's text
// (see platform/FileNameCodec), its group and the record, which the sort
// only moves.
struct TNameToSort {
    QByteArray Name;
    PFSItem Item = nullptr;
    quint8 Group = 0;
};
// Gathered one by one as the results come: a deque grows without moving
// what it already holds, which for a million names would hold the window.
using TNamesToSort = std::deque<TNameToSort>;

// The items of Names in their order, and for each item, by its place in
// Names (its row in the list as found), its row in that order.
struct TSortedResults {
    QList<PFSItem> Items;
    std::vector<int> NewRowOfOld;
};
TSortedResults SortedResultsOf(const TNamesToSort &Names, bool Logical);

// One sort on a worker thread. The sorted items reach Done on the thread of
// the object, through its event loop; destroying the object first drops
// them.
class TBackgroundNameSort : public platform::TWorkerResult<TSortedResults> {
public:
    TBackgroundNameSort(TNamesToSort Names, bool Logical, TDone Done);
};

} // namespace panels
