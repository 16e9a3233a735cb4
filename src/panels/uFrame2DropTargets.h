#pragma once

#include "platform/ItemIDList.h"

#include <Qt>

class QMimeData;
class QWidget;

// Drops the panel frame takes beside its list: the dragged items go
// through the file-operation dialog into the folder they were dropped on.
namespace panels {

// Copies (moves, links) the local items the drag carries into Folder; false
// when it carries none or the operation could not start (the user is told).
bool DropItemsOnLocation(QWidget *Owner, PCItemIDList Folder, const QMimeData *Mime, Qt::DropAction Action,
                         Qt::KeyboardModifiers Keys);

} // namespace panels
