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

// What the sort knows of the results, gathered one by one as they come,
// by row: the bytes of each name column's text (see
// platform/FileNameCodec), shared with the record, its group and the
// record, which the sort only moves. Kept apart, so a result costs the
// handle of its name, a pointer and a byte, with no padding; deques grow
// without moving what they already hold, which for a million names would
// hold the window.
class TNamesToSort {
public:
    void Append(QByteArray Name, PFSItem Item, quint8 Group);
    void Set(size_t Row, QByteArray Name, PFSItem Item, quint8 Group);
    size_t size() const { return FNames.size(); }
    const QByteArray &Name(size_t Row) const { return FNames[Row]; }
    PFSItem Item(size_t Row) const { return FItems[Row]; }
    quint8 Group(size_t Row) const { return FGroups[Row]; }

private:
    std::deque<QByteArray> FNames;
    std::deque<PFSItem> FItems;
    std::deque<quint8> FGroups;
};

// The rows in their order, and for each row as found, its row in that order.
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
