#pragma once

#include "panels/uFileOpInterfaces.h"

#include <QStringList>

// The operation dialog as the panels ask for it: the panels list items by
// identifier lists, the dialog and its worker by paths. This object only
// gathers the request; Run hands it to RunFileOperationDialog, so the
// panels get the real dialog and the real worker. Run returns at once; the
// real dialog lives on its own until the work it started ended.
namespace fileops {

class TPanelFileOpDialog : public panels::TformFileOp {
public:
    using panels::TformFileOp::TformFileOp;

    int AddFOToList() override;
    void ListFOParams(int Index, const platform::PShellFolder &ParentSF, PCItemIDList aSimplePIDL,
                      platform::UniqueIDList aFullPIDL, int ImageIdx, bool Sort) override;
    void Run() override;

    // The items' paths as listed; an item without one stays empty and is
    // left out of the operation.
    const QStringList &ItemPaths() const { return FItemPaths; }
    // What the dialog gets as destination: the target's path, the trash's
    // name for the trash, empty for none.
    QString DestinationText() const;

private:
    QStringList FItemPaths;
};

// Makes the panels open TPanelFileOpDialog; called once at start-up.
void RegisterPanelFileOpDialog();

} // namespace fileops
