#pragma once

#include "tools/uFolderDiff.h"

#include <QThread>

namespace tools {

// Runs one folder comparison off the GUI thread. The comparison and its
// control belong to the frame and outlive the thread; the frame reads the
// results only after finished().
class TTrdCompare : public QThread {
    Q_OBJECT
public:
    TTrdCompare(TFolderDiff &Diff, TCompareControl &Control, QObject *parent = nullptr);

    bool Completed() const { return FCompleted; }

protected:
    void run() override;

private:
    TFolderDiff &FDiff;
    TCompareControl &FControl;
    bool FCompleted = false;
};

} // namespace tools
