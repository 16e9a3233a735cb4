/*
 * Turns rows of a panel's list into TPanelItem records, and records into text. FrameOf leads from
 * a side of the main window to its frame; the focus and selection functions then ask that frame's
 * controler for row indices and build each record through ItemAt. FSItem and Frame in a record are
 * plain pointers that keep nothing alive.
 */
#include "shell/uPanelItems.h"

#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "shell/uFrame2Slot.h"

#include <QDir>
#include <QFileInfo>

namespace shell {

namespace {

// Index is not checked here; both callers pass a row within Count() that is not the ".." entry.
TPanelItem ItemAt(panels::TFrame2 *Frame, int Index)
{
    panels::TFrmLVControler *controler = Frame->Controler();
    TPanelItem item;
    item.Path = controler->ItemFileName(Index, true);
    item.Name = controler->ItemFileName(Index, false);
    item.IsFolder = controler->ItemFolder(Index);
    item.FSItem = controler->GetItemFSItem(Index);
    item.Frame = Frame;
    return item;
}

} // namespace

panels::TFrame2 *FrameOf(const TPanelSlot *Panel)
{
    // A null Panel and a slot of another class both give null.
    const auto *slot = qobject_cast<const TFrame2Slot *>(Panel);
    return slot ? slot->Frame() : nullptr;
}

std::optional<TPanelItem> FocusedPanelItem(panels::TFrame2 *Frame)
{
    if (!Frame || !Frame->Controler())
        return std::nullopt;
    panels::TFrmLVControler *controler = Frame->Controler();
    const int index = controler->GetFocusedItemIndex();
    if (index < 0 || index >= controler->Count() || controler->ItemIsUpDirDotDot(index))
        return std::nullopt;
    return ItemAt(Frame, index);
}

QList<TPanelItem> SelectedPanelItems(panels::TFrame2 *Frame, bool FocusedIfNone)
{
    QList<TPanelItem> items;
    if (!Frame || !Frame->Controler())
        return items;
    panels::TFrmLVControler *controler = Frame->Controler();
    for (int i = 0; i < controler->Count(); ++i)
        if (controler->GetItemSelected(i) && !controler->ItemIsUpDirDotDot(i))
            items.append(ItemAt(Frame, i));
    // The list can still stay empty, for example with the focus on "..".
    if (items.isEmpty() && FocusedIfNone)
        if (const std::optional<TPanelItem> focused = FocusedPanelItem(Frame))
            items.append(*focused);
    return items;
}

QString NameOfPart(const TPanelItem &Item, TNameListPart Part)
{
    switch (Part) {
    case nlpName:
        return Item.Name;
    case nlpDir:
        // "/home/a/b.txt" gives "/home/a".
        return QDir::toNativeSeparators(QFileInfo(Item.Path).path());
    case nlpPath:
        break;
    }
    return Item.Path;
}

QString NameListText(const QList<TPanelItem> &Items, TNameListPart Part)
{
    QString text;
    // The last line is ended too: names a and b give "a\r\nb\r\n", an empty list gives an empty
    // text.
    for (const TPanelItem &item : Items)
        text += NameOfPart(item, Part) + QLatin1String("\r\n");
    return text;
}

} // namespace shell
