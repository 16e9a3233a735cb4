/*
 * The new thread blocks in CompareFolders and keeps its result, false after an abort or an empty
 * path.
 */
#include "tools/trdCompare.h"

namespace tools {

TTrdCompare::TTrdCompare(std::shared_ptr<TFolderDiff> Diff, std::shared_ptr<TCompareControl> Control,
                         QObject *parent)
    : QThread(parent)
    , FDiff(std::move(Diff))
    , FControl(std::move(Control))
{
}

void TTrdCompare::run()
{
    FCompleted = FDiff->CompareFolders(*FControl);
}

} // namespace tools
