#pragma once

#include "panels/uFSItem.h"
#include "platform/WorkerResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// The sort of a file-system list away from the window's thread: by the
// name column, or by a date or size column with names breaking ties, in the
// list model's order (".." first, then entries without attributes, folders
// before files; a folder among folders by its display name when folders
// keep their name order). The sort reads copies of what it needs of each
// record, taken by the thread that owns the records, so a list on screen
// is never read by another thread; the records themselves are only moved.
namespace panels {

// How a list is ordered, as far as a sort away from its model can tell.
struct TListOrder {
    int Column = 0;
    bool Ascending = true;
    // The column orders by a number (a date or a size), not by text.
    bool ByNumber = false;
    bool FoldersByName = true;
    // Entries without attributes (virtual ones) form groups of their own.
    bool CheckAttributes = true;
    bool Logical = true;

    bool operator==(const TListOrder &) const = default;
};

// What the sort knows of one record.
struct TListSortRow {
    PFSItem Item = nullptr;
    // The name column's text comes from the file name, or from the display
    // name when the sort asks for it or the entry has no file name.
    QByteArray FileName;
    QString DisplayName;
    bool ByDisplayName = false;
    bool ByFolderName = false;
    quint8 Group = 0;
    // The date, or the size, of a number column.
    quint64 Number = 0;
};

// The row of a record; Number is the column's date or size, unused by a
// text column.
TListSortRow ListSortRowOf(PFSItem Item, const TListOrder &Order, quint64 Number);

// The rows' records in the order.
std::vector<PFSItem> SortedListItems(const std::vector<TListSortRow> &Rows, const TListOrder &Order);

// A list put in order, with the row each record takes: NewRowOfOld[i] is
// the new row of the record of row i.
struct TSortedList {
    QList<PFSItem> Items;
    std::vector<int> NewRowOfOld;
};
TSortedList SortedListWithRows(const std::vector<TListSortRow> &Rows, const TListOrder &Order);

// The order of a size as a number column compares it: signed sizes in
// unsigned order.
quint64 SizeSortNumber(qint64 Size);

// One sort on a worker thread. The sorted records reach Done on the
// thread of the object, through its event loop; destroying the object
// first drops them, and Done is never called after that.
class TBackgroundListSort : public platform::TWorkerResult<TSortedList> {
public:
    TBackgroundListSort(std::vector<TListSortRow> Rows, const TListOrder &Order, TDone Done);

    const TListOrder &Order() const { return FOrder; }

private:
    TListOrder FOrder;
};

} // namespace panels
