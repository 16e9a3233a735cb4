#pragma once

#include "panels/clsBaseFrmLVModel.h"

#include <QList>
#include <QString>

#include <optional>

namespace panels {
class TFrame2;
}

// The items of a panel as the main window's commands hand them on: the
// selection or the focused item, never the ".." entry.
namespace shell {

class TPanelSlot;

struct TPanelItem {
    QString Path;
    QString Name;
    bool IsFolder = false;
    // The panel's record of the item, owned by the panel's list.
    panels::PFSItem FSItem = nullptr;
    panels::TFrame2 *Frame = nullptr;
};

// The frame a side of the main window holds; null for none.
panels::TFrame2 *FrameOf(const TPanelSlot *Panel);

// The focused item; none when no item or the ".." entry has the focus.
std::optional<TPanelItem> FocusedPanelItem(panels::TFrame2 *Frame);
// The selected items in list order; the focused item alone when nothing is
// selected and FocusedIfNone is set.
QList<TPanelItem> SelectedPanelItems(panels::TFrame2 *Frame, bool FocusedIfNone);

enum TNameListPart { nlpName, nlpDir, nlpPath };
// One entry a line, each line ended by CR LF.
QString NameListText(const QList<TPanelItem> &Items, TNameListPart Part);
QString NameOfPart(const TPanelItem &Item, TNameListPart Part);

} // namespace shell
