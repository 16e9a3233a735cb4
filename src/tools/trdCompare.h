#pragma once

#include "tools/uFolderDiff.h"

#include <QThread>

#include <memory>

namespace tools {

// Runs one folder comparison off the GUI thread. The thread shares the
// comparison and its control with the frame, so that a run stopped while
// stuck in a system call (a hung mount) can be left to end on its own with
// them; the frame reads the results only after finished().
class TTrdCompare : public QThread {
    Q_OBJECT
public:
    TTrdCompare(std::shared_ptr<TFolderDiff> Diff, std::shared_ptr<TCompareControl> Control,
                QObject *parent = nullptr);

    bool Completed() const { return FCompleted; }

protected:
    void run() override;

private:
    const std::shared_ptr<TFolderDiff> FDiff;
    const std::shared_ptr<TCompareControl> FControl;
    bool FCompleted = false;
};

} // namespace tools
