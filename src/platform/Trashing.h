#pragma once

#include <QString>

// Moving items to the trash after the freedesktop trash rules, and the
// trash's own records of its entries.
namespace platform {

// Moves the item at Path into a trash: the trash of its volume, or the
// user's. The user's trash ($XDG_DATA_HOME/Trash with its "files" and
// "info" folders, each of mode 0700) is made first when it is missing, so
// that an item never lands anywhere but in a trash. False, with Error
// giving the reason, when the item stays where it is.
bool MoveToTrash(const QString &Path, QString &Error);
// Makes the user's trash and the folders above it when missing.
bool MakeUserTrash(QString &Error);

// Whether Path is an entry of the user's trash (directly in its "files").
bool IsUserTrashEntry(const QString &Path);
// Removes the record (info/<name>.trashinfo) of a user's trash entry that
// is gone; nothing for any other path or an entry still there.
void ForgetUserTrashEntry(const QString &Path);

} // namespace platform
