#include "panels/uAltViewFilling.h"

#include "panels/frmLVAlterBase.h"

#include <QTimer>

#include <algorithm>

namespace panels {

TAltViewFilling::TAltViewFilling(TfrmLVAlterBase &View, const TBaseFrmLVModel *Source, const QList<PFSItem> &Items,
                                 std::function<void()> Done)
    : FView(&View)
    , FSource(Source)
    , FItems(Items)
    , FDone(std::move(Done))
{
    View.CurrentSource = Source;
    View.BeginUpdate();
    View.Clear();
    AddSlice();
    View.EndUpdate();
    QTimer::singleShot(0, this, [this] { NextSlice(); });
}

void TAltViewFilling::AddSlice()
{
    const qsizetype end = std::min(FItems.size(), FNext + SliceItems);
    for (; FNext < end; ++FNext)
        if (const PFSItem item = FItems.at(FNext))
            FView->AddItem(*item);
}

void TAltViewFilling::NextSlice()
{
    if (!FView || FView->CurrentSource != FSource)
        return;
    if (FNext < FItems.size()) {
        FView->BeginUpdate();
        AddSlice();
        FView->EndUpdate();
    }
    if (FNext < FItems.size()) {
        QTimer::singleShot(0, this, [this] { NextSlice(); });
        return;
    }
    // Done may let the object go (later, not at once: it runs from here).
    const std::function<void()> done = std::move(FDone);
    FDone = nullptr;
    if (done)
        done();
}

} // namespace panels
