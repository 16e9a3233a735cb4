#include "tools/trdCompare.h"

namespace tools {

TTrdCompare::TTrdCompare(TFolderDiff &Diff, TCompareControl &Control, QObject *parent)
    : QThread(parent)
    , FDiff(Diff)
    , FControl(Control)
{
}

void TTrdCompare::run()
{
    FCompleted = FDiff.CompareFolders(FControl);
}

} // namespace tools
