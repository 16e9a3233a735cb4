#pragma once

#include "platform/ItemIDList.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <vector>

// Helpers of the panel frame's item commands, whose TFrame2 members are
// defined in uFrame2ItemCommands.cpp.
namespace panels {

// Whether a name mask of the filter selects anything: one made only of
// "*" (and a lone ".") lets every name through.
bool MaskFiltersNames(const QString &Mask);

class TFolderSizeJob;

// A folder-size calculation of the panel in progress: the folders asked
// for, each by its list (the list may be read again meanwhile) and its row
// when asked.
struct TDirSizeRun {
    QPointer<TFolderSizeJob> Job;
    std::vector<platform::UniqueIDList> Items;
    QList<int> Rows;
    bool AllFolders = false;
    int Focused = -1;
    int LastDone = -1;
};

} // namespace panels
