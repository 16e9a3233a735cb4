#pragma once

#include "panels/uFSItem.h"
#include "panels/uSlicedWalk.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

// Fills an alternative view with a list's records in slices from the event
// loop: a million covers added at once would hold the window. Each slice
// reads the list as it is then, so a list that shrinks meanwhile only ends
// the filling early; another model filling the view ends it too.
namespace panels {

class TBaseFrmLVModel;
class TfrmLVAlterBase;

class TAltViewFilling : public QObject {
public:
    // The view is cleared and gets the first slice at once. Items must
    // outlive the object. Done runs on the object's thread, from the event
    // loop, once every item is in; destroying the object first stops the
    // filling and drops Done.
    TAltViewFilling(TfrmLVAlterBase &View, const TBaseFrmLVModel *Source, const QList<PFSItem> &Items,
                    std::function<void()> Done);

    static constexpr qsizetype SliceItems = 5000;

private:
    void AddSlice();
    TSlicedWalk::TTurn NextSlice();

    QPointer<TfrmLVAlterBase> FView;
    const TBaseFrmLVModel *FSource;
    const QList<PFSItem> &FItems;
    qsizetype FNext = 0;
    TSlicedWalk FWalk;
};

} // namespace panels
