#include "panels/uFrame2DropTargets.h"

#include "panels/uPaneDrops.h"

namespace panels {

bool DropItemsOnLocation(QWidget *Owner, PCItemIDList Folder, const QMimeData *Mime, Qt::DropAction Action,
                         Qt::KeyboardModifiers Keys)
{
    return DropOnFolder(Owner, Mime, Folder, Action, Keys);
}

} // namespace panels
