#pragma once

#include "platform/ItemIDList.h"

#include <QByteArray>
#include <QList>
#include <Qt>

#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QWidget;

// Drops onto one folder of a side pane (a tree node, a drive button): the
// effect a drag would get there and the drop itself, which goes through the
// file-operation dialog like the list's drops.
namespace panels {

// The drop effect last answered over a target. It belongs to the target and
// the keys held: pressing or releasing Ctrl or Shift over the same target
// asks again, so a drop never moves where the user asked for a copy.
class TDropEffectCache {
public:
    std::optional<quint32> Find(const QByteArray &Target, Qt::KeyboardModifiers Keys) const;
    void Store(const QByteArray &Target, Qt::KeyboardModifiers Keys, quint32 Effect);
    void Clear();

private:
    QByteArray FTarget;
    Qt::KeyboardModifiers FKeys;
    std::optional<quint32> FEffect;
};

// The absolute lists of the local files a drag carries; empty when it
// carries none.
std::vector<platform::UniqueIDList> DraggedPIDLs(const QMimeData *Mime);
// DROPEFFECT_* of the drag over the folder Target with Keys held. Looks
// at the folder and the dragged files: runs on a worker (see
// TDropEffectLookup).
quint32 DropEffectOnFolder(const QMimeData *Mime, PCItemIDList Target, Qt::KeyboardModifiers Keys);
Qt::DropAction DropActionOfEffect(quint32 Effect);
// A copy of what a drop carries that outlives the drop event.
std::shared_ptr<QMimeData> CopyOfDroppedData(const QMimeData *Mime);
// Opens the file-operation dialog for copying (moving, linking) the dragged
// items into the folder Target once it was looked up again and the items
// were read, both on one worker (either may lie on a slow or hung mount);
// Owner shows the busy cursor meanwhile, and nothing happens once it went.
// False when the drag names no items or no dialog is available (the user
// is told). An item that cannot be read is left out; when none can, or the
// folder is gone, the user is told which and why.
bool DropOnFolder(QWidget *Owner, const QMimeData *Mime, PCItemIDList Target, Qt::DropAction Action,
                  Qt::KeyboardModifiers Keys);

} // namespace panels
