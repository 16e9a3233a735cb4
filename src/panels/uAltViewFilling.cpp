/*
 * Copies a list's records into a view slice by slice: the constructor adds the first, then FWalk
 * calls NextSlice for the rest, with FNext keeping the position between them.
 */
#include "panels/uAltViewFilling.h"

#include "panels/frmLVAlterBase.h"

#include <algorithm>

namespace panels {

TAltViewFilling::TAltViewFilling(TfrmLVAlterBase &View, const TBaseFrmLVModel *Source, const QList<PFSItem> &Items,
                                 std::function<void()> Done)
    : FView(&View)
    , FSource(Source)
    , FItems(Items)
    , FWalk([this] { return NextSlice(); }, std::move(Done))
{
    View.CurrentSource = Source;
    View.BeginUpdate();
    View.Clear();
    View.Reserve(Items.size());
    AddSlice();
    View.EndUpdate();
}

void TAltViewFilling::AddSlice()
{
    // With 12000 items the slices end at 5000, 10000 and 12000; a null record is skipped but still
    // counts.
    const qsizetype end = std::min(FItems.size(), FNext + SliceItems);
    for (; FNext < end; ++FNext)
        if (const PFSItem item = FItems.at(FNext))
            FView->AddItem(*item);
}

TSlicedWalk::TTurn TAltViewFilling::NextSlice()
{
    // FView turns null when the view is destroyed; a changed CurrentSource means another model has
    // taken it over.
    if (!FView || FView->CurrentSource != FSource)
        return TSlicedWalk::TTurn::Abandoned;
    if (FNext < FItems.size()) {
        FView->BeginUpdate();
        AddSlice();
        FView->EndUpdate();
    }
    return FNext < FItems.size() ? TSlicedWalk::TTurn::More : TSlicedWalk::TTurn::Finished;
}

} // namespace panels
