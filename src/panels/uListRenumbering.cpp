#include "panels/uListRenumbering.h"

#include <QElapsedTimer>

#include <algorithm>

namespace panels {

namespace {

constexpr qint64 SliceMs = 10;
constexpr qsizetype RowsBetweenClockReads = 1024;

} // namespace

TListRenumbering::TListRenumbering(const QList<PFSItem> &Items, std::vector<int> NewRowOfOld,
                                   std::function<void()> Done)
    : FItems(Items)
    , FNewRowOfOld(std::move(NewRowOfOld))
    , FWalk([this] { return NumberSlice(); }, std::move(Done))
{
}

// A record still numbered by its old row is found at its new one; one
// already numbered, or whose row did not change, is where it says.
int TListRenumbering::RowOf(const TFSItem &Item) const
{
    const int row = Item.IndexInList;
    if (row >= 0 && row < FItems.size() && FItems.at(row) == &Item)
        return row;
    return NewRowOf(row);
}

int TListRenumbering::NewRowOf(int Row) const
{
    return Row >= 0 && size_t(Row) < FNewRowOfOld.size() ? FNewRowOfOld[size_t(Row)] : -1;
}

TSlicedWalk::TTurn TListRenumbering::NumberSlice()
{
    // Records in their new order lie all over the memory: a slice of them
    // costs what the machine makes of that, so its time is bounded too.
    QElapsedTimer spent;
    spent.start();
    const qsizetype end = std::min(FItems.size(), FNext + SliceRows);
    while (FNext < end && spent.elapsed() < SliceMs) {
        const qsizetype stop = std::min(end, FNext + RowsBetweenClockReads);
        for (; FNext < stop; ++FNext)
            FItems.at(FNext)->IndexInList = int(FNext);
    }
    return FNext < FItems.size() ? TSlicedWalk::TTurn::More : TSlicedWalk::TTurn::Finished;
}

} // namespace panels
